/*
 * Checks the style sheet objects: lookup by name and id, defaults for missing values, visibility,
 * copying and comparison. A sheet holds styles, a style holds item infos, and these hold the value
 * items that are reached by a pair of ids. The small tests share one literal with two styles of
 * the same name, while the last one goes through the shipped config/style.xml and finishes with a
 * write and read of the whole sheet.
 */
#include "common/AppPaths.h"
#include "xmlconfig/CXMLSS.h"

#include <QColor>
#include <gtest/gtest.h>

namespace {
// The equal names test which style a lookup returns, the empty areaunit value tests when a default
// applies, and visible='2' is a number that is neither 0 nor 1.
const char* kTwoStyles = "<zwstyles>"
                         "<zwstyle name='A' id='1' visible='1'>"
                         "<iteminfo id='4' name='area'><vaitem id='areaunit' value=''/></iteminfo>"
                         "</zwstyle>"
                         "<zwstyle name='A' id='2' visible='2'/>"
                         "</zwstyles>";
} // namespace

TEST(StyleSheet, LookupsTakeTheFirstMatch)
{
    CXMLSS sheet;
    ASSERT_TRUE(sheet.fromXmlString(QString::fromUtf8(kTwoStyles)));
    ASSERT_NE(sheet.findStyle(QStringLiteral("A")), nullptr);
    EXPECT_EQ(sheet.findStyle(QStringLiteral("A"))->id(), 1);
    EXPECT_EQ(sheet.findStyle(QStringLiteral("a")), nullptr);
    // The list of names keeps duplicates, one entry per style in sheet order.
    EXPECT_EQ(sheet.styleNames(), (QStringList{QStringLiteral("A"), QStringLiteral("A")}));
}

