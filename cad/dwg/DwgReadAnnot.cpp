// Multilines and their styles, tolerance frames, wipeouts with their variables, and
// lights.

#include "cad/db/Fcf.h"
#include "cad/db/Light.h"
#include "cad/db/Mline.h"
#include "cad/db/SymbolTable.h"
#include "cad/db/Wipeout.h"
#include "cad/dwg/DwgReaderImpl.h"

namespace cad::dwg {

using db::ObjectPtr;

namespace {

// A count of items that need at least minBits each of what is left.
uint32_t annotCount(BitReader& r, uint64_t count, unsigned minBits)
{
    // Stops a damaged count before memory is reserved for it. The cap of 24 bits also keeps the
    // product far from overflowing 64 bits. With 100 bits left and at least 26 per item, 3 items
    // pass (78) and 4 are refused (104).
    if (count > 0xFFFFFF || count * minBits > r.remaining())
        throwCorrupt("count out of range");
    return uint32_t(count);
}

} // namespace

// Reads the vertices with their per-element parameters, then the style from the handle stream.
// Everything is collected in locals first, because the style handle comes last and setStoredData
// takes all values in one call.
void DwgReader::Impl::readMline(DwgRecordRead& rec, db::Mline& e)
{
    DwgStreams& s = rec.s;
    BitReader& r = s.dat;
    const double scale = r.BD();
    const int just = r.RC();
    r.BD3(); // base point: the first vertex
    const ge::Vector3d normal = r.BD3v();
    const int flags = r.BS();
    const int lines = r.RC();
    // Each vertex takes nine doubles and two counts per element.
    const uint32_t count = annotCount(r, r.BS(), 18 + 4 * unsigned(lines));
    // With two elements a vertex needs at least 18 + 8 = 26 bits, which bounds this reserve.
    std::vector<db::Mline::Vertex> verts;
    verts.reserve(count);
    for (uint32_t n = 0; n < count; ++n) {
        db::Mline::Vertex v;
        v.point = r.BD3();
        v.direction = r.BD3v();
        v.miter = r.BD3v();
        v.elements.reserve(size_t(lines));
        for (int l = 0; l < lines; ++l) {
            db::Mline::ElementParams el;
            // The segment and fill counts are checked again for each element, since the vertex
            // check only covers the two count fields and not the values behind them.
            const uint32_t nseg = annotCount(r, r.BS(), 2);
            el.segParams.reserve(nseg);
            for (uint32_t i = 0; i < nseg; ++i)
                el.segParams.push_back(r.BD());
            const uint32_t nfill = annotCount(r, r.BS(), 2);
            el.fillParams.reserve(nfill);
            for (uint32_t i = 0; i < nfill; ++i)
                el.fillParams.push_back(r.BD());
            v.elements.push_back(std::move(el));
        }
        verts.push_back(std::move(v));
    }
    readHandles(rec);
    // The style's handle follows those that readHandles takes, so the two calls cannot change
    // places. An unknown justification falls back to kZero in the next call.
    const db::ObjectId style = idOf(s.Habs());
    e.setStoredData(style, just >= 0 && just <= 2 ? db::Mline::Justification(just) : db::Mline::kZero, scale, normal,
                    flags, verts, lines);
}

void DwgReader::Impl::readFcf(DwgRecordRead& rec, db::Fcf& e)
{
    DwgStreams& s = rec.s;
    BitReader& r = s.dat;
    if (ver <= FileVersion::R14) {
        r.BS(); // height and gap of old files; the style's are used
        r.BD();
        r.BD();
    }
    e.setLocation(r.BD3());
    const ge::Vector3d dir = r.BD3v();
    const ge::Vector3d normal = r.BD3v();
    // A zero vector has no direction, so the frame then keeps the one it already has.
    if (!dir.isZeroLength())
        e.setDirection(dir);
    if (!normal.isZeroLength())
        e.setNormal(normal);
    e.setText(s.T());
    readHandles(rec);
    e.setDimensionStyle(idOf(s.Habs()));
}

// Reads the image frame, the display settings and the clip boundary, then the two handles. The
// order of the reads is the order in the record, and the fields in between must be consumed even
// when a setter is given a fallback.
void DwgReader::Impl::readWipeout(DwgRecordRead& rec, db::Wipeout& e)
{
    DwgStreams& s = rec.s;
    BitReader& r = s.dat;
    e.setClassVersion(int(r.BL()));
    const ge::Point3d origin = r.BD3();
    const ge::Vector3d u = r.BD3v();
    const ge::Vector3d v = r.BD3v();
    e.setOrientation(origin, u, v);
    e.setImageSize(r.RD2());
    e.setDisplayOptions(r.BS());
    e.setClipped(r.B());
    e.setBrightness(r.RC());
    e.setContrast(r.RC());
    e.setFade(r.RC());
    if (s.r2010())
        e.setClipInverted(r.B());
    const int type = r.BS();
    std::vector<ge::Point2d> pts;
    // A rectangle stores just its two corners and no count. Other types store a count first, and
    // each point is two raw doubles, 128 bits.
    if (type == db::Wipeout::kRect) {
        pts.push_back(r.RD2());
        pts.push_back(r.RD2());
    } else {
        const uint32_t n = annotCount(r, r.BL(), 128);
        pts.reserve(n);
        for (uint32_t i = 0; i < n; ++i)
            pts.push_back(r.RD2());
    }
    // A polygon needs three points. With fewer, or with an unknown type, clipping is switched off,
    // which overrides the flag set above.
    if ((type == db::Wipeout::kRect && pts.size() == 2) || (type == db::Wipeout::kPoly && pts.size() >= 3))
        e.setClipBoundary(db::Wipeout::ClipBoundaryType(type), pts);
    else
        e.setClipped(false);
    readHandles(rec);
    e.setImageDefId(idOf(s.Habs()));
    e.setReactorId(idOf(s.Habs()));
}

void DwgReader::Impl::readLight(DwgRecordRead& rec, db::Light& e)
{
    DwgStreams& s = rec.s;
    BitReader& r = s.dat;
    e.setClassVersion(int(r.BL()));
    e.setName(s.T());
    // Types outside 1 to 3 become a point light, and attenuation types above 2 become none, so no
    // value outside the enumerations is cast.
    const uint32_t type = r.BL();
    e.setLightType(type >= 1 && type <= 3 ? db::Light::LightType(type) : db::Light::kPointLight);
    e.setOn(r.B());
    e.setLightColor(s.CMC());
    e.setPlottable(r.B());
    e.setIntensity(r.BD());
    e.setPosition(r.BD3());
    e.setTargetLocation(r.BD3());
    const uint32_t atten = r.BL();
    e.setAttenuationType(atten <= 2 ? db::Light::AttenuationType(atten) : db::Light::kAttenNone);
    e.setUseAttenuationLimits(r.B());
    e.setAttenuationStartLimit(r.BD());
    e.setAttenuationEndLimit(r.BD());
    e.setHotspotAngle(r.BD());
    e.setFalloffAngle(r.BD());
    e.setCastShadows(r.B());
    e.setShadowType(int(r.BL()));
    e.setShadowMapSize(r.BS());
    e.setShadowMapSoftness(r.RC());
    readHandles(rec);
}

// Element data and linetypes arrive apart: offsets and colours come from the data stream,
// linetypes as an index there or, from 2018, as handles after the common ones. Hence one loop
// before readHandles and one after it.
void DwgReader::Impl::readMlineStyle(DwgRecordRead& rec, db::MlineStyle& st)
{
    DwgStreams& s = rec.s;
    BitReader& r = s.dat;
    st.setName(s.T());
    st.setDescription(s.T());
    st.setFlags(r.BS());
    st.setFillColor(s.CMC());
    st.setStartAngle(r.BD());
    st.setEndAngle(r.BD());
    const int lines = r.RC();
    std::vector<db::MlineStyle::Element> els(static_cast<size_t>(lines));
    // 0x7FFF stands for ByLayer in the loop below, where 0x7FFE stands for ByBlock.
    std::vector<int> ltIndex(size_t(lines), 0x7FFF);
    for (int i = 0; i < lines; ++i) {
        els[size_t(i)].offset = r.BD();
        els[size_t(i)].color = s.CMC();
        if (!s.r2018())
            ltIndex[size_t(i)] = r.BSs();
    }
    readHandles(rec);
    for (int i = 0; i < lines; ++i) {
        // One handle is read for each element, in element order. The index is set to -1 because it
        // has no meaning in this form.
        if (s.r2018()) {
            els[size_t(i)].linetype = idOf(s.Habs());
            ltIndex[size_t(i)] = -1;
        } else if (ltIndex[size_t(i)] == 0x7FFE) {
            els[size_t(i)].linetype = idOf(hLtByBlock);
        } else if (ltIndex[size_t(i)] == 0x7FFF) {
            els[size_t(i)].linetype = idOf(hLtByLayer);
        } else {
            // Numbered linetypes are found when the linetype table is read.
            mlineStyleLinetypes.push_back({s.handle, i, ltIndex[size_t(i)]});
        }
    }
    st.setElements(els);
}

void DwgReader::Impl::readWipeoutVariables(DwgRecordRead& rec, db::WipeoutVariables& v)
{
    v.setDisplayFrame(rec.s.dat.BS());
    readHandles(rec);
}

// Settles the linetype numbers that readMlineStyle queued. It needs the record list of the
// linetype table, so it must run after the tables are read.
void DwgReader::Impl::resolveMlineStyleLinetypes()
{
    if (mlineStyleLinetypes.empty())
        return;
    const TableFix* lt = nullptr;
    for (const TableFix& t : tables)
        if (t.table == hLtypeCtrl)
            lt = &t;
    for (const MlineStyleLinetype& m : mlineStyleLinetypes) {
        ObjectPtr<db::MlineStyle> st = ObjectPtr<db::MlineStyle>::cast(idOf(m.style).openObject(db::kForWrite));
        // Skips an entry whose style cannot be opened or no longer has that element.
        if (!st || m.element >= st->numElements())
            continue;
        std::vector<db::MlineStyle::Element> els = st->elements();
        // A number outside the table falls back to ByLayer: with three records, 0 to 2 are found
        // and 3 is not.
        const bool known = lt && m.index >= 0 && size_t(m.index) < lt->records.size();
        els[size_t(m.element)].linetype = idOf(known ? lt->records[size_t(m.index)] : hLtByLayer);
        // The elements are fetched afresh for each entry, so a second entry for the same style
        // keeps what the first one set.
        st->setElements(els);
    }
}

} // namespace cad::dwg
