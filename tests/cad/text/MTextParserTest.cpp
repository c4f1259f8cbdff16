/*
 * Checks how text with inline codes is turned into paragraphs of formatted fragments, into plain
 * text, and back into escaped contents. A table of short cases covers the plain text; the format
 * tests start from a base CharFormat and look at what each fragment ends up with. Parsing into a
 * used result is held against a fresh parse, single-line text is shown to know percent codes but
 * no backslash codes, and escaping is proved by sending its output through the plain-text
 * conversion. The tests share no state.
 */
#include "cad/text/MTextParser.h"

#include <cctype>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <string>

using namespace cad;
using namespace cad::text;

namespace mtextparsertest {

// Both strings are UTF-8. The doubled backslashes belong to C++: the parser sees one.
struct PlainCase {
    const char* contents;
    const char* plain;
};

// Test names stay stable and plain: letters and digits of the contents and a hash.
void PrintTo(const PlainCase& c, std::ostream* os)
{
    // Googletest finds PrintTo by the type of its argument, so it has to stay in the namespace of
    // PlainCase. "a\\Pb" becomes "a_Pb_" and the hash, which tells apart contents that share their
    // first 16 bytes.
    std::string name;
    // The cast matters for UTF-8 bytes above 127: isalnum is undefined for a negative char.
    for (const char* p = c.contents; *p && name.size() < 16; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    // The mask leaves 32 bits, at most eight hex digits, so 16 bytes hold them and the closing
    // zero.
    char hash[16];
    std::snprintf(hash, sizeof hash, "%08zx", std::hash<std::string>()(c.contents) & 0xffffffffu);
    *os << name << '_' << hash;
}

class MTextPlain : public ::testing::TestWithParam<PlainCase> {};

TEST_P(MTextPlain, CodesAndEscapes)
{
    const PlainCase& c = GetParam();
    EXPECT_EQ(mtextToPlainText(QString::fromUtf8(c.contents)), QString::fromUtf8(c.plain)) << c.contents;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MTextPlain,
    ::testing::Values(PlainCase{"abc", "abc"}, PlainCase{"a\\Pb", "a\nb"}, PlainCase{"a\nb", "a\nb"},
                      PlainCase{"\\\\", "\\"}, PlainCase{"\\{x\\}", "{x}"}, PlainCase{"{\\H2;big}small", "bigsmall"},
                      PlainCase{"{\\fArial|b1|i0|c0|p34;x}y", "xy"}, PlainCase{"\\Ftxt.shx;t", "t"},
                      PlainCase{"\\W0.8;\\Q15;\\T1.5;w", "w"}, PlainCase{"\\C1;\\c16711680;c", "c"},
                      PlainCase{"\\LU\\l\\OO\\o\\KK\\k", "UOK"}, PlainCase{"\\A1;a", "a"},
                      PlainCase{"\\pxqc;centre", "centre"}, PlainCase{"\\U+4E2D\\U+6587", "中文"},
                      PlainCase{"m\\U+00b2", "m²"}, PlainCase{"\\M+5D6D0", "中"},
                      PlainCase{"%%c10 %%d %%p1 100%%%", "∅10 ° ±1 100%"}, PlainCase{"a\\~b", "a\u00A0b"},
                      PlainCase{"\\S1/2;", "1/2"}, PlainCase{"\\S+0.1^-0.1;", "+0.1 -0.1"},
                      PlainCase{"C:\\temp", "C:\\temp"}, PlainCase{"{unclosed", "unclosed"}, PlainCase{"}x{}", "x"},
                      PlainCase{"end\\", "end\\"}, PlainCase{"\\U+zz", "\\U+zz"},
                      PlainCase{"a^Jb^Ic^Md 2^3", "a\nb\tcd 2^3"}));

// at() throws on a missing paragraph or fragment, so a wrong parse fails the test instead of
// reading past the end. The reference points into p, which has to outlive it.
const Fragment& onlyFragment(const ParsedText& p, size_t para = 0, size_t frag = 0)
{
    return p.paragraphs.at(para).fragments.at(frag);
}

TEST(MTextFormat, HeightAbsoluteRelativeAndGroups)
{
    CharFormat base;
    base.height = 2.0;
    // The height of 5 ends with its group, so B is back at the base of 2. The x makes the next
    // height a factor on the current one: 2 * 1.5 = 3.
    ParsedText p = parseMText(QStringLiteral("{\\H5;A}B\\H1.5x;C"), base);
    ASSERT_EQ(p.paragraphs.size(), 1u);
    ASSERT_EQ(p.paragraphs[0].fragments.size(), 3u);
    EXPECT_DOUBLE_EQ(onlyFragment(p, 0, 0).format.height, 5.0);
    EXPECT_DOUBLE_EQ(onlyFragment(p, 0, 1).format.height, 2.0);
    EXPECT_DOUBLE_EQ(onlyFragment(p, 0, 2).format.height, 3.0);
}

TEST(MTextFormat, FontsColoursAndStrokes)
{
    CharFormat base;
    base.fontFile = QStringLiteral("txt");
    ParsedText p = parseMText(
        QStringLiteral("{\\fSimHei|b1|i1;A}{\\Fromans.shx;B}{\\C1;R}{\\c255;T}\\LU\\lN\\W0.5;\\Q30;\\T2;W"), base);
    const auto& f = p.paragraphs.at(0).fragments;
    // One fragment for each of A, B, R, T, U, N and W: codes add no fragment of their own, and the
    // three before W act on it together.
    ASSERT_EQ(f.size(), 7u);
    EXPECT_EQ(f[0].format.fontFamily, QStringLiteral("SimHei"));
    EXPECT_TRUE(f[0].format.bold);
    EXPECT_TRUE(f[0].format.italic);
    // A font family replaces the shape font of the base, so the file name must be empty.
    EXPECT_TRUE(f[0].format.fontFile.isEmpty());
    EXPECT_EQ(f[1].format.fontFile, QStringLiteral("romans.shx"));
    EXPECT_TRUE(f[1].format.bigFontFile.isEmpty());
    EXPECT_TRUE(f[2].format.hasColor);
    EXPECT_EQ(f[2].format.color, cm::Color::fromIndex(1));
    // The number of \\c holds red in its lowest byte, so 255 is pure red, unlike \\C, which takes
    // a colour index.
    EXPECT_EQ(f[3].format.color, cm::Color::fromRgb(255, 0, 0));
    EXPECT_FALSE(f[3].format.underline);
    EXPECT_TRUE(f[4].format.underline);
    EXPECT_EQ(f[4].text, QStringLiteral("U"));
    EXPECT_FALSE(f[5].format.underline);
    EXPECT_EQ(f[5].format.fontFile, QStringLiteral("txt")); // outside the groups: the base font again
    EXPECT_DOUBLE_EQ(f[6].format.widthFactor, 0.5);
    // The code gives degrees, the format keeps radians.
    EXPECT_NEAR(f[6].format.oblique, 30.0 * 3.14159265358979 / 180.0, 1e-9);
    EXPECT_DOUBLE_EQ(f[6].format.tracking, 2.0);
}

TEST(MTextFormat, ShapeFontSwitchNamesItsBigFont)
{
    CharFormat base;
    base.bigFontFile = QStringLiteral("old.shx");
    ParsedText p =
        parseMText(QStringLiteral("{\\Fsimplex.shx,gbcbig.shx;A}{\\Fromans.shx;B}{\\Fgbenor,hztxt;C}"), base);
    const auto& f = p.paragraphs.at(0).fragments;
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0].format.fontFile, QStringLiteral("simplex.shx"));
    EXPECT_EQ(f[0].format.bigFontFile, QStringLiteral("gbcbig.shx"));
    EXPECT_TRUE(f[1].format.bigFontFile.isEmpty());
    EXPECT_EQ(f[2].format.fontFile, QStringLiteral("gbenor"));
    EXPECT_EQ(f[2].format.bigFontFile, QStringLiteral("hztxt"));
}