// The default stands in for a missing item, not for an empty one. The second style has no item 4
// and gives "sqm"; the first has areaunit with an empty value and gives that empty text.
TEST(StyleSheet, ValueDefaults)
{
    CXMLSS sheet;
    ASSERT_TRUE(sheet.fromXmlString(QString::fromUtf8(kTwoStyles)));
    const CSSItem& first = sheet[0];
    const CSSItem& second = sheet[1];
    EXPECT_EQ(second.vaValue(QStringLiteral("4"), QStringLiteral("areaunit"), QStringLiteral("sqm")),
              QStringLiteral("sqm"));
    EXPECT_EQ(first.vaValue(QStringLiteral("4"), QStringLiteral("areaunit"), QStringLiteral("sqm")), QString());
    EXPECT_EQ(first.vaValue(QStringLiteral("4"), QStringLiteral("none"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(first.vaItem(QStringLiteral("5"), QStringLiteral("color")), nullptr);
}

// Only 1 counts as visible among the numbers tried here: 2 reads as hidden, and setVisible(true)
// replaces it with 1.
TEST(StyleSheet, Visibility)
{
    CXMLSS sheet;
    ASSERT_TRUE(sheet.fromXmlString(QString::fromUtf8(kTwoStyles)));
    CSSItem& second = sheet[1];
    EXPECT_FALSE(second.isVisible());
    second.setVisible(true);
    QString text;
    ASSERT_TRUE(second.toXmlString(text));
    EXPECT_TRUE(text.contains(QStringLiteral("visible=\"1\"")));
}

// A value item without a face element keeps the face it had, here "old", and a new one has an
// empty dict. Writing puts the face out in either case, so the text can gain an element that the
// input lacked.
TEST(StyleSheet, FaceIsAlwaysWritten)
{
    CSSVaItem va;
    va.face().setDict(QStringLiteral("old"));
    ASSERT_TRUE(va.fromXmlString(QStringLiteral("<vaitem id='x' value='1'/>")));
    EXPECT_EQ(va.face().dict(), QStringLiteral("old"));
    CSSVaItem fresh;
    ASSERT_TRUE(fresh.fromXmlString(QStringLiteral("<vaitem id='x' value='1'/>")));
    EXPECT_EQ(fresh.face().dict(), QString());
    QString text;
    ASSERT_TRUE(fresh.toXmlString(text));
    EXPECT_TRUE(text.contains(QStringLiteral("<face dict=\"\" style=\"0\"/>")));
}

TEST(StyleSheet, CopyAndCompare)
{
    CXMLSS a;
    ASSERT_TRUE(a.fromXmlString(QString::fromUtf8(kTwoStyles)));
    CXMLSS b;
    // The target starts with three styles, one more than the source, so a copy that only overwrote
    // entries would leave "z" behind.
    ASSERT_TRUE(b.fromXmlString(QStringLiteral("<zwstyles><zwstyle name='x'/><zwstyle name='y'/>"
                                               "<zwstyle name='z'/></zwstyles>")));
    a.copyTo(b);
    EXPECT_EQ(b.styleNames(), a.styleNames());
    EXPECT_TRUE(a.isEqual(b));
    // Changing b must not reach a. If the two shared their items, both would change together and
    // still compare equal.
    b[0].vaItem(QStringLiteral("4"), QStringLiteral("areaunit"))->setValue(QStringLiteral("m2"));
    EXPECT_FALSE(a.isEqual(b));
    CXMLSS c = a.clone();
    EXPECT_TRUE(c.isEqual(a));
    // Comparison goes down into the item infos, since a new name on a single one makes the clone
    // differ.
    c[0].itemInfo(QStringLiteral("4"))->setName(QStringLiteral("caption"));
    EXPECT_FALSE(c.isEqual(a));
}

// The style sheet shipped in the support folder has the default style and every part
// the booth code reads.
TEST(StyleSheet, ShippedDefaultSheet)
{
    CXMLSS sheet;
    ASSERT_TRUE(sheet.loadFile(supportFilePath(QStringLiteral("config/style.xml"))));
    ASSERT_GE(sheet.size(), 3u);
    const CSSItem* standard = sheet.findStyle(QStringLiteral("标摊"));
    ASSERT_NE(standard, nullptr);
    EXPECT_EQ(standard->id(), 1);
    EXPECT_EQ(sheet[1].id(), 2);
    // Each of the parts 1 to 5 must offer these value ids. They are matched as text, so the
    // spelling here has to agree with the file.
    const QStringList labelValues{QStringLiteral("fongstyle"), QStringLiteral("fontheight"), QStringLiteral("color"),
                                  QStringLiteral("positionx"), QStringLiteral("positiony"),  QStringLiteral("offx"),
                                  QStringLiteral("offy")};
    // Collects the ids seen so far, so that a style repeating an earlier id fails.
    QStringList ids;
    for (const CSSItem& style : sheet) {
        EXPECT_TRUE(style.isVisible()) << style.name().toStdString();
        EXPECT_FALSE(ids.contains(QString::number(style.id())));
        ids << QString::number(style.id());
        for (int part = 1; part <= 5; ++part) {
            const CSSItemInfo* info = style.itemInfo(QString::number(part));
            ASSERT_NE(info, nullptr) << style.name().toStdString() << part;
            for (const QString& v : labelValues)
                EXPECT_NE(info->vaItem(v), nullptr) << style.name().toStdString() << part << v.toStdString();
            bool ok = false;
            // An absent or non-numeric height converts to 0.0 with ok false, so it fails both
            // checks.
            EXPECT_GT(info->vaValue(QStringLiteral("fontheight"), QString()).toDouble(&ok), 0.0);
            EXPECT_TRUE(ok);
            EXPECT_TRUE(QColor::isValidColorName(info->vaValue(QStringLiteral("color"), QString())));
        }
        EXPECT_NE(style.vaItem(QStringLiteral("4"), QStringLiteral("areaunit")), nullptr);
        EXPECT_NE(style.vaItem(QStringLiteral("6"), QStringLiteral("color")), nullptr);
        EXPECT_NE(style.vaItem(QStringLiteral("6"), QStringLiteral("linear")), nullptr);
    }
    // Writing the full sheet and reading it back must lose nothing that isEqual compares.
    QString text;
    ASSERT_TRUE(sheet.toXmlString(text));
    CXMLSS back;
    ASSERT_TRUE(back.fromXmlString(text));
    EXPECT_TRUE(back.isEqual(sheet));
}
