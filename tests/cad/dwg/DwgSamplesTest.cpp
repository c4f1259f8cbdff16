// Every sample drawing reads, and what is read matches the companion DXF exports and the
// property dumps of the program that made them.

#include "support/DwgSamples.h"
#include "DxfTestReader.h"
#include "cad/Error.h"
#include "cad/db/Arc.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Circle.h"
#include "cad/db/Database.h"
#include "cad/db/Dimension.h"
#include "cad/db/Ellipse.h"
#include "cad/db/HostAppServices.h"
#include "cad/db/Line.h"
#include "cad/db/MText.h"
#include "cad/db/Point.h"
#include "cad/db/Polyline.h"
#include "cad/db/ProxyEntity.h"
#include "cad/db/Region.h"
#include "cad/db/Spline.h"
#include "cad/db/SymbolTables.h"
#include "cad/db/Text.h"
#include "cad/db/Viewport.h"
#include "cad/dwg/DwgIo.h"
#include "cad/dwg/DwgReaderImpl.h"
#include "support/MeterLog.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

using namespace cad;

namespace {

// With no sample drawings on hand the list is empty, and the tests that loop over it skip
// themselves instead of passing without having read anything.
QStringList allSamples() { return dwgsamples::dwgFilesUnder(testpaths::samplesDir()); }

using dwgsamples::kindOf;

// Tallies the entities of model space by the type name kindOf gives. A type that does not occur
// has no entry at all, which matters because the caller compares the whole map with the one
// counted from the DXF export.
std::map<QString, int> modelSpaceCounts(db::Database* d)
{
    std::map<QString, int> counts;
    auto ms = d->getModelSpaceId().open<db::BlockTableRecord>();
    // The pointer from safeOpenObject is a temporary that lives to the end of this statement, so
    // the object is still held while kindOf looks at it. A type met for the first time starts at
    // zero.
    for (const db::ObjectId& id : ms->entityIds())
        ++counts[kindOf(id.safeOpenObject(db::kForRead).get())];
    return counts;
}

// An id that does not open as a symbol table record yields an empty name, so a broken layer or
// linetype reference shows up as a mismatch in the comparison that follows and not as an
// exception.
QString recordName(const db::ObjectId& id)
{
    auto r = id.tryOpen<db::SymbolTableRecord>();
    return r ? r->getName() : QString();
}

// Anonymous blocks are renumbered by DXF export: compare their kind only.
QString blockKey(const QString& name)
{
    // "*D12" becomes "*D", so it equals a "*D7" of the export, while "*Model_Space" stays whole as
    // "*MODEL_SPACE". A lone "*" has no kind letter and is left as it is, as are ordinary names,
    // apart from their case.
    if (name.startsWith(QLatin1Char('*')) && name.size() > 1
        && !name.startsWith(QLatin1String("*Model"), Qt::CaseInsensitive)
        && !name.startsWith(QLatin1String("*Paper"), Qt::CaseInsensitive))
        return name.left(2).toUpper();
    return name.toUpper();
}

} // namespace

TEST(DwgSamples, EverySampleReads)
{
    const QStringList files = allSamples();
    if (files.isEmpty())
        GTEST_SKIP() << "no samples";
    for (const QString& f : files) {
        // The try stands inside the loop so that a file that throws is recorded with its message
        // and the files after it are still read. Exceptions other than cad::Error are not caught
        // here.
        try {
            RefPtr<db::Database> d = dwg::readDwgFile(f, nullptr);
            // Fatal, unlike the checks below it, because they dereference the database.
            ASSERT_TRUE(d);
            EXPECT_FALSE(d->getModelSpaceId().isNull()) << f.toStdString();
            EXPECT_FALSE(d->getLayerZeroId().isNull()) << f.toStdString();
            EXPECT_GT(d->handseed().value(), 0x10u) << f.toStdString();
            // Version tags have six characters, such as the AC1009 used further down.
            EXPECT_EQ(d->originalFileVersion().size(), 6) << f.toStdString();
        } catch (const Error& e) {
            ADD_FAILURE() << f.toStdString() << ": " << e.what();
        }
    }
}

// Counts what a read tells the host's progress meter.
// The file's pages decoded (a large hall takes seconds there), then one step an object.
TEST(DwgSamples, TheReadMovesTheHostsProgressMeterOnceAnObject)
{
    const QStringList files = allSamples();
    if (files.isEmpty())
        GTEST_SKIP() << "no samples";
    for (const QString& f : files) {
        SCOPED_TRACE(f.toStdString());
        MeterLog meter;
        RefPtr<db::Database> d = meter.readFile(f);
        ASSERT_TRUE(d);
        // The list comparison covers order and number as well: decoding comes first, reading
        // objects second, and neither task may be started twice.
        EXPECT_EQ(meter.tasks, QStringList({QStringLiteral("decoding the file"), QStringLiteral("reading objects")}));
        // Fatal because the checks below index the second entry. It also shows that each of the
        // two tasks was stopped.
        ASSERT_EQ(meter.stepsAtStop.size(), 2u);
        EXPECT_FALSE(meter.stepOutsideStart);
        // Each task has to end exactly at the limit it announced, neither short of it nor beyond
        // it.
        for (const auto& [steps, limit] : meter.stepsAtStop)
            EXPECT_EQ(steps, limit);
        // Every object read is a step (the limit also counts the ones left out).
        EXPECT_GE(meter.stepsAtStop[1].second, qsizetype(d->numObjects()) / 2);
    }
}

// The work after the last object (owners' entity lists, tables, repairs) steps the meter
// too: a drawing of ours lists each of its objects once, so the read takes more steps than
// it has objects, the last ones after the objects.
TEST(DwgSamples, TheReadStepsTheMeterAfterTheLastObject)
{
    const QString f = testpaths::samplesDir() + QStringLiteral("/2004/Line.dwg");
    if (!QFile::exists(f))
        GTEST_SKIP() << "no samples";
    // The sample is read and written again by our own writer to get the drawing the test needs.
    // The database is a temporary that lives until this statement ends, so the raw pointer handed
    // to the writer stays valid during the write.
    const QByteArray ours = dwg::writeDwgData(dwg::readDwgFile(f, nullptr).get());
    MeterLog meter;
    qsizetype lastStep = 0;
    // Notes the count at each step as it happens. After the read it holds the count of the last
    // real step, which is compared below with the count logged when the task stopped.
    meter.atStep = [&] { lastStep = meter.steps; };
    RefPtr<db::Database> d = dwg::readDwgData(ours, &meter);
    ASSERT_TRUE(d);
    // The drawing comes from memory here, so the "decoding the file" task that readFile produces
    // is absent and the reader's own task is the only one.
    EXPECT_EQ(meter.tasks, QStringList({QStringLiteral("reading objects")}));
    ASSERT_EQ(meter.stepsAtStop.size(), 1u);
    EXPECT_FALSE(meter.stepOutsideStart);
    const auto [steps, limit] = meter.stepsAtStop[0];
    EXPECT_EQ(steps, limit);
    // The count at the last step equals the count at the stop, so the meter reached its end by
    // stepping and was not moved on afterwards.
    EXPECT_EQ(lastStep, steps);
    // Strictly more: with one step an object the count would only equal the number of objects, so
    // a surplus must come from work other than the objects themselves.
    EXPECT_GT(steps, qsizetype(d->numObjects()));
}

