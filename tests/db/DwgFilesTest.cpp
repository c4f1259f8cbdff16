// The document with real DWG files: samples opened as they are, and drawings written,
// read back and compared.

#include "DbTestSupport.h"

#include "booth/ExhStyleMan.h"
#include "cad/db/Dictionary.h"
#include "cad/db/SymbolTables.h"
#include "common/AppPaths.h"
#include "db/DbDict.h"
#include "db/DbDraw.h"
#include "db/DbLayer.h"
#include "db/DbModify.h"
#include "db/DbQuery.h"
#include "db/DbReactorEntity.h"
#include "db/DbService.h"

#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace cad::db;
using cad::ge::Point3d;

namespace dwgfilestest {

QString sample(const char* rel) { return testpaths::samplesDir() + QLatin1Char('/') + QString::fromUtf8(rel); }

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True when the core can write DWG files; the round trips wait for that.
bool canWriteDwg()
{
    DatabasePtr db = Database::create(true, kMetric);
    const QString path = testpaths::tempDir() + QStringLiteral("/probe.dwg");
    try {
        db->writeFile(path);
        return true;
    } catch (const cad::Error& e) {
        return e.code() != cad::ErrorCode::NotImplemented;
    }
}

// A style sheet of at least 100 KB: the shipped styles repeated under new names.
QString largeStyleSheet()
{
    CXMLSS base;
    base.loadFile(supportFilePath(QStringLiteral("config/style.xml")));
    CXMLSS big;
    QString text;
    for (int i = 0; text.size() < 100 * 1024; ++i) {
        CSSItem s = base[size_t(i) % base.size()];
        s.setName(QStringLiteral("样式 %1 <&\"'>").arg(i));
        s.setId(i + 1);
        big.push_back(s);
        big.toXmlString(text);
    }
    return text;
}

class DwgFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (testpaths::samplesDir().isEmpty())
            GTEST_SKIP() << "no DWG samples";
        dir = testpaths::tempDir() + QStringLiteral("/展会资料");
        QDir().mkpath(dir);
    }
    QString dir;
};

} // namespace dwgfilestest
using dwgfilestest::DwgFilesTest;
using dwgfilestest::fileBytes;
using dwgfilestest::sample;

TEST_F(DwgFilesTest, OpenSamples)
{
    for (const char* rel :
         {"examples/example_2000.dwg", "examples/example_2007.dwg", "examples/example_2018.dwg", "2004/Polyline.dwg"}) {
        DbDocument doc;
        ASSERT_TRUE(doc.open(sample(rel))) << rel;
        DatabasePtr db = doc.database();
        ASSERT_TRUE(db) << rel;
        EXPECT_EQ(db->appServices(), DbService::instance()) << rel;
        EXPECT_FALSE(doc.dbQuery()->query().empty()) << rel;
        // Linetypes of the support file were added; the stamp is on.
        EXPECT_TRUE(db->getLinetypeTableId().open<LinetypeTable>()->has(QStringLiteral("DASHED"))) << rel;
        EXPECT_TRUE(db->hasReactor(EntityDbReactor::instance())) << rel;
        // A drawing without booth settings takes the shipped style sheet.
        EXPECT_NE(ExhStyleMan::styleSheet()->findStyle(QStringLiteral("标摊")), nullptr) << rel;
        const ObjectId line = doc.dbDraw()->addLine(QString(), Point3d(), Point3d(1, 1, 0))->objectId();
        EXPECT_FALSE(doc.dbDict()->getXData(line, QStringLiteral("modify_time"), QString()).isEmpty()) << rel;
    }
}

TEST_F(DwgFilesTest, FileWithAChineseName)
{
    const QString path = dir + QStringLiteral("/二号馆 平面图.dwg");
    ASSERT_TRUE(QFile::copy(sample("examples/example_2010.dwg"), path));
    DbDocument doc;
    ASSERT_TRUE(doc.open(path));
    EXPECT_EQ(doc.database()->getFilename(), path);
    EXPECT_TRUE(doc.readDatabase(path));
}

