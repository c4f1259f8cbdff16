/*
 * Checks that entity definitions in XML turn into a tree of entities, groups, rows and columns,
 * and that the tree writes back to text. Most tests parse a short literal, then look at the
 * objects or at the text they produce. The last test instead loads the shipped config/entities.xml
 * and compares the named cells of each entity with key lists held here. Sizes and lookups are
 * asserted before anything is indexed or dereferenced, so a failed parse ends the test instead of
 * reading past an empty list.
 */
#include "common/AppPaths.h"
#include "xmlconfig/cxmlentityproperty.h"

#include <QMap>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// Each odd piece serves a check: AcDbLine occurs twice so that lookup has a duplicate to resolve,
// the header has an empty middle part, the second row has no columns, group g2 has no rows, and
// the first column has no text in its name but carries a value.
const char* kDefinition = "<entities field='f' value='v' other='o' multi='*m*'>"
                          "<entity name='AcDbLine' alias='line' header='a,,b'>"
                          "<group name='g1'><row><column name='' value='caption'/>"
                          "<column name='x1' enable='true' style='combobox' type='t'/></row>"
                          "<row/></group>"
                          "<group name='g2'/>"
                          "</entity>"
                          "<entity name='AcDbLine' alias='second line'/>"
                          "<entity name='AcDbCircle' alias='circle'/>"
                          "</entities>";

TEST(EntityProperty, ReadsTheTree)
{
    cxmlentityproperty def;
    ASSERT_TRUE(def.fromXmlString(QString::fromUtf8(kDefinition)));
    EXPECT_EQ(def.field(), QStringLiteral("f"));
    EXPECT_EQ(def.value(), QStringLiteral("v"));
    EXPECT_EQ(def.other(), QStringLiteral("o"));
    EXPECT_EQ(def.multi(), QStringLiteral("*m*"));
    // All three entities are kept, the repeated AcDbLine included; reading does not merge or
    // reject equal names.
    ASSERT_EQ(def.size(), 3u);
    const CXmlEntity& line = def[0];
    EXPECT_EQ(line.alias(), QStringLiteral("line"));
    // The header stays raw text, so the empty part between the two commas is still there for
    // whoever splits it.
    EXPECT_EQ(line.header(), QStringLiteral("a,,b"));
    EXPECT_EQ(line.groupNames(), (QStringList{QStringLiteral("g1"), QStringLiteral("g2")}));
    // The indexes go group, row, column: line[0] is g1, line[0][0] its first row with two columns,
    // line[0][1] the row that is present but empty.
    ASSERT_EQ(line[0].size(), 2u);
    ASSERT_EQ(line[0][0].size(), 2u);
    EXPECT_TRUE(line[0][1].empty());
    const CXmlEntityColumn& caption = line[0][0][0];
    EXPECT_EQ(caption.value(), QStringLiteral("caption"));
    // This column has no enable attribute, and a new column starts out disabled.
    EXPECT_FALSE(caption.isEnabled());
    const CXmlEntityColumn& key = line[0][0][1];
    EXPECT_EQ(key.name(), QStringLiteral("x1"));
    EXPECT_EQ(key.style(), QStringLiteral("combobox"));
    EXPECT_EQ(key.type(), QStringLiteral("t"));
    EXPECT_TRUE(key.isEnabled());
}

// AcDbLine sits at indexes 0 and 1, so the answer 0 shows that the first one wins, and AcDbCircle
// comes out at 2 because the duplicate still takes a place. A miss is -1 from indexOfEntity and a
// null pointer from entity, and a difference in case alone is a miss.
TEST(EntityProperty, LookupTakesTheFirstExactName)
{
    cxmlentityproperty def;
    ASSERT_TRUE(def.fromXmlString(QString::fromUtf8(kDefinition)));
    EXPECT_EQ(def.indexOfEntity(QStringLiteral("AcDbLine")), 0);
    EXPECT_EQ(def.indexOfEntity(QStringLiteral("AcDbCircle")), 2);
    EXPECT_EQ(def.indexOfEntity(QStringLiteral("acdbline")), -1);
    EXPECT_EQ(def.indexOfEntity(QStringLiteral("AcDbArc")), -1);
    ASSERT_NE(def.entity(QStringLiteral("AcDbLine")), nullptr);
    // The alias tells the duplicates apart: "line" belongs to the first, "second line" to the
    // other.
    EXPECT_EQ(def.entity(QStringLiteral("AcDbLine"))->alias(), QStringLiteral("line"));
    EXPECT_EQ(def.entity(QStringLiteral("ACDBLINE")), nullptr);
}

