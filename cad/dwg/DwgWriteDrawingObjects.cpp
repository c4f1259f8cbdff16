// Non-graphical objects every drawing holds beside its tables: scales, dictionary
// variables, place holders.

#include "cad/db/DictionaryVar.h"
#include "cad/db/Scale.h"
#include "cad/dwg/DwgObjectTypes.h"
#include "cad/dwg/DwgWriterImpl.h"

namespace cad::dwg {

void DwgWriter::Impl::writePlaceHolder(const db::PlaceHolder* p) { commonObjectHandles(p); }

void DwgWriter::Impl::writeScale(const db::Scale* sc)
{
    dat.BS(uint16_t(sc->flags()));
    T(sc->scaleName());
    dat.BD(sc->paperUnits());
    dat.BD(sc->drawingUnits());
    dat.B(sc->isUnitScale());
    commonObjectHandles(sc);
}

void DwgWriter::Impl::writeDictionaryVar(const db::DictionaryVar* v)
{
    dat.RC(uint8_t(v->schema()));
    T(v->value());
    commonObjectHandles(v);
}

} // namespace cad::dwg
