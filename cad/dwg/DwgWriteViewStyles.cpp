// Styles of the drawing views of a model: detail and section view styles, in the 2007 form.

#include "cad/db/ViewStyles.h"
#include "cad/dwg/DwgWriterImpl.h"

namespace cad::dwg {

// Writes the fields both kinds share, then the data of one kind in a fixed order, the common
// handles and last the six handles of that kind. Nothing in the data names the fields, so their
// order must not change.
void DwgWriter::Impl::writeViewStyle(const db::ModelDocViewStyle* st)
{
    // Compares the exact class, not its bases. Whatever is not a DetailViewStyle itself is cast to
    // SectionViewStyle below without a check, so only these two classes may come here.
    const bool detail = &st->isA() == &db::DetailViewStyle::desc();
    // The 2007 form has no display name and no view style flags.
    dat.BS(0);
    T(st->description());
    dat.B(st->isModifiedForRecompute());
    dat.BS(0);
    if (detail) {
        const db::DetailViewStyleData& d = static_cast<const db::DetailViewStyle*>(st)->data();
        dat.BLs(d.flags);
        CMC(d.identifierColor);
        dat.BD(d.identifierHeight);
        T(d.identifierExcludeCharacters);
        dat.BD(d.identifierOffset);
        dat.RC(uint8_t(d.identifierPlacement));
        CMC(d.arrowSymbolColor);
        dat.BD(d.arrowSymbolSize);
        dat.BLs(d.boundaryLineWeight);
        CMC(d.boundaryLineColor);
        CMC(d.viewLabelTextColor);
        dat.BD(d.viewLabelTextHeight);
        dat.BLs(d.viewLabelAttachment);
        dat.BD(d.viewLabelOffset);
        dat.BLs(d.viewLabelAlignment);
        T(d.viewLabelPattern);
        dat.BLs(d.connectionLineWeight);
        CMC(d.connectionLineColor);
        dat.BLs(d.borderLineWeight);
        CMC(d.borderLineColor);
        dat.RC(uint8_t(d.modelEdge));
        // The common handles come first in the handle stream, so this call must stay ahead of the
        // loop.
        commonObjectHandles(st);
        // The list holds pointers to avoid copying the ids, and its order is the order in the
        // file. A null id still writes a null handle and keeps its place.
        for (const db::ObjectId* id : {&d.identifierStyle, &d.arrowSymbol, &d.boundaryLinetype, &d.viewLabelTextStyle,
                                       &d.connectionLinetype, &d.borderLinetype})
            H(kHardPointer, *id);
    } else {
        const db::SectionViewStyleData& d = static_cast<const db::SectionViewStyle*>(st)->data();
        // The order is not that of the detail style: here the excluded characters come after the
        // arrow symbol's colour and size, not before them.
        dat.BLs(d.flags);
        CMC(d.identifierColor);
        dat.BD(d.identifierHeight);
        CMC(d.arrowSymbolColor);
        dat.BD(d.arrowSymbolSize);
        T(d.identifierExcludeCharacters);
        dat.BD(d.identifierOffset);
        dat.BLs(d.planeLineWeight);
        CMC(d.planeLineColor);
        dat.BLs(d.bendLineWeight);
        CMC(d.bendLineColor);
        dat.BD(d.bendLineLength);
        dat.BD(d.endLineLength);
        CMC(d.viewLabelTextColor);
        dat.BD(d.viewLabelTextHeight);
        dat.BLs(d.viewLabelAttachment);
        dat.BD(d.viewLabelOffset);
        dat.BLs(d.viewLabelAlignment);
        T(d.viewLabelPattern);
        CMC(d.hatchColor);
        CMC(d.hatchBackgroundColor);
        T(d.hatchPattern);
        dat.BD(d.hatchScale);
        dat.BLs(d.hatchTransparency);
        dat.B(d.flag1);
        dat.B(d.flag2);
        dat.BLs(d.identifierPosition);
        dat.BD(d.arrowSymbolExtensionLength);
        dat.BLs(d.arrowPosition);
        dat.BD(d.endLineOvershoot);
        // The angles are the one part of varying length, so their count goes first; an empty list
        // writes just 0.
        dat.BL(uint32_t(d.hatchAngles.size()));
        for (double a : d.hatchAngles)
            dat.BD(a);
        commonObjectHandles(st);
        for (const db::ObjectId* id : {&d.identifierStyle, &d.arrowStartSymbol, &d.arrowEndSymbol, &d.planeLinetype,
                                       &d.bendLinetype, &d.viewLabelTextStyle})
            H(kHardPointer, *id);
    }
}

} // namespace cad::dwg