TEST(MTextFormat, ParagraphsKeepGroupFormatAndAlignment)
{
    // The break inside the braces does not end the group: b keeps the height of 3, and only c,
    // after the brace, returns to the default of 1. Alignment belongs to paragraphs and carries
    // on, so the right alignment, 2, still holds for the third.
    ParsedText p = parseMText(QStringLiteral("\\pqr;{\\H3;a\\Pb}\\Pc"), CharFormat());
    ASSERT_EQ(p.paragraphs.size(), 3u);
    EXPECT_DOUBLE_EQ(onlyFragment(p, 1).format.height, 3.0);
    EXPECT_DOUBLE_EQ(onlyFragment(p, 2).format.height, 1.0);
    EXPECT_EQ(p.paragraphs[0].alignment, 2);
    EXPECT_EQ(p.paragraphs[2].alignment, 2);
}

TEST(MTextFormat, StackAndTab)
{
    // The escaped slash belongs to the upper text, which leaves # as the divider: 3/4 over 5. The
    // tab is a fragment of its own between the stack and x.
    ParsedText p = parseMText(QStringLiteral("1\\S3\\/4#5;\tx"), CharFormat());
    const auto& f = p.paragraphs.at(0).fragments;
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(f[1].kind, Fragment::Stack);
    EXPECT_EQ(f[1].top, QStringLiteral("3/4"));
    EXPECT_EQ(f[1].bottom, QStringLiteral("5"));
    EXPECT_EQ(f[1].stackType, QChar(u'#'));
    EXPECT_EQ(f[2].kind, Fragment::Tab);
}

