/*
 * Checks the style sheet, current booth number and hall list that ExhStyleMan keeps in static
 * state, first as plain text functions and then against a document. The fixture tests call the
 * document's front reactor directly: afterOpen loads the settings from the drawing's dictionary
 * into memory, and beforeSave writes the number back. The sheet and the hall list reach the
 * drawing through their own save calls instead. The static state outlives a test, so a test sets
 * or reloads what it checks. Moving to another drawing is played by setDatabase, and the new
 * settings count once afterOpen has run.
 */
#include "booth/ExhStyleMan.h"
#include "booth/DbReactorLumo.h"
#include "cad/db/Database.h"
#include "common/AppPaths.h"
#include "db/DbDict.h"
#include "db/DbDocument.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace cad::db;

namespace exhstylemantest {
const QString kMorva = QStringLiteral("morva");

// Gives a test a new document over an empty metric database, so no settings are stored at its
// start. ExhStyleMan's static values are not reset here.
class ExhStyleManTest : public ::testing::Test {
protected:
    ExhStyleManTest() : doc(Database::create(true, kMetric)) {}
    // Relies on the reactor under test being the first one registered with the document.
    DbReactor* lumo() { return doc.reactors().front(); }
    // Asked from the document on each call, so no test holds a dictionary pointer across
    // setDatabase.
    DbDict& dict() { return *doc.dbDict(); }
    // The shipped sheet with its first style renamed, and its text.
    static void renamedSheet(CXMLSS& sheet, QString& text)
    {
        // A failed ASSERT returns from this helper and not from the test, which is why callers
        // wrap it in ASSERT_NO_FATAL_FAILURE. The macro also needs a void function, hence the
        // output parameters.
        ASSERT_TRUE(sheet.loadFile(supportFilePath(QStringLiteral("config/style.xml"))));
        // The new name makes the sheet differ from the shipped one, so a comparison tells which of
        // the two was loaded.
        sheet.front().setName(QStringLiteral("改名"));
        ASSERT_TRUE(sheet.toXmlString(text));
    }
    DbDocument doc;
};
} // namespace exhstylemantest
using exhstylemantest::ExhStyleManTest;
using exhstylemantest::kMorva;