TEST_F(DwgFilesTest, OpeningDoesNotStampWhatTheFileHolds)
{
    DbDocument doc;
    ASSERT_TRUE(doc.open(sample("examples/example_2007.dwg")));
    for (const ObjectId& id : doc.dbQuery()->query())
        EXPECT_EQ(doc.dbDict()->getXData(id, QStringLiteral("modify_time"), QStringLiteral("none")),
                  QStringLiteral("none"));
}

TEST_F(DwgFilesTest, FailedOpenKeepsTheDrawing)
{
    DbDocument doc;
    ASSERT_TRUE(doc.open(sample("2007/Line.dwg")));
    const DatabasePtr before = doc.database();
    EXPECT_FALSE(doc.open(dir + QStringLiteral("/missing.dwg")));
    const QString junk = dir + QStringLiteral("/junk.dwg");
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("AC1021 but nothing else");
    f.close();
    EXPECT_FALSE(doc.open(junk));
    EXPECT_EQ(doc.database(), before);
}

TEST_F(DwgFilesTest, SideDrawingFromAFile)
{
    DbDocument doc;
    ASSERT_TRUE(doc.open(sample("2007/Line.dwg")));
    const DatabasePtr side = doc.readDatabase(sample("2010/circle.dwg"));
    ASSERT_TRUE(side);
    EXPECT_NE(side, doc.database());
    EXPECT_FALSE(modelSpaceIds(side).empty());
    auto block = doc.dbDraw()->insertDwgAsBlock(sample("2010/circle.dwg"), QStringLiteral("circle"));
    ASSERT_TRUE(block);
    EXPECT_GT(block->numEntities(), 0u);
    EXPECT_EQ(doc.dbDraw()->insertDwgAsBlock(sample("2010/circle.dwg"), QStringLiteral("circle"))->objectId(),
              block->objectId());
}

// A new drawing from the shipped template: metric, layer "0", the booth settings of the
// shipped style sheet, the stamp on, and the template's name kept as its own.
TEST_F(DwgFilesTest, NewDrawingFromTheShippedTemplate)
{
    const QString templatePath = supportFilePath(QStringLiteral("template.dwg"));
    if (!QFileInfo::exists(templatePath))
        GTEST_SKIP() << "no template.dwg in the support folder yet";
    const QByteArray before = fileBytes(templatePath);
    DbDocument doc;
    ExhStyleMan::setCurrentNumber(QStringLiteral("left over"));
    ASSERT_TRUE(doc.newFromTemplate());
    DatabasePtr db = doc.database();
    ASSERT_TRUE(db);
    EXPECT_EQ(db->getFilename(), templatePath);
    EXPECT_EQ(db->getMEASUREMENT(), kMetric);
    EXPECT_TRUE(db->getLayerTableId().open<LayerTable>()->has(QStringLiteral("0")));
    EXPECT_TRUE(db->getLinetypeTableId().open<LinetypeTable>()->has(QStringLiteral("DASHED")));
    EXPECT_TRUE(db->hasReactor(EntityDbReactor::instance()));
    EXPECT_EQ(ExhStyleMan::currentNumber(), QString());
    EXPECT_NE(ExhStyleMan::styleSheet()->findStyle(QStringLiteral("标摊")), nullptr);
    const ObjectId line = doc.dbDraw()->addLine(QString(), Point3d(), Point3d(1, 1, 0))->objectId();
    EXPECT_FALSE(doc.dbDict()->getXData(line, QStringLiteral("modify_time"), QString()).isEmpty());
    // Saved under a name of its own, the template stays as it was.
    if (dwgfilestest::canWriteDwg()) {
        const size_t entities = doc.dbQuery()->query().size();
        const QString path = dir + QStringLiteral("/新建展馆.dwg");
        ASSERT_TRUE(doc.saveAs(path));
        DbDocument again;
        ASSERT_TRUE(again.open(path));
        EXPECT_EQ(again.dbQuery()->query().size(), entities);
        EXPECT_EQ(again.dbDict()->getString(QStringLiteral("morva"), QStringLiteral("lumo_num"), QStringLiteral("x")),
                  QString());
    }
    EXPECT_EQ(fileBytes(templatePath), before);
}

