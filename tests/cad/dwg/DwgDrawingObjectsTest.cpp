// Non-graphical objects of real drawings (scales, dictionary variables, place holders, ...):
// read from every version as the program's DXF export has them, and kept by a save.

#include "cad/db/Database.h"
#include "cad/db/Dictionary.h"
#include "cad/db/DictionaryVar.h"
#include "cad/db/ProxyEntity.h"
#include "cad/db/Scale.h"
#include "cad/dwg/DwgIo.h"
#include "cad/dwg/DwgKeptRecord.h"
#include "cad/dwg/DwgSections.h"
#include "cad/dwg/DwgWriter.h"
#include "support/DwgSamples.h"
#include "support/TestPaths.h"

#include <QFile>
#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace cad;
using namespace cad::db;

namespace dwg_drawing_objects_test {

const char* const kVersions[] = {"r14", "2000", "2004", "2007", "2010", "2013", "2018"};

QString examplePath(const char* version, const char* ext)
{
    const QString dir = testpaths::samplesDir();
    return dir.isEmpty()
               ? QString()
               : dir + QStringLiteral("/examples/example_%1.%2").arg(QLatin1String(version), QLatin1String(ext));
}

// The objects of a DXF file's OBJECTS section by handle: type and groups.
struct DxfObject {
    QString type;
    std::multimap<int, QString> groups;
    QString first(int code) const
    {
        auto it = groups.find(code);
        return it == groups.end() ? QString() : it->second;
    }
};

std::map<QString, DxfObject> dxfObjects(const QString& path)
{
    std::map<QString, DxfObject> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QList<QByteArray> lines = f.readAll().split('\n');
    bool inObjects = false;
    DxfObject* cur = nullptr;
    DxfObject pending;
    auto flush = [&]() {
        if (inObjects && !pending.type.isEmpty())
            out[pending.first(5).toUpper()] = pending;
        pending = DxfObject();
    };
    QString last0;
    for (qsizetype i = 0; i + 1 < lines.size(); i += 2) {
        const int code = lines[i].trimmed().toInt();
        const QString v = QString::fromUtf8(lines[i + 1]).trimmed();
        if (code == 0) {
            flush();
            if (v == QLatin1String("ENDSEC"))
                inObjects = false;
            else if (v != QLatin1String("SECTION"))
                pending.type = v;
            last0 = v;
            cur = &pending;
            continue;
        }
        if (code == 2 && last0 == QLatin1String("SECTION")) {
            inObjects = v == QLatin1String("OBJECTS");
            pending = DxfObject();
            continue;
        }
        if (cur)
            cur->groups.emplace(code, v);
    }
    flush();
    return out;
}

double num(const QString& s) { return s.toDouble(); }

// Every scale, dictionary variable and place holder of the DXF export is read from the
// drawing of each version with its data.
TEST(DwgDrawingObjects, ReadAsTheDxfExportHasThem)
{
    if (testpaths::samplesDir().isEmpty())
        GTEST_SKIP() << "no samples";
    std::map<QString, int> checked;
    for (const char* v : kVersions) {
        SCOPED_TRACE(v);
        const auto objs = dxfObjects(examplePath(v, "dxf"));
        DatabasePtr db = dwg::readDwgFile(examplePath(v, "dwg"), nullptr);
        for (const auto& [handle, o] : objs) {
            const ObjectId id = db->getObjectId(Handle(handle.toULongLong(nullptr, 16)), false);
            ObjectPtr<Object> obj = id.isNull() ? ObjectPtr<Object>() : id.openObject(kForRead);
            if (!obj)
                continue; // a few objects of the R14 export are not in its drawing
            if (o.type == QLatin1String("SCALE")) {
                auto sc = ObjectPtr<Scale>::cast(obj);
                ASSERT_TRUE(sc) << qPrintable(handle);
                EXPECT_EQ(sc->scaleName(), o.first(300));
                EXPECT_DOUBLE_EQ(sc->paperUnits(), num(o.first(140)));
                EXPECT_DOUBLE_EQ(sc->drawingUnits(), num(o.first(141)));
                EXPECT_EQ(sc->isUnitScale(), o.first(290).toInt() != 0);
                EXPECT_EQ(sc->flags(), o.first(70).toInt());
            } else if (o.type == QLatin1String("DICTIONARYVAR")) {
                auto dv = ObjectPtr<DictionaryVar>::cast(obj);
                ASSERT_TRUE(dv) << qPrintable(handle);
                // The R14 drawing holds some values in capitals where its export has them mixed.
                EXPECT_EQ(dv->value().compare(o.first(1), QLatin1String(v) == QLatin1String("r14") ? Qt::CaseInsensitive
                                                                                                   : Qt::CaseSensitive),
                          0)
                    << qPrintable(handle) << " " << qPrintable(dv->value());
                EXPECT_EQ(dv->schema(), o.first(280).toInt());
            } else if (o.type == QLatin1String("ACDBPLACEHOLDER")) {
                EXPECT_TRUE(ObjectPtr<PlaceHolder>::cast(obj)) << qPrintable(handle);
            } else {
                continue;
            }
            EXPECT_EQ(obj->ownerId().isNull() ? QString() : obj->ownerId().getHandle().ascii(), o.first(330).toUpper())
                << qPrintable(handle);
            ++checked[o.type];
        }
    }
    // The R14 export holds no scales and no place holder.
    EXPECT_GE(checked["SCALE"], 6 * 17);
    EXPECT_GE(checked["DICTIONARYVAR"], 7 * 5);
    EXPECT_EQ(checked["ACDBPLACEHOLDER"], 6);
}

// The named-object tree: path -> (type, handle).
using Tree = std::map<QString, std::pair<QString, QString>>;

using dwgsamples::kindOf;

// `kept`: the paths of objects the save of `writer` leaves out.
void collect(const ObjectId& id, const QString& path, Tree& out, std::set<QString>* kept,
             const dwg::DwgWriter* writer = nullptr, int depth = 0)
{
    ObjectPtr<Object> o = id.isNull() ? ObjectPtr<Object>() : id.openObject(kForRead);
    if (!o)
        return;
    out[path] = {kindOf(o.get()), o->getHandle().ascii()};
    if (kept && writer && writer->dropped(o->getHandle().value()))
        kept->insert(path);
    if (auto d = ObjectPtr<Dictionary>::cast(o); d && depth < 8)
        for (const Dictionary::Entry& e : d->entries())
            collect(e.id, path + QLatin1Char('/') + e.name, out, kept, writer, depth + 1);
}

// A save from any version keeps the named-object tree: every entry comes back under its
// name, handle and kind (kept objects of classes without a 2007 form as proxies).
TEST(DwgDrawingObjects, SaveKeepsTheNamedObjectTree)
{
    if (testpaths::samplesDir().isEmpty())
        GTEST_SKIP() << "no samples";
    for (const char* v : kVersions) {
        SCOPED_TRACE(v);
        DatabasePtr a = dwg::readDwgFile(examplePath(v, "dwg"), nullptr);
        Tree before, after, again;
        std::set<QString> notMapped;
        dwg::DwgWriter writer(a.get());
        DatabasePtr b = dwg::readDwgData(dwg::writeContainer(writer.write()));
        collect(a->getNamedObjectsDictionaryId(), QString(), before, &notMapped, &writer);
        collect(b->getNamedObjectsDictionaryId(), QString(), after, nullptr);
        for (const QString& p : notMapped)
            before.erase(p);
        EXPECT_EQ(after, before);
        EXPECT_TRUE(after.count(QStringLiteral("/ACAD_SCALELIST")) || QLatin1String(v) == QLatin1String("r14"));
        DatabasePtr c = dwg::readDwgData(dwg::writeDwgData(b.get()));
        collect(c->getNamedObjectsDictionaryId(), QString(), again, nullptr);
        EXPECT_EQ(again, after);
    }
}

// Objects the program makes itself are written and read back with their data.
TEST(DwgDrawingObjects, NewObjectsRoundTrip)
{
    DatabasePtr db = Database::create(true, kMetric);
    {
        auto nod = db->getNamedObjectsDictionaryId().open<Dictionary>(kForWrite);
        auto list = Dictionary::createObject();
        nod->setAt(QStringLiteral("ACAD_SCALELIST"), list);
        auto vars = Dictionary::createObject();
        nod->setAt(QStringLiteral("AcDbVariableDictionary"), vars);
        auto sc = Scale::createObject();
        sc->setScaleName(QStringLiteral("1:100 展厅"));
        sc->setPaperUnits(1.0);
        sc->setDrawingUnits(100.0);
        sc->setFlags(1);
        list->setAt(QStringLiteral("A0"), sc);
        auto dv = DictionaryVar::createObject();
        dv->setValue(QStringLiteral("1:100 展厅"));
        dv->setSchema(0);
        vars->setAt(QStringLiteral("CANNOSCALE"), dv);
        vars->setAt(QStringLiteral("HOLDER"), PlaceHolder::createObject());
    }
    DatabasePtr back = dwg::readDwgData(dwg::writeDwgData(db.get()));
    auto nod = back->getNamedObjectsDictionaryId().open<Dictionary>(kForRead);
    auto list = ObjectPtr<Dictionary>::castThrow(nod->getAt(QStringLiteral("ACAD_SCALELIST"), kForRead));
    auto sc = ObjectPtr<Scale>::castThrow(list->getAt(QStringLiteral("A0"), kForRead));
    EXPECT_EQ(sc->scaleName(), QStringLiteral("1:100 展厅"));
    EXPECT_DOUBLE_EQ(sc->scale(), 0.01);
    EXPECT_TRUE(sc->isTemporaryScale());
    EXPECT_FALSE(sc->isUnitScale());
    EXPECT_EQ(sc->ownerId(), list->objectId());
    auto vars = ObjectPtr<Dictionary>::castThrow(nod->getAt(QStringLiteral("AcDbVariableDictionary"), kForRead));
    auto dv = ObjectPtr<DictionaryVar>::castThrow(vars->getAt(QStringLiteral("CANNOSCALE"), kForRead));
    EXPECT_EQ(dv->value(), QStringLiteral("1:100 展厅"));
    EXPECT_TRUE(ObjectPtr<PlaceHolder>::cast(vars->getAt(QStringLiteral("HOLDER"), kForRead)));
}

} // namespace dwg_drawing_objects_test