TEST(ExhStyleMan, NextNumber)
{
    // The digits at the end count up as text and keep their width: A09 becomes A10, and A99 grows
    // to A100. Without digits at the end the text comes back unchanged. The long cases step over
    // the 32-bit limits and run to twenty digits. In the mixed case the last 9 turns into a plain
    // 0, the full-width nine into a full-width zero, and the carried 1 takes the full-width form
    // of the digit it came from.
    const std::pair<const char*, const char*> cases[] = {
        {"E-001", "E-002"},
        {"A09", "A10"},
        {"A99", "A100"},
        {"12", "13"},
        {"0", "1"},
        {"B", "B"},
        {"B-", "B-"},
        {"馆1-009", "馆1-010"},
        {"A99999999999", "A100000000000"},
        {"X00000000000000000009", "X00000000000000000010"},
        {"A０９", "A１０"},
        {"９", "１０"},
        {"B９9", "B１０0"}, // digits keep the script they were typed in
        {"A2147483647", "A2147483648"},
        {"A4294967295", "A4294967296"},
        {"A12345678901", "A12345678902"},
    };
    for (const auto& [in, out] : cases) {
        // A marker that shows whether the call wrote the current number: E-001 stores E-002, while
        // B has nothing to advance and leaves the marker.
        ExhStyleMan::setCurrentNumber(QStringLiteral("keep"));
        EXPECT_EQ(ExhStyleMan::nextNumber(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
        const bool advanced = QString::fromUtf8(in) != QString::fromUtf8(out);
        EXPECT_EQ(ExhStyleMan::currentNumber(), advanced ? QString::fromUtf8(out) : QStringLiteral("keep")) << in;
    }
    // An empty argument continues from the current number, so D-7 yields D-8 and stores it. With
    // that empty too, the result and the stored number stay empty.
    ExhStyleMan::setCurrentNumber(QStringLiteral("D-7"));
    EXPECT_EQ(ExhStyleMan::nextNumber(QString()), QStringLiteral("D-8"));
    EXPECT_EQ(ExhStyleMan::currentNumber(), QStringLiteral("D-8"));
    ExhStyleMan::setCurrentNumber(QString());
    EXPECT_EQ(ExhStyleMan::nextNumber(QString()), QString());
    EXPECT_EQ(ExhStyleMan::currentNumber(), QString());
}

TEST(ExhStyleMan, SplitNumber)
{
    // The start values "p" and -1 reveal a write on failure: a text without digits at its end must
    // leave both outputs alone. Leading zeros are lost in the integer, 042 giving 42. A digit run
    // beyond the range of int still splits, with 0 as its number.
    struct Case {
        const char* text;
        bool ok;
        const char* prefix;
        int number;
    } cases[] = {
        {"E-015", true, "E-", 15}, {"042", true, "", 42},   {"", false, "p", -1},
        {"AB", false, "p", -1},    {"A1B", false, "p", -1}, {"Z99999999999", true, "Z", 0},
    };
    for (const Case& c : cases) {
        QString prefix = QStringLiteral("p");
        int number = -1;
        EXPECT_EQ(ExhStyleMan::splitNumber(QString::fromUtf8(c.text), prefix, number), c.ok) << c.text;
        EXPECT_EQ(prefix, QString::fromUtf8(c.prefix)) << c.text;
        EXPECT_EQ(number, c.number) << c.text;
    }
}

TEST(ExhStyleMan, HallListText)
{
    DictStringList list(QStringLiteral("lumo_we"));
    // The blank line counts as an entry, so three entries come out and join restores the same
    // text.
    list.split(QStringLiteral("1号馆\n\n2号馆"));
    EXPECT_EQ(list.size(), 3);
    EXPECT_EQ(list[1], QString());
    EXPECT_EQ(list.join(), QStringLiteral("1号馆\n\n2号馆"));
    // An empty text splits into one empty entry, not into an empty list. The tests below expect
    // this form for a drawing without halls.
    list.split(QString());
    EXPECT_EQ(list, QStringList{QString()});
}

TEST_F(ExhStyleManTest, DrawingWithoutSettings)
{
    // A leftover of an earlier drawing, which afterOpen has to clear.
    ExhStyleMan::setCurrentNumber(QStringLiteral("old"));
    lumo()->afterOpen();
    CXMLSS file;
    ASSERT_TRUE(file.loadFile(supportFilePath(QStringLiteral("config/style.xml"))));
    EXPECT_TRUE(ExhStyleMan::styleSheet()->isEqual(file));
    EXPECT_NE(ExhStyleMan::styleSheet()->findStyle(QStringLiteral("标摊")), nullptr);
    EXPECT_EQ(ExhStyleMan::weList(), QStringList{QString()});
    EXPECT_EQ(ExhStyleMan::currentNumber(), QString());
    EXPECT_EQ(ExhStyleMan::exhMan().getDocument(), &doc);
    // Saving creates the number entry, empty.
    lumo()->beforeSave();
    // The default "absent" tells a missing entry from one stored empty.
    EXPECT_EQ(dict().getString(kMorva, QStringLiteral("lumo_num"), QStringLiteral("absent")), QString());
}

TEST_F(ExhStyleManTest, SettingsFromTheDrawing)
{
    // Written straight into the dictionary, which pins the keys and formats: XML for the sheet,
    // plain text for the number, one hall per line.
    dict().setString(kMorva, QStringLiteral("lumo_style"),
                     QStringLiteral("<zwstyles><zwstyle name='自定义' id='1' visible='1'/></zwstyles>"));
    dict().setString(kMorva, QStringLiteral("lumo_num"), QStringLiteral("A-07"));
    dict().setString(kMorva, QStringLiteral("lumo_we"), QStringLiteral("1号馆\n2号馆"));
    lumo()->afterOpen();
    EXPECT_EQ(ExhStyleMan::styleSheet()->styleNames(), QStringList{QStringLiteral("自定义")});
    EXPECT_EQ(ExhStyleMan::currentNumber(), QStringLiteral("A-07"));
    EXPECT_EQ(ExhStyleMan::weList(), (QStringList{QStringLiteral("1号馆"), QStringLiteral("2号馆")}));
    // Advances A-07 to A-08 in memory; beforeSave then carries it into the drawing.
    ExhStyleMan::nextNumber(QString());
    lumo()->beforeSave();
    EXPECT_EQ(dict().getString(kMorva, QStringLiteral("lumo_num"), QString()), QStringLiteral("A-08"));
}

TEST_F(ExhStyleManTest, UnreadableSheetFallsBackToTheFile)
{
    // The elements are left open, so parsing fails after a style name has already been seen. No
    // style x may remain from the attempt.
    dict().setString(kMorva, QStringLiteral("lumo_style"), QStringLiteral("<zwstyles><zwstyle name='x'>"));
    lumo()->afterOpen();
    EXPECT_NE(ExhStyleMan::styleSheet()->findStyle(QStringLiteral("标摊")), nullptr);
    EXPECT_EQ(ExhStyleMan::styleSheet()->findStyle(QStringLiteral("x")), nullptr);
}

// Without a readable sheet in the drawing or the support folder the built-in sheet takes
// over; the previous drawing's styles never stay.
TEST_F(ExhStyleManTest, BuiltInSheetWhenNoneReads)
{
    // Read before the support folder is redirected, as the reference the built-in sheet must
    // equal.
    CXMLSS shipped;
    ASSERT_TRUE(shipped.loadFile(supportFilePath(QStringLiteral("config/style.xml"))));
    ASSERT_FALSE(shipped.empty());
    // This folder is not created, so it has no sheet to offer; the other one gets a sheet that
    // does not parse.
    const QString missing = testpaths::tempDir() + QStringLiteral("/nostyles");
    const QString broken = testpaths::tempDir() + QStringLiteral("/brokenstyles");
    QDir().mkpath(broken + QStringLiteral("/config"));
    {
        // The inner scope closes the file, and so flushes it, before afterOpen reads it.
        QFile f(broken + QStringLiteral("/config/style.xml"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<zwstyles><zwstyle name='x'>");
    }
    const QString emptySheet = QStringLiteral("<zwstyles/>");
    struct Case {
        QString drawingSheet, supportDir;
    } cases[] = {{QString(), missing}, {QStringLiteral("<zwstyles><zwstyle"), missing}, {emptySheet, broken}};
    for (const Case& c : cases) {
        // The previous drawing had styles of its own.
        dict().setString(kMorva, QStringLiteral("lumo_style"),
                         QStringLiteral("<zwstyles><zwstyle name='自定义' id='1' visible='1'/></zwstyles>"));
        lumo()->afterOpen();
        ASSERT_EQ(ExhStyleMan::styleSheet()->styleNames(), QStringList{QStringLiteral("自定义")});
        doc.setDatabase(Database::create(true, kMetric));
        // A null text means that the new drawing gets no sheet entry at all.
        if (!c.drawingSheet.isEmpty())
            dict().setString(kMorva, QStringLiteral("lumo_style"), c.drawingSheet);
        // Redirected for this one load; left in place it would also steer the later reads of the
        // shipped sheet.
        overrideSupportDir(c.supportDir);
        lumo()->afterOpen();
        overrideSupportDir(QString());
        EXPECT_TRUE(ExhStyleMan::styleSheet()->isEqual(shipped)) << c.drawingSheet.toStdString();
    }
    // A drawing's sheet without any style counts as unreadable: the support folder's is read.
    dict().setString(kMorva, QStringLiteral("lumo_style"), emptySheet);
    lumo()->afterOpen();
    EXPECT_TRUE(ExhStyleMan::styleSheet()->isEqual(shipped));
}

TEST_F(ExhStyleManTest, StoredSheetAndHallList)
{
    CXMLSS sheet;
    QString text;
    ASSERT_NO_FATAL_FAILURE(renamedSheet(sheet, text));
    ASSERT_TRUE(ExhStyleMan::saveStyle(text, &doc));
    ExhStyleMan::weList().split(QStringLiteral("A\nB"));
    ExhStyleMan::weList().save(&doc);
    // Emptied after saving, so A and B can come back only from the drawing.
    ExhStyleMan::weList().split(QString());
    lumo()->afterOpen();
    EXPECT_TRUE(ExhStyleMan::styleSheet()->isEqual(sheet));
    EXPECT_EQ(ExhStyleMan::weList(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
}

// The settings of the next drawing replace those of the previous one.
TEST_F(ExhStyleManTest, NextDrawingReplacesTheSettings)
{
    dict().setString(kMorva, QStringLiteral("lumo_num"), QStringLiteral("A-07"));
    lumo()->afterOpen();
    doc.setDatabase(Database::create(true, kMetric));
    lumo()->afterOpen();
    EXPECT_EQ(ExhStyleMan::currentNumber(), QString());
    lumo()->beforeSave();
    EXPECT_EQ(dict().getString(kMorva, QStringLiteral("lumo_num"), QStringLiteral("absent")), QString());
}

// Undo and redo take the sheet and the hall list in memory with the drawing's settings,
// whether or not the drawing held a sheet before; the current number is not stored there
// and stays. An undo of the drawing a document has left touches nothing.
TEST_F(ExhStyleManTest, UndoAndRedoTakeTheSettingsInMemoryWithThem)
{
    CXMLSS renamed;
    QString renamedText;
    ASSERT_NO_FATAL_FAILURE(renamedSheet(renamed, renamedText));
    const QString own = QStringLiteral("<zwstyles><zwstyle name='自定义' id='1' visible='1'/></zwstyles>");
    // The first pass has no sheet in the drawing, so undo must bring back the one from the support
    // folder; the second must return to the drawing's own.
    for (const QString& first : {QString(), own}) {
        SCOPED_TRACE(first.toStdString());
        DatabasePtr db = Database::create(true, kMetric);
        doc.setDatabase(db);
        if (!first.isEmpty())
            ExhStyleMan::saveStyle(first, &doc);
        lumo()->afterOpen();
        // A copy is needed because styleSheet() gives access to the live sheet, which changes
        // below.
        CXMLSS before;
        ExhStyleMan::styleSheet()->copyTo(before);
        // Sheet and hall list are saved within one record, so a single undo takes back both.
        db->startUndoRecord();
        renamed.copyTo(*ExhStyleMan::styleSheet());
        ASSERT_TRUE(ExhStyleMan::saveStyle(renamedText, &doc));
        ExhStyleMan::weList().split(QStringLiteral("1号馆\n2号馆"));
        ExhStyleMan::weList().save(&doc);
        // Closes the record of the two saves. The number set next lives in memory and gives undo
        // nothing to revert.
        db->startUndoRecord();
        ExhStyleMan::setCurrentNumber(QStringLiteral("A-09"));

        db->undo();
        EXPECT_TRUE(ExhStyleMan::styleSheet()->isEqual(before));
        EXPECT_EQ(ExhStyleMan::weList(), QStringList{QString()});
        EXPECT_EQ(ExhStyleMan::currentNumber(), QStringLiteral("A-09"));
        db->redo();
        EXPECT_TRUE(ExhStyleMan::styleSheet()->isEqual(renamed));
        EXPECT_EQ(ExhStyleMan::weList(), (QStringList{QStringLiteral("1号馆"), QStringLiteral("2号馆")}));

        // The document moves on to another drawing: undo in the old one leaves its settings.
        doc.setDatabase(Database::create(true, kMetric));
        lumo()->afterOpen();
        CXMLSS next;
        ExhStyleMan::styleSheet()->copyTo(next);
        // The redo above left a change to take back, and db keeps the old drawing alive, so this
        // undo does real work there.
        db->undo();
        EXPECT_TRUE(ExhStyleMan::styleSheet()->isEqual(next));
        EXPECT_EQ(ExhStyleMan::weList(), QStringList{QString()});
    }
}