// A drawing with booth data is written under a Chinese name, read back and compared.
TEST_F(DwgFilesTest, RoundTrip)
{
    if (!dwgfilestest::canWriteDwg())
        GTEST_SKIP() << "DWG writing is not available yet";
    const QString path = dir + QStringLiteral("/展馆平面图 1号馆.dwg");
    const QString bigSheet = dwgfilestest::largeStyleSheet();
    ASSERT_GE(bigSheet.size(), 100 * 1024);

    QString stampText, boothHandle, labelHandle;
    {
        DbDocument doc;
        ASSERT_TRUE(doc.open(sample("examples/example_2004.dwg")));
        DbDraw& draw = *doc.dbDraw();
        DbDict& dict = *doc.dbDict();
        const ObjectId booth = draw.addRect(QStringLiteral("lumo_exh"), Point3d(0, 0, 0), 3000, 3000)->objectId();
        const ObjectId label =
            draw.addMText(QStringLiteral("lumo_num"), QStringLiteral("A-01"), 300, Point3d(100, 100, 0))->objectId();
        ASSERT_TRUE(dict.setXData(booth, QStringLiteral("objtype"), QStringLiteral("lumo_exh")));
        ASSERT_TRUE(dict.setXData(booth, QStringLiteral("cnName"), QStringLiteral("上海某某展览有限公司")));
        ASSERT_TRUE(dict.setXData(booth, QStringLiteral("area"), 9.5));
        ASSERT_TRUE(dict.setXDataHandle(booth, QStringLiteral("_num"), label));
        ASSERT_TRUE(dict.setString(QStringLiteral("morva"), QStringLiteral("lumo_style"), bigSheet));
        ASSERT_TRUE(dict.setString(QStringLiteral("morva"), QStringLiteral("lumo_we"), QStringLiteral("1号馆\n2号馆")));
        ExhStyleMan::setCurrentNumber(QStringLiteral("A-02"));
        stampText = dict.getXData(booth, QStringLiteral("modify_time"), QString());
        boothHandle = booth.getHandle().ascii();
        labelHandle = label.getHandle().ascii();
        ASSERT_FALSE(stampText.isEmpty());
        ASSERT_TRUE(doc.saveAs(path));
        EXPECT_EQ(doc.database()->getFilename(), path);
        EXPECT_FALSE(doc.database()->isModified());
    }
    EXPECT_TRUE(fileBytes(path).startsWith("AC1021"));

    DbDocument doc;
    ASSERT_TRUE(doc.open(path));
    DatabasePtr db = doc.database();
    DbDict& dict = *doc.dbDict();
    const ObjectId booth = db->getObjectId(Handle::fromAscii(boothHandle));
    ASSERT_TRUE(booth.isValid());
    EXPECT_EQ(dict.getXData(booth, QStringLiteral("objtype"), QString()), QStringLiteral("lumo_exh"));
    EXPECT_EQ(dict.getXData(booth, QStringLiteral("cnName"), QString()), QStringLiteral("上海某某展览有限公司"));
    EXPECT_EQ(dict.getXData(booth, QStringLiteral("area"), QString()), QStringLiteral("9.5"));
    EXPECT_EQ(dict.getXData(booth, QStringLiteral("modify_time"), QString()), stampText);
    const ObjectId label = dict.getXDataId(booth, QStringLiteral("_num"));
    ASSERT_TRUE(label.isValid());
    EXPECT_EQ(label.getHandle().ascii(), labelHandle);
    EXPECT_EQ(label.open<MText>()->contents(), QStringLiteral("A-01"));
    EXPECT_EQ(dict.getString(QStringLiteral("morva"), QStringLiteral("lumo_style"), QString()), bigSheet);
    EXPECT_EQ(dict.getString(QStringLiteral("morva"), QStringLiteral("lumo_num"), QString()), QStringLiteral("A-02"));
    // The booth settings were loaded from the file.
    EXPECT_EQ(ExhStyleMan::currentNumber(), QStringLiteral("A-02"));
    EXPECT_EQ(ExhStyleMan::weList(), (QStringList{QStringLiteral("1号馆"), QStringLiteral("2号馆")}));
    CXMLSS stored;
    ASSERT_TRUE(stored.fromXmlString(bigSheet));
    EXPECT_TRUE(ExhStyleMan::styleSheet()->isEqual(stored));
    auto query = doc.dbQuery()->query(TCondition::create(QStringLiteral("objtype"), QStringLiteral("lumo_exh")));
    EXPECT_EQ(query.ids(), ObjectIdArray{booth});

    // Saved in place under the drawing's own name, then read once more.
    ExhStyleMan::setCurrentNumber(QStringLiteral("A-03"));
    ASSERT_TRUE(doc.save());
    DbDocument again;
    ASSERT_TRUE(again.open(path));
    EXPECT_EQ(again.dbDict()->getString(QStringLiteral("morva"), QStringLiteral("lumo_num"), QString()),
              QStringLiteral("A-03"));
}

