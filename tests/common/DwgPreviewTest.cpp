/*
 * Checks that the preview bitmap of a drawing can be read without loading the drawing itself. The
 * input comes from three sources: sample drawings, small hand-built files that hold just the
 * fields the reader needs, and files written by the program or shipped with it. The hand-built
 * ones reach positions and damaged values that real files rarely have. Whatever cannot be read has
 * to come back as a null image.
 */
#include "common/DwgPreview.h"

#include "booth/SymbolLibrary.h"
#include "cad/db/Database.h"
#include "cad/db/HostAppServices.h"
#include "cad/dwg/DwgIo.h"

#include "support/TestPaths.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// The device-independent bitmap of an image: a BMP file without its 14-byte file header.
QByteArray dibOf(const QImage& image)
{
    QByteArray bmp;
    QBuffer buf(&bmp);
    buf.open(QIODevice::WriteOnly);
    image.save(&buf, "BMP");
    return bmp.mid(14);
}

// A file laid out as a DWG's header and image data, with the bitmap at dibStart.
QByteArray fakeDwg(const QByteArray& dib, quint32 imageAddress, quint32 dibStart, char code = 2)
{
    // The file ends exactly where the bitmap ends. The caller must keep dibStart at least 39 bytes
    // past imageAddress, or the bitmap overwrites the entries: for 0x40 the first free byte is
    // 103, well below 0x100.
    QByteArray file(qsizetype(dibStart) + dib.size(), '\0');
    file.replace(0, 6, "AC1021");
    uchar* d = reinterpret_cast<uchar*>(file.data());
    qToLittleEndian<quint32>(imageAddress, d + 13);
    // Two entries of nine bytes follow this count, each a code, a 4-byte start and a 4-byte size.
    // The first, at +21, has only its code set; the second, at +30, points to the bitmap, so a
    // reader has to look past the first.
    d[imageAddress + 20] = 2;
    d[imageAddress + 21] = 1;
    d[imageAddress + 30] = uchar(code);
    qToLittleEndian<quint32>(dibStart, d + imageAddress + 31);
    qToLittleEndian<quint32>(quint32(dib.size()), d + imageAddress + 35);
    file.replace(qsizetype(dibStart), dib.size(), dib);
    return file;
}

// The file object closes when it goes out of scope, which flushes the data before the caller opens
// the returned path.
QString writeTemp(const QByteArray& data)
{
    const QString path = testpaths::tempDir() + QStringLiteral("/p.dwg");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
    return path;
}

} // namespace

TEST(DwgPreview, SampleDrawings)
{
    const QString dir = testpaths::samplesDir();
    // The samples are optional, so a machine without them skips this test instead of failing.
    if (dir.isEmpty())
        GTEST_SKIP() << "no DWG samples";
    struct Case {
        const char* file;
        bool hasPreview;
    } cases[] = {
        {"examples/example_r14.dwg", true},
        {"2000/Line.dwg", true},
        {"2004/Arc.dwg", true},
        {"2007/Text.dwg", true},
        {"2010/circle.dwg", true},
        {"examples/example_2007.dwg", true},
        {"2013/Line.dwg", false}, // PNG preview
        {"2018/Line.dwg", false}, // no bitmap entry
    };
    for (const Case& c : cases) {
        const QImage image = readDwgPreview(dir + QLatin1Char('/') + QString::fromUtf8(c.file));
        EXPECT_EQ(!image.isNull(), c.hasPreview) << c.file;
        if (c.hasPreview) {
            EXPECT_GT(image.width(), 16) << c.file;
        }
    }
}

// An offset of 70000 does not fit in 16 bits and lies far behind the header. A row of 7 pixels has
// 21 bytes, which BMP pads to 24, so row padding is covered as well.
TEST(DwgPreview, BitmapFarIntoTheFile)
{
    QImage rgb(7, 5, QImage::Format_RGB888);
    rgb.fill(QColor(10, 200, 30));
    const QImage back = readDwgPreview(writeTemp(fakeDwg(dibOf(rgb), 0x100, 70000)));
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.size(), QSize(7, 5));
    EXPECT_EQ(back.pixelColor(3, 2), QColor(10, 200, 30));
}

