// Picture files of raster images: where they are looked for, how they are decoded, shrunk,
// shared and shown.

#include "cad/gi/PictureCache.h"
#include "support/TestPaths.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

using namespace cad;

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray pngOf(const QImage& img)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

QImage filled(int w, int h, QRgb color)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(color);
    return img;
}

// The path named first, a relative one from the drawing's folder, then the file of its
// name beside the drawing.
TEST(PictureFiles, FoundWhereNamedThenBesideTheDrawing)
{
    const QString root = testpaths::tempDir();
    const QString drawing = root + QStringLiteral("/plans/hall.dwg");
    writeFile(drawing, "drawing");
    writeFile(root + QStringLiteral("/pictures/a.png"), "named");
    writeFile(root + QStringLiteral("/plans/a.png"), "beside");
    writeFile(root + QStringLiteral("/plans/sub/b.png"), "relative");
    writeFile(root + QStringLiteral("/plans/c.png"), "beside only");
    struct Case {
        QString named, drawing, found;
    } cases[] = {
        {root + QStringLiteral("/pictures/a.png"), drawing, root + QStringLiteral("/pictures/a.png")},
        {root + QStringLiteral("/elsewhere/a.png"), drawing, root + QStringLiteral("/plans/a.png")},
        {QStringLiteral("sub/b.png"), drawing, root + QStringLiteral("/plans/sub/b.png")},
        {QStringLiteral(".\\sub\\b.png"), drawing, root + QStringLiteral("/plans/sub/b.png")},
        {QStringLiteral("C:\\Users\\someone\\c.png"), drawing, root + QStringLiteral("/plans/c.png")},
        {QStringLiteral("/Users/someone/Pictures/c.png"), drawing, root + QStringLiteral("/plans/c.png")},
        {QStringLiteral("d.png"), drawing, QString()},
        {QStringLiteral("sub"), drawing, QString()}, // a folder is no picture
        {QString(), drawing, QString()},
        // A drawing never saved has no folder: only a whole path is found.
        {QStringLiteral("a.png"), QString(), QString()},
        {root + QStringLiteral("/pictures/a.png"), QString(), root + QStringLiteral("/pictures/a.png")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named.toStdString() + " from " + c.drawing.toStdString());
        EXPECT_EQ(gi::findPictureFile(c.named, c.drawing), c.found);
    }
}

// Decoded once per file, shared by every look asked of it, decoded again once the file changes;
// a file that is no picture gives none.
TEST(PictureFiles, DecodedOncePerFile)
{
    gi::PictureCache& cache = gi::PictureCache::instance();
    const QString path = testpaths::tempDir() + QStringLiteral("/p.png");
    writeFile(path, pngOf(filled(8, 4, qRgb(10, 200, 30))));
    const int before = cache.decodes();
    auto a = cache.picture(path);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->size(), QSize(8, 4));
    EXPECT_EQ(cache.picture(path), a);
    gi::PictureLook bright;
    bright.brightness = 80;
    auto b = cache.picture(path, bright);
    ASSERT_TRUE(b);
    EXPECT_NE(b, a);
    EXPECT_EQ(cache.picture(path, bright), b);
    EXPECT_EQ(cache.decodes(), before + 1);

    writeFile(path, "no picture at all");
    EXPECT_FALSE(cache.picture(path));
    EXPECT_FALSE(cache.picture(path));
    EXPECT_EQ(cache.decodes(), before + 2);
    writeFile(path, pngOf(filled(3, 5, qRgb(1, 2, 3))));
    auto c = cache.picture(path);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->size(), QSize(3, 5));
    EXPECT_FALSE(cache.picture(path + QStringLiteral(".missing")));
}

// Files that are no picture, or are cut short, give none.
TEST(PictureFiles, BrokenFilesGiveNoPicture)
{
    const QByteArray png = pngOf(filled(64, 64, qRgb(200, 0, 0)));
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty.png", QByteArray()},
        {"text.png", QByteArray("not a picture")},
        {"short.png", png.left(40)},
        {"header.jpeg", QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(100, 'x')},
    };
    const QString dir = testpaths::tempDir();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir + QLatin1Char('/') + QLatin1String(c.name), c.bytes);
        EXPECT_FALSE(gi::PictureCache::instance().picture(dir + QLatin1Char('/') + QLatin1String(c.name)));
    }
}

