/*
 * Checks the text values that DbDict attaches to drawing objects as XData, and the named settings
 * it keeps in the drawing's dictionaries. The fixture makes a new drawing with one line in it, and
 * most tests write through dict() and read back, some of them comparing with the raw chain or
 * dictionary underneath. A value sits under a registered application whose name is the key, so the
 * rules for such names limit which keys can be written. Reads lean towards the caller's default,
 * while refused writes return false; null object ids are the case where a read throws.
 */
#include "DbTestSupport.h"

#include "cad/db/Dictionary.h"
#include "cad/db/SymbolTables.h"
#include "db/DbDict.h"

#include <gtest/gtest.h>

using namespace cad::db;

namespace dbdicttest {
// The fixture keeps the line's id and not an open pointer, so each test can open the object in the
// mode it needs.
class DbDictTest : public ::testing::Test {
protected:
    // The line is added in the constructor body because doc must already hold its database by
    // then.
    DbDictTest() : doc(dbtest::newDatabase()) { line = dbtest::addLine(doc.database()); }
    DbDict& dict() { return *doc.dbDict(); }
    // Looks in the table of registered applications, where a key must have an entry before XData
    // can be stored under it.
    bool hasRegApp(const QString& name) { return doc.database()->getRegAppTableId().open<RegAppTable>()->has(name); }
    DbDocument doc;
    ObjectId line;
};
} // namespace dbdicttest
using dbdicttest::DbDictTest;

TEST_F(DbDictTest, ReadingAMissingKeyGivesTheDefaultAndRegistersNothing)
{
    EXPECT_EQ(dict().getXData(line, QStringLiteral("objtype"), QStringLiteral("none")), QStringLiteral("none"));
    // A read must leave the drawing unchanged, so asking for an unknown key may not register it.
    EXPECT_FALSE(hasRegApp(QStringLiteral("objtype")));
    EXPECT_TRUE(dict().getXDataVariant(line, QStringLiteral("objtype"), QStringLiteral("d"))
                == QVariant(QStringLiteral("d")));
}

TEST_F(DbDictTest, SecondWriteReplacesTheFirst)
{
    ASSERT_TRUE(dict().setXData(line, QStringLiteral("objtype"), QStringLiteral("lumo_exh")));
    ASSERT_TRUE(dict().setXData(line, QStringLiteral("objtype"), QStringLiteral("lumo_sdq")));
    const ResBufChain chain = line.safeOpenObject()->xData(QStringLiteral("objtype"));
    // The chain is the application's head (1001) followed by one string (1000). A second write
    // that appended instead of replacing would give three or more items.
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0].restype(), 1001);
    EXPECT_EQ(chain[0].getString(), QStringLiteral("objtype"));
    EXPECT_EQ(chain[1].restype(), 1000);
    EXPECT_EQ(chain[1].getString(), QStringLiteral("lumo_sdq"));
    EXPECT_TRUE(hasRegApp(QStringLiteral("objtype")));
}

TEST_F(DbDictTest, OtherApplicationsStay)
{
    ASSERT_TRUE(dict().setXData(line, QStringLiteral("a"), QStringLiteral("1")));
    ASSERT_TRUE(dict().setXData(line, QStringLiteral("b"), QStringLiteral("2")));
    // Rewriting "a" replaces that application's items alone, so "b", stored after it, keeps its
    // "2".
    ASSERT_TRUE(dict().setXData(line, QStringLiteral("a"), QStringLiteral("3")));
    EXPECT_EQ(dict().getXData(line, QStringLiteral("b"), QString()), QStringLiteral("2"));
    EXPECT_EQ(dict().getXData(line, QStringLiteral("a"), QString()), QStringLiteral("3"));
}