// What comes before the first object steps the meter too: the file read in blocks (the first
// half of "decoding the file") and the header, classes and object map (the reader's task).
// Each case fails before its first object, so every step it saw came before one.
TEST(DwgSamples, TheReadStepsTheMeterBeforeItsFirstObject)
{
    const QString sample = testpaths::samplesDir() + QStringLiteral("/2004/Line.dwg");
    if (!QFile::exists(sample))
        GTEST_SKIP() << "no samples";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Nine MiB that are no drawing: the container refuses them once they are read.
    const QString junk = dir.filePath(QStringLiteral("junk.dwg"));
    {
        // The file object lives in a scope of its own so that it is closed, and its buffered bytes
        // written out, before the meter's read opens the same path.
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 9 << 20 is 9,437,184 bytes. The size has to span several blocks, since the steps made
        // while reading in blocks are what this case measures.
        f.write(QByteArray(9 << 20, 'x'));
    }
    {
        MeterLog meter;
        EXPECT_THROW(meter.readFile(junk), Error);
        EXPECT_EQ(meter.tasks, QStringList({QStringLiteral("decoding the file")}));
        // One stop is logged even though the read threw: a failing read must still end the task it
        // started.
        ASSERT_EQ(meter.stepsAtStop.size(), 1u);
        const auto [steps, limit] = meter.stepsAtStop[0];
        // Reading the blocks fills the first half of the task and the failure comes after that, so
        // with a limit of 100 at least 50 steps are due. The full limit is not expected.
        EXPECT_GE(steps, limit / 2);
    }
    {
        // A drawing whose objects are gone: the reader fails after its object map.
        QFile f(sample);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        dwg::DwgSections sections = dwg::readContainer(f.readAll());
        // erase returns how many entries it removed. Anything but one would mean the section was
        // not there under this name, and the read below would then not fail for the reason the
        // test is about.
        ASSERT_EQ(sections.sections.erase(QStringLiteral("AcDb:AcDbObjects")), 1u);
        MeterLog meter;
        // The reader is used directly because the altered sections exist only in memory; the other
        // read functions start from a file or from its bytes. The meter is declared first and so
        // outlives the reader that points to it.
        dwg::DwgReader reader(sections, &meter);
        EXPECT_THROW(reader.read(), Error);
        EXPECT_EQ(meter.tasks, QStringList({QStringLiteral("reading objects")}));
        ASSERT_EQ(meter.stepsAtStop.size(), 1u);
        EXPECT_FALSE(meter.stepOutsideStart);
        // No object could be read, so any step counted here was made by the work that precedes the
        // objects.
        EXPECT_GT(meter.stepsAtStop[0].first, 0);
    }
}


// The parameter is the tail of a file name: "r14" stands for example_r14.dwg and the
// example_r14.dxf beside it. A leading "r" marks the two oldest versions, for which the tests
// relax several comparisons.
class DwgExampleTest : public ::testing::TestWithParam<const char*> {};

TEST_P(DwgExampleTest, MatchesItsDxfExport)
{
    const QString base = testpaths::samplesDir() + QStringLiteral("/examples/example_") + QLatin1String(GetParam());
    if (!QFile::exists(base + QStringLiteral(".dwg")))
        GTEST_SKIP();
    RefPtr<db::Database> d = dwg::readDwgFile(base + QStringLiteral(".dwg"), nullptr);
    const dxftest::File x = dxftest::readDxf(base + QStringLiteral(".dxf"));
    ASSERT_FALSE(x.layers.empty());
    // True for "r13" and "r14", false for the values that are plain years.
    const bool old = QLatin1String(GetParam()).startsWith(QLatin1Char('r'));

    // Model space by type. DXF of R13/R14 turns classes those versions lack into block
    // references (tables, arc dimensions) or drops them (lights).
    std::map<QString, int> ours = modelSpaceCounts(d.get());
    std::map<QString, int> theirs = x.modelSpaceCounts();
    if (old) {
        // Folds our count into INSERT the way the export does: one ACAD_TABLE and five INSERT
        // become six INSERT. The old key is erased, not set to zero, because a zero entry would
        // still make the two maps differ.
        for (const char* t : {"ACAD_TABLE", "ARC_DIMENSION", "MULTILEADER"})
            if (ours.count(QLatin1String(t))) {
                ours[QStringLiteral("INSERT")] += ours[QLatin1String(t)];
                ours.erase(QLatin1String(t));
            }
        ours.erase(QStringLiteral("LIGHT"));
        // What the export wrote as proxies has no type of that name in our counts. Its number is
        // taken off our INSERT count, which the folding above has raised, and the export's entry
        // is removed to match.
        if (theirs.count(QStringLiteral("ACAD_PROXY_ENTITY"))) {
            ours[QStringLiteral("INSERT")] -= theirs[QStringLiteral("ACAD_PROXY_ENTITY")];
            theirs.erase(QStringLiteral("ACAD_PROXY_ENTITY"));
        }
    }
    // Converts the keys to std::string, which GoogleTest prints as readable text when the maps
    // differ.
    auto plain = [](const std::map<QString, int>& m) {
        std::map<std::string, int> out;
        for (const auto& [k, v] : m)
            out[k.toStdString()] = v;
        return out;
    };
    EXPECT_EQ(plain(ours), plain(theirs));

    // Layers: names, colours, states, linetypes in table order.
    auto layers = d->getLayerTableId().open<db::LayerTable>();
    std::vector<db::ObjectId> ids = layers->recordIds();
    // Fatal because the loop uses one index for both lists. The layers are compared position by
    // position, so a difference in table order fails too.
    ASSERT_EQ(ids.size(), x.layers.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        auto l = ids[i].open<db::LayerTableRecord>();
        const dxftest::Layer& xl = x.layers[i];
        EXPECT_EQ(l->getName(), xl.name);
        EXPECT_EQ(l->color().colorIndex(), xl.color) << xl.name.toStdString();
        EXPECT_EQ(l->isOff(), xl.off) << xl.name.toStdString();
        // The DXF layer flags are bits: 1 means frozen and 4 means locked, so a value of 5 is a
        // layer that is both.
        EXPECT_EQ(l->isFrozen(), bool(xl.flags & 1)) << xl.name.toStdString();
        EXPECT_EQ(l->isLocked(), bool(xl.flags & 4)) << xl.name.toStdString();
        // Compared without regard to case, since the two sides may spell one linetype name
        // differently. A reference that does not open gives an empty name and fails here.
        EXPECT_EQ(recordName(l->linetypeObjectId()).toUpper(), xl.linetype.toUpper()) << xl.name.toStdString();
    }

    // Block names (R13/R14 DXF keep only one paper space).
    std::vector<QString> ourBlocks, theirBlocks;
    auto blocks = d->getBlockTableId().open<db::BlockTable>();
    for (const db::ObjectId& id : blocks->recordIds()) {
        const QString n = recordName(id);
        // "*PAPER_SPACE" has twelve characters, so the length test drops names with a suffix, such
        // as "*PAPER_SPACE0", and keeps the one paper space the old exports have.
        if (old && n.startsWith(QLatin1String("*PAPER_SPACE"), Qt::CaseInsensitive) && n.size() > 12)
            continue;
        // Blocks whose key is "*X" are left out of our list here and of the export's list below,
        // so they take no part in the comparison.
        if (blockKey(n) != QLatin1String("*X"))
            ourBlocks.push_back(blockKey(n));
    }
    for (const QString& n : x.blockNames)
        if (blockKey(n) != QLatin1String("*X") && blockKey(n) != QLatin1String("*U"))
            theirBlocks.push_back(blockKey(n));
    if (old) {
        // The R14 export names its model space "*U".
        ourBlocks.erase(std::remove(ourBlocks.begin(), ourBlocks.end(), QStringLiteral("*MODEL_SPACE")),
                        ourBlocks.end());
        theirBlocks.erase(std::remove(theirBlocks.begin(), theirBlocks.end(), QStringLiteral("*MODEL_SPACE")),
                          theirBlocks.end());
    }
    auto plainList = [](const std::vector<QString>& v) {
        std::vector<std::string> out;
        for (const QString& s : v)
            out.push_back(s.toStdString());
        return out;
    };
    // These are lists and not sets: the blocks must come in the same order and number, as well as
    // bear the same names.
    EXPECT_EQ(plainList(ourBlocks), plainList(theirBlocks));

    // Entities by handle: the same type and layer.
    std::map<QString, const dxftest::Entity*> byHandle;
    // The map points into x.entities, which must therefore stay unchanged while the map is in use.
    // The handles are put in upper case because the lookups below use the text that ascii() gives,
    // and the keys are case-sensitive.
    for (const dxftest::Entity& e : x.entities)
        byHandle[e.handle.toUpper()] = &e;
    int matched = 0, dimensions = 0;
    for (const db::ObjectId& id : d->getModelSpaceId().open<db::BlockTableRecord>()->entityIds()) {
        auto it = byHandle.find(id.getHandle().ascii());
        // An entity whose handle the export does not hold is passed over and not counted as an
        // error. The lower bound on matched after the loop keeps this from hiding a read in which
        // hardly any handle agrees.
        if (it == byHandle.end())
            continue;
        auto e = id.open<db::Entity>();
        EXPECT_EQ(recordName(e->layerId()).toUpper(), it->second->layer.toUpper())
            << id.getHandle().ascii().toStdString();
        // The type is compared from 2000 on only, because the R13/R14 exports replace some classes
        // with others under the same handle. The layer survives that and is compared for all
        // versions.
        if (!old) {
            EXPECT_EQ(kindOf(e.get()), it->second->type) << id.getHandle().ascii().toStdString();
        }
        // Dimensions: the definition points of aligned and rotated ones.
        if (auto* dim = dynamic_cast<db::Dimension*>(e.get())) {
            const auto& g = it->second->groups;
            // A group the export leaves out counts as 0.0 here, so our value must then be near
            // zero as well.
            auto num = [&](int code) { return g.count(code) ? g.find(code)->second.toDouble() : 0.0; };
            if (auto* al = dynamic_cast<db::AlignedDimension*>(dim)) {
                // DXF stores the parts of a point in groups ten apart: 10 is the x of the
                // dimension line point, 23 is the y that goes with group 13, and 14 is the x of
                // the second extension point. One coordinate of each point is compared.
                EXPECT_NEAR(al->dimLinePoint().x, num(10), 1e-6);
                EXPECT_NEAR(al->xLine1Point().y, num(23), 1e-6);
                EXPECT_NEAR(al->xLine2Point().x, num(14), 1e-6);
            }
            // Counts dimensions of every kind that were matched by handle, not only those whose
            // points were compared.
            ++dimensions;
        }
        ++matched;
    }
    EXPECT_GT(matched, 50);
    EXPECT_GE(dimensions, 9);
}

