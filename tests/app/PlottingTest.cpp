/*
 * Checks the paper table, the conversion from millimetres to pixels, and the plotting of a small
 * drawing to an image, a BMP file and a PDF file. The plotting tests take their drawing from
 * twoLines(), and those that look at pixels measure ink with count(), which matches one exact
 * colour inside a rectangle. The two lines differ in colour, so the counts tell which of them
 * reached the page. Exported files go to the temporary folder and are removed once read. A null
 * database, a null device, a folder that does not exist and a zero width must make the calls
 * return false.
 */
#include "app/Plotting.h"

#include "cad/db/BlockTable.h"
#include "cad/db/Database.h"
#include "cad/db/Line.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

using namespace cad::db;
using cad::ge::Point3d;

TEST(Plotting, PaperTable)
{
    const QList<PaperEntry> papers = paperSizes();
    ASSERT_EQ(papers.size(), 4);
    const struct {
        const char* name;
        double w, h;
    } expected[] = {{"A4横向", 297, 210}, {"A4纵向", 210, 297}, {"A3横向", 420, 297}, {"A3纵向", 297, 420}};
    // Entries are compared by position, so the order of the table counts as well as its contents.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(papers[i].name, QString::fromUtf8(expected[i].name));
        EXPECT_EQ(papers[i].width_mm, expected[i].w);
        EXPECT_EQ(papers[i].height_mm, expected[i].h);
        EXPECT_EQ(findPaperSize(papers, QString::fromUtf8(expected[i].name)).width_mm, expected[i].w);
    }
    // An unknown name gives an entry of zero size instead of an error, and paperPixels turns that
    // into 0 by 0, as the "none" case of the next test shows.
    const PaperEntry none = findPaperSize(papers, QStringLiteral("B5"));
    EXPECT_EQ(none.name, QStringLiteral("unknow"));
    EXPECT_EQ(none.width_mm, 0.0);
    EXPECT_EQ(none.height_mm, 0.0);
}

// Millimetres are divided by 25.4 and multiplied by the dots per inch, and the fraction is cut
// off: 210 mm at 600 gives 4960.6, so 4960. Each axis has its own resolution, so 297 by 210 mm at
// 600 by 1200 becomes 7015 by 9921.
TEST(Plotting, PaperInPrinterPixels)
{
    const struct {
        const char* paper;
        int dpiX, dpiY;
        QSize pixels;
    } cases[] = {
        {"A4纵向", 600, 600, QSize(4960, 7015)},  {"A3横向", 300, 300, QSize(4960, 3507)},
        {"A4纵向", 300, 300, QSize(2480, 3507)},  {"A3纵向", 600, 600, QSize(7015, 9921)},
        {"A4横向", 600, 1200, QSize(7015, 9921)}, {"A4纵向", 96, 96, QSize(793, 1122)},
        {"none", 600, 600, QSize(0, 0)},
    };
    for (const auto& c : cases) {
        const PaperEntry p = findPaperSize(paperSizes(), QString::fromUtf8(c.paper));
        EXPECT_EQ(paperPixels(p.width_mm, p.height_mm, c.dpiX, c.dpiY), c.pixels) << c.paper << " " << c.dpiX;
    }
}

