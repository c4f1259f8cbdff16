// Objects that tie annotation to geometry: dimension associations.

#include "cad/db/DimAssoc.h"
#include "cad/dwg/DwgWriterImpl.h"

namespace cad::dwg {

// Writes a dimension association in two passes over the same point slots: first each used slot's
// data with its number of ids, then, after the common handles and the dimension, the ids
// themselves.
void DwgWriter::Impl::writeDimAssoc(const db::DimAssoc* a)
{
    dat.BL(uint32_t(a->associativity()));
    dat.B(a->transSpace());
    dat.RC(uint8_t(a->rotatedType()));
    for (int i = 0; i < db::DimAssoc::kMaxPoints; ++i) {
        if (!a->hasPointRef(i))
            continue;
        const db::OsnapPointRef& p = a->pointRef(i);
        T(QStringLiteral("AcDbOsnapPointRef"));
        dat.RC(uint8_t(p.osnapType));
        dat.BS(uint16_t(p.mainIds.size()));
        dat.BS(uint16_t(p.mainSubentType));
        dat.BLs(p.mainGsMarker);
        dat.BS(0); // no paths into external references
        dat.BD(p.geomParameter);
        dat.BD3(p.point);
        dat.B(false); // no last-point reference
    }
    commonObjectHandles(a);
    H(kSoftPointer, a->dimensionId());
    // Must skip the same slots in the same order as above: used slots with 1 and 2 ids give three
    // handles, split up only by those counts.
    for (int i = 0; i < db::DimAssoc::kMaxPoints; ++i) {
        if (!a->hasPointRef(i))
            continue;
        for (const db::ObjectId& id : a->pointRef(i).mainIds)
            H(kSoftPointer, id);
    }
}

} // namespace cad::dwg