// Entity kinds of their own (arc dimensions, viewports) against the groups of the DXF
// export, matched by handle in model and paper space.
TEST_P(DwgExampleTest, ArcDimensionsAndViewportsMatchTheDxfExport)
{
    const QString base = testpaths::samplesDir() + QStringLiteral("/examples/example_") + QLatin1String(GetParam());
    if (!QFile::exists(base + QStringLiteral(".dwg")))
        GTEST_SKIP();
    RefPtr<db::Database> d = dwg::readDwgFile(base + QStringLiteral(".dwg"), nullptr);
    const dxftest::File x = dxftest::readDxf(base + QStringLiteral(".dxf"));
    const bool old = QLatin1String(GetParam()).startsWith(QLatin1Char('r'));
    std::map<QString, const dxftest::Entity*> byHandle;
    for (const dxftest::Entity& e : x.entities)
        byHandle[e.handle.toUpper()] = &e;

    int arcDims = 0, viewports = 0;
    for (const db::ObjectId& space : {d->getModelSpaceId(), d->getPaperSpaceId()}) {
        for (const db::ObjectId& id : space.open<db::BlockTableRecord>()->entityIds()) {
            auto it = byHandle.find(id.getHandle().ascii());
            if (it == byHandle.end())
                continue;
            const auto& g = it->second->groups;
            // A missing group gives NaN, and EXPECT_NEAR fails on NaN whatever our value is. A
            // value the export lacks is thus reported and cannot pass as zero.
            auto num = [&](int code) {
                auto found = g.find(code);
                return found == g.end() ? std::nan("") : found->second.toDouble();
            };
            // Takes the group of the x coordinate and finds y ten higher: code 13 compares x with
            // group 13 and y with group 23. The z coordinate is not looked at.
            auto expectAt = [&](const ge::Point3d& p, int code, const char* what) {
                EXPECT_NEAR(p.x, num(code), 1e-6) << what;
                EXPECT_NEAR(p.y, num(code + 10), 1e-6) << what;
            };
            auto e = id.open<db::Entity>();
            auto* a = dynamic_cast<db::ArcDimension*>(e.get());
            // Both sides must be arc dimensions. In an R13/R14 export the same handle is a block
            // reference, so the entity goes on to the viewport cast, fails it and is left
            // unchecked, which is why no arc dimensions are expected for those versions.
            if (a && it->second->type == QLatin1String("ARC_DIMENSION")) {
                expectAt(a->arcPoint(), 10, "arc point");
                expectAt(a->xLine1Point(), 13, "extension line 1");
                expectAt(a->xLine2Point(), 14, "extension line 2");
                expectAt(a->centerPoint(), 15, "centre");
                expectAt(a->leader1Point(), 16, "leader 1");
                expectAt(a->leader2Point(), 17, "leader 2");
                EXPECT_NEAR(a->arcStartParam(), num(40), 1e-9);
                EXPECT_NEAR(a->arcEndParam(), num(41), 1e-9);
                EXPECT_FALSE(a->dimBlockId().isNull());
                ++arcDims;
            } else if (auto* v = dynamic_cast<db::Viewport*>(e.get())) {
                expectAt(v->centerPoint(), 10, "viewport centre");
                EXPECT_NEAR(v->width(), num(40), 1e-6);
                EXPECT_NEAR(v->height(), num(41), 1e-6);
                // For R13/R14 only the centre and size above are compared. The view settings below
                // are checked from 2000 on.
                if (!old) {
                    EXPECT_NEAR(v->viewCenter().x, num(12), 1e-6);
                    EXPECT_NEAR(v->viewCenter().y, num(22), 1e-6);
                    EXPECT_NEAR(v->viewHeight(), num(45), 1e-6);
                    EXPECT_NEAR(v->lensLength(), num(42), 1e-9);
                    // The direction's x, y and z are in groups 16, 26 and 36, so 36 is its z. The
                    // lines below pick single coordinates by the same steps of ten, such as 25 for
                    // the y of 15 and 122 for the y of 112.
                    EXPECT_NEAR(v->viewDirection().z, num(36), 1e-9);
                    EXPECT_NEAR(v->snapIncrement().x, num(14), 1e-9);
                    EXPECT_NEAR(v->gridIncrement().y, num(25), 1e-9);
                    EXPECT_NEAR(v->ucsXAxis().x, num(111), 1e-9);
                    EXPECT_NEAR(v->ucsYAxis().y, num(122), 1e-9);
                    EXPECT_NEAR(v->elevation(), num(146), 1e-9);
                    EXPECT_EQ(v->statusFlags(), uint32_t(num(90)));
                    EXPECT_EQ(v->renderMode(), int(num(281)));
                }
                ++viewports;
            }
        }
    }
    // R13/R14 exports turn arc dimensions into block references.
    EXPECT_EQ(arcDims, old ? 0 : 1);
    EXPECT_GE(viewports, 1);
}

