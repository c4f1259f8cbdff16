// Non-graphical objects every drawing holds beside its tables: scales, dictionary
// variables, place holders.

#include "cad/db/DictionaryVar.h"
#include "cad/db/Scale.h"
#include "cad/dwg/DwgObjectTypes.h"
#include "cad/dwg/DwgWriterImpl.h"

namespace cad::dwg {

bool isDrawingObjectKind(const db::ClassInfo* cls)
{
    return cls == &db::Scale::desc() || cls == &db::DictionaryVar::desc() || cls == &db::PlaceHolder::desc();
}

bool DwgWriter::Impl::writeDrawingObject(db::Object* obj)
{
    const uint64_t handle = obj->getHandle().value();
    const db::ClassInfo* cls = &obj->isA();
    const QString kDbx = QStringLiteral("ObjectDBX Classes");
    if (cls == &db::PlaceHolder::desc()) {
        beginObject(kTypePlaceholder, handle);
        commonObject(obj);
        commonObjectHandles(obj);
        endObject();
        return true;
    }
    if (cls == &db::Scale::desc()) {
        auto* sc = static_cast<db::Scale*>(obj);
        beginObject(classNumber(QStringLiteral("SCALE"), QStringLiteral("AcDbScale"), kDbx, 1153, false), handle);
        commonObject(sc);
        dat.BS(uint16_t(sc->flags()));
        T(sc->scaleName());
        dat.BD(sc->paperUnits());
        dat.BD(sc->drawingUnits());
        dat.B(sc->isUnitScale());
        commonObjectHandles(sc);
        endObject();
        return true;
    }
    if (cls == &db::DictionaryVar::desc()) {
        auto* v = static_cast<db::DictionaryVar*>(obj);
        beginObject(classNumber(QStringLiteral("DICTIONARYVAR"), QStringLiteral("AcDbDictionaryVar"), kDbx, 0, false),
                    handle);
        commonObject(v);
        dat.RC(uint8_t(v->schema()));
        T(v->value());
        commonObjectHandles(v);
        endObject();
        return true;
    }
    return false;
}

} // namespace cad::dwg
