/*
 * Checks how symbols from a library of drawings are placed, recognised and replaced, and how their
 * counts are laid out as legend tables. SdqMan turns a library file into a block reference and
 * records type and name in its XData; that data, not the block, later identifies the symbol and
 * leads back to its file. Paths that leave the library and files that cannot be read must yield
 * nothing and leave no definition behind. LegendSettings builds its tables from type, name and
 * count, moving a base point upwards so that the next type lands above the last.
 */
#include "BoothTestSupport.h"

#include "booth/LegendSettings.h"
#include "booth/SdqMan.h"
#include "booth/SymbolLibrary.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Line.h"
#include "cad/db/Table.h"
#include "cad/dwg/DwgIo.h"
#include "common/AppPaths.h"
#include "common/DwgPreview.h"
#include "db/DbDraw.h"
#include "db/DbModify.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QUuid>

namespace sdqtest {

using namespace cad;
using boothtest::BoothTest;

class SdqTest : public boothtest::WithSymbolLibrary<BoothTest> {
protected:
    // Turns a null reference from a failed insertion into an invalid id, which the caller can
    // test.
    db::ObjectId insert(const QString& type, const QString& name, double x, double y)
    {
        db::ObjectPtr<db::BlockReference> ref = SdqMan(doc()).insertSymbol(file(type, name), ge::Point3d(x, y, 0));
        return ref ? ref->objectId() : db::ObjectId();
    }
    // Erased records may still be listed and are skipped, so the count drops when a definition is
    // erased and rises when one is left behind.
    int blockCount() const
    {
        db::ObjectPtr<db::BlockTable> t = db->getBlockTableId().open<db::BlockTable>(db::kForRead);
        int n = 0;
        for (const db::ObjectId& id : t->recordIds())
            n += !id.isErased();
        return n;
    }
    const QString water = QStringLiteral("水");
    const QString power = QStringLiteral("电");
    const QString tap = QStringLiteral("水龙头 Tap");
    const QString drain = QStringLiteral("排水点 Drain");
    const QString socket = QStringLiteral("单相插座 Socket");
};

TEST_F(SdqTest, InsertedSymbolCarriesItsTypeAndNameOnItsTypesLayer)
{
    // Taken first because a new drawing already has block records of its own.
    const int blocks = blockCount();
    const db::ObjectId a = insert(water, tap, 100, 200);
    const db::ObjectId b = insert(water, tap, 500, 200);
    ASSERT_TRUE(a.isValid() && b.isValid());
    db::ObjectPtr<db::BlockReference> ref = a.open<db::BlockReference>(db::kForRead);
    EXPECT_EQ(ref->layer(), QStringLiteral("lumo_水"));
    EXPECT_EQ(ref->position(), ge::Point3d(100, 200, 0));
    EXPECT_EQ(doc()->dbDict()->getXData(a, QStringLiteral("lumosdqtype"), QString()), water);
    EXPECT_EQ(doc()->dbDict()->getXData(a, QStringLiteral("lumosqdname"), QString()), tap);
    EXPECT_EQ(doc()->dbDict()->getXData(a, QStringLiteral("name"), QString()), QStringLiteral("lumosdq"));
    // A definition of its own for every insertion, named by a UUID.
    EXPECT_EQ(blockCount(), blocks + 2);
    const QString name = DbDraw::recordName(ref->blockTableRecord());
    EXPECT_FALSE(QUuid(name).isNull()) << name.toStdString();
    EXPECT_NE(ref->blockTableRecord(), b.open<db::BlockReference>(db::kForRead)->blockTableRecord());
    // The file is given relative to the library, as type, slash and name with the extension.
    EXPECT_EQ(SdqMan(doc()).symbolFile(a), water + QLatin1Char('/') + tap + QStringLiteral(".dwg"));

    // A plain block reference is no symbol; erased symbols are not selected.
    auto plain = doc()->dbDraw()->addBlockReference(QStringLiteral("0"), ref->blockTableRecord(), ge::Point3d(), true);
    // The plain reference uses the symbol's own definition but has no XData, so symbolInfo must
    // refuse it and leave both texts empty.
    QString type, symbolName;
    EXPECT_FALSE(SdqMan(doc()).symbolInfo(plain->objectId(), type, symbolName));
    EXPECT_TRUE(type.isEmpty() && symbolName.isEmpty());
    DbModify::eraseId(b);
    const DvQueryResult found = SdqMan(doc()).selectSymbols();
    EXPECT_EQ(found.ids(), db::ObjectIdArray({a}));
}

TEST_F(SdqTest, LibraryPathsStayInsideTheLibrary)
{
    // Type and name must each be a single plain path part. Separators of either style, dot names,
    // a drive prefix and an empty type are refused, and a well-formed name without a file gives
    // the same empty result.
    struct Case {
        QString type, name;
        bool found;
    } cases[] = {
        {water, tap, true},
        {QStringLiteral("../x"), tap, false},
        {water, QStringLiteral("a/b"), false},
        {water, QStringLiteral("..\\x"), false},
        {QStringLiteral(".."), QStringLiteral("maps"), false},
        {QStringLiteral("."), tap, false},
        {water, QStringLiteral("missing"), false},
        {QString(), tap, false},
        {QStringLiteral("C:"), tap, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!SdqMan::libraryFile(c.type, c.name).isEmpty(), c.found)
            << c.type.toStdString() << " / " << c.name.toStdString();
    // A file beside the library, reached through a link from inside it, is refused.
    QFile::copy(file(water, tap), root + QStringLiteral("/outside.dwg"));
    // The link's own path lies inside the library, so comparing path texts would accept it; its
    // target has to be resolved first.
    QFile::link(root + QStringLiteral("/outside.dwg"), file(water, QStringLiteral("link")));
    EXPECT_TRUE(SdqMan::libraryFile(water, QStringLiteral("link")).isEmpty());
    EXPECT_FALSE(SdqMan::isLibraryFile(root + QStringLiteral("/outside.dwg")));
    EXPECT_TRUE(SdqMan::isLibraryFile(file(water, tap)));

    // A symbol whose XData names a path outside the library is not replaced.
    const db::ObjectId id = insert(water, tap, 0, 0);
    // Empty type and name arguments mean the ones in the XData, so the changed type is what gets
    // looked up. Getting the same id back means that nothing was replaced.
    doc()->dbDict()->setXData(id, QStringLiteral("lumosdqtype"), QStringLiteral("../.."));
    EXPECT_EQ(SdqMan(doc()).replaceSymbol(id, QString(), QString()), id);
}

TEST_F(SdqTest, DamagedOrNonDrawingLibraryFilesInsertNothing)
{
    // A file whose whole name is the extension, so the symbol's name is empty. It has no drawing
    // content either, yet symbolFiles still lists it.
    QFile text(root + QStringLiteral("/maps/水/.dwg"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a drawing");
    text.close();
    QFile cut(file(water, QStringLiteral("cut")));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    QFile whole(file(water, tap));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    // Keeps the first 2000 bytes, so the file begins like a real drawing and then breaks off.
    cut.write(whole.read(2000));
    cut.close();
    // Compared after both attempts: a failed insertion must not leave a half-read definition in
    // the drawing.
    const int blocks = blockCount();
    EXPECT_FALSE(SdqMan(doc()).insertSymbol(text.fileName(), ge::Point3d()));
    EXPECT_FALSE(SdqMan(doc()).insertSymbol(cut.fileName(), ge::Point3d()));
    EXPECT_EQ(blockCount(), blocks);
    EXPECT_TRUE(readDwgPreview(text.fileName()).isNull());
    EXPECT_TRUE(SdqMan::symbolFiles(water).contains(QStringLiteral(".dwg")));
}

TEST_F(SdqTest, ReplacingKeepsThePositionAndDropsTheOldDefinition)
{
    const db::ObjectId missing = insert(water, tap, 0, 0);
    const db::ObjectId present = insert(water, drain, 1000, 0);
    db::ObjectPtr<db::BlockReference> ref = present.open<db::BlockReference>(db::kForWrite);
    // A rotation other than zero, to show below that the replacement takes over the position but
    // not the angle.
    ref->setRotation(0.5);
    const db::ObjectId oldDefinition = ref->blockTableRecord();
    // Lets go of the reference opened for writing before replaceSymbols works on the same object.
    ref.reset();
    // With its library file gone the first symbol cannot be replaced, while the second still can.
    ASSERT_TRUE(QFile::remove(file(water, tap)));

    const db::ObjectIdArray result = SdqMan(doc()).replaceSymbols({missing, present}, QString(), QString());
    // The result runs parallel to the input: a symbol that could not be replaced keeps its own id
    // in its place, and the other is represented by its new id.
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0], missing);
    EXPECT_NE(result[1], present);
    EXPECT_TRUE(present.isErased());
    EXPECT_TRUE(oldDefinition.isErased());
    db::ObjectPtr<db::BlockReference> fresh = result[1].open<db::BlockReference>(db::kForRead);
    EXPECT_EQ(fresh->position(), ge::Point3d(1000, 0, 0));
    EXPECT_EQ(fresh->rotation(), 0.0);

    // Into another type: the new reference lies on that type's layer.
    const db::ObjectId moved = SdqMan(doc()).replaceSymbol(result[1], power, socket);
    EXPECT_EQ(moved.open<db::BlockReference>(db::kForRead)->layer(), QStringLiteral("lumo_电"));
    QString type, name;
    // The new reference carries the new type and name in its XData, so a later replacement starts
    // from these.
    EXPECT_TRUE(SdqMan(doc()).symbolInfo(moved, type, name));
    EXPECT_EQ(type, power);
    EXPECT_EQ(name, socket);
}

TEST_F(SdqTest, StraySymbolsAreThoseNoBoothContains)
{
    // Two booths side by side that meet at x = 3000.
    booth(0, 0);
    booth(3000, 0);
    const db::ObjectId inFirst = insert(power, socket, 1500, 1500);
    // This symbol reaches into both booths but lies wholly in neither, so it counts as stray.
    const db::ObjectId across = insert(power, socket, 3000, 1500); // over the shared edge
    const db::ObjectId outside = insert(power, socket, 10000, 1500);
    const db::ObjectId inSecond = insert(power, socket, 4500, 1500);
    const QList<ExhEntity> booths = ExhMan::outlines(ExhStyleMan::exhMan().query(), false);
    // Stray ids come back in the order they were passed in.
    EXPECT_EQ(SdqMan::straySymbols({inFirst, across, outside, inSecond}, booths), db::ObjectIdArray({across, outside}));
    // Without booths nothing can contain a symbol, so it is stray.
    EXPECT_EQ(SdqMan::straySymbols({inFirst}, {}), db::ObjectIdArray({inFirst}));
}

TEST(LegendText, DescriptionsAndBlockNames)
{
    // Lines are indented by two spaces, and the text breaks at its first space only: "Gas valve"
    // takes two lines, and "Socket 16A" stays together.
    EXPECT_EQ(LegendSettings::describe(QStringLiteral("Tap")), QStringLiteral("  Tap"));
    EXPECT_EQ(LegendSettings::describe(QStringLiteral("Gas valve")), QStringLiteral("  Gas\n  valve"));
    EXPECT_EQ(LegendSettings::describe(QStringLiteral("插座 Socket 16A")), QStringLiteral("  插座\n  Socket 16A"));
    // Names that a careless conversion would merge: "a b" and "a20b" collide if a space is written
    // as its hex code, and Water#1 occurs under two types.
    const QStringList names = {LegendSettings::blockName(QStringLiteral("水"), QStringLiteral("Water#1")),
                               LegendSettings::blockName(QStringLiteral("水"), QStringLiteral("Water#2")),
                               LegendSettings::blockName(QStringLiteral("水"), QStringLiteral("a b")),
                               LegendSettings::blockName(QStringLiteral("水"), QStringLiteral("a20b")),
                               LegendSettings::blockName(QStringLiteral("电"), QStringLiteral("Water#1"))};
    for (int i = 0; i < names.size(); ++i) {
        // A name that validRecordName returns unchanged was already valid.
        EXPECT_EQ(names[i], DbDraw::validRecordName(names[i])) << "a valid name: " << names[i].toStdString();
        EXPECT_LE(names[i].size(), 255);
        for (int j = i + 1; j < names.size(); ++j)
            EXPECT_NE(names[i], names[j]);
    }
    // The same type and name give the same block name again, unlike the UUID names of inserted
    // symbols.
    EXPECT_EQ(names[0], LegendSettings::blockName(QStringLiteral("水"), QStringLiteral("Water#1")));
}

TEST_F(SdqTest, LegendTablesFillEveryTableAndStackTheTypes)
{
    struct Case {
        // Rows are the entries divided by the wanted columns, rounded up, and tables are the
        // entries divided by those rows, rounded up. Nine entries in four columns need three rows,
        // which three tables hold, so no fourth is made. Zero entries or zero columns give no
        // table.
        int entries, columns, tables, bodyRows;
    } cases[] = {{5, 3, 3, 2}, {9, 4, 3, 3}, {2, 5, 2, 1}, {1, 1, 1, 1}, {0, 3, 0, 0}, {4, 0, 0, 0}};
    for (const Case& c : cases) {
        QList<LegendItem> items;
        for (int i = 0; i < c.entries; ++i)
            items.append(LegendItem{QStringLiteral("missing %1").arg(i), i});
        LegendSettings settings(doc());
        ge::Point3d base;
        db::ObjectIdArray tables;
        settings.buildLegendTables(base, water, items, c.columns, tables);
        SCOPED_TRACE(testing::Message() << c.entries << " entries in " << c.columns << " columns");
        ASSERT_EQ(int(tables.size()), c.tables);
        if (c.tables == 0) {
            // With nothing built the base point must not move.
            EXPECT_EQ(base, ge::Point3d());
            continue;
        }
        // Body rows of 2500 below the header row that fits its texts.
        const double height = tables.front().open<db::Table>(db::kForRead)->height();
        // The header is at least as high as a body row; the small tolerance lets exact equality
        // pass.
        EXPECT_GT(height, c.bodyRows * 2500.0 + 2500.0 - 1e-9);
        // The base point ends 1000 above the tables, ready for the next type.
        EXPECT_DOUBLE_EQ(base.y, height + 1000.0);
        int filled = 0;
        double x = 0.0;
        for (const db::ObjectId& id : tables) {
            db::ObjectPtr<db::Table> t = id.open<db::Table>(db::kForRead);
            EXPECT_EQ(t->numRows(), c.bodyRows + 1);
            EXPECT_EQ(t->layer(), QStringLiteral("lumo_水"));
            EXPECT_DOUBLE_EQ(t->position().x, x);
            // The position is the table's top edge, so a y equal to the height puts its bottom on
            // the starting base point.
            EXPECT_DOUBLE_EQ(t->position().y, height);
            EXPECT_DOUBLE_EQ(t->rowHeight(1), 2500.0);
            // Tables stand next to each other with a gap of 110.
            x += t->width() + 110.0;
            // Row 0 is the header, and column 2 holds the count. Five entries in three tables of
            // two rows leave one row empty, so filled cells are counted rather than rows.
            for (int r = 1; r < t->numRows(); ++r)
                filled += !t->cell(r, 2).text.isEmpty();
            EXPECT_FALSE(t->cell(1, 2).text.isEmpty()) << "no table of empty rows only";
            EXPECT_EQ(doc()->dbDict()->getXData(id, QStringLiteral("legend"), QString()), QStringLiteral("legend"));
        }
        EXPECT_EQ(filled, c.entries);
    }
}

TEST_F(SdqTest, LegendRowsShowTheSymbolPictureNameAndCount)
{
    LegendSettings settings(doc());
    ge::Point3d base;
    db::ObjectIdArray tables;
    settings.buildLegendTables(base, water, {LegendItem{tap, 3}, LegendItem{QStringLiteral("gone"), 1}}, 1, tables);
    // Uses the base point moved by the first call and appends to the same array, so tables[1]
    // belongs to the second type.
    settings.buildLegendTables(base, power, {LegendItem{socket, 2}}, 1, tables);
    ASSERT_EQ(tables.size(), 2u);
    db::ObjectPtr<db::Table> t = tables[0].open<db::Table>(db::kForRead);
    EXPECT_EQ(t->cellType(1, 0), db::Table::kBlockCell);
    EXPECT_TRUE(t->cell(1, 0).block.isValid());
    EXPECT_EQ(DbDraw::recordName(t->cell(1, 0).block), LegendSettings::blockName(water, tap));
    EXPECT_EQ(t->cell(1, 2).text, QStringLiteral("3"));
    EXPECT_FALSE(t->cell(2, 0).block.isValid()) << "a missing library file leaves the picture empty";
    EXPECT_EQ(t->cell(2, 2).text, QStringLiteral("1"));
    EXPECT_GE(t->columnWidth(1), 9000.0);
    // The header cells hold their texts.
    for (int col = 0; col < 3; ++col) {
        // Measured with the cell's own style and text height, since the extents depend on both.
        const db::ObjectId style = t->textStyle(0, col);
        const QRectF text = AppContext::instance()->currentDocument()->dbModify()->textExtents(
            t->textString(0, col), style, t->textHeight(0, col));
        // An invalid rectangle could pass the size checks below without any text having been
        // measured.
        ASSERT_TRUE(text.isValid()) << col;
        EXPECT_LE(text.width(), t->columnWidth(col)) << col;
        EXPECT_LE(text.height(), t->rowHeight(0)) << col;
    }
    // The second type's tables stand 1000 above the first type's.
    db::ObjectPtr<db::Table> second = tables[1].open<db::Table>(db::kForRead);
    // The second table's own height is added because the position marks its top edge.
    EXPECT_DOUBLE_EQ(second->position().y, t->height() + 1000.0 + second->height());
}

} // namespace sdqtest
