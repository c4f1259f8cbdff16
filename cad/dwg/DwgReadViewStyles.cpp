// Styles of the drawing views of a model: detail and section view styles.

#include "cad/Error.h"
#include "cad/db/ViewStyles.h"
#include "cad/dwg/DwgReaderImpl.h"

namespace cad::dwg {

namespace {

// Throwing is how a reader gives up on a style it cannot follow. As this does not return, the code
// behind a failed check can rely on the check having passed.
[[noreturn]] void viewStyleNotModelled(const char* what)
{
    throw Error(ErrorCode::InvalidInput, QString::fromLatin1(what));
}

// The shared part; a class version other than the one known stays as stored.
void readModelDocPart(DwgStreams& s, db::ModelDocViewStyle* st)
{
    BitReader& r = s.dat;
    // The layout read below is that of version 0, so any other number has to stop the read before
    // values are taken from the wrong bits.
    if (r.BS() != 0)
        viewStyleNotModelled("unknown view style version");
    st->setDescription(s.T());
    st->setModifiedForRecompute(r.B());
    // Files before this format have neither value, and reading them there would shift all that
    // follows. The object then keeps its own defaults.
    if (s.r2018()) {
        st->setDisplayName(s.T());
        st->setViewStyleFlags(r.BLs());
    }
    // A second version number, which follows the shared values; the fields the callers read next
    // depend on it being 0.
    if (r.BS() != 0)
        viewStyleNotModelled("unknown view style version");
}

} // namespace

// Each reads to the end of its data, or is kept as a proxy (its row says so).

void DwgReader::Impl::readDetailViewStyle(DwgRecordRead& rec, db::DetailViewStyle& st)
{
    DwgStreams& s = rec.s;
    BitReader& r = s.dat;
    const uint64_t dataEnd = objectDataEnd(s, objHandleBit);
    readModelDocPart(s, &st);
    // The order of the reads is the order in the file. Swapping two of the same kind, such as
    // identifierHeight and identifierOffset, would still end at the right position, so the check
    // at the end would not notice.
    db::DetailViewStyleData d;
    d.flags = r.BLs();
    d.identifierColor = s.CMC();
    d.identifierHeight = r.BD();
    d.identifierExcludeCharacters = s.T();
    d.identifierOffset = r.BD();
    d.identifierPlacement = r.RC();
    d.arrowSymbolColor = s.CMC();
    d.arrowSymbolSize = r.BD();
    d.boundaryLineWeight = r.BLs();
    d.boundaryLineColor = s.CMC();
    d.viewLabelTextColor = s.CMC();
    d.viewLabelTextHeight = r.BD();
    d.viewLabelAttachment = r.BLs();
    d.viewLabelOffset = r.BD();
    d.viewLabelAlignment = r.BLs();
    d.viewLabelPattern = s.T();
    d.connectionLineWeight = r.BLs();
    d.connectionLineColor = s.CMC();
    d.borderLineWeight = r.BLs();
    d.borderLineColor = s.CMC();
    d.modelEdge = r.RC();
    // The ids come from the handle stream in this fixed order, after the handles that readHandles
    // takes.
    readHandles(rec);
    d.identifierStyle = idOf(s.Habs());
    d.arrowSymbol = idOf(s.Habs());
    d.boundaryLinetype = idOf(s.Habs());
    d.viewLabelTextStyle = idOf(s.Habs());
    d.connectionLinetype = idOf(s.Habs());
    d.borderLinetype = idOf(s.Habs());
    st.setData(d);
    // The data is already set on st when this runs, so the error must reach the caller for the
    // object not to be used.
    if (!readToDataEnd(s, dataEnd))
        viewStyleNotModelled("view style data left over");
}

void DwgReader::Impl::readSectionViewStyle(DwgRecordRead& rec, db::SectionViewStyle& st)
{
    DwgStreams& s = rec.s;
    BitReader& r = s.dat;
    const uint64_t dataEnd = objectDataEnd(s, objHandleBit);
    readModelDocPart(s, &st);
    // Much of this resembles the detail style, but the order differs: here the arrow symbol comes
    // before the excluded characters, so the two readers cannot share these reads.
    db::SectionViewStyleData d;
    d.flags = r.BLs();
    d.identifierColor = s.CMC();
    d.identifierHeight = r.BD();
    d.arrowSymbolColor = s.CMC();
    d.arrowSymbolSize = r.BD();
    d.identifierExcludeCharacters = s.T();
    d.identifierOffset = r.BD();
    d.planeLineWeight = r.BLs();
    d.planeLineColor = s.CMC();
    d.bendLineWeight = r.BLs();
    d.bendLineColor = s.CMC();
    d.bendLineLength = r.BD();
    d.endLineLength = r.BD();
    d.viewLabelTextColor = s.CMC();
    d.viewLabelTextHeight = r.BD();
    d.viewLabelAttachment = r.BLs();
    d.viewLabelOffset = r.BD();
    d.viewLabelAlignment = r.BLs();
    d.viewLabelPattern = s.T();
    d.hatchColor = s.CMC();
    d.hatchBackgroundColor = s.CMC();
    d.hatchPattern = s.T();
    d.hatchScale = r.BD();
    d.hatchTransparency = r.BLs();
    d.flag1 = r.B();
    d.flag2 = r.B();
    d.identifierPosition = r.BLs();
    d.arrowSymbolExtensionLength = r.BD();
    d.arrowPosition = r.BLs();
    d.endLineOvershoot = r.BD();
    const uint32_t angles = r.BL();
    // An angle takes at least two bits, so 100 angles need 200 bits left. The check precedes the
    // reserve, and its 64-bit product keeps a count of 0x80000000 from wrapping to 0.
    if (uint64_t(angles) * 2 > r.remaining())
        viewStyleNotModelled("too many hatch angles");
    d.hatchAngles.reserve(angles);
    for (uint32_t i = 0; i < angles; ++i)
        d.hatchAngles.push_back(r.BD());
    readHandles(rec);
    d.identifierStyle = idOf(s.Habs());
    d.arrowStartSymbol = idOf(s.Habs());
    d.arrowEndSymbol = idOf(s.Habs());
    d.planeLinetype = idOf(s.Habs());
    d.bendLinetype = idOf(s.Habs());
    d.viewLabelTextStyle = idOf(s.Habs());
    st.setData(d);
    if (!readToDataEnd(s, dataEnd))
        viewStyleNotModelled("view style data left over");
}

} // namespace cad::dwg