// XData as a drawing may hold it (any case, repeated or empty applications): the value
// read is the item after the application's head in xData(key).
TEST_F(DbDictTest, ReadsTheItemAfterTheApplicationsHead)
{
    // Builds one application's block directly, which allows layouts that setXData would not write,
    // such as repeated or empty applications.
    const auto app = [](const char* name, ResBufChain items) { return XDataApp{QString::fromUtf8(name), items}; };
    const ResBuf a(kDxfXdAsciiString, "a"), b(kDxfXdAsciiString, "b");
    struct Case {
        const char* name;
        std::vector<XDataApp> apps;
        const char* key;
        const char* expected;
    };
    // Names match without regard to case but must match whole: "objtyp" and "objtype2" are both
    // passed over for "objtype". In "empty, then another", the blocks k and K both match and K2
    // does not, so the chain is head k, head K, then "b". The item after the first head is
    // therefore the second head, and the value read is "K".
    const Case cases[] = {
        {"after other applications", {app("_style", {a}), app("objtype", {b})}, "objtype", "b"},
        {"in another case", {app("OBJTYPE", {a})}, "objtype", "a"},
        {"Chinese name", {app("展位", {b}), app("展", {a})}, "展", "a"},
        {"Latin letters beyond ASCII", {app("ÄRA", {a})}, "ära", "a"},
        {"first of the repeated", {app("k", {a}), app("K", {b})}, "k", "a"},
        {"empty, then another", {app("k", {}), app("K2", {a}), app("K", {b})}, "k", "K"},
        {"empty alone", {app("k", {}), app("kk", {a})}, "k", "default"},
        {"longer name", {app("objtype2", {a})}, "objtype", "default"},
        {"shorter name", {app("objtyp", {a})}, "objtype", "default"},
        {"a number item", {app("n", {ResBuf(kDxfXdInteger16, 7)})}, "n", "7"},
    };
    for (const Case& c : cases) {
        // The pointer opened for writing is a temporary that is gone at the end of the statement,
        // before the reads below open the object again.
        line.open<Entity>(kForWrite)->setXDataApps(c.apps);
        const QString key = QString::fromUtf8(c.key);
        const QString got = dict().getXData(line, key, QStringLiteral("default"));
        EXPECT_EQ(got, QString::fromUtf8(c.expected)) << c.name;
        const ResBufChain chain = line.safeOpenObject()->xData(key);
        // The same rule worked out from the raw chain: with fewer than two items there is nothing
        // after the head, so the default applies.
        EXPECT_EQ(got, chain.size() < 2 ? QStringLiteral("default") : chain[1].getString()) << c.name;
        // Compared in place, as the text read.
        const ObjectPtr<Object> obj = line.safeOpenObject();
        const QString text = DbDict::xDataText(obj.get(), key, QString());
        // With an empty default, an absent value reads as empty text, and the in-place comparison
        // must agree by matching an empty string. The case "empty alone" goes this way.
        EXPECT_TRUE(DbDict::xDataTextIs(obj.get(), key, text)) << c.name;
        EXPECT_FALSE(DbDict::xDataTextIs(obj.get(), key, text + QStringLiteral("x"))) << c.name;
        if (!text.isEmpty()) {
            // A proper prefix must not match. For the value "b" the shortened text is empty, so
            // this also shows that a present value differs from an absent one. Empty values are
            // skipped, having nothing to cut off.
            EXPECT_FALSE(DbDict::xDataTextIs(obj.get(), key, text.chopped(1))) << c.name;
        }
    }
    // A text is read up to a NUL, in place too.
    line.open<Entity>(kForWrite)->setXDataApps(
        {app("z", {ResBuf(kDxfXdAsciiString, QStringView(u"ab\0c", 4).toString())})});
    // The stored string has four characters with a NUL in third place, so what is read from it is
    // "ab".
    const ObjectPtr<Object> obj = line.safeOpenObject();
    EXPECT_EQ(DbDict::xDataText(obj.get(), QStringLiteral("z"), QString()), QStringLiteral("ab"));
    EXPECT_TRUE(DbDict::xDataTextIs(obj.get(), QStringLiteral("z"), QStringLiteral("ab")));
    // The full four characters do not match although they are what was stored, because the
    // comparison stops at the NUL as the read does.
    EXPECT_FALSE(DbDict::xDataTextIs(obj.get(), QStringLiteral("z"), QStringView(u"ab\0c", 4).toString()));
}