// Regions keep their modeler bodies: text up to 2000, binary from 2004 with its end mark;
// from 2013 the bodies live outside the entity. The 2000 export holds the same records
// (after a header of its own); the R13/R14 exports write bodies of their own.
TEST_P(DwgExampleTest, RegionsKeepTheirBodies)
{
    const QString base = testpaths::samplesDir() + QStringLiteral("/examples/example_") + QLatin1String(GetParam());
    if (!QFile::exists(base + QStringLiteral(".dwg")))
        GTEST_SKIP();
    RefPtr<db::Database> d = dwg::readDwgFile(base + QStringLiteral(".dwg"), nullptr);
    const dxftest::File x = dxftest::readDxf(base + QStringLiteral(".dxf"));
    const QString version = QLatin1String(GetParam());
    // Sorts the versions into three cases: r13, r14 and 2000 hold text, 2004 to 2010 hold binary
    // data, and 2013 and 2018 keep no body in the entity, so for these two only the number of
    // regions is checked.
    const bool text = version.startsWith(QLatin1Char('r')) || version == QLatin1String("2000");
    const bool inside = version != QLatin1String("2013") && version != QLatin1String("2018");
    std::map<QString, const dxftest::Entity*> byHandle;
    for (const dxftest::Entity& e : x.entities)
        byHandle[e.handle.toUpper()] = &e;
    // The records from the body on, up to the end mark.
    auto records = [](const QByteArray& sat) {
        // simplified() turns every run of white space, line breaks included, into one blank, so
        // the two texts may be broken into lines differently. The cuts then drop the header before
        // the first "body $" and whatever follows the last "#".
        QByteArray s = sat.simplified();
        s = s.mid(s.indexOf("body $"));
        return s.left(s.lastIndexOf('#') + 1).toStdString();
    };
    int regions = 0;
    for (const db::ObjectId& id : d->getModelSpaceId().open<db::BlockTableRecord>()->entityIds()) {
        auto r = id.tryOpen<db::Region>();
        if (!r)
            continue;
        // Counted before the checks that leave the loop early, so the total of two at the end
        // holds for all versions, also those whose bodies are outside the entity.
        ++regions;
        const std::string where = id.getHandle().ascii().toStdString();
        if (!inside)
            continue;
        EXPECT_EQ(r->isBinaryModelerData(), !text) << where;
        ASSERT_FALSE(r->modelerData().isEmpty()) << where;
        // Binary bodies are checked for their opening mark alone. Extents and records are compared
        // for text bodies only.
        if (!text) {
            EXPECT_TRUE(r->modelerData().startsWith("ACIS BinaryFile")) << where;
            continue;
        }
        EXPECT_TRUE(r->modelerData().startsWith(version == QLatin1String("2000") ? "400 " : "106 ")) << where;
        // The call must succeed on the text body. The box it fills in is not compared with
        // anything.
        ge::Extents3d ext;
        EXPECT_TRUE(r->getGeomExtents(ext)) << where;
        if (version != QLatin1String("2000"))
            continue;
        auto it = byHandle.find(id.getHandle().ascii());
        ASSERT_NE(it, byHandle.end()) << where;
        QByteArray exported;
        // Codes 1 and 3 carry the pieces of the body text, and the order of the groups is the
        // order of the text. Each piece ends in a line break, which simplified() later turns into
        // a blank.
        for (const auto& [code, line] : it->second->groups)
            if (code == 1 || code == 3) {
                QByteArray bytes = line.toLatin1();
                // Undoes the character substitution of the DXF text. The rule is its own inverse:
                // 'A' is 65 and becomes 94, and 94 becomes 65 again. Blanks and control
                // characters, 32 and below, stay as they are.
                for (char& c : bytes)
                    if (uchar(c) > 32)
                        c = char(159 - uchar(c));
                exported += bytes + '\n';
            }
        EXPECT_EQ(records(r->modelerData()), records(exported)) << where;
    }
    EXPECT_EQ(regions, 2);
}

// The list applies to all TEST_P cases of this class, including the header variable test defined
// further down, since GoogleTest combines tests and values after all of them are registered.
INSTANTIATE_TEST_SUITE_P(Versions, DwgExampleTest,
                         ::testing::Values("r13", "r14", "2000", "2004", "2007", "2010", "2013", "2018"));

// ---- the property dumps ------------------------------------------------------------

namespace {

// The properties of one dumped entity, by name. The values are kept as printed, quotation marks
// included, and are interpreted where they are used. The tests fetch them with at(), which throws
// when a property is missing.
struct Dumped {
    std::map<QString, QString> props;
};

// Each line that starts with "<DwgEntity" opens a new record, and the property lines after it go
// into that record. A line such as `; Layer (RO) = "0"` is stored under Layer with its quotation
// marks. A file that cannot be opened gives an empty list.
std::vector<Dumped> readPropertyDump(const QString& path)
{
    std::vector<Dumped> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    static const QRegularExpression prop(QStringLiteral("^;\\s+(\\w+)(?: \\(RO\\))? = (.*)$"));
    for (const QByteArray& raw : f.readAll().split('\n')) {
        // Trimming also removes the carriage return that Windows line ends leave after the split
        // at the line feed. Without it the carriage return could end up in the value.
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1String("<DwgEntity")))
            out.emplace_back();
        const auto m = prop.match(line);
        // Property lines before the first entity have no record to go into and are ignored.
        if (m.hasMatch() && !out.empty())
            out.back().props[m.captured(1)] = m.captured(2);
    }
    return out;
}

// Collects all decimal numbers in the text whatever stands between them: "(1.5 -2.0 1e-05)" gives
// 1.5, -2 and 0.00001. It serves both single points and long coordinate lists.
std::vector<double> numbersOf(const QString& s)
{
    std::vector<double> v;
    static const QRegularExpression num(QStringLiteral("-?\\d+(?:\\.\\d+)?(?:[eE][-+]?\\d+)?"));
    auto it = num.globalMatch(s);
    while (it.hasNext())
        v.push_back(it.next().captured(0).toDouble());
    return v;
}

// The dumps print six significant digits.
void expectNear(double ours, double printed, const std::string& what)
{
    // The tolerance grows with the value: a printed 123.456 may be off by up to 0.0005 from
    // rounding, and about 0.0012 is allowed. Below 0.1 the fixed 1e-6 takes over, so that a
    // printed zero does not demand an exact zero.
    const double tol = std::max(1e-6, std::abs(printed) * 1e-5);
    EXPECT_NEAR(ours, printed, tol) << what;
}

