/*
 * Pins down how XML text and files are bound to objects, partly on the DOM wrapper alone and
 * partly through the style sheet types. Reading is tested for what it ignores, replaces, keeps and
 * refuses, writing for its exact characters. Several tests join both halves by writing, reading
 * back and comparing. Those that touch the disk each use their own file name under
 * testpaths::tempDir(), so they do not overwrite one another.
 */
#include "xmlconfig/CXMLSS.h"
#include "xmlconfig/CXMLStruct.h"

#include "support/TestPaths.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {
// The writer's first line, character for character, including the blanks around the first equals
// sign and the spelling utf8. The exact comparisons below depend on it.
const QString kDecl = QStringLiteral("<?xml version = '1.0' encoding='utf8'?>\n");

// Uses EXPECT and not ASSERT, because a fatal gtest assertion can only stand in a function
// returning void.
QString textOf(const CXMLStruct& s)
{
    QString out;
    EXPECT_TRUE(s.toXmlString(out));
    return out;
}
} // namespace

// Only direct children with the expected tag become list entries. Another element, loose text and
// a comment are skipped without failing the read.
TEST(XmlBinding, ChildrenOfOtherTagsAreIgnored)
{
    CXMLSS sheet;
    ASSERT_TRUE(sheet.fromXmlString(
        QStringLiteral("<zwstyles><zwstyle name='a'/><other name='x'/>text<!--c--><zwstyle name='b'/></zwstyles>")));
    EXPECT_EQ(sheet.styleNames(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

// Lists behave unlike attributes: each read starts from an empty list, so nothing is appended to a
// and b, and a root without children leaves no entries.
TEST(XmlBinding, ReadReplacesTheWholeList)
{
    CXMLSS sheet;
    ASSERT_TRUE(sheet.fromXmlString(QStringLiteral("<zwstyles><zwstyle name='a'/><zwstyle name='b'/></zwstyles>")));
    ASSERT_TRUE(sheet.fromXmlString(QStringLiteral("<zwstyles><zwstyle name='c'/></zwstyles>")));
    EXPECT_EQ(sheet.styleNames(), QStringList{QStringLiteral("c")});
    ASSERT_TRUE(sheet.fromXmlString(QStringLiteral("<zwstyles/>")));
    EXPECT_TRUE(sheet.empty());
}

// Name and id are not in the text and stay as set, while visible='0' is taken over.
TEST(XmlBinding, MissingAttributeKeepsTheField)
{
    CSSItem item;
    item.setName(QStringLiteral("keep"));
    item.setId(9);
    ASSERT_TRUE(item.fromXmlString(QStringLiteral("<zwstyle visible='0'/>")));
    EXPECT_EQ(item.name(), QStringLiteral("keep"));
    EXPECT_EQ(item.id(), 9);
    EXPECT_FALSE(item.isVisible());
}

// A failed read leaves the object as it was, so a caller can keep using the old sheet.
TEST(XmlBinding, BadTextChangesNothing)
{
    CXMLSS sheet;
    ASSERT_TRUE(sheet.fromXmlString(QStringLiteral("<zwstyles><zwstyle name='a'/></zwstyles>")));
    // No text at all, elements left open, no markup, and tags that do not match. The second one
    // already names style b before it breaks off, so the sheet may only be filled after the whole
    // text has parsed.
    const QString cases[] = {QString(), QStringLiteral("<zwstyles><zwstyle name='b'>"), QStringLiteral("not xml"),
                             QStringLiteral("<a></b>")};
    for (const QString& text : cases) {
        EXPECT_FALSE(sheet.fromXmlString(text)) << text.toStdString();
        EXPECT_EQ(sheet.styleNames(), QStringList{QStringLiteral("a")});
    }
    EXPECT_FALSE(sheet.loadFile(QStringLiteral("/no/such/style.xml")));
    EXPECT_EQ(sheet.size(), 1u);
}

// The caller chooses the type and the root's name is not compared with it, so <styles> fills a
// sheet as well as <zwstyles> does.
TEST(XmlBinding, RootTagIsNotChecked)
{
    CXMLSS sheet;
    ASSERT_TRUE(sheet.fromXmlString(QStringLiteral("<styles><zwstyle name='a'/></styles>")));
    EXPECT_EQ(sheet.size(), 1u);
}

// Attributes come out in name order, children are indented by one blank per level, and the text
// ends with a line break. Anything that compares stored files relies on this form.
TEST(XmlBinding, WrittenForms)
{
    EXPECT_EQ(textOf(CXMLSS()), kDecl + QStringLiteral("<zwstyles/>\n"));
    CSSItem item;
    EXPECT_EQ(textOf(item), kDecl + QStringLiteral("<zwstyle id=\"0\" name=\"\" visible=\"1\"/>\n"));
    CSSVaItem va;
    va.setId(QStringLiteral("color"));
    EXPECT_EQ(textOf(va), kDecl
                              + QStringLiteral("<vaitem id=\"color\" name=\"\" value=\"\">\n"
                                               " <face dict=\"\" style=\"0\"/>\n"
                                               "</vaitem>\n"));
}

// Doubles are written with six decimals, so 0.1 becomes 0.100000. When reading a number, the
// result tells only whether the attribute exists.
TEST(XmlBinding, AttributeNumbers)
{
    CXmlDomDocument doc;
    CXmlDomElement root = doc.create(QStringLiteral("r"));
    root.setAttribute(QStringLiteral("i"), 3);
    root.setAttribute(QStringLiteral("d"), 0.1);
    root.setAttribute(QStringLiteral("h"), 2.5);
    root.setAttribute(QStringLiteral("bad"), QStringLiteral("12abc"));
    QString s;
    ASSERT_TRUE(root.attribute(QStringLiteral("i"), s));
    EXPECT_EQ(s, QStringLiteral("3"));
    ASSERT_TRUE(root.attribute(QStringLiteral("d"), s));
    EXPECT_EQ(s, QStringLiteral("0.100000"));
    ASSERT_TRUE(root.attribute(QStringLiteral("h"), s));
    EXPECT_EQ(s, QStringLiteral("2.500000"));
    int i = 7;
    EXPECT_TRUE(root.attribute(QStringLiteral("bad"), i));
    // "12abc" gives 0 and not 12, as the whole text has to be a number; the 7 set before is
    // overwritten even so.
    EXPECT_EQ(i, 0);
    double d = 7;
    EXPECT_TRUE(root.attribute(QStringLiteral("bad"), d));
    EXPECT_EQ(d, 0.0);
    i = 5;
    EXPECT_FALSE(root.attribute(QStringLiteral("none"), i));
    // With a missing attribute the variable is not touched, which is what lets fields keep their
    // values at reading.
    EXPECT_EQ(i, 5);
}

// The index counts only children with the given tag: index 1 of "a" skips <b/> and lands on n='2'.
// <A/> is a different tag, so the count is 2. An index out of range, negative ones included, gives
// an invalid element.
TEST(XmlBinding, ChildLookup)
{
    CXmlDomDocument doc;
    ASSERT_TRUE(doc.loadString(QStringLiteral("<r><a n='1'/><b/><a n='2'/><A/></r>")));
    CXmlDomElement r = doc.documentElement();
    EXPECT_EQ(r.childCount(QStringLiteral("a")), 2);
    QString n;
    r.child(QStringLiteral("a"), 1).attribute(QStringLiteral("n"), n);
    EXPECT_EQ(n, QStringLiteral("2"));
    EXPECT_FALSE(r.child(QStringLiteral("a"), 5).isValid());
    EXPECT_FALSE(r.child(QStringLiteral("a"), -1).isValid());
    EXPECT_FALSE(CXmlDomDocument().isValid());
    // A document without a root has nothing to save and reports failure.
    QString out;
    EXPECT_FALSE(CXmlDomDocument().saveString(out));
}

TEST(XmlBinding, RemoveAt)
{
    CXMLSS sheet;
    ASSERT_TRUE(sheet.fromXmlString(
        QStringLiteral("<zwstyles><zwstyle name='a'/><zwstyle name='b'/><zwstyle name='c'/></zwstyles>")));
    // With three entries the valid indexes are 0 to 2, so -1 and 3 lie just outside and are
    // ignored.
    sheet.removeAt(-1);
    sheet.removeAt(3);
    EXPECT_EQ(sheet.size(), 3u);
    sheet.removeAt(0);
    EXPECT_EQ(sheet.styleNames(), (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
}

// Special characters, Chinese text and line breaks survive a write and read.
TEST(XmlBinding, TextRoundTrip)
{
    CSSVaItem va;
    va.setId(QStringLiteral("v"));
    va.setName(QStringLiteral("名称 <\"&'>"));
    // A parser turns a literal line break or tab inside an attribute into a blank, so these have
    // to be written as character references to come back unchanged. The blank at the end must
    // survive as well.
    va.setValue(QStringLiteral("line1\nline2\tend "));
    va.face().setDict(QStringLiteral("font_name"));
    va.face().setStyle(2);
    const QString text = textOf(va);
    CSSVaItem back;
    ASSERT_TRUE(back.fromXmlString(text));
    EXPECT_EQ(back.name(), va.name());
    EXPECT_EQ(back.value(), va.value());
    EXPECT_EQ(back.face().dict(), QStringLiteral("font_name"));
    EXPECT_EQ(back.face().style(), 2);
    // Writing what was read gives the same text again, so repeated saves do not drift.
    EXPECT_EQ(textOf(back), text);
}

// Characters XML forbids are left out at writing, so the text reads back.
TEST(XmlBinding, ForbiddenCharactersAreLeftOutAtWriting)
{
    // Half of a surrogate pair on its own is not a character and must go, whereas the complete
    // pair for U+1F600 further down must stay.
    const QChar lone = QChar(0xD800);
    CSSVaItem va;
    va.setId(QStringLiteral("v"));
    // Going through it: A, 0x01 dropped, B, then 0xFFFE, 0xFFFF and the lone surrogate dropped, C,
    // the tab kept, the pair kept. What remains is "ABC", a tab and U+1F600.
    va.setName(QStringLiteral("A") + QChar(0x0001) + QStringLiteral("B") + QChar(0xFFFE) + QChar(0xFFFF) + lone
               + QStringLiteral("C\t") + QString::fromUcs4(U"\U0001F600"));
    // Both control characters go, but carriage return and line feed are allowed in XML and come
    // back as two characters.
    va.setValue(QStringLiteral("x") + QChar(0x001F) + QChar(0x0008) + QStringLiteral("y\r\nz"));
    const QString text = textOf(va);
    CSSVaItem back;
    ASSERT_TRUE(back.fromXmlString(text)) << text.toStdString();
    EXPECT_EQ(back.name(), QStringLiteral("ABC\t") + QString::fromUcs4(U"\U0001F600"));
    EXPECT_EQ(back.value(), QStringLiteral("xy\r\nz"));

    // Element text and a sheet stored in a file the same way.
    CXmlDomDocument doc;
    doc.create(QStringLiteral("item")).setText(QStringLiteral("a") + QChar(0x0002) + QStringLiteral("b"));
    QString out;
    ASSERT_TRUE(doc.saveString(out));
    CXmlDomDocument again;
    ASSERT_TRUE(again.loadString(out));
    EXPECT_EQ(again.documentElement().text(), QStringLiteral("ab"));
    CXMLSS sheet;
    sheet.emplace_back();
    sheet.back().setName(QStringLiteral("s") + QChar(0xFFFE));
    const QString path = testpaths::tempDir() + QStringLiteral("/forbidden.xml");
    ASSERT_TRUE(sheet.saveFile(path));
    CXMLSS read;
    ASSERT_TRUE(read.loadFile(path));
    EXPECT_EQ(read.styleNames(), QStringList{QStringLiteral("s")});
}

// Texts nested too deep or too large are refused before the DOM reads them.
TEST(XmlBinding, ReadingLimits)
{
    // Builds a tree that is exactly depth elements deep, the root counted as the first.
    auto nested = [](int depth) {
        return QStringLiteral("<a>").repeated(depth) + QStringLiteral("</a>").repeated(depth);
    };
    CXmlDomDocument doc;
    // Each limit is inclusive: the limit itself loads and one more is refused. 40000 is far beyond
    // it and must be refused without exhausting the stack.
    EXPECT_TRUE(doc.loadString(nested(CXmlDomDocument::kMaxDepth)));
    EXPECT_FALSE(doc.loadString(nested(CXmlDomDocument::kMaxDepth + 1)));
    EXPECT_FALSE(doc.loadString(nested(40000)));
    // Unclosed nesting is refused as fast.
    EXPECT_FALSE(doc.loadString(QStringLiteral("<a>").repeated(40000)));
    const QString path = testpaths::tempDir() + QStringLiteral("/deep.xml");
    {
        // The inner block closes the file at its end, so all bytes are on disk before loadFile
        // opens it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(nested(40000).toUtf8());
    }
    CXMLSS sheet;
    EXPECT_FALSE(sheet.loadFile(path));
    // Larger than the limit: refused; the limit itself reads.
    const QString head = QStringLiteral("<zwstyles name='"), tail = QStringLiteral("'/>");
    // Filler that brings head, name and tail together to exactly kMaxSize; the next but one line
    // adds a single character.
    const qsizetype fill = CXmlDomDocument::kMaxSize - head.size() - tail.size();
    EXPECT_TRUE(doc.loadString(head + QString(fill, u'x') + tail));
    EXPECT_FALSE(doc.loadString(head + QString(fill + 1, u'x') + tail));
    // More elements than the limit, flat and within the size: refused; the limit reads.
    auto flat = [](int elements) {
        // The root is an element too, hence one child fewer than the number asked for.
        return QStringLiteral("<r>") + QStringLiteral("<a/>").repeated(elements - 1) + QStringLiteral("</r>");
    };
    EXPECT_TRUE(doc.loadString(flat(CXmlDomDocument::kMaxElements)));
    EXPECT_FALSE(doc.loadString(flat(CXmlDomDocument::kMaxElements + 1)));
}

// The same attributes in a different order give the same text, at the root and in the child.
TEST(XmlBinding, SameTreeSameText)
{
    CXmlDomDocument a, b;
    ASSERT_TRUE(a.loadString(QStringLiteral("<r z='1' a='2' m='3'><c y='1' x='2'/></r>")));
    ASSERT_TRUE(b.loadString(QStringLiteral("<r m='3' a='2' z='1'><c x='2' y='1'/></r>")));
    QString ta, tb;
    ASSERT_TRUE(a.saveString(ta));
    ASSERT_TRUE(b.saveString(tb));
    EXPECT_EQ(ta, tb);
}

TEST(XmlBinding, ElementText)
{
    CXmlDomDocument doc;
    CXmlDomElement root = doc.create(QStringLiteral("item"));
    root.setText(QStringLiteral("first"));
    // The second call replaces the first text instead of adding to it, and the number is stored as
    // its decimal text.
    root.setText(42);
    EXPECT_EQ(root.text(), QStringLiteral("42"));
    QString out;
    ASSERT_TRUE(doc.saveString(out));
    EXPECT_EQ(out, kDecl + QStringLiteral("<item>42</item>\n"));
    CXmlDomDocument back;
    ASSERT_TRUE(back.loadString(out));
    EXPECT_EQ(back.documentElement().text(), QStringLiteral("42"));
}

TEST(XmlBinding, FileRoundTrip)
{
    const QString path = testpaths::tempDir() + QStringLiteral("/s.xml");
    CXMLSS sheet;
    ASSERT_TRUE(sheet.fromXmlString(QStringLiteral("<zwstyles><zwstyle name='标摊' id='1' visible='1'/></zwstyles>")));
    ASSERT_TRUE(sheet.saveFile(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("<?xml version = '1.0' encoding='utf8'?>"));
    EXPECT_TRUE(bytes.contains(QStringLiteral("标摊").toUtf8()));
    CXMLSS back;
    ASSERT_TRUE(back.loadFile(path));
    EXPECT_TRUE(back.isEqual(sheet));
    // Saving does not create missing directories; it returns false.
    EXPECT_FALSE(sheet.saveFile(testpaths::tempDir() + QStringLiteral("/missing/dir/s.xml")));
}

TEST(XmlBinding, FileInAnotherEncoding)
{
    const QString path = testpaths::tempDir() + QStringLiteral("/gbk.xml");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // "标摊" in GB18030.
    f.write("<?xml version=\"1.0\" encoding=\"GB18030\"?><zwstyles><zwstyle name=\"\xb1\xea\xcc\xaf\"/></zwstyles>");
    // Closing flushes the buffered bytes; until then the load below could find an incomplete file.
    f.close();
    CXMLSS sheet;
    ASSERT_TRUE(sheet.loadFile(path));
    // The name only matches if the decoder follows the encoding named in the declaration and does
    // not assume UTF-8.
    EXPECT_EQ(sheet.styleNames(), QStringList{QStringLiteral("标摊")});
}

TEST(XmlBinding, OwningList)
{
    CArrElementTest list;
    list.push_back(new CSSItem);
    // A null entry between two different types: both testAll and deleteAll have to pass over it,
    // and deleteAll also empties the list.
    list.push_back(nullptr);
    list.push_back(new CXMLSS);
    list.testAll();
    list.deleteAll();
    EXPECT_TRUE(list.empty());
}
