#include "cad/text/TextLayout.h"
#include "cad/db/Database.h"
#include "cad/db/HostAppServices.h"
#include "cad/text/FontManager.h"
#include "support/TestPaths.h"

#include <QFile>
#include <QFontDatabase>
#include <cmath>
#include <gtest/gtest.h>

using namespace cad;
using namespace cad::text;

namespace textlayouttest {

MTextParams shxParams(double height, int attachment = kTopLeft, double width = 0.0)
{
    MTextParams p;
    p.height = height;
    p.attachment = attachment;
    p.referenceWidth = width;
    p.base.fontFile = QStringLiteral("txt.shx");
    p.base.bigFontFile = QStringLiteral("gbcbig.shx");
    return p;
}

double width(const ge::Extents2d& e) { return e.maxPoint().x - e.minPoint().x; }
double height(const ge::Extents2d& e) { return e.maxPoint().y - e.minPoint().y; }

TEST(FontResolution, ShxFallsBackToTheChineseFace)
{
    ASSERT_TRUE(QFontDatabase::families().contains(QStringLiteral("Noto Sans CJK SC")))
        << "fonts-noto-cjk is part of the machine set-up";
    FontManager& fm = FontManager::instance();
    EXPECT_EQ(fm.resolveFamily(QString(), QStringLiteral("txt.shx"), QStringLiteral("gbcbig.shx"), nullptr),
              QStringLiteral("Noto Sans CJK SC"));
    EXPECT_EQ(fm.resolveFamily(QString(), QStringLiteral("txt"), QString(), nullptr),
              QStringLiteral("Noto Sans CJK SC"));
    // A Chinese face of another system maps to an installed Chinese face.
    EXPECT_TRUE(
        fm.resolveFamily(QStringLiteral("宋体"), QString(), QString(), nullptr).contains(QStringLiteral("CJK")));
    EXPECT_TRUE(
        fm.resolveFamily(QString(), QStringLiteral("simhei.ttf"), QString(), nullptr).contains(QStringLiteral("CJK")));
    // An installed family is used as it is.
    EXPECT_EQ(fm.resolveFamily(QStringLiteral("dejavu sans"), QString(), QString(), nullptr),
              QStringLiteral("DejaVu Sans"));
}

TEST(FontResolution, TrueTypeFileFoundThroughTheHostServices)
{
    const QString src = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
    if (!QFile::exists(src))
        GTEST_SKIP() << "no DejaVu Serif";
    QString dir = testpaths::tempDir();
    ASSERT_TRUE(QFile::copy(src, dir + QStringLiteral("/HallFont.ttf")));
    db::HostAppServices services;
    services.setSearchPaths({dir});
    db::DatabasePtr db = db::Database::create(true, db::kMetric, &services);
    EXPECT_EQ(FontManager::instance().resolveFamily(QString(), QStringLiteral("hallfont.ttf"), QString(), db.get()),
              QStringLiteral("DejaVu Serif"));
    // Without the search path the file is not found: the fallback face.
    db::HostAppServices plain;
    db::DatabasePtr other = db::Database::create(true, db::kMetric, &plain);
    EXPECT_EQ(FontManager::instance().resolveFamily(QString(), QStringLiteral("hallfont.ttf"), QString(), other.get()),
              FontManager::instance().fallbackFamily());
}

TEST(TextLayout, ChineseTextFillsTheBigFontCells)
{
    MTextParams p = shxParams(300.0, kBottomLeft);
    TextLayout cn = layoutMText(QStringLiteral("中文标签"), p, nullptr);
    TextLayout latin = layoutMText(QStringLiteral("abcd"), p, nullptr);
    ASSERT_TRUE(cn.extents.isValidExtents());
    ASSERT_TRUE(latin.extents.isValidExtents());
    EXPECT_GT(width(cn.extents), 0.0);
    EXPECT_GT(height(cn.extents), 0.0);
    // Each ideograph fills a big font's square cell: as wide as the text height; the
    // letters of txt are about as wide.
    EXPECT_NEAR(latin.actualWidth / 4.0, 300.0, 90.0);
    EXPECT_NEAR(cn.actualWidth / 4.0, 300.0, 15.0);
    EXPECT_NEAR(height(cn.extents), 300.0, 60.0);
    ASSERT_EQ(cn.runs.size(), 1u);
    const gi::TextRun& run = cn.runs[0].run;
    EXPECT_EQ(run.text, QStringLiteral("中文标签"));
    EXPECT_EQ(run.font.family(), QStringLiteral("Noto Sans CJK SC"));
    EXPECT_EQ(run.font.pixelSize(), FontFace::kDesignPixelSize);
    EXPECT_FALSE(run.font.kerning());
    EXPECT_DOUBLE_EQ(run.width, cn.actualWidth);
}

TEST(TextLayout, ObliqueTextLeansOutOfItsAdvance)
{
    MTextParams p = shxParams(100.0, kBottomLeft);
    TextLayout upright = layoutMText(QStringLiteral("HH"), p, nullptr);
    TextLayout leaning = layoutMText(QStringLiteral("\\Q30;HH"), p, nullptr);
    EXPECT_DOUBLE_EQ(leaning.actualWidth, upright.actualWidth);
    // The tops of the capitals move forward by tan(30 degrees) times their height.
    EXPECT_NEAR(leaning.extents.maxPoint().x - upright.extents.maxPoint().x, std::tan(ge::kPi / 6.0) * 100.0, 5.0);
}

TEST(TextLayout, EmptyTextHasNoExtents)
{
    TextLayout l = layoutMText(QString(), shxParams(2.5), nullptr);
    EXPECT_TRUE(l.runs.empty());
    EXPECT_FALSE(l.extents.isValidExtents());
}

struct AttachCase {
    int attachment;
    double fx; // frame left = -fx * width
    double fy; // frame bottom = -fy * height
};

void PrintTo(const AttachCase& c, std::ostream* os) { *os << "attachment" << c.attachment; }

class Attachment : public ::testing::TestWithParam<AttachCase> {};

TEST_P(Attachment, FramePlacedAroundTheOrigin)
{
    const AttachCase& c = GetParam();
    TextLayout l = layoutMText(QStringLiteral("Booth\\PA-101"), shxParams(100.0, c.attachment), nullptr);
    ASSERT_EQ(l.lineCount, 2);
    const double w = width(l.frame), h = height(l.frame);
    EXPECT_NEAR(h, 100.0 + 5.0 / 3.0 * 100.0, 1e-9);
    EXPECT_NEAR(w, l.actualWidth, 1e-9);
    EXPECT_NEAR(l.frame.minPoint().x, -c.fx * w, 1e-6);
    EXPECT_NEAR(l.frame.minPoint().y, -c.fy * h, 1e-6);
    // The first line's baseline is one height below the frame's top.
    EXPECT_NEAR(l.runs.front().run.origin.y, l.frame.maxPoint().y - 100.0, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(AllNine, Attachment,
                         ::testing::Values(AttachCase{1, 0.0, 1.0}, AttachCase{2, 0.5, 1.0}, AttachCase{3, 1.0, 1.0},
                                           AttachCase{4, 0.0, 0.5}, AttachCase{5, 0.5, 0.5}, AttachCase{6, 1.0, 0.5},
                                           AttachCase{7, 0.0, 0.0}, AttachCase{8, 0.5, 0.0}, AttachCase{9, 1.0, 0.0}));

TEST(TextLayout, WrapsAtSpacesWithinTheReferenceWidth)
{
    MTextParams p = shxParams(10.0);
    double twoWords = layoutMText(QStringLiteral("aaa bbb"), p, nullptr).actualWidth;
    p.referenceWidth = twoWords * 1.05;
    TextLayout l = layoutMText(QStringLiteral("aaa bbb ccc ddd e"), p, nullptr);
    EXPECT_EQ(l.lineCount, 3);
    EXPECT_LE(l.actualWidth, p.referenceWidth);
    EXPECT_DOUBLE_EQ(width(l.frame), p.referenceWidth);
    EXPECT_EQ(l.runs[0].run.text, QStringLiteral("aaa bbb"));
    EXPECT_EQ(l.runs[1].run.text, QStringLiteral("ccc ddd"));
    // A word longer than the width stays whole on its own line.
    p.referenceWidth = twoWords * 0.2;
    TextLayout longWord = layoutMText(QStringLiteral("aaaaaaaa b"), p, nullptr);
    EXPECT_EQ(longWord.lineCount, 2);
    EXPECT_EQ(longWord.runs[0].run.text, QStringLiteral("aaaaaaaa"));
}

TEST(TextLayout, WrapsChineseBetweenCharacters)
{
    MTextParams p = shxParams(10.0);
    double three = layoutMText(QStringLiteral("中文字"), p, nullptr).actualWidth;
    p.referenceWidth = three * 1.01;
    TextLayout l = layoutMText(QStringLiteral("展位名称中文，标签"), p, nullptr);
    ASSERT_EQ(l.lineCount, 4);
    EXPECT_EQ(l.runs[0].run.text, QStringLiteral("展位名"));
    // The comma does not start a line: the character before it moves down with it.
    EXPECT_EQ(l.runs[1].run.text, QStringLiteral("称中"));
    EXPECT_EQ(l.runs[2].run.text, QStringLiteral("文，标"));
}

TEST(TextLayout, ChineseOfABigFontWrapsAsItsAuthorSawIt)
{
    // Two ideographs in a frame a little wider than two text heights (a drawing made
    // with txt.shx and gbcbig.shx): one line, not one character a line.
    MTextParams p = shxParams(2.5, kTopLeft, 5.4);
    TextLayout l = layoutMText(QStringLiteral("展位"), p, nullptr);
    EXPECT_EQ(l.lineCount, 1);
    EXPECT_NEAR(l.actualWidth, 5.0, 0.3);
    // Latin letters and digits beside them keep the face's own scale, in runs of their own.
    TextLayout mixed = layoutMText(QStringLiteral("A01展位"), shxParams(2.5), nullptr);
    ASSERT_EQ(mixed.runs.size(), 2u);
    EXPECT_EQ(mixed.runs[0].run.text, QStringLiteral("A01"));
    EXPECT_DOUBLE_EQ(mixed.runs[0].run.fontScale, FontManager::instance().face(p.base, nullptr)->emPerHeight());
    EXPECT_EQ(mixed.runs[1].run.text, QStringLiteral("展位"));
    EXPECT_DOUBLE_EQ(mixed.runs[1].run.fontScale, 1.0);
    // A TrueType face keeps its own em for ideographs too.
    MTextParams ttf = p;
    ttf.base.fontFile = QStringLiteral("simsun.ttc");
    ttf.base.bigFontFile.clear();
    EXPECT_EQ(layoutMText(QStringLiteral("展位"), ttf, nullptr).lineCount, 2);
}

// Texts in txt.shx as wide as the drawings made with it show them: the extents of
// multi-line texts of a sample drawing (its dimensions, table and paragraph) and of an
// aligned text, each with the third of a height the font leaves after the last ink.
TEST(TextLayout, ShxTextsAsWideAsTheirAuthorSawThem)
{
    const struct {
        const char16_t* text;
        double height;
        double extentsWidth; // as the drawing keeps it
    } cases[] = {
        {u"1504,68", 2.5, 14.1667},  {u"2675,62", 2.5, 15.4167}, {u"277,87", 2.5, 12.9167},
        {u"317,88", 2.5, 12.0833},   {u"4177,65", 2.5, 14.5833}, {u"449,6", 2.5, 10.4167},
        {u"4630,52", 2.5, 15.0},     {u"4701,85", 2.5, 14.1667}, {u"514,34", 2.5, 12.0833},
        {u"108\u00B0", 2.5, 7.0833}, {u"test", 4.5, 16.5},       {u"test", 6.0, 22.0},
        {u"xx", 4.5, 7.5},           {u"xx", 280.7367, 467.9},   {u"Teksto granda nur por testi.", 50.0, 1316.667},
    };

    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        const double expected = c.extentsWidth + c.height / 3.0;
        const TextLayout l = layoutMText(text, shxParams(c.height), nullptr);
        EXPECT_NEAR(l.actualWidth, expected, 0.005 * expected);
        // The glyphs are drawn as wide as they advance.
        ASSERT_EQ(l.runs.size(), 1u);
        EXPECT_NEAR(l.runs[0].run.width, l.actualWidth, 1e-9);
        EXPECT_GT(l.runs[0].run.widthFactor, 1.1);
    }
    // A style's width factor still applies on top; fonts without measured widths, TrueType
    // faces and the big font's ideographs keep their own widths.
    MTextParams narrow = shxParams(2.5);
    narrow.base.widthFactor = 0.5;
    EXPECT_NEAR(layoutMText(QStringLiteral("4630,52"), narrow, nullptr).actualWidth,
                layoutMText(QStringLiteral("4630,52"), shxParams(2.5), nullptr).actualWidth * 0.5, 1e-9);
    const FontFace* face = FontManager::instance().face(shxParams(2.5).base, nullptr);
    for (const char* file : {"simplex.shx", "arial.ttf"}) {
        SCOPED_TRACE(file);
        MTextParams other = shxParams(2.5);
        other.base.fontFile = QString::fromLatin1(file);
        const TextLayout l = layoutMText(QStringLiteral("4630,52"), other, nullptr);
        ASSERT_EQ(l.runs.size(), 1u);
        EXPECT_DOUBLE_EQ(l.runs[0].run.widthFactor, 1.0);
    }
    EXPECT_TRUE(face->hasShxWidths());
    const TextLayout cells = layoutMText(QStringLiteral("展位"), shxParams(2.5), nullptr);
    EXPECT_NEAR(cells.actualWidth, 5.0, 0.3);
    ASSERT_EQ(cells.runs.size(), 1u);
    EXPECT_DOUBLE_EQ(cells.runs[0].run.widthFactor, 1.0);
}

TEST(TextLayout, LineSpacingStyleAndFactor)
{
    MTextParams p = shxParams(10.0);
    p.lineSpacingFactor = 2.0;
    TextLayout l = layoutMText(QStringLiteral("a\\P{\\H20;b}\\Pc"), p, nullptr);
    ASSERT_EQ(l.lineCount, 3);
    // At least: the tall second line gets the spacing of its height.
    EXPECT_NEAR(l.actualHeight, 10.0 + 2.0 * 5.0 / 3.0 * 20.0 + 2.0 * 5.0 / 3.0 * 10.0, 1e-9);
    p.lineSpacingStyle = kExactly;
    TextLayout e = layoutMText(QStringLiteral("a\\P{\\H20;b}\\Pc"), p, nullptr);
    EXPECT_NEAR(e.actualHeight, 10.0 + 2.0 * 2.0 * 5.0 / 3.0 * 10.0, 1e-9);
}

TEST(TextLayout, ParagraphAlignmentWithinTheFrame)
{
    MTextParams p = shxParams(10.0, kTopLeft, 1000.0);
    TextLayout l = layoutMText(QStringLiteral("\\pqc;mid\\P\\pqr;right\\P\\pql;left"), p, nullptr);
    ASSERT_EQ(l.runs.size(), 3u);
    EXPECT_NEAR(l.runs[0].run.origin.x + l.runs[0].run.width / 2.0, 500.0, 1e-6);
    EXPECT_NEAR(l.runs[1].run.origin.x + l.runs[1].run.width, 1000.0, 1e-6);
    EXPECT_NEAR(l.runs[2].run.origin.x, 0.0, 1e-9);
}

// A layout does not depend on the texts laid out before it.
TEST(TextLayout, SameResultWhateverWasLaidOutBefore)
{
    const QString texts[] = {
        QStringLiteral("\\pqc;mid\\P\\pqr;right with more words\\P{\\H20;tall}\\P\\S1/2;\tx"),
        QStringLiteral("A-1"),
        QStringLiteral("上海会展服务有限公司"),
        QStringLiteral(""),
        QStringLiteral("Shanghai Expo Services Co., Ltd."),
    };
    MTextParams p = shxParams(10.0, kMiddleCenter, 120.0);
    std::vector<TextLayout> first;
    for (const QString& t : texts)
        first.push_back(layoutMText(t, p, nullptr));
    for (size_t i = std::size(texts); i-- > 0;) {
        SCOPED_TRACE(texts[i].toStdString());
        TextLayout l = layoutMText(texts[i], p, nullptr);
        const TextLayout& f = first[i];
        EXPECT_EQ(l.lineCount, f.lineCount);
        EXPECT_EQ(l.actualWidth, f.actualWidth);
        EXPECT_EQ(l.actualHeight, f.actualHeight);
        ASSERT_EQ(l.runs.size(), f.runs.size());
        for (size_t r = 0; r < l.runs.size(); ++r) {
            EXPECT_EQ(l.runs[r].run.text, f.runs[r].run.text);
            EXPECT_EQ(l.runs[r].run.origin.x, f.runs[r].run.origin.x);
            EXPECT_EQ(l.runs[r].run.origin.y, f.runs[r].run.origin.y);
            EXPECT_EQ(l.runs[r].run.width, f.runs[r].run.width);
        }
    }
    EXPECT_GE(first[0].lineCount, 5);
}

TEST(TextLayout, FormatsSplitRunsAndStrokes)
{
    MTextParams p = shxParams(10.0, kBottomLeft);
    TextLayout l = layoutMText(QStringLiteral("ab{\\C1;\\W2;\\Lcd}ef"), p, nullptr);
    TextLayout plain = layoutMText(QStringLiteral("cd"), p, nullptr);
    ASSERT_EQ(l.runs.size(), 3u);
    ASSERT_EQ(plain.runs.size(), 1u);
    EXPECT_FALSE(l.runs[0].hasColor);
    EXPECT_TRUE(l.runs[1].hasColor);
    EXPECT_DOUBLE_EQ(l.runs[1].run.widthFactor, 2.0 * plain.runs[0].run.widthFactor);
    EXPECT_NEAR(l.runs[1].run.origin.x, l.runs[0].run.width, 1e-9);
    EXPECT_NEAR(l.runs[2].run.origin.x, l.runs[0].run.width + l.runs[1].run.width, 1e-9);
    ASSERT_EQ(l.lines.size(), 1u);
    EXPECT_NEAR(l.lines[0].from.x, l.runs[1].run.origin.x, 1e-9);
    EXPECT_LT(l.lines[0].from.y, 0.0);
    // Doubling the width factor doubles the advance of the same characters.
    EXPECT_NEAR(l.runs[1].run.width, 2.0 * plain.actualWidth, 1e-9);
}

} // namespace textlayouttest
