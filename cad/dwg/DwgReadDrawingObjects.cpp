// Non-graphical objects every drawing holds beside its tables: scales, dictionary
// variables, place holders.

#include "cad/db/DictionaryVar.h"
#include "cad/db/Scale.h"
#include "cad/dwg/DwgObjectTypes.h"
#include "cad/dwg/DwgReaderImpl.h"

namespace cad::dwg {

bool DwgReader::Impl::readDrawingObject(DwgStreams& s, int type, const QString& dxfName, DwgObjectInfo& oi,
                                        db::ObjectPtr<db::Object>& out)
{
    BitReader& r = s.dat;
    int numReactors = 0;
    bool xdicMissing = false;
    auto common = [&](db::Object* o) { readCommonObjectData(s, o, oi, numReactors, xdicMissing); };
    auto commonHandles = [&](db::Object* o) { readObjectHandles(s, o, oi, numReactors, xdicMissing); };

    if (type == kTypePlaceholder || dxfName == QLatin1String("ACDBPLACEHOLDER")) {
        auto p = db::PlaceHolder::createObject();
        common(p.get());
        commonHandles(p.get());
        out = p;
        return true;
    }
    if (type < 500)
        return false;
    if (dxfName == QLatin1String("SCALE")) {
        auto sc = db::Scale::createObject();
        common(sc.get());
        sc->setFlags(r.BS());
        sc->setScaleName(s.T());
        sc->setPaperUnits(r.BD());
        sc->setDrawingUnits(r.BD());
        sc->setIsUnitScale(r.B());
        commonHandles(sc.get());
        out = sc;
        return true;
    }
    if (dxfName == QLatin1String("DICTIONARYVAR")) {
        auto v = db::DictionaryVar::createObject();
        common(v.get());
        v->setSchema(r.RC());
        v->setValue(s.T());
        commonHandles(v.get());
        out = v;
        return true;
    }
    return false;
}

} // namespace cad::dwg
