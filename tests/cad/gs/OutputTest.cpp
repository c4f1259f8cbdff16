// Output for paper and files: the QPainter device on white pages (images, PDF, printers),
// and drawings read from sample files.

#include "GsTestSupport.h"

#include "cad/dwg/DwgIo.h"
#include "support/DwgSamples.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <gtest/gtest.h>

using namespace cad;
using namespace gstest;

namespace {

TEST(GsOutput, WhitePaperDrawsIndexSevenBlack)
{
    Scene s(0xFFFFFF);
    // The quarter unit puts the line in the middle of a pixel row (99.5), so the checks below can
    // ask for the exact pixel with radius 0.
    s.line(10, 50.25, 90, 50.25, 7);
    s.line(10, 30.25, 90, 30.25, 1);
    const QImage& img = s.frame();
    // pixelOf(0, 0) is row 200, just below the image; the offset brings it to (5, 195), an empty
    // corner.
    EXPECT_EQ(img.pixel(pixelOf(0, 0) + QPoint(5, -5)) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_TRUE(hasColorNear(img, pixelOf(50, 50.25), qRgb(0, 0, 0), 0));
    EXPECT_TRUE(hasColorNear(img, pixelOf(50, 30.25), qRgb(255, 0, 0), 0));
    // A palette given by the caller wins (entry 7 green here).
    gs::Palette p = gs::lightBackgroundPalette();
    p[7] = 0x00FF00;
    // No invalidate() follows: the new palette alone has to make the next frame draw the line
    // again.
    s.device->setLogicalPalette(p.data(), 256);
    EXPECT_TRUE(hasColorNear(s.frame(), pixelOf(50, 50.25), qRgb(0, 255, 0), 0));
}

// Renders a scene's drawing onto a paint device of the caller, as printing does.
void plot(Scene& s, QPaintDevice* pd)
{
    // Uses a device and context of its own, so only the database is shared and the scene's screen
    // view stays as it was. The ASSERT below leaves just this function on failure; the calling
    // test runs on.
    RefPtr<gs::PainterDevice> dev = gs::PainterDevice::create();
    gi::ContextForDbDatabase ctx(s.db.get());
    // Set before the views are made, so they are set up with a context that is already plotting.
    ctx.setPlotGeneration(true);
    RefPtr<gs::LayoutHelper> h = gs::setupActiveLayoutViews(dev.get(), &ctx);
    ASSERT_TRUE(h);
    dev->setBackgroundColor(0xFFFFFF);
    dev->setLogicalPalette(gs::lightBackgroundPalette().data(), 256);
    dev->setProperty(QStringLiteral("DPI"), pd->logicalDpiX());
    // The page size comes from the target in its own dots, and the zoom comes after it so that the
    // extents are fitted to that page.
    dev->onSize(gs::DCRect(0, pd->width(), pd->height(), 0));
    h->activeView()->zoomToExtents(1.0);
    // Nothing here turns lineweights on; the plotting setup is expected to have done so.
    EXPECT_TRUE(h->activeView()->isLineweightDisplayOn());
    // From here update() paints onto the caller's device instead of the device's own image.
    dev->setPaintDevice(pd);
    dev->update();
}

TEST(GsOutput, PdfAndPrinterFiles)
{
    Scene small;
    small.line(0, 0, 100, 100, 1);
    Scene big;
    for (int i = 0; i < 400; ++i)
        big.line(i, 0, i + 50, 100, 1 + i % 200);
    QString dir = testpaths::tempDir();
    auto sizeOf = [](const QString& path) { return QFileInfo(path).size(); };
    // Gives the first five bytes, or an empty array if the file cannot be opened, so a missing
    // file fails the comparison.
    auto header = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.read(5) : QByteArray();
    };
    {
        // The inner block ends the writer, so the file is complete before its header and size are
        // read.
        QPdfWriter w(dir + QStringLiteral("/small.pdf"));
        w.setResolution(300);
        plot(small, &w);
    }
    {
        QPdfWriter w(dir + QStringLiteral("/big.pdf"));
        w.setResolution(300);
        plot(big, &w);
    }
    EXPECT_EQ(header(dir + QStringLiteral("/small.pdf")), QByteArray("%PDF-"));
    // One line against 400: the margin of 2000 bytes shows that the lines reach the file, not just
    // an empty page.
    EXPECT_GT(sizeOf(dir + QStringLiteral("/big.pdf")), sizeOf(dir + QStringLiteral("/small.pdf")) + 2000);
    {
        QPrinter printer(QPrinter::HighResolution);
        // With PDF output the test needs no installed printer.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir + QStringLiteral("/printed.pdf"));
        plot(big, &printer);
    }
    EXPECT_EQ(header(dir + QStringLiteral("/printed.pdf")), QByteArray("%PDF-"));
    EXPECT_GT(sizeOf(dir + QStringLiteral("/printed.pdf")), 2000);
}

TEST(GsOutput, PlotImageOfAnArea)
{
    Scene s;
    s.line(10, 50.25, 90, 50.25, 7);
    QImage page(400, 300, QImage::Format_RGB32);
    // Gray is neither paper nor ink, so a white corner proves that plotting paints the page
    // itself.
    page.fill(Qt::gray);
    plot(s, &page);
    // White page, black line across the middle, ends within the page.
    EXPECT_EQ(page.pixel(5, 5) & 0xFFFFFF, 0xFFFFFFu);
    // The line alone makes up the extents, so it is stretched over the page width and centred at
    // row 150. More than 350 black pixels out of 400 columns leaves some room at the ends.
    EXPECT_GT(countColor(page, QRect(0, 140, 400, 20), qRgb(0, 0, 0)), 350);
}

// Defpoints is drawn on screen and left off paper, whatever its plot flag says; a layer
// whose plot flag is off is left off paper too.
TEST(GsOutput, DefpointsAndUnplottableLayersAreLeftOffPaper)
{
    // At 400 x 300 pixelOf does not apply, so this test counts colours over the whole picture.
    Scene s(0xFFFFFF, 400, 300);
    const db::ObjectId defpoints = s.layer(QStringLiteral("DEFPOINTS"));
    const db::ObjectId noPlot = s.layer(QStringLiteral("noplot"));
    noPlot.open<db::LayerTableRecord>(db::kForWrite)->setIsPlottable(false);
    // Confirms the plot flag is on, so if the line is missing on paper it is because of the
    // layer's name.
    ASSERT_TRUE(defpoints.open<db::LayerTableRecord>()->isPlottable());
    s.line(10, 50.25, 90, 50.25, 1);
    s.line(10, 30.25, 90, 30.25, 3).open<db::Entity>(db::kForWrite)->setLayer(defpoints);
    s.line(10, 70.25, 90, 70.25, 5).open<db::Entity>(db::kForWrite)->setLayer(noPlot);
    const QImage& screen = s.frame();
    // Both lines must show on screen first; otherwise their absence on paper would prove nothing.
    EXPECT_GT(countColor(screen, screen.rect(), qRgb(0, 255, 0)), 100);
    EXPECT_GT(countColor(screen, screen.rect(), qRgb(0, 0, 255)), 100);
    QImage page(400, 300, QImage::Format_RGB32);
    page.fill(Qt::gray);
    plot(s, &page);
    EXPECT_GT(countColor(page, page.rect(), qRgb(255, 0, 0)), 300);
    EXPECT_EQ(countColor(page, page.rect(), qRgb(0, 255, 0)), 0);
    EXPECT_EQ(countColor(page, page.rect(), qRgb(0, 0, 255)), 0);
}

// Every sample drawing the reader takes renders into an image with something on it.
TEST(GsOutput, SampleDrawingsRender)
{
    QString samples = testpaths::samplesDir();
    if (samples.isEmpty())
        GTEST_SKIP() << "no samples";
    int rendered = 0;
    for (const QString& path : dwgsamples::dwgFilesUnder(samples)) {
        db::DatabasePtr db;
        try {
            db = dwg::readDwgFile(path, nullptr);
        } catch (const Error& e) {
            // Skipping leaves the whole test at once, while any other read error is recorded as a
            // failure and the loop goes on with the next drawing.
            if (e.code() == ErrorCode::NotImplemented)
                GTEST_SKIP() << "DWG reading is not available yet";
            ADD_FAILURE() << path.toStdString() << ": " << e.what();
            continue;
        }
        gi::ContextForDbDatabase ctx(db.get());
        RefPtr<gs::PainterDevice> dev = gs::PainterDevice::create();
        RefPtr<gs::LayoutHelper> h = gs::setupActiveLayoutViews(dev.get(), &ctx);
        ASSERT_TRUE(h) << path.toStdString();
        dev->onSize(gs::DCRect(0, 320, 240, 0));
        // A drawing whose extents cannot be zoomed to is passed over and not counted as rendered.
        if (!h->activeView()->zoomToExtents(1.02))
            continue;
        dev->update();
        // A drawing of one point is one pixel.
        EXPECT_GT(countNot(dev->image(), dev->image().rect(), 0), 0) << path.toStdString();
        ++rendered;
        // And to a PDF page.
        QString pdf = testpaths::tempDir() + QStringLiteral("/sample.pdf");
        {
            // Each drawing writes over the same file, so its size has to be checked in the same
            // pass, after the block has ended the writer.
            QPdfWriter w(pdf);
            w.setResolution(150);
            RefPtr<gs::PainterDevice> pdev = gs::PainterDevice::create();
            gi::ContextForDbDatabase pctx(db.get());
            pctx.setPlotGeneration(true);
            RefPtr<gs::LayoutHelper> ph = gs::setupActiveLayoutViews(pdev.get(), &pctx);
            pdev->setBackgroundColor(0xFFFFFF);
            pdev->onSize(gs::DCRect(0, w.width(), w.height(), 0));
            ph->activeView()->zoomToExtents(1.02);
            pdev->setPaintDevice(&w);
            pdev->update();
        }
        EXPECT_GT(QFileInfo(pdf).size(), 500) << path.toStdString();
    }
    // Keeps the test from passing when the samples folder exists but not one drawing in it was
    // rendered.
    EXPECT_GT(rendered, 0);
}

} // namespace