namespace plottingtest {

// A drawing of two lines: a colour-7 one from (0, 0) to (100, 0), a red one from (0, 50)
// to (100, 50).
DatabasePtr twoLines()
{
    DatabasePtr db = Database::create(true, kMetric);
    ObjectPtr<BlockTableRecord> ms = db->getModelSpaceId().open<BlockTableRecord>(kForWrite);
    for (auto [y, colour] : {std::pair{0.0, 7}, std::pair{50.0, 1}}) {
        ObjectPtr<Line> l = Line::createObject();
        l->setDatabaseDefaults(db.get());
        l->setStartPoint(Point3d(0, y, 0));
        l->setEndPoint(Point3d(100, y, 0));
        l->setColorIndex(colour);
        ms->appendEntity(l);
    }
    return db;
}

// An A4 landscape page at 96 dots per inch.
QImage page()
{
    QImage img(1122, 793, QImage::Format_RGB32);
    // 3780 dots per metre times 0.0254 is 96.01, which logicalDpiX() reports as 96.
    img.setDotsPerMeterX(3780);
    img.setDotsPerMeterY(3780);
    // Gray is neither paper nor ink, so a white pixel after plotting proves that the plot painted
    // the paper.
    img.fill(Qt::gray);
    return img;
}

// Both edges of the area are included, since QRect::right() and bottom() are the last column and
// row inside it. The mask drops the alpha byte, and blended edge pixels do not count. The area
// must lie within the image.
int count(const QImage& img, QRgb colour, const QRect& area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += (img.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return n;
}

} // namespace plottingtest

// The extents with one unit of margin fill the page; colour 7 is black on white paper.
TEST(Plotting, ExtentsOnWhitePaper)
{
    using namespace plottingtest;
    DatabasePtr db = twoLines();
    QImage img = page();
    ASSERT_EQ(img.logicalDpiX(), 96);
    ASSERT_TRUE(plotToDevice(db.get(), &img, AreaExtents, 0, 0, 0, 0, 1.0, 297, 210));
    EXPECT_EQ(img.pixel(3, 3) & 0xFFFFFF, 0xFFFFFFu);
    // The field is 102 wide: the lines run from about 1 % to 99 % of the width.
    const int black = count(img, qRgb(0, 0, 0), img.rect());
    const int red = count(img, qRgb(255, 0, 0), img.rect());
    // A line is about 1100 pixels long, so a stroke one pixel wide passes only if nearly all of it
    // is drawn.
    EXPECT_GT(black, 1000);
    EXPECT_GT(red, 1000);
    // With 102 units on 1122 pixels a unit is 11 pixels, so the line runs from about column 11 to
    // 1111. Columns 0 to 4 and 1117 to 1121 must hold no black, while 20 to 24 and 1097 to 1101
    // must hold some.
    EXPECT_EQ(count(img, qRgb(0, 0, 0), QRect(0, 0, 5, img.height())), 0);
    EXPECT_GT(count(img, qRgb(0, 0, 0), QRect(20, 0, 5, img.height())), 0);
    EXPECT_GT(count(img, qRgb(0, 0, 0), QRect(img.width() - 25, 0, 5, img.height())), 0);
    EXPECT_EQ(count(img, qRgb(0, 0, 0), QRect(img.width() - 5, 0, 5, img.height())), 0);
}

// A window shows only what lies in it, corners given in either order.
TEST(Plotting, WindowArea)
{
    using namespace plottingtest;
    DatabasePtr db = twoLines();
    for (const auto& [x1, y1, x2, y2] : {std::tuple{-10.0, -10.0, 40.0, 20.0}, std::tuple{40.0, 20.0, -10.0, -10.0}}) {
        QImage img = page();
        ASSERT_TRUE(plotToDevice(db.get(), &img, AreaWindow, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2),
                                 std::max(y1, y2), 1.0, 297, 210));
        // The window is 50 units wide, about 22.4 pixels each: the visible 40 units of the black
        // line cover some 898 pixels, and x = 0 falls near column 224. The last check stops ten
        // columns before that.
        EXPECT_GT(count(img, qRgb(0, 0, 0), img.rect()), 500);
        EXPECT_EQ(count(img, qRgb(255, 0, 0), img.rect()), 0) << "the red line lies above the window";
        // The black line starts a fifth of the way across (x = 0 in a window from -10 to 40).
        EXPECT_EQ(count(img, qRgb(0, 0, 0), QRect(0, 0, img.width() / 5 - 10, img.height())), 0);
    }
    QImage img = page();
    EXPECT_FALSE(plotToDevice(nullptr, &img, AreaExtents, 0, 0, 0, 0, 1.0, 297, 210));
    EXPECT_FALSE(plotToDevice(db.get(), nullptr, AreaExtents, 0, 0, 0, 0, 1.0, 297, 210));
}

TEST(Plotting, BmpExport)
{
    using namespace plottingtest;
    DatabasePtr db = twoLines();
    const QString path = QDir::temp().filePath(QStringLiteral("morva-plotting-test.bmp"));
    // A4 portrait at 96 dots per inch, as the export dialog measures it.
    ASSERT_TRUE(exportBmp(db.get(), path, AreaExtents, 0, 0, 0, 0, int(210 * 96 / 25.4), int(297 * 96 / 25.4)));
    QImage bmp;
    ASSERT_TRUE(bmp.load(path, "BMP"));
    QFile::remove(path);
    // 210 mm at 96 dots per inch is 793.7 and 297 mm is 1122.5; the int() casts above cut both to
    // whole pixels.
    EXPECT_EQ(bmp.size(), QSize(793, 1122));
    EXPECT_GT(count(bmp, qRgb(0, 0, 0), bmp.rect()), 500);
    EXPECT_GT(count(bmp, qRgb(255, 0, 0), bmp.rect()), 500);
    EXPECT_FALSE(exportBmp(db.get(), QStringLiteral("/no/such/folder/x.bmp"), AreaExtents, 0, 0, 0, 0, 100, 100));
    EXPECT_FALSE(exportBmp(db.get(), path, AreaExtents, 0, 0, 0, 0, 0, 100));
}

TEST(Plotting, PdfExport)
{
    using namespace plottingtest;
    DatabasePtr db = twoLines();
    const QString path = QDir::temp().filePath(QStringLiteral("morva-plotting-test.pdf"));
    ASSERT_TRUE(exportPdf(db.get(), path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();
    QFile::remove(path);
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    // One page of the drawing's shape (102 × 52 units): 420 mm wide, about 214 mm high.
    EXPECT_EQ(bytes.count("/Type /Page\n"), 1);
    // The size is in points of 1/72 inch: 420 mm is 1190.6, and 420 * 52 / 102 = 214.1 mm is
    // 606.9, rounded to 1191 and 607.
    EXPECT_TRUE(bytes.contains("/MediaBox [0 0 1191.000000 607.000000]"));
    EXPECT_FALSE(exportPdf(db.get(), QStringLiteral("/no/such/folder/x.pdf")));
    EXPECT_FALSE(exportPdf(nullptr, path));
}