TEST_F(DbDictTest, ValueTexts)
{
    // Doubles are written with up to 15 significant digits, which hides binary rounding: 0.1 + 0.2
    // is stored as 0.30000000000000004 in a double and comes out as "0.3". Whole doubles lose
    // their fraction, so -12.0 gives "-12".
    const std::pair<QVariant, const char*> cases[] = {
        {QVariant(42), "42"},         {QVariant(qint64(1700000000123LL)), "1700000000123"},
        {QVariant(true), "true"},     {QVariant(false), "false"},
        {QVariant(2.5), "2.5"},       {QVariant(3.0 * 3.3), "9.9"},
        {QVariant(0.1 + 0.2), "0.3"}, {QVariant(1.0 / 3.0), "0.333333333333333"},
        {QVariant(-12.0), "-12"},     {QVariant(1e21), "1e+21"},
        {QVariant(2.5f), "2.5"},      {QVariant(QStringLiteral("标摊 A-01")), "标摊 A-01"},
        {QVariant(QString()), ""},
    };
    for (const auto& [value, text] : cases) {
        ASSERT_TRUE(dict().setXData(line, QStringLiteral("v"), value));
        // Each value overwrites the one before under the same key. The last case shows that a
        // stored empty text reads as empty and not as the default.
        EXPECT_EQ(dict().getXData(line, QStringLiteral("v"), QStringLiteral("default")), QString::fromUtf8(text));
    }
}