// The attribute is compared as text, without trimming, case folding or number conversion, so
// 'True', '1' and ' true' all read as disabled. A definition file must spell it exactly.
TEST(EntityProperty, EnabledOnlyForTheExactTextTrue)
{
    const struct {
        const char* xml;
        bool enabled;
    } cases[] = {
        {"<column enable='true'/>", true},
        {"<column enable='True'/>", false},
        {"<column enable='1'/>", false},
        {"<column enable=' true'/>", false},
        {"<column/>", false},
    };
    for (const auto& c : cases) {
        // A new column for every case, because an absent attribute leaves the field alone and a
        // value from the case before would leak into '<column/>'.
        CXmlEntityColumn column;
        ASSERT_TRUE(column.fromXmlString(QString::fromUtf8(c.xml)));
        EXPECT_EQ(column.isEnabled(), c.enabled) << c.xml;
    }
    CXmlEntityColumn column;
    column.setEnabled(true);
    // Switching on and then off shows that the disabled state is written out as "false" and not
    // left out.
    column.setEnabled(false);
    QString text;
    ASSERT_TRUE(column.toXmlString(text));
    EXPECT_TRUE(text.contains(QStringLiteral("enable=\"false\""))) << text.toStdString();
}

// Reading overlays the object: an attribute that is missing keeps the field, one that is present
// but empty clears it. Here style stays "color" while value goes from "old" to empty. Code that
// reuses an object for another element therefore carries over whatever the new text does not
// mention.
TEST(EntityProperty, AbsentAttributesKeepTheirValues)
{
    CXmlEntityColumn fresh;
    ASSERT_TRUE(fresh.fromXmlString(QStringLiteral("<column name='r'/>")));
    // Qt treats a null and an empty QString as equal, so this does not tell which of the two an
    // untouched field holds.
    EXPECT_EQ(fresh.style(), QString());
    CXmlEntityColumn preset;
    preset.setStyle(QStringLiteral("color"));
    preset.setValue(QStringLiteral("old"));
    ASSERT_TRUE(preset.fromXmlString(QStringLiteral("<column name='r' value=''/>")));
    EXPECT_EQ(preset.name(), QStringLiteral("r"));
    EXPECT_EQ(preset.style(), QStringLiteral("color"));
    EXPECT_EQ(preset.value(), QString());
}

TEST(EntityProperty, RootWithoutAttributesWritesThemEmpty)
{
    cxmlentityproperty def;
    ASSERT_TRUE(def.fromXmlString(QStringLiteral("<entities/>")));
    // The joined text is empty only if all four parts are, so one comparison covers them.
    EXPECT_EQ(def.field() + def.value() + def.other() + def.multi(), QString());
    QString text;
    ASSERT_TRUE(def.toXmlString(text));
    // The four attributes are expected in name order, and an element without children closes
    // itself.
    EXPECT_TRUE(text.contains(QStringLiteral("<entities field=\"\" multi=\"\" other=\"\" value=\"\"/>")))
        << text.toStdString();
}