// With 8 bits per pixel, a colour table sits between the bitmap header and the pixels. Only entry
// 5 is not black, so a reader that misjudges the length of the table gets a wrong colour.
TEST(DwgPreview, PalettedBitmap)
{
    QImage indexed(4, 4, QImage::Format_Indexed8);
    QList<QRgb> table(256, qRgb(0, 0, 0));
    table[5] = qRgb(250, 1, 2);
    indexed.setColorTable(table);
    indexed.fill(5);
    const QImage back = readDwgPreview(writeTemp(fakeDwg(dibOf(indexed), 0x40, 0x200)));
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.pixelColor(1, 1), QColor(250, 1, 2));
}

TEST(DwgPreview, BrokenFilesGiveNull)
{
    QImage rgb(3, 3, QImage::Format_RGB888);
    rgb.fill(Qt::red);
    const QByteArray dib = dibOf(rgb);
    QByteArray sizeTooLarge = fakeDwg(dib, 0x40, 0x100);
    // Added to the start 0x100, this size wraps in 32 bits to 0xF0, which lies inside the file. A
    // bounds check has to hold without that wrap.
    qToLittleEndian<quint32>(0xFFFFFFF0u, reinterpret_cast<uchar*>(sizeTooLarge.data()) + 0x40 + 35);
    QByteArray addressOutside = fakeDwg(dib, 0x40, 0x100);
    // The largest signed 32-bit value: adding even a small field offset to it overflows an int.
    qToLittleEndian<quint32>(0x7FFFFFFFu, reinterpret_cast<uchar*>(addressOutside.data()) + 13);
    const QByteArray cases[] = {
        fakeDwg(dib, 0x40, 0x100, 3), // not a bitmap
        sizeTooLarge,
        addressOutside,
        QByteArray("AC10"),
        QByteArray(),
    };
    for (const QByteArray& data : cases)
        EXPECT_TRUE(readDwgPreview(writeTemp(data)).isNull());
    EXPECT_TRUE(readDwgPreview(QStringLiteral("/no/such/file.dwg")).isNull());
}

TEST(DwgPreview, SavedPreviewReadsBackAtItsFilePosition)
{
    cad::db::DatabasePtr db = cad::db::Database::create(true, cad::db::kMetric);
    QImage picture(40, 30, QImage::Format_RGB888);
    picture.fill(QColor(0, 0, 0));
    for (int x = 5; x < 35; ++x)
        picture.setPixelColor(x, 7, QColor(250, 20, 40)); // a row near the top: the rows keep their order
    symbollibrary::setPreview(db.get(), picture);
    const QString path = testpaths::tempDir() + QStringLiteral("/saved.dwg");
    cad::dwg::writeDwgFile(db.get(), path);

    const QImage back = readDwgPreview(path);
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.size(), picture.size());
    EXPECT_EQ(back.pixelColor(20, 7), QColor(250, 20, 40));
    // Row 22 is where row 7 of a 30-row image lands when flipped, as 29 - 7 = 22. Black here
    // proves that the rows were not reversed.
    EXPECT_EQ(back.pixelColor(20, 22), QColor(0, 0, 0));
    // Our reader keeps the same bitmap, so a later save writes it again.
    cad::db::HostAppServices services;
    // The services object is declared first and so outlives the database that was given its
    // address.
    cad::RefPtr<cad::db::Database> read = cad::dwg::readDwgFile(path, &services);
    EXPECT_EQ(read->previewImage(), db->previewImage());
}

TEST(DwgPreview, ShippedSymbolsHaveTheirDrawingAsPreview)
{
    const QDir maps(testpaths::binDir() + QStringLiteral("/support/maps"));
    int files = 0;
    for (const QString& type : maps.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        for (const QFileInfo& f : QDir(maps.filePath(type)).entryInfoList({QStringLiteral("*.dwg")}, QDir::Files)) {
            ++files;
            const QImage image = readDwgPreview(f.filePath());
            // Stops at the first unreadable preview, since the size and pixel checks below need an
            // image.
            ASSERT_FALSE(image.isNull()) << f.filePath().toStdString();
            EXPECT_EQ(image.size(), QSize(128, 128));
            // Counts pixels that are not black. A blank preview would give 0 of 16384, so the
            // limit of 200 only asks for a visible drawing.
            int lit = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    lit += image.pixelColor(x, y) != QColor(0, 0, 0);
            EXPECT_GT(lit, 200) << "the symbol is drawn in its preview: " << f.filePath().toStdString();
        }
    }
    // Without this count, a missing or empty maps folder would run no loop at all and pass.
    EXPECT_GE(files, 8);
    EXPECT_TRUE(maps.exists(QStringLiteral("水")) && maps.exists(QStringLiteral("电"))
                && maps.exists(QStringLiteral("气")));
}