// Pictures larger than a screen shows are shrunk to kMaxSide on their longer side.
TEST(PictureFiles, LargePicturesAreShrunk)
{
    const QString dir = testpaths::tempDir();
    const struct {
        const char* name;
        QSize size, shown;
        const char* format;
    } cases[] = {
        {"wide.png", {4200, 300}, {4096, 292}, "PNG"},
        {"tall.jpg", {200, 5000}, {163, 4096}, "JPEG"},
        {"small.bmp", {40, 30}, {40, 30}, "BMP"},
        {"scan.tif", {4400, 1100}, {4096, 1024}, "TIFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir + QLatin1Char('/') + QLatin1String(c.name);
        ASSERT_TRUE(filled(c.size.width(), c.size.height(), qRgb(90, 90, 90)).save(path, c.format));
        auto p = gi::PictureCache::instance().picture(path);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->size(), c.shown);
    }
}

// Once the pictures in use take the budget, those kept only in case they are asked again are
// let go, and then new pictures are decoded smaller.
TEST(PictureFiles, PicturesBeyondTheBudgetAreDecodedSmaller)
{
    gi::PictureCache& cache = gi::PictureCache::instance();
    const QString dir = testpaths::tempDir();
    for (const char* name : {"a.png", "b.png", "c.png"})
        ASSERT_TRUE(filled(2000, 1000, qRgb(9, 9, 9)).save(dir + QLatin1Char('/') + QLatin1String(name), "PNG"));
    cache.setLiveBudget(qint64(1) << 20);
    struct Restore {
        ~Restore() { gi::PictureCache::instance().setLiveBudget(gi::PictureCache::kLiveBudget); }
    } restore;
    auto a = cache.picture(dir + QStringLiteral("/a.png"));
    auto b = cache.picture(dir + QStringLiteral("/b.png"));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->size(), QSize(2000, 1000));
    EXPECT_EQ(b->size(), QSize(1024, 512));
    EXPECT_GE(cache.liveBytes(), a->sizeInBytes() + b->sizeInBytes());
    a.reset();
    b.reset();
    auto c = cache.picture(dir + QStringLiteral("/c.png"));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->size(), QSize(2000, 1000));
}

// Brightness, contrast, fade and transparency change the picture shown, not the one decoded.
TEST(PictureFiles, LooksChangeThePictureShown)
{
    const QString path = testpaths::tempDir() + QStringLiteral("/look.png");
    QImage img(2, 1, QImage::Format_ARGB32);
    img.setPixel(0, 0, qRgba(100, 100, 100, 255));
    img.setPixel(1, 0, qRgba(100, 100, 100, 0)); // see-through
    writeFile(path, pngOf(img));
    struct Case {
        int brightness, contrast, fade;
        bool transparency;
        QRgb opaque;    // the first pixel as shown
        int clearAlpha; // alpha of the second
    } cases[] = {
        {50, 50, 0, true, qRgba(100, 100, 100, 255), 0},    {75, 50, 0, true, qRgba(228, 228, 228, 255), 0},
        {0, 50, 0, true, qRgba(0, 0, 0, 255), 0},           {50, 100, 0, true, qRgba(73, 73, 73, 255), 0},
        {50, 0, 0, true, qRgba(128, 128, 128, 255), 0},     {50, 50, 50, true, qRgba(100, 100, 100, 127), 0},
        {50, 50, 0, false, qRgba(100, 100, 100, 255), 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.brightness << " " << c.contrast << " " << c.fade << " " << c.transparency);
        gi::PictureLook look{c.brightness, c.contrast, c.fade, c.transparency};
        auto p = gi::PictureCache::instance().picture(path, look);
        ASSERT_TRUE(p);
        const QImage shown = p->convertToFormat(QImage::Format_ARGB32);
        const QRgb got = shown.pixel(0, 0);
        EXPECT_EQ(qAlpha(got), qAlpha(c.opaque));
        for (int ch : {qRed(got) - qRed(c.opaque), qGreen(got) - qGreen(c.opaque), qBlue(got) - qBlue(c.opaque)})
            EXPECT_LE(std::abs(ch), 1);
        EXPECT_EQ(qAlpha(shown.pixel(1, 0)), c.clearAlpha);
    }
}

} // namespace