// A row has no attributes of its own: id and name are passed over at reading, and its columns are
// still read.
TEST(EntityProperty, RowAttributesAreDropped)
{
    CXmlEntityGroup group;
    ASSERT_TRUE(group.fromXmlString(QStringLiteral("<group name='g'><row id='7' name='r'><column/></row></group>")));
    ASSERT_EQ(group.size(), 1u);
    EXPECT_EQ(group[0].size(), 1u);
    QString text;
    ASSERT_TRUE(group.toXmlString(text));
    // The closing bracket directly after the tag name matters, since a row written with attributes
    // would begin "<row " and not match.
    EXPECT_TRUE(text.contains(QStringLiteral("<row>"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("id="))) << text.toStdString();
    EXPECT_FALSE(CXmlEntityRow().exchangeAttributes(CXmlDomElement(), false));
}

// Writes a column and reads the text into another one, which must end up with the same fields.
TEST(EntityProperty, CellSurvivesItsOwnText)
{
    CXmlEntityColumn column;
    column.setName(QStringLiteral("num_text"));
    column.setType(QStringLiteral("string"));
    column.setStyle(QStringLiteral("checkbox"));
    column.setEnabled(true);
    QString text;
    ASSERT_TRUE(column.toXmlString(text));
    EXPECT_TRUE(text.startsWith(QStringLiteral("<?xml"))) << text.toStdString();
    // The value was never set, yet it must appear with empty quotes; the other attributes are only
    // checked for being there.
    for (const char* attribute : {"name=", "value=\"\"", "type=", "enable=", "style="})
        EXPECT_TRUE(text.contains(QString::fromLatin1(attribute))) << attribute;
    CXmlEntityColumn back;
    // The stale value can only disappear because the writer puts out value="" explicitly. If empty
    // attributes were left out, "stale" would survive the read.
    back.setValue(QStringLiteral("stale"));
    ASSERT_TRUE(back.fromXmlString(text));
    EXPECT_EQ(back.name(), column.name());
    EXPECT_EQ(back.value(), QString());
    EXPECT_EQ(back.type(), column.type());
    EXPECT_EQ(back.style(), column.style());
    EXPECT_TRUE(back.isEnabled());
    EXPECT_FALSE(back.fromXmlString(QStringLiteral("<column")));
}

// The shipped definition shows every kind and every key the property functions know.
TEST(EntityProperty, ShippedDefinitionCoversEveryKindAndKey)
{
    // The first four keys are common to all three block reference kinds below. The booth list adds
    // 4 prefixes times 5 keys, from num_text to squ_fontStyle_color, and 6 more, which makes 30.
    const QStringList ref{"layer", "x", "y", "angle"};
    QStringList booth = ref;
    for (const char* prefix : {"num_", "cn_", "en_", "squ_"})
        for (const char* key : {"text", "bystyle", "fontStyle_name", "fontStyle_height", "fontStyle_color"})
            booth << QString::fromLatin1(prefix) + QString::fromLatin1(key);
    booth << QStringList{"width", "height", "we", "zxzt", "fill", "fillcolor"};
    const QMap<QString, QStringList> keys{
        {"AcDbPolyline", {"layer", "lineType", "color"}},
        {"AcDbLine", {"layer", "x1", "y1", "x2", "y2", "lineType", "lineWeight", "color"}},
        {"AcDbCircle", {"layer", "r", "x", "y", "lineType", "color"}},
        {"AcDbArc", {"layer", "r", "x", "y", "angle1", "angle2", "lineType", "color"}},
        {"AcDbMText", {"layer", "x", "y", "fontHeight", "fontName", "text", "color"}},
        {"AcDbBlockReference", ref},
        {"AcDbBlockReferenceExh", booth},
        {"AcDbBlockReferenceSdq", ref + QStringList{"path", "sdq_redraw", "sdq_select_path"}},
    };
    const QSet<QString> styles{"", "combobox", "color", "checkbox", "button"};
    cxmlentityproperty def;
    ASSERT_TRUE(def.loadFile(supportFilePath(QStringLiteral("config/entities.xml"))));
    EXPECT_FALSE(def.multi().isEmpty());
    // Equal counts, together with every key being found below, mean the file has no further entity
    // and no repeated name.
    ASSERT_EQ(def.size(), size_t(keys.size()));
    for (auto k = keys.cbegin(); k != keys.cend(); ++k) {
        const int index = def.indexOfEntity(k.key());
        ASSERT_GE(index, 0) << k.key().toStdString();
        const CXmlEntity& entity = def[size_t(index)];
        EXPECT_FALSE(entity.alias().isEmpty());
        // Splitting on commas gives at least two parts only if the header contains a comma.
        EXPECT_GE(entity.header().split(QLatin1Char(',')).size(), 2);
        QStringList shown;
        for (const CXmlEntityGroup& g : entity) {
            EXPECT_FALSE(g.name().isEmpty());
            for (const CXmlEntityRow& r : g)
                for (const CXmlEntityColumn& c : r) {
                    EXPECT_TRUE(styles.contains(c.style())) << c.style().toStdString();
                    // A cell without a name is a caption. It needs a text and is left out of the
                    // key comparison.
                    if (c.name().isEmpty()) {
                        EXPECT_FALSE(c.value().isEmpty()) << "a caption cell shows its text";
                        continue;
                    }
                    shown << c.name();
                    // The symbol's file and the booth's area are only read.
                    EXPECT_EQ(c.isEnabled(), c.name() != QLatin1String("path") && c.name() != QLatin1String("squ_text"))
                        << c.name().toStdString();
                    if (c.style() == QLatin1String("button")) {
                        EXPECT_FALSE(c.value().isEmpty());
                    }
                }
        }
        // Sorting makes the order of cells in the file irrelevant, but duplicates still count: a
        // key shown twice makes the lists differ in length.
        QStringList expected = k.value();
        expected.sort();
        shown.sort();
        EXPECT_EQ(shown, expected) << k.key().toStdString();
    }
}

} // namespace