void expectPoint(const ge::Point3d& p, const QString& printed, const std::string& what)
{
    // With fewer than three numbers the assertion leaves this helper before the indexing below. It
    // does not end the calling test, which goes on with its next check.
    std::vector<double> v = numbersOf(printed);
    ASSERT_GE(v.size(), 3u) << what;
    expectNear(p.x, v[0], what + " x");
    expectNear(p.y, v[1], what + " y");
    expectNear(p.z, v[2], what + " z");
}

// Strips the first and last character of text that begins with a quotation mark; other text, such
// as a bare number, comes back unchanged.
QString unquote(const QString& s) { return s.startsWith(QLatin1Char('"')) ? s.mid(1, s.size() - 2) : s; }

} // namespace

TEST(DwgSamples, EntitiesMatchThePropertyDumps)
{
    const QString root = testpaths::samplesDir();
    if (root.isEmpty())
        GTEST_SKIP();
    // Counts the entities whose geometry was compared. The lower bound at the end keeps the test
    // from passing when the dumps are missing, unreadable or of classes without a branch below.
    int checked = 0;
    for (const char* version : {"2000", "2004", "2007", "2010", "2013", "2018"}) {
        QDirIterator it(root + QLatin1Char('/') + QLatin1String(version), {QStringLiteral("*.txt")}, QDir::Files);
        while (it.hasNext()) {
            const QString txt = it.next();
            // A dump and its drawing share a folder and a base name: the four characters of ".txt"
            // are cut off, so Line.txt leads to Line.dwg.
            const QString dwgPath = txt.left(txt.size() - 4) + QStringLiteral(".dwg");
            RefPtr<db::Database> d = dwg::readDwgFile(dwgPath, nullptr);
            for (const Dumped& e : readPropertyDump(txt)) {
                const QString handle = unquote(e.props.at(QStringLiteral("Handle")));
                const std::string where = (txt + QStringLiteral(" ") + handle).toStdString();
                // The dump names the entity by its handle, so the comparison does not depend on
                // the order of entities in either place. The assertion that follows is fatal
                // because the id is opened next.
                db::ObjectId id = d->getObjectId(db::Handle::fromAscii(handle));
                ASSERT_TRUE(id.isValid()) << where;
                auto ent = id.open<db::Entity>();
                EXPECT_EQ(recordName(ent->layerId()), unquote(e.props.at(QStringLiteral("Layer")))) << where;
                const QString cls = unquote(e.props.at(QStringLiteral("ObjectName")));
                // The class name in the dump, not the type we read, chooses the branch. A class
                // without a branch has only its layer compared and does not raise the count.
                if (cls == QLatin1String("AcDbLine")) {
                    auto l = db::ObjectPtr<db::Line>::castThrow(ent);
                    expectPoint(l->startPoint(), e.props.at(QStringLiteral("StartPoint")), where + " start");
                    expectPoint(l->endPoint(), e.props.at(QStringLiteral("EndPoint")), where + " end");
                    ++checked;
                } else if (cls == QLatin1String("AcDbCircle")) {
                    auto c = db::ObjectPtr<db::Circle>::castThrow(ent);
                    expectPoint(c->center(), e.props.at(QStringLiteral("Center")), where + " center");
                    expectNear(c->radius(), e.props.at(QStringLiteral("Radius")).toDouble(), where + " radius");
                    ++checked;
                } else if (cls == QLatin1String("AcDbArc")) {
                    auto a = db::ObjectPtr<db::Arc>::castThrow(ent);
                    expectPoint(a->center(), e.props.at(QStringLiteral("Center")), where + " center");
                    expectNear(a->radius(), e.props.at(QStringLiteral("Radius")).toDouble(), where + " radius");
                    expectNear(a->startAngle(), e.props.at(QStringLiteral("StartAngle")).toDouble(), where + " start");
                    expectNear(a->endAngle(), e.props.at(QStringLiteral("EndAngle")).toDouble(), where + " end");
                    ++checked;
                } else if (cls == QLatin1String("AcDbEllipse")) {
                    auto el = db::ObjectPtr<db::Ellipse>::castThrow(ent);
                    expectPoint(el->center(), e.props.at(QStringLiteral("Center")), where + " center");
                    // The axis is a vector, and its parts are put into a point only so that the
                    // same helper can compare it.
                    const ge::Vector3d m = el->majorAxis();
                    expectPoint(ge::Point3d(m.x, m.y, m.z), e.props.at(QStringLiteral("MajorAxis")), where + " axis");
                    expectNear(el->radiusRatio(), e.props.at(QStringLiteral("RadiusRatio")).toDouble(),
                               where + " ratio");
                    expectNear(el->startParam(), e.props.at(QStringLiteral("StartParameter")).toDouble(),
                               where + " p0");
                    expectNear(el->endParam(), e.props.at(QStringLiteral("EndParameter")).toDouble(), where + " p1");
                    ++checked;
                } else if (cls == QLatin1String("AcDbPolyline")) {
                    auto pl = db::ObjectPtr<db::Polyline>::castThrow(ent);
                    // The dump prints a true value as -1, so anything else counts as open.
                    EXPECT_EQ(pl->isClosed(), e.props.at(QStringLiteral("Closed")) == QLatin1String("-1")) << where;
                    expectNear(pl->elevation(), e.props.at(QStringLiteral("Elevation")).toDouble(),
                               where + " elevation");
                    const std::vector<double> xy = numbersOf(e.props.at(QStringLiteral("Coordinates")));
                    // The dump lists x and y alternately, so six numbers are three vertices. The
                    // check is fatal because the loop indexes our vertices by i / 2; having more
                    // vertices than the dump prints is allowed.
                    ASSERT_LE(xy.size() / 2, pl->vertices().size()) << where;
                    for (size_t i = 0; i + 1 < xy.size(); i += 2) {
                        expectNear(pl->vertices()[i / 2].point.x, xy[i], where + " vertex x");
                        expectNear(pl->vertices()[i / 2].point.y, xy[i + 1], where + " vertex y");
                    }
                    ++checked;
                } else if (cls == QLatin1String("AcDbSpline")) {
                    auto sp = db::ObjectPtr<db::Spline>::castThrow(ent);
                    EXPECT_EQ(sp->degree(), e.props.at(QStringLiteral("Degree")).toInt()) << where;
                    // Splines drawn through fit points store only those; the program derives
                    // the control points.
                    if (sp->fitPoints().empty() || sp->numControlPoints() > 0) {
                        EXPECT_EQ(sp->numControlPoints(), e.props.at(QStringLiteral("NumberOfControlPoints")).toInt())
                            << where;
                    }
                    EXPECT_EQ(int(sp->fitPoints().size()), e.props.at(QStringLiteral("NumberOfFitPoints")).toInt())
                        << where;
                    const std::vector<double> c = numbersOf(e.props.at(QStringLiteral("ControlPoints")));
                    // The numbers come in threes, so i = 3 is the second point. The loop ends with
                    // the shorter list, which lets a spline that holds only fit points pass; the
                    // counts are checked above. Only x is compared, and only y for the fit points
                    // below.
                    for (size_t i = 0; i + 2 < c.size() && i / 3 < sp->controlPoints().size(); i += 3)
                        expectNear(sp->controlPoints()[i / 3].x, c[i], where + " control x");
                    const std::vector<double> fp = numbersOf(e.props.at(QStringLiteral("FitPoints")));
                    for (size_t i = 0; i + 2 < fp.size() && i / 3 < sp->fitPoints().size(); i += 3)
                        expectNear(sp->fitPoints()[i / 3].y, fp[i + 1], where + " fit y");
                    ++checked;
                } else if (cls == QLatin1String("AcDbMText")) {
                    auto mt = db::ObjectPtr<db::MText>::castThrow(ent);
                    expectPoint(mt->location(), e.props.at(QStringLiteral("InsertionPoint")), where + " location");
                    expectNear(mt->textHeight(), e.props.at(QStringLiteral("Height")).toDouble(), where + " height");
                    expectNear(mt->width(), e.props.at(QStringLiteral("Width")).toDouble(), where + " width");
                    EXPECT_EQ(mt->contents(), unquote(e.props.at(QStringLiteral("TextString")))) << where;
                    ++checked;
                } else if (cls == QLatin1String("AcDbPoint")) {
                    auto pt = db::ObjectPtr<db::Point>::castThrow(ent);
                    expectPoint(pt->position(), e.props.at(QStringLiteral("Coordinates")), where + " position");
                    ++checked;
                } else if (cls == QLatin1String("AcDbText")) {
                    auto t = db::ObjectPtr<db::Text>::castThrow(ent);
                    expectPoint(t->position(), e.props.at(QStringLiteral("InsertionPoint")), where + " position");
                    expectNear(t->height(), e.props.at(QStringLiteral("Height")).toDouble(), where + " height");
                    EXPECT_EQ(t->textString(), unquote(e.props.at(QStringLiteral("TextString")))) << where;
                    ++checked;
                }
            }
        }
    }
    EXPECT_GE(checked, 54);
}