// What the booth and zone tools put into a drawing survives a save: a block with its
// reference and XData, a solid fill, a group, a layer that is off, a text style.
TEST_F(DwgFilesTest, BoothObjectsRoundTrip)
{
    if (!dwgfilestest::canWriteDwg())
        GTEST_SKIP() << "DWG writing is not available yet";
    const QString path = dir + QStringLiteral("/展位.dwg");
    QString refHandle, fillHandle;
    {
        DbDocument doc;
        ASSERT_TRUE(doc.open(sample("2007/Line.dwg")));
        DbDraw& draw = *doc.dbDraw();
        auto block = draw.createBlock(QStringLiteral("A-01"));
        ASSERT_TRUE(block);
        block->appendEntity(draw.addRect(QString(), Point3d(), 3000, 2000, false));
        block->appendEntity(draw.addMText(QString(), QStringLiteral("A-01"), 250, Point3d(100, 100, 0), false));
        auto ref = draw.addBlockReference(QStringLiteral("lumo_exh"), block, Point3d(5000, 0, 0));
        block.reset();
        const ObjectId refId = ref->objectId();
        ref.reset();
        auto fill =
            draw.addPolygonHatch(QStringLiteral("lumo_zone"), {Point3d(), Point3d(4000, 0, 0), Point3d(4000, 3000, 0)},
                                 true, QColor(0, 0, 255), QStringLiteral("SOLID"));
        const ObjectId fillId = fill->objectId();
        fill.reset();
        ASSERT_TRUE(doc.dbDict()->setXData(refId, QStringLiteral("objtype"), QStringLiteral("lumo_exh")));
        ASSERT_TRUE(doc.dbDict()->setXData(refId, QStringLiteral("_style"), QStringLiteral("标摊")));
        ASSERT_TRUE(doc.dbDict()->setXDataHandle(refId, QStringLiteral("zone"), fillId));
        draw.createGroup(QStringLiteral("展区一"), {refId, fillId});
        doc.dbLayer()->ensureLayer(QStringLiteral("hidden"), QColor(255, 0, 0), false);
        draw.ensureTextStyle(QStringLiteral("booth"), 300);
        refHandle = refId.getHandle().ascii();
        fillHandle = fillId.getHandle().ascii();
        ASSERT_TRUE(doc.saveAs(path));
    }

    DbDocument doc;
    ASSERT_TRUE(doc.open(path));
    DatabasePtr db = doc.database();
    const ObjectId refId = db->getObjectId(Handle::fromAscii(refHandle));
    const ObjectId fillId = db->getObjectId(Handle::fromAscii(fillHandle));
    auto ref = refId.open<BlockReference>();
    EXPECT_EQ(ref->position(), Point3d(5000, 0, 0));
    EXPECT_EQ(ref->layer(), QStringLiteral("lumo_exh"));
    auto block = ref->blockTableRecord().open<BlockTableRecord>();
    EXPECT_EQ(block->getName(), QStringLiteral("A-01"));
    EXPECT_EQ(block->numEntities(), 2u);
    EXPECT_EQ(doc.dbDict()->getXData(refId, QStringLiteral("_style"), QString()), QStringLiteral("标摊"));
    EXPECT_EQ(doc.dbDict()->getXDataId(refId, QStringLiteral("zone")), fillId);
    EXPECT_EQ(doc.dbQuery()->query(TCondition::create(QStringLiteral("objtype"), QStringLiteral("lumo_exh"))).ids(),
              ObjectIdArray{refId});

    auto fill = fillId.open<Hatch>();
    EXPECT_EQ(fill->patternName(), QStringLiteral("SOLID"));
    EXPECT_FALSE(fill->associative());
    EXPECT_EQ(fill->color(), cad::cm::Color::fromRgb(0, 0, 255));
    EXPECT_NEAR(fill->getArea(), 6e6, 1e-3);

    auto groups = db->getGroupDictionaryId(false).open<Dictionary>();
    auto group = groups->getAt(QStringLiteral("展区一")).open<Group>();
    EXPECT_EQ(group->description(), QStringLiteral("展区一"));
    EXPECT_TRUE(group->isSelectable());
    EXPECT_EQ(group->allEntityIds(), (ObjectIdArray{refId, fillId}));

    EXPECT_FALSE(doc.dbLayer()->isLayerOn(QStringLiteral("hidden")));
    const ObjectId style = doc.dbModify()->textStyleId(QStringLiteral("booth"));
    ASSERT_TRUE(style.isValid());
    EXPECT_DOUBLE_EQ(style.open<TextStyleTableRecord>()->textSize(), 300.0);
}

