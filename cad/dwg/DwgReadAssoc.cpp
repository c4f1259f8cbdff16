// Objects that tie annotation to geometry: dimension associations.

#include "cad/Error.h"
#include "cad/db/DimAssoc.h"
#include "cad/dwg/DwgReaderImpl.h"

#include <array>

namespace cad::dwg {

namespace {

constexpr int kOsnapIntersection = 6;
constexpr int kOsnapApparentIntersection = 11;

// Ends the reading of the association at the first thing it does not model, so a partly filled
// object is not taken as complete.
[[noreturn]] void assocNotModelled(const char* what)
{
    throw Error(ErrorCode::InvalidInput, QString::fromLatin1(what));
}

} // namespace

// An association this reader does not follow is kept as a proxy (its row says so).
void DwgReader::Impl::readDimAssoc(DwgRecordRead& rec, db::DimAssoc& a)
{
    DwgStreams& s = rec.s;
    BitReader& r = s.dat;
    // Taken before the first read, so that the check at the end can tell whether everything was
    // consumed.
    const uint64_t dataEnd = objectDataEnd(s, objHandleBit);
    const uint32_t assoc = r.BL();
    // Each of the low four bits announces one point reference. With 5, points 0 and 2 are stored
    // and the others take no space in the record.
    if (assoc > 0xF)
        assocNotModelled("unknown dimension association flags");
    a.setTransSpace(r.B());
    a.setRotatedType(r.RC());
    // The counts stand in the data stream and the ids they count in the handle stream, so both
    // arrays carry the half-read references over to the second loop.
    std::array<uint32_t, db::DimAssoc::kMaxPoints> counts{};
    std::array<db::OsnapPointRef, db::DimAssoc::kMaxPoints> refs{};
    for (int i = 0; i < db::DimAssoc::kMaxPoints; ++i) {
        if (!(assoc & (1u << i)))
            continue;
        db::OsnapPointRef& p = refs[size_t(i)];
        if (s.T() != QLatin1String("AcDbOsnapPointRef"))
            assocNotModelled("unknown point reference");
        p.osnapType = r.RC();
        counts[size_t(i)] = r.BS();
        if (uint64_t(counts[size_t(i)]) * 8 > s.hp->remaining())
            assocNotModelled("too many geometry references");
        // The check above allows for at least eight bits per handle, which bounds the later
        // reserve.
        p.mainSubentType = r.BS();
        p.mainGsMarker = r.BLs();
        const uint32_t paths = r.BS();
        p.geomParameter = r.BD();
        p.point = r.BD3();
        const bool lastPointRef = r.B();
        // Intersections, references into external drawings and last-point references
        // carry more data; such associations stay as stored.
        if (p.osnapType == kOsnapIntersection || p.osnapType == kOsnapApparentIntersection || paths != 0
            || lastPointRef)
            assocNotModelled("point reference not modelled");
    }
    readHandles(rec);
    a.setDimensionId(idOf(s.Habs()));
    // Must visit the points in the same order as the first loop, as the ids follow one another
    // without separators.
    for (int i = 0; i < db::DimAssoc::kMaxPoints; ++i) {
        if (!(assoc & (1u << i)))
            continue;
        db::OsnapPointRef& p = refs[size_t(i)];
        p.mainIds.reserve(counts[size_t(i)]);
        for (uint32_t k = 0; k < counts[size_t(i)]; ++k)
            p.mainIds.push_back(idOf(s.Habs()));
        a.setPointRef(i, p);
    }
    // Leftover data means that the layout was not understood, even though each single read
    // succeeded.
    if (!readToDataEnd(s, dataEnd))
        assocNotModelled("dimension association data left over");
}

} // namespace cad::dwg