TEST(DwgSamples, DamagedFilesRaiseErrors)
{
    const QString path = testpaths::samplesDir() + QStringLiteral("/examples/example_2000.dwg");
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        GTEST_SKIP();
    const QByteArray good = f.readAll();
    // Truncations at many points and flipped bytes end in cad::Error or a database, never a
    // crash; a cut before the objects refuses the file, a cut in them keeps those before it.
    int errors = 0;
    // The twelve cuts range from empty input to ten bytes short of the end. Each must lie below
    // the file's size, because left() returns the whole file for a longer length and the undamaged
    // drawing would then fail the check for damage.
    for (int cut : {0, 3, 6, 24, 60, 200, 1000, 5000, 30000, 100000, 300000, int(good.size()) - 10}) {
        SCOPED_TRACE(cut);
        try {
            // A shortened file that still gives a database must say that something is missing.
            // Reading it silently as if it were whole is a failure.
            EXPECT_FALSE(dwg::readDwgData(good.left(cut))->readDamage().isEmpty());
        } catch (const Error&) {
            ++errors;
        }
    }
    // At least eight of the twelve cuts have to be refused outright; the remaining ones may give a
    // partial drawing.
    EXPECT_GE(errors, 8);
    // A fixed start value makes the same damage on every run, so a failure can be repeated. The
    // unsigned arithmetic wraps around at 32 bits, which is well defined.
    uint32_t seed = 12345;
    for (int i = 0; i < 200; ++i) {
        QByteArray bad = good;
        for (int k = 0; k < 8; ++k) {
            seed = seed * 1664525u + 1013904223u;
            // The position comes from the remainder and the new value from the top eight bits of
            // the same number. A round may hit one place twice or write the byte already there, so
            // up to eight bytes change.
            bad[int(seed % uint32_t(bad.size()))] = char(seed >> 24);
        }
        // Either outcome is accepted, so nothing is expected of the result. An exception of
        // another type is not caught and fails the test.
        try {
            dwg::readDwgData(bad);
        } catch (const Error&) {
        }
    }
    try {
        dwg::readDwgData(QByteArray("AC1009 and the rest"));
        ADD_FAILURE() << "old version read";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::UnsupportedVersion);
        // The message has to name the version that was found, not just say that it is unsupported.
        EXPECT_TRUE(e.description().contains(QLatin1String("AC1009")));
    }
    try {
        // The bytes begin like a ZIP archive. Such input must be reported as no drawing at all,
        // which is a different error code from the drawing of an unsupported version above.
        dwg::readDwgData(QByteArray("PK\x03\x04 not a drawing"));
        ADD_FAILURE() << "zip read";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::NotADwgFile);
    }
}