// Copy and paste between drawings go through a side drawing on disk: the copies keep
// their XData, and the block they use comes along.
TEST_F(DwgFilesTest, CopyAndPasteThroughASideDrawing)
{
    if (!dwgfilestest::canWriteDwg())
        GTEST_SKIP() << "DWG writing is not available yet";
    DbDocument doc;
    ASSERT_TRUE(doc.open(sample("2007/Line.dwg")));
    DbDraw& draw = *doc.dbDraw();
    auto block = draw.createBlock(QStringLiteral("B-07"));
    block->appendEntity(draw.addRect(QString(), Point3d(), 3000, 3000, false));
    const ObjectId ref = draw.addBlockReference(QStringLiteral("lumo_exh"), block, Point3d(100, 200, 0))->objectId();
    block.reset();
    const ObjectId line = draw.addLine(QString(), Point3d(), Point3d(10, 0, 0))->objectId();
    ASSERT_TRUE(doc.dbDict()->setXData(ref, QStringLiteral("objtype"), QStringLiteral("lumo_exh")));

    DatabasePtr side = doc.createDatabase(true, cad::db::kEnglish);
    ASSERT_TRUE(side);
    ASSERT_NE(side, doc.database());
    EXPECT_EQ(side->getMEASUREMENT(), doc.database()->getMEASUREMENT());
    const ObjectIdArray copies = doc.dbModify()->copyToDatabase(side, {ref, line});
    ASSERT_EQ(copies.size(), 2u);
    const QString copyPath = dir + QStringLiteral("/copy.dwg");
    side->writeFile(copyPath);
    side.reset();

    DbDocument target;
    ASSERT_TRUE(target.open(sample("examples/example_2007.dwg")));
    const size_t before = target.dbQuery()->query().size();
    DatabasePtr read = target.readDatabase(copyPath);
    ASSERT_TRUE(read);
    const ObjectIdArray pasted = target.dbModify()->pasteFromDatabase(read, target.database());
    ASSERT_EQ(pasted.size(), 2u);
    EXPECT_EQ(target.dbQuery()->query().size(), before + 2);
    const DvQueryResult booths =
        target.dbQuery()->query(TCondition::create(QStringLiteral("objtype"), QStringLiteral("lumo_exh")));
    ASSERT_EQ(booths.size(), 1u);
    auto pastedRef = booths.front().open<BlockReference>();
    EXPECT_EQ(pastedRef->position(), Point3d(100, 200, 0));
    EXPECT_EQ(pastedRef->blockTableRecord().open<BlockTableRecord>()->getName(), QStringLiteral("B-07"));
    EXPECT_TRUE(target.dbLayer()->hasLayer(QStringLiteral("lumo_exh")));
}