// The sizes are asserted before the loops index both sides. A failed ASSERT leaves only this
// function, and the calling test goes on.
void expectSameParse(const ParsedText& a, const ParsedText& b)
{
    ASSERT_EQ(a.paragraphs.size(), b.paragraphs.size());
    for (size_t p = 0; p < a.paragraphs.size(); ++p) {
        const Paragraph& pa = a.paragraphs[p];
        const Paragraph& pb = b.paragraphs[p];
        EXPECT_EQ(pa.alignment, pb.alignment) << p;
        ASSERT_EQ(pa.fragments.size(), pb.fragments.size()) << p;
        for (size_t f = 0; f < pa.fragments.size(); ++f) {
            const Fragment& fa = pa.fragments[f];
            const Fragment& fb = pb.fragments[f];
            EXPECT_EQ(fa.kind, fb.kind);
            EXPECT_EQ(fa.text, fb.text);
            EXPECT_EQ(fa.top, fb.top);
            EXPECT_EQ(fa.bottom, fb.bottom);
            EXPECT_EQ(fa.stackType, fb.stackType);
            EXPECT_TRUE(fa.format == fb.format) << p << ' ' << f;
        }
    }
}

// Parsing into a used result gives what a fresh parse gives: no paragraphs, fragments
// or alignments of the earlier text are left over.
TEST(MTextFormat, ParseIntoUsedResultMatchesFreshParse)
{
    // The order matters: the rich text comes first, so the shorter and empty ones after it would
    // expose leftovers, and it returns at the end to fill a result that has shrunk.
    const QString texts[] = {
        QStringLiteral("\\pqr;{\\H3;a\\Pb}\\Pc\\S1/2;\tx\\P\\pqc;d"),
        QStringLiteral("plain"),
        QStringLiteral(""),
        QStringLiteral("\\P\\P"),
        QStringLiteral("9m\\U+00b2"),
        QStringLiteral("\\pqr;{\\H3;a\\Pb}\\Pc\\S1/2;\tx\\P\\pqc;d"),
    };
    CharFormat base;
    base.fontFile = QStringLiteral("txt");
    ParsedText reused;
    for (const QString& t : texts) {
        // This overload writes into reused, which still holds the parse of the text before.
        parseMText(t, base, reused);
        SCOPED_TRACE(t.toStdString());
        expectSameParse(reused, parseMText(t, base));
    }
}

TEST(TextString, PercentCodesAndToggles)
{
    // %%u switches underlining on and, the second time, off, which splits the text in two. %%065
    // is the character with decimal code 65, A. The \\P stays as two letters, so there is one
    // paragraph.
    ParsedText p = parseTextString(QStringLiteral("%%uAB%%u c%%d%%065\\P"), CharFormat());
    ASSERT_EQ(p.paragraphs.size(), 1u);
    const auto& f = p.paragraphs[0].fragments;
    ASSERT_EQ(f.size(), 2u);
    EXPECT_TRUE(f[0].format.underline);
    EXPECT_EQ(f[0].text, QStringLiteral("AB"));
    EXPECT_FALSE(f[1].format.underline);
    EXPECT_EQ(f[1].text, QString::fromUtf8(" c°A\\P"));
}

TEST(EscapeMText, RoundTripsThroughTheParser)
{
    // Mostly texts that look like codes: after escaping, the parser must give them back as letters
    // and not act on them.
    const char* texts[] = {"plain",
                           "a\\b",
                           "{braces}",
                           "two\nlines",
                           "crlf\r\nend",
                           "cr\rend",
                           "\\P is not a break",
                           "中文 {名称}\\",
                           "%%not a code",
                           "100%%d",
                           "%%c%%p%%%",
                           "%%%%",
                           "50% off%",
                           "%%123",
                           "^J^I^M",
                           "caret at the end^",
                           "\\S1/2;",
                           "A/B 1#2 x^y",
                           "\\U+0041\\~",
                           "{\\fArial;x}"};
    for (const char* t : texts) {
        QString s = QString::fromUtf8(t);
        QString expected = s;
        // All line breaks come back as \n. The pair is replaced first, or "crlf\r\nend" would end
        // up with two breaks.
        expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        EXPECT_EQ(mtextToPlainText(escapeMText(s)), expected) << t;
    }
    // Pins the escaped form itself, which the round trip alone would not: backslash and braces
    // gain a backslash, and the break becomes \\P.
    EXPECT_EQ(escapeMText(QStringLiteral("a\\b{c}\nd")), QStringLiteral("a\\\\b\\{c\\}\\Pd"));
    // A single percent sign and a final caret stay as they are.
    EXPECT_EQ(escapeMText(QStringLiteral("50% off^")), QStringLiteral("50% off^"));
}

} // namespace mtextparsertest