TEST_P(DwgExampleTest, HeaderVariablesMatchTheDxfExport)
{
    const QString base = testpaths::samplesDir() + QStringLiteral("/examples/example_") + QLatin1String(GetParam());
    if (!QFile::exists(base + QStringLiteral(".dwg")))
        GTEST_SKIP();
    RefPtr<db::Database> d = dwg::readDwgFile(base + QStringLiteral(".dwg"), nullptr);
    const dxftest::File x = dxftest::readDxf(base + QStringLiteral(".dxf"));
    ASSERT_FALSE(x.header.empty());
    int compared = 0;
    // The export writes its own version and recomputed extents; R13/R14 exports take the
    // attribute dialog settings from the registry; a boolean DXF variable cannot show the
    // third state of XCLIPFRAME. Colours are kept packed.
    const QStringList notCompared = {QStringLiteral("ACADMAINTVER"), QStringLiteral("EXTMIN"),
                                     QStringLiteral("EXTMAX"),       QStringLiteral("PEXTMIN"),
                                     QStringLiteral("PEXTMAX"),      QStringLiteral("ATTDIA"),
                                     QStringLiteral("ATTREQ"),       QStringLiteral("XCLIPFRAME")};
    for (const auto& [name, groups] : x.header) {
        // Left out are variables our database does not know, those with no value in the export,
        // the listed exceptions and the colour variables, whose names contain CLR.
        if (!d->hasSysVar(name) || groups.empty() || notCompared.contains(name) || name.contains(QLatin1String("CLR")))
            continue;
        const db::ResBuf rb = d->getSysVar(name);
        const std::string where = name.toStdString();
        // The type our database holds decides how a variable is compared, and the DXF code only
        // excludes special cases. A type without a branch below is neither compared nor counted.
        const auto& v = rb.value();
        if (std::holds_alternative<double>(v)) {
            if (name.startsWith(QLatin1String("TD")))
                continue; // dates: the export rounds them differently
            // The tolerance is relative but never below 1e-9: a value of 1000 may differ by 1e-6,
            // and a value of 0.5 by 1e-9.
            EXPECT_NEAR(rb.getDouble(), groups[0].second.toDouble(), 1e-9 * std::max(1.0, std::abs(rb.getDouble())))
                << where;
            ++compared;
        } else if (std::holds_alternative<int64_t>(v) && groups[0].first != 62) {
            EXPECT_EQ(rb.getInt64(), groups[0].second.toLongLong()) << where;
            ++compared;
        } else if (std::holds_alternative<ge::Point3d>(v)) {
            const ge::Point3d p = rb.getPoint3d();
            // The export gives one group for each coordinate: code 10 is compared with x, 20 with
            // y and 30 with z. A variable with only two groups leaves z unchecked.
            for (const auto& [code, text] : groups) {
                const double expected = text.toDouble();
                const double ours = code < 20 ? p.x : code < 30 ? p.y : p.z;
                EXPECT_NEAR(ours, expected, 1e-9 * std::max(1.0, std::abs(expected))) << where << " " << code;
            }
            ++compared;
        } else if (std::holds_alternative<QString>(v) && name != QLatin1String("DWGCODEPAGE")) {
            EXPECT_EQ(rb.getString(), groups[0].second) << where;
            ++compared;
        } else if (std::holds_alternative<db::ObjectId>(v) && groups[0].first != 5 && groups[0].first != 390) {
            // Names of the records the header points at.
            auto rec = rb.getObjectId().tryOpen<db::SymbolTableRecord>();
            // A reference that is null or leads to something other than a table record is passed
            // over without being counted.
            if (rec) {
                EXPECT_EQ(rec->getName().toUpper(), groups[0].second.toUpper()) << where;
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 120);
    // The seed is above every handle (the export allocates handles of its own, so its seed
    // is no measure).
    uint64_t maxHandle = 0;
    // Visits the objects of the whole database, not only the entities. A seed at or below a handle
    // in use could give a new object a handle that is already taken.
    d->forEachObject([&](db::Object* o) { maxHandle = std::max(maxHandle, o->getHandle().value()); });
    EXPECT_GT(d->handseed().value(), maxHandle);
}

// R13/R14 hold no insertion units, decimal separator or plot flags: their drawings read as
// what their version means (not with a new metric drawing's settings), and a save keeps that.
// Defpoints, the one layer those versions never plot, is not plottable; other layers are.
TEST(DwgSamples, R14DrawingsKeepTheirVersionsSettingsThroughASave)
{
    const QStringList files = {testpaths::samplesDir() + QStringLiteral("/examples/example_r13.dwg"),
                               testpaths::samplesDir() + QStringLiteral("/examples/example_r14.dwg"),
                               testpaths::thirdSamplesDir() + QStringLiteral("/sample_AC1014.dwg"),
                               testpaths::moreSamplesDir() + QStringLiteral("/r14/Constraints.dwg")};
    int read = 0, dimStyles = 0, defpoints = 0;
    // The drawings come from several sample folders, and those not present are passed over. The
    // checks after the loop require at least one to have been read.
    for (const QString& file : files) {
        if (!QFile::exists(file))
            continue;
        SCOPED_TRACE(file.toStdString());
        RefPtr<db::Database> original = dwg::readDwgFile(file, nullptr);
        // Writes the drawing to memory and reads it back, so that the same expectations can be run
        // on the original and on the saved copy. A setting that is right after reading but lost in
        // the save fails in the second round.
        RefPtr<db::Database> saved = dwg::readDwgData(dwg::writeDwgData(original.get()));
        for (db::Database* d : {original.get(), saved.get()}) {
            // Zero means that the drawing states no insertion unit.
            EXPECT_EQ(d->getINSUNITS(), 0);
            // The separator is stored as a character code, so the full stop is compared as the
            // number 46.
            EXPECT_EQ(d->getSysVar(QStringLiteral("DIMDSEP")).getInt32(), '.');
            for (const db::ObjectId& id : d->getLayerTableId().open<db::LayerTable>()->recordIds()) {
                auto l = id.open<db::LayerTableRecord>();
                const bool isDefpoints = l->getName().compare(QLatin1String("Defpoints"), Qt::CaseInsensitive) == 0;
                EXPECT_EQ(l->isPlottable(), !isDefpoints) << l->getName().toStdString();
                defpoints += isDefpoints;
            }
            for (const db::ObjectId& id : d->getDimStyleTableId().open<db::DimStyleTable>()->recordIds())
                if (auto style = id.tryOpen<db::DimStyleTableRecord>()) {
                    EXPECT_EQ(style->dimVar(QStringLiteral("DIMDSEP")).getInt32(), '.')
                        << style->getName().toStdString();
                    ++dimStyles;
                }
        }
        ++read;
    }
    // These three counts make sure the checks above ran: on a drawing, on a dimension style and on
    // a Defpoints layer.
    EXPECT_GT(read, 0);
    EXPECT_GT(dimStyles, 0);
    EXPECT_GT(defpoints, 0);
}

// The R13/R14 unit and fit settings in the variables of 2000 that replaced them.
TEST(DwgSamples, R14DimensionSettingsInTheirLaterVariables)
{
    // The first two fields are the old settings given to the function, and the other four are the
    // values expected from it.
    struct Case {
        int dimunit, dimfit, lunit, frac, atfit, tmove;
    };
    // DIMUNIT values 6 and 7 become linear units 4 and 5, the same as for 4 and 5, and differ from
    // them only by a fraction setting of 2. DIMFIT values 4 and 5 both become a fit of 3 and
    // differ in the text movement, 1 and 2.
    const Case cases[] = {{1, 0, 1, 0, 0, 0}, {2, 3, 2, 0, 3, 0}, {3, 1, 3, 0, 1, 0}, {4, 2, 4, 0, 2, 0},
                          {5, 4, 5, 0, 3, 1}, {6, 5, 4, 2, 3, 2}, {7, 3, 5, 2, 3, 0}, {8, 3, 6, 0, 3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dimunit);
        std::map<std::string, std::pair<int, int>> vars;
        // The function asks for old values through the first callback and hands over new ones
        // through the second. The first answers DIMUNIT by name and gives the DIMFIT value for any
        // other name.
        dwg::setR14DimensionVars([&](const char* n) { return std::string(n) == "DIMUNIT" ? c.dimunit : c.dimfit; },
                                 [&](const char* n, int code, int value) {
                                     // The map is keyed by std::string so that names are compared
                                     // by their text; const char* keys would be compared by
                                     // address.
                                     vars[n] = {code, value};
                                 });
        // Each pair is the variable's DXF group code and its value. A variable the function never
        // set reads as the pair 0, 0 and fails on the code.
        EXPECT_EQ(vars["DIMLUNIT"], std::make_pair(277, c.lunit));
        EXPECT_EQ(vars["DIMFRAC"], std::make_pair(276, c.frac));
        EXPECT_EQ(vars["DIMATFIT"], std::make_pair(289, c.atfit));
        EXPECT_EQ(vars["DIMTMOVE"], std::make_pair(279, c.tmove));
        EXPECT_EQ(vars["DIMDSEP"], std::make_pair(278, int('.')));
    }
}

TEST(DwgSamples, ObjectMapOffsetsBeyondAnyFileAreRefused)
{
    // A fuzz finding: offsets whose running sum overflowed. The map of an R13 file is
    // stored plainly, so its first run is replaced by two entries of 2^62 - 1 each.
    QFile f(testpaths::samplesDir() + QStringLiteral("/examples/example_r13.dwg"));
    if (!f.open(QIODevice::ReadOnly))
        GTEST_SKIP();
    QByteArray data = f.readAll();
    // Kept as the measure for the damaged copy. QByteArray shares its data until one side is
    // changed, so the edit of data below does not reach it.
    const QByteArray original = data;
    // Reads four bytes with the lowest first, starting from the highest: 01 02 00 00 gives 0x0201,
    // which is 513. It reads data as it is at the time of the call.
    const auto le32 = [&](qsizetype at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | uchar(data[at + i]);
        return v;
    };
    qsizetype map = -1;
    // The number of records stands at 0x15 and the records follow from 0x19, nine bytes each: a
    // number in the first byte and an address in the next four. Record number 2 gives the address
    // of the object map.
    for (uint32_t i = 0; i < le32(0x15); ++i)
        if (data[0x19 + 9 * i] == 2)
            map = qsizetype(le32(0x19 + 9 * i + 1));
    ASSERT_GT(map, 0);
    // The run's length is stored with the high byte first and counts itself: two bytes and two
    // entries of ten bytes make 22, or 0x16. The explicit size is needed because the text starts
    // with a zero byte.
    QByteArray run("\x00\x16", 2);
    for (int entry = 0; entry < 2; ++entry) {
        run += '\x01';                         // handle step 1
        // Seven bits of each byte carry the value and the top bit announces another byte. Eight
        // bytes of FF give 56 one bits and 3F adds six more with its sign bit clear, 62 in all.
        run += QByteArray(8, '\xFF') + '\x3F'; // offset step 2^62 - 1
    }
    run += QByteArray("\x00\x00\x00\x02", 4); // check bytes, then an empty run
    // Overwrites as many bytes as the run has, 26, so the file keeps its length and the addresses
    // of everything else in it stay right.
    data.replace(map, run.size(), run);
    // The run is refused (its check bytes do not match either); its objects are found by
    // walking the objects, and the open names the map.
    const RefPtr<db::Database> d = dwg::readDwgData(data);
    EXPECT_TRUE(d->readDamage().warnings.join(QLatin1Char('\n')).contains(QLatin1String("AcDb:Handles")));
    // The damaged file must give as many model space entities as the undamaged one, so the search
    // that replaces the map may not lose or double any.
    EXPECT_EQ(d->getModelSpaceId().open<db::BlockTableRecord>()->entityIds().size(),
              dwg::readDwgData(original)->getModelSpaceId().open<db::BlockTableRecord>()->entityIds().size());
}

TEST(DwgSamples, FuzzFindingsEndInErrorsOrDatabases)
{
    // Inputs the fuzzer once found faults with (fuzz/regressions), through the whole reader;
    // what reads is saved, and what is saved reads back without damage of its own.
    const QDir dir(testpaths::sourceDir() + QStringLiteral("/fuzz/regressions"));
    int n = 0;
    bool keptUnreadSeen = false;
    // If the folder is missing the list is empty, and the minimum number of files checked at the
    // end then fails the test.
    for (const QString& name : dir.entryList(QDir::Files)) {
        SCOPED_TRACE(name.toStdString());
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        ++n;
        db::DatabasePtr db;
        try {
            db = dwg::readDwgData(f.readAll());
        } catch (const Error&) {
            // Refusing the input is a valid end for it. So is a refusal by the writer below, but
            // not a failure to read back what the writer did produce.
            continue;
        }
        QByteArray saved;
        try {
            saved = dwg::writeDwgData(db.get());
        } catch (const Error&) {
            continue;
        }
        db::DatabasePtr back;
        try {
            back = dwg::readDwgData(saved);
        } catch (const Error& e) {
            ADD_FAILURE() << "the saved drawing does not read: " << e.what();
            continue;
        }
        // The only damage a save may carry is a record the first read kept unread, written
        // back byte for byte.
        const db::Database::ReadDamage& now = back->readDamage();
        EXPECT_EQ(now.skippedObjects, 0);
        EXPECT_TRUE(now.skippedSections.isEmpty());
        // With one warning for each unreadable object there is no room for a warning of another
        // kind.
        EXPECT_EQ(now.unreadableObjects, int(now.warnings.size()));
        static const QRegularExpression keptUnread(QStringLiteral("^object ([0-9A-F]+) \\(.*\\) kept unread: "));
        for (const QString& w : now.warnings) {
            SCOPED_TRACE(w.toStdString());
            // The first read must have given the very same warning; otherwise the damage would
            // have arisen in the save.
            EXPECT_TRUE(db->readDamage().warnings.contains(w));
            const QRegularExpressionMatch m = keptUnread.match(w);
            ASSERT_TRUE(m.hasMatch());
            const db::Handle h(m.captured(1).toULongLong(nullptr, 16));
            // A record that was kept unread sits in a proxy, which may be an entity or a plain
            // object, so both types are tried. An object that is neither gives an empty array.
            auto record = [&h](db::Database* d) {
                const db::ObjectPtr<db::Object> o = d->getObjectId(h).openObject(db::kForRead);
                if (auto* pe = dynamic_cast<const db::ProxyEntity*>(o.get()))
                    return pe->proxyData().record;
                auto* po = dynamic_cast<const db::ProxyObject*>(o.get());
                return po ? po->proxyData().record : QByteArray();
            };
            // Checked first because two missing records would be equal to each other and pass the
            // comparison below.
            EXPECT_FALSE(record(db.get()).isEmpty());
            EXPECT_EQ(record(db.get()), record(back.get()));
        }
        // Stays true once one saved drawing has carried such a record. The final check needs that,
        // since otherwise the loop over the warnings might never have run.
        keptUnreadSeen = keptUnreadSeen || !now.warnings.isEmpty();
    }
    EXPECT_GE(n, 3);
    EXPECT_TRUE(keptUnreadSeen);
}

TEST(DwgSamples, AnUnreadableLayerTableIsRebuiltFromItsLayers)
{
    // A 2013 drawing whose layer table's own data is damaged (found by fuzzing the writer):
    // the table is made anew from the layers that name it, and the drawing saves and reads back.
    QFile f(testpaths::sourceDir() + QStringLiteral("/fuzz/regressions/writer-damaged-layer-table.dwg"));
    // Fatal instead of a skip, because this input belongs to the source tree and not to the
    // optional samples.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const db::DatabasePtr db = dwg::readDwgData(f.readAll());
    const db::Database::ReadDamage& damage = db->readDamage();
    EXPECT_EQ(damage.skippedObjects, 1);
    EXPECT_TRUE(damage.warnings.join(QLatin1Char('\n')).contains(QLatin1String("LAYER_CONTROL) rebuilt")))
        << damage.warnings.join(QLatin1Char('\n')).toStdString();
    auto layers = [](db::Database* d) {
        QStringList names;
        for (const db::ObjectId& id : d->getLayerTableId().open<db::LayerTable>()->recordIds(false))
            names << id.open<db::LayerTableRecord>()->getName();
        return names;
    };
    EXPECT_EQ(layers(db.get()), QStringList{QStringLiteral("0")});
    // The database's own reference to layer 0 must lead to the record listed in the rebuilt table,
    // not to a second layer of the same name.
    EXPECT_EQ(db->getLayerZeroId(), db->getLayerTableId().open<db::LayerTable>()->getAt(QStringLiteral("0")));

    const db::DatabasePtr back = dwg::readDwgData(dwg::writeDwgData(db.get()));
    // The rebuilt table is written as an ordinary one, so the saved drawing reads without any
    // report of damage.
    EXPECT_TRUE(back->readDamage().isEmpty());
    EXPECT_EQ(layers(back.get()), QStringList{QStringLiteral("0")});
    const auto ms = db->getModelSpaceId().open<db::BlockTableRecord>();
    const auto msBack = back->getModelSpaceId().open<db::BlockTableRecord>();
    ASSERT_EQ(ms->entityIds().size(), msBack->entityIds().size());
    // Without entities the loop below would check nothing and the test would still pass.
    EXPECT_FALSE(ms->entityIds().empty());
    for (const db::ObjectId& id : msBack->entityIds())
        EXPECT_EQ(id.open<db::Entity>()->layerId(), back->getLayerZeroId());
}