TEST_F(DbDictTest, KeyLength)
{
    // The longest name a registered application may have.
    const QString longest(255, QLatin1Char('k'));
    const QString tooLong(900, QLatin1Char('k'));
    EXPECT_TRUE(dict().setXData(line, longest, QStringLiteral("x")));
    EXPECT_EQ(dict().getXData(line, longest, QString()), QStringLiteral("x"));
    // One character over the limit is already refused; the name is not cut to fit.
    EXPECT_FALSE(dict().setXData(line, QString(256, QLatin1Char('k')), QStringLiteral("x")));
    EXPECT_FALSE(dict().setXData(line, tooLong, QStringLiteral("x")));
    // Reading with a key too long to exist is harmless and gives the default, though writing with
    // it fails.
    EXPECT_EQ(dict().getXData(line, tooLong, QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_FALSE(dict().setXData(line, QString(), QStringLiteral("x")));
    // A key that cannot name a registered application.
    EXPECT_FALSE(dict().setXData(line, QStringLiteral("a:b"), QStringLiteral("x")));
}

TEST_F(DbDictTest, HandleReferences)
{
    const ObjectId other = dbtest::addLine(doc.database(), 50);
    ASSERT_TRUE(dict().setXDataHandle(line, QStringLiteral("_num"), other));
    EXPECT_EQ(dict().getXDataId(line, QStringLiteral("_num")), other);
    // The reference is kept as the handle's text, so it can also be read as a plain value.
    EXPECT_EQ(dict().getXData(line, QStringLiteral("_num"), QString()), other.getHandle().ascii());
    ASSERT_TRUE(dict().setXData(line, QStringLiteral("_num"), QString()));
    // An empty text stands for no reference and gives a null id.
    EXPECT_TRUE(dict().getXDataId(line, QStringLiteral("_num")).isNull());
    ASSERT_TRUE(dict().setXData(line, QStringLiteral("_num"), QStringLiteral("FFFFFF")));
    // This is a proper hexadecimal handle, but no object in the drawing has it, so the id must not
    // be valid.
    EXPECT_FALSE(dict().getXDataId(line, QStringLiteral("_num")).isValid());
    ASSERT_TRUE(dict().setXData(line, QStringLiteral("_num"), QStringLiteral("not hex")));
    // Text that is no handle at all must not throw either.
    EXPECT_FALSE(dict().getXDataId(line, QStringLiteral("_num")).isValid());
}

TEST_F(DbDictTest, InvalidIds)
{
    EXPECT_FALSE(dict().setXData(ObjectId(), QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_FALSE(dict().setXDataHandle(ObjectId(), QStringLiteral("k"), line));
    // Through a null id, writes return false but reads throw. Through a null object pointer,
    // checked below, a read gives the default instead.
    EXPECT_THROW(dict().getXData(ObjectId(), QStringLiteral("k"), QString()), cad::Error);
    EXPECT_THROW(dict().getXDataId(ObjectId(), QStringLiteral("k")), cad::Error);
    EXPECT_FALSE(dict().setXData(ObjectPtr<Object>(), QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_EQ(dict().getXData(ObjectPtr<Object>(), QStringLiteral("k"), QStringLiteral("d")), QStringLiteral("d"));
}

TEST_F(DbDictTest, ObjectOpenForReadIsUpgraded)
{
    ObjectPtr<Object> obj = line.safeOpenObject(kForRead);
    // setXData raises the object from read to write by itself, so callers may pass an object they
    // have open for reading. The same pointer is used for the read afterwards.
    ASSERT_TRUE(dict().setXData(obj, QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_EQ(dict().getXData(obj, QStringLiteral("k"), QString()), QStringLiteral("v"));
}

TEST_F(DbDictTest, Settings)
{
    // Neither the dictionary "morva" nor the entry exists yet, and both are passed over in favour
    // of the default.
    EXPECT_EQ(dict().getString(QStringLiteral("morva"), QStringLiteral("lumo_num"), QStringLiteral("d")),
              QStringLiteral("d"));
    EXPECT_TRUE(dict().setString(QStringLiteral("morva"), QStringLiteral("lumo_num"), QStringLiteral("A-01")));
    EXPECT_EQ(dict().getString(QStringLiteral("morva"), QStringLiteral("lumo_num"), QString()), QStringLiteral("A-01"));
    EXPECT_TRUE(dict().setString(QStringLiteral("morva"), QStringLiteral("lumo_num"), QStringLiteral("A-02")));
    EXPECT_EQ(dict().getString(QStringLiteral("morva"), QStringLiteral("lumo_num"), QString()), QStringLiteral("A-02"));
    EXPECT_EQ(dict().getString(QStringLiteral("morva"), QStringLiteral("other"), QStringLiteral("d")),
              QStringLiteral("d"));
    // One sub-dictionary holds both entries; the replaced entry does not linger.
    auto nod = doc.database()->getNamedObjectsDictionaryId().open<Dictionary>();
    auto sub = nod->getAt(QStringLiteral("morva")).open<Dictionary>();
    // A-01 and A-02 went to the same name and reading "other" added nothing, so the count stays at
    // one.
    EXPECT_EQ(sub->numEntries(), 1u);
}

// Entries of the wrong kind read as the default rather than failing.
TEST_F(DbDictTest, SettingsOfAnotherKindGiveTheDefault)
{
    auto nod = doc.database()->getNamedObjectsDictionaryId().open<Dictionary>(kForWrite);
    // An Xrecord where a dictionary is expected, to try the outer level; the dictionary stored as
    // lumo_style below tries the inner one.
    nod->setAt(QStringLiteral("notadict"), Xrecord::createObject());
    auto sub = Dictionary::createObject();
    nod->setAt(QStringLiteral("morva"), sub);
    sub->setAt(QStringLiteral("lumo_style"), Dictionary::createObject());
    // Both pointers are open for writing and must be let go before dict() opens the same objects.
    sub.reset();
    nod.reset();
    EXPECT_EQ(dict().getString(QStringLiteral("notadict"), QStringLiteral("k"), QStringLiteral("d")),
              QStringLiteral("d"));
    EXPECT_EQ(dict().getString(QStringLiteral("morva"), QStringLiteral("lumo_style"), QStringLiteral("d")),
              QStringLiteral("d"));
    // The write is refused, since "notadict" holds an object that cannot take entries.
    EXPECT_FALSE(dict().setString(QStringLiteral("notadict"), QStringLiteral("k"), QStringLiteral("v")));
}

TEST(DbDictNoDrawing, SettingsWithoutADrawing)
{
    DbDocument doc;
    // A document without a drawing still hands out its DbDict, so callers need not check for one
    // before reading a setting.
    EXPECT_EQ(doc.dbDict()->getString(QStringLiteral("morva"), QStringLiteral("k"), QStringLiteral("d")),
              QStringLiteral("d"));
    EXPECT_FALSE(doc.dbDict()->setString(QStringLiteral("morva"), QStringLiteral("k"), QStringLiteral("v")));
}
