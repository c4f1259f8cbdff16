/*
 * Checks dictionary lists read from XML: lookups by list id and entry text, adding and removing
 * lists, and the round trip of a single entry through its text form. The first two tests parse the
 * same small sample, whose repeated id and odd entries pin down which match wins. The last test
 * instead loads the dictionary and style sheet from the support files and checks them against each
 * other.
 */
#include "common/AppPaths.h"
#include "xmlconfig/CDictItems.h"
#include "xmlconfig/CXMLSS.h"

#include <QFile>
#include <gtest/gtest.h>

namespace dictionarytest {

// The id 'unit' appears twice on purpose, and its first list holds a number, a non-number and an
// entry without text, so each lookup rule has a case that would expose a change.
const char* kDict = "<dictitems>"
                    "<dictitem id='unit'><item id='3'>sqm</item><item id='x'>m2</item><item id='5'/></dictitem>"
                    "<dictitem id='empty'/>"
                    "<dictitem id='unit'><item id='9'>ft2</item></dictitem>"
                    "</dictitems>";

} // namespace dictionarytest

using namespace dictionarytest;

TEST(Dictionary, LookupsTakeTheFirstExactMatch)
{
    CDictItems dict;
    ASSERT_TRUE(dict.fromXmlString(QString::fromUtf8(kDict)));
    ASSERT_EQ(dict.size(), 3u);
    EXPECT_EQ(dict.indexOf(QStringLiteral("unit")), 0);
    EXPECT_EQ(dict.indexOf(QStringLiteral("empty")), 1);
    EXPECT_EQ(dict.indexOf(QStringLiteral("Unit")), -1);
    // Compared by address, since the second 'unit' list has the same id and only its place tells
    // the two apart.
    EXPECT_EQ(dict.findItem(QStringLiteral("unit")), &dict[0]);
    EXPECT_EQ(dict.findItem(QStringLiteral("none")), nullptr);
    EXPECT_EQ(dict.texts(QStringLiteral("unit")), (std::vector<QString>{"sqm", "m2", ""}));
    EXPECT_TRUE(dict.texts(QStringLiteral("none")).empty());
    EXPECT_TRUE(dict.texts(QStringLiteral("empty")).empty());

    const struct {
        const char* list;
        const char* text;
        int expected;
    } ids[] = {
        {"unit", "sqm", 3},  {"unit", "m2", 0}, // a number that is not one reads as 0
        {"unit", "", 5},                        // an entry without text
        {"unit", "ft2", -1},                    // only in the second list of that id
        {"unit", "SQM", -1}, {"none", "sqm", -1},
    };
    for (const auto& c : ids) {
        SCOPED_TRACE(std::string(c.list) + "/" + c.text);
        // The fallback of -1 keeps a miss apart from a real 0: "m2" gives 0 because its id 'x' is
        // no number, while "ft2" gives -1.
        EXPECT_EQ(dict.idOf(QString::fromUtf8(c.list), QString::fromUtf8(c.text), -1), c.expected);
    }
    const CDictItem& unit = dict[0];
    EXPECT_EQ(unit.idOfText(QStringLiteral("sqm")), 3);
    // Without a fallback argument a miss gives 0, the same result as an entry whose id is 0.
    EXPECT_EQ(unit.idOfText(QStringLiteral("nothing")), 0);
    ASSERT_NE(unit.findEntry(QStringLiteral("m2")), nullptr);
    EXPECT_EQ(unit.findEntry(QStringLiteral("m2"))->text(), QStringLiteral("m2"));
    EXPECT_EQ(unit.findEntry(QStringLiteral("m")), nullptr);
}

TEST(Dictionary, AddAndRemoveWorkOnTheFirstListOfAnId)
{
    CDictItems dict;
    ASSERT_TRUE(dict.fromXmlString(QString::fromUtf8(kDict)));
    CDictItem* found = dict.addItem(QStringLiteral("empty"));
    // Adding an id that is already there still appends a list, giving unit, empty, unit, empty,
    // yet the pointer returned is to the first 'empty' at index 1.
    ASSERT_EQ(dict.size(), 4u);
    EXPECT_EQ(found, &dict[1]);
    dict.removeItem(QStringLiteral("empty"));
    ASSERT_EQ(dict.size(), 3u);
    // Only the first 'empty' went, leaving unit, unit, empty, so the added one is now found at
    // index 2.
    EXPECT_EQ(dict.indexOf(QStringLiteral("empty")), 2);
    dict.removeItem(QStringLiteral("none"));
    EXPECT_EQ(dict.size(), 3u);
    CDictItem* fresh = dict.addItem(QStringLiteral("new"));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->id(), QStringLiteral("new"));
    EXPECT_TRUE(fresh->empty());
}

TEST(Dictionary, EntriesSurviveTheTextForm)
{
    CDictItemInfo entry;
    entry.setId(12);
    entry.setText(QStringLiteral("m² & <b>"));
    QString text;
    ASSERT_TRUE(entry.toXmlString(text));
    CDictItemInfo back;
    // A different number is set first, so the 12 expected below can only come from the parsed
    // text.
    back.setId(99);
    ASSERT_TRUE(back.fromXmlString(text));
    EXPECT_EQ(back.id(), 12);
    EXPECT_EQ(back.text(), QStringLiteral("m² & <b>"));
    // Without a number the entry counts as 0.
    ASSERT_TRUE(back.fromXmlString(QStringLiteral("<item>abc</item>")));
    // The 12 from the previous parse must not linger when the id is absent.
    EXPECT_EQ(back.id(), 0);
    EXPECT_EQ(back.text(), QStringLiteral("abc"));
}

// Every list the shipped style sheet names has a list in the shipped dictionary that
// holds every value the sheet stores for it.
TEST(Dictionary, ShippedDictionaryCoversTheShippedSheet)
{
    CDictItems dict;
    ASSERT_TRUE(dict.loadFile(supportFilePath(QStringLiteral("config/dict.xml"))));
    CXMLSS sheet;
    ASSERT_TRUE(sheet.loadFile(supportFilePath(QStringLiteral("config/style.xml"))));
    int checked = 0;
    for (const CSSItem& style : sheet)
        for (const CSSItemInfo& info : style)
            for (const CSSVaItem& value : info) {
                const QString list = value.face().dict();
                if (list.isEmpty() || list == QLatin1String("font_name"))
                    continue;
                SCOPED_TRACE((style.name() + " " + info.name() + " " + value.name() + " " + list).toStdString());
                const CDictItem* item = dict.findItem(list);
                // Fatal, because the next check dereferences the list; a missing value below is
                // only recorded, so one run can report several.
                ASSERT_NE(item, nullptr);
                EXPECT_NE(item->findEntry(value.value()), nullptr) << value.value().toStdString();
                ++checked;
            }
    // Keeps the test from passing on a sheet that yields few or no values to compare.
    EXPECT_GT(checked, 100);
}