// Kept records of other classes carry their own handle: copies under new handles are left
// out of the side drawing rather than written as records the readers refuse.
TEST_F(DwgFilesTest, CopiesOfKeptRecordsStillMakeAReadableFile)
{
    if (!dwgfilestest::canWriteDwg())
        GTEST_SKIP() << "DWG writing is not available yet";
    DbDocument doc;
    ASSERT_TRUE(doc.open(sample("examples/example_2007.dwg")));
    const DvQueryResult all = doc.dbQuery()->query();
    DatabasePtr side = doc.createDatabase(true, cad::db::kMetric);
    ASSERT_TRUE(side);
    const ObjectIdArray copies = doc.dbModify()->copyToDatabase(side, all.ids());
    ASSERT_FALSE(copies.empty());
    const QString copyPath = dir + QStringLiteral("/copy.dwg");
    side->writeFile(copyPath);
    side.reset();

    DbDocument target;
    DatabasePtr read = target.readDatabase(copyPath);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->getModelSpaceId().open<BlockTableRecord>()->entityIds().empty());
}

// A save that fails onto the file of an earlier save leaves that file's bytes as they were.
TEST_F(DwgFilesTest, FailedSaveOntoTheSavedFileKeepsItsBytes)
{
    DbDocument doc;
    ASSERT_TRUE(doc.open(sample("2007/Line.dwg")));
    const QString path = dir + QStringLiteral("/plan.dwg");
    ASSERT_TRUE(doc.saveAs(path));
    const QByteArray saved = fileBytes(path);
    ASSERT_TRUE(saved.startsWith("AC1021"));
    // An XData text longer than the file format holds: the writer refuses the drawing.
    const ObjectId line = doc.dbDraw()->addLine(QString(), Point3d(), Point3d(100, 0, 0))->objectId();
    ASSERT_TRUE(doc.dbDict()->setXData(line, QStringLiteral("note"), QString(0x7FF1, u'x')));
    EXPECT_FALSE(doc.save());
    EXPECT_EQ(fileBytes(path), saved);
    EXPECT_FALSE(doc.saveAs(path));
    EXPECT_EQ(fileBytes(path), saved);
    EXPECT_EQ(QDir(dir).entryList({QStringLiteral("plan*")}, QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("plan.dwg")});
    // Nor does a save into a folder that is missing, or onto a folder.
    ASSERT_TRUE(doc.dbDict()->setXData(line, QStringLiteral("note"), QStringLiteral("short")));
    EXPECT_FALSE(doc.saveAs(dir + QStringLiteral("/no such folder/plan.dwg")));
    QDir().mkpath(dir + QStringLiteral("/taken.dwg"));
    EXPECT_FALSE(doc.saveAs(dir + QStringLiteral("/taken.dwg")));
    // With the text mended the same path takes the drawing again.
    ASSERT_TRUE(doc.saveAs(path));
    EXPECT_NE(fileBytes(path), saved);
}
