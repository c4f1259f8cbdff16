// Non-graphical objects every drawing holds beside its tables: scales, dictionary
// variables, place holders.

#include "cad/db/DictionaryVar.h"
#include "cad/db/Scale.h"
#include "cad/dwg/DwgReaderImpl.h"

namespace cad::dwg {

void DwgReader::Impl::readPlaceHolder(DwgRecordRead& rec, db::PlaceHolder&) { readHandles(rec); }

void DwgReader::Impl::readScale(DwgRecordRead& rec, db::Scale& sc)
{
    DwgStreams& s = rec.s;
    BitReader& r = s.dat;
    sc.setFlags(r.BS());
    sc.setScaleName(s.T());
    sc.setPaperUnits(r.BD());
    sc.setDrawingUnits(r.BD());
    sc.setIsUnitScale(r.B());
    readHandles(rec);
}

void DwgReader::Impl::readDictionaryVar(DwgRecordRead& rec, db::DictionaryVar& v)
{
    v.setSchema(rec.s.dat.RC());
    v.setValue(rec.s.T());
    readHandles(rec);
}

} // namespace cad::dwg
