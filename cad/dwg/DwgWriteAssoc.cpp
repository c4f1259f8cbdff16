// Objects that tie annotation to geometry: dimension associations.

#include "cad/db/DimAssoc.h"
#include "cad/dwg/DwgWriterImpl.h"

namespace cad::dwg {

bool isAssocObjectKind(const db::ClassInfo* cls) { return cls == &db::DimAssoc::desc(); }

bool DwgWriter::Impl::writeAssocObject(db::Object* obj)
{
    if (&obj->isA() != &db::DimAssoc::desc())
        return false;
    auto* a = static_cast<db::DimAssoc*>(obj);
    beginObject(classNumber(QStringLiteral("DIMASSOC"), QStringLiteral("AcDbDimAssoc"),
                            QStringLiteral("\"AcDbDimAssoc|Product Desc:     AcDim ARX App For Dimension"
                                           "|Company:          Autodesk, Inc.|WEB Address:      www.autodesk.com\""),
                            0, false),
                obj->getHandle().value());
    commonObject(a);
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
    for (int i = 0; i < db::DimAssoc::kMaxPoints; ++i) {
        if (!a->hasPointRef(i))
            continue;
        for (const db::ObjectId& id : a->pointRef(i).mainIds)
            H(kSoftPointer, id);
    }
    endObject();
    return true;
}

} // namespace cad::dwg
