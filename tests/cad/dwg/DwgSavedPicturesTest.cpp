// What a save of a drawing of the shared folders leaves out is known when it opens; each
// draws the same picture of its model space (tools/
// dwgrender) before and after a save as AC1021 (tools/dwgdump --write), but for a few
// anti-aliased pixels. Drawings whose save still leaves out what they show are listed with
// the reason; such a drawing that draws the same again fails until it leaves the list.

#include "DwgOracle.h"

#include "cad/Error.h"
#include "cad/db/Database.h"
#include "cad/dwg/DwgIo.h"
#include "cad/dwg/DwgSections.h"
#include "cad/dwg/DwgWriter.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>

namespace dwg_saved_pictures_test {

// Drawings (folder/file) whose picture a save still changes, and why.
const std::map<QString, QString> kKnownChanges = {};

// The parameter of the suites below. The name is a folder beside the samples folder, which
// folderPath turns into a path; a folder that is not there skips its tests instead of failing
// them.
struct Folder {
    const char* name;
};
// GoogleTest finds this by argument-dependent lookup, so a failing case prints the folder's name
// and not the bytes of the pointer.
void PrintTo(const Folder& f, std::ostream* os) { *os << f.name; }

// The shared folders are siblings: with samples at /x/dwg-samples, dir() is /x and "dwg-more"
// gives /x/dwg-more. A trailing slash on the samples path would make dir() the samples folder
// itself. Without samples the result is empty, which the callers test before they use it.
QString folderPath(const char* name)
{
    const QString samples = testpaths::samplesDir();
    return samples.isEmpty() ? QString() : QFileInfo(samples).dir().filePath(QString::fromLatin1(name));
}

// The exit status of a tool; its stderr in err.
int run(const QString& tool, const QStringList& args, QString* err = nullptr)
{
    QProcess p;
    p.start(testpaths::binDir() + QLatin1Char('/') + tool, args);
    // A tool that does not start, runs longer than three minutes or crashes gives -1, which equals
    // neither status the tests expect (0 or 2). In that case err keeps whatever the caller had in
    // it.
    if (!p.waitForFinished(180000) || p.exitStatus() != QProcess::NormalExit)
        return -1;
    if (err)
        *err = QString::fromUtf8(p.readAllStandardError());
    return p.exitCode();
}

// inked is the measure for pixels: a crowded drawing has more line edges at which anti-aliasing
// can differ, so the limit in ASaveDrawsTheSamePicture grows with it.
struct Difference {
    int pixels = 0; // differing clearly
    int inked = 0;  // not white in either picture
};

// Pixels whose colours differ by more than anti-aliasing does.
Difference compare(const QImage& a, const QImage& b)
{
    // Both pictures must have the same size and 32 bits a pixel: the loops run over a's size and
    // read b at the same places. The caller converts both and asserts their sizes first.
    Difference d;
    for (int y = 0; y < a.height(); ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            // The mask drops the alpha byte. Ink in either picture counts, so something that
            // vanished with the save still adds to the measure.
            if ((pa[x] & 0xFFFFFF) != 0xFFFFFF || (pb[x] & 0xFFFFFF) != 0xFFFFFF)
                ++d.inked;
            // The channel that differs most decides. White against a grey of 150 differs by 105
            // and counts as a changed pixel; against a grey of 160 it is 95, which passes as
            // anti-aliasing.
            const int diff = std::max({std::abs(qRed(pa[x]) - qRed(pb[x])), std::abs(qGreen(pa[x]) - qGreen(pb[x])),
                                       std::abs(qBlue(pa[x]) - qBlue(pb[x]))});
            if (diff > 96)
                ++d.pixels;
        }
    }
    return d;
}

// The inked pixels' bounding box.
QRect inkedBounds(const QImage& img)
{
    // A null rectangle united with a pixel's rectangle gives just that pixel, so no special first
    // case is needed. A blank picture returns the null rectangle, whose width and height of 0 fail
    // the size check of the render test.
    QRect r;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF)
                r |= QRect(x, y, 1, 1);
    return r;
}

TEST(DwgRender, DrawsModelSpaceZoomedToItsExtents)
{
    if (testpaths::samplesDir().isEmpty())
        GTEST_SKIP() << "no samples";
    const QString out = testpaths::tempDir() + QStringLiteral("/line.png");
    ASSERT_EQ(run(QStringLiteral("dwgrender"), {testpaths::samplesDir() + QStringLiteral("/2018/Line.dwg"), out,
                                                QStringLiteral("--size"), QStringLiteral("300x200")}),
              0);
    const QImage img(out);
    ASSERT_EQ(img.size(), QSize(300, 200));
    // One drawing unit of margin around the extents: the line, in the middle, reaches across
    // most of the picture.
    const QRect ink = inkedBounds(img);
    // Four fifths of the picture, 240 of 300 or 160 of 200. One side is enough, since the slope of
    // the line decides which side the zoom fills.
    EXPECT_TRUE(ink.width() > 240 || ink.height() > 160) << ink.width() << " x " << ink.height();
    EXPECT_NEAR(ink.center().x(), 150, 3);
    EXPECT_NEAR(ink.center().y(), 100, 3);
}

TEST(DwgRender, FailsWithOneLineAndStatus2)
{
    const QString tmp = testpaths::tempDir();
    QFile text(tmp + QStringLiteral("/text.dwg"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a drawing\n");
    // Closing flushes the text to disk; the tool is another process and would otherwise see an
    // empty file.
    text.close();
    const QString line = testpaths::samplesDir() + QStringLiteral("/2018/Line.dwg");
    const struct {
        QStringList args;
        const char* why;
    } cases[] = {
        {{tmp + QStringLiteral("/missing.dwg"), tmp + QStringLiteral("/a.png")}, "missing file"},
        {{text.fileName(), tmp + QStringLiteral("/b.png")}, "not a DWG file"},
        {{line, tmp + QStringLiteral("/c.png"), QStringLiteral("--size"), QStringLiteral("0x10")}, "empty size"},
        {{line, tmp + QStringLiteral("/d.png"), QStringLiteral("--size")}, "size missing"},
        {{line}, "no output"},
        {{line, tmp + QStringLiteral("/no/such/folder/e.png")}, "unwritable output"},
    };
    for (const auto& c : cases) {
        QString err;
        // Asking for exactly 2 tells a refusal from a crash or a hang, which run reports as -1.
        EXPECT_EQ(run(QStringLiteral("dwgrender"), c.args, &err), 2) << c.why;
        // Trimming takes off the final line end, so a count of 0 means one line at most. With the
        // check below that it is not empty, that makes exactly one line.
        EXPECT_EQ(err.trimmed().count(QLatin1Char('\n')), 0) << c.why << ": " << err.toStdString();
        EXPECT_FALSE(err.trimmed().isEmpty()) << c.why;
    }
}

QStringList drawingsOf(const QString& dir)
{
    QStringList files;
    QDirIterator it(dir, {QStringLiteral("*.dwg")}, QDir::Files,
                    QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
    while (it.hasNext())
        files << it.next();
    // The iterator promises no order; sorting lets two runs report their failures in the same
    // sequence.
    files.sort();
    return files;
}

// LibreDWG reads a save with no error bit its reading of the original did not have.
TEST(DwgSavedElsewhere, ASaveAddsNoLibreDwgErrors)
{
    if (dwgoracle::installDir().isEmpty() || testpaths::samplesDir().isEmpty())
        GTEST_SKIP() << "no independent readers";
    const QString shared = QFileInfo(testpaths::samplesDir()).dir().path();
    const QString tmp = testpaths::tempDir();
    for (const char* relative : {"dwg-samples/2018/Line.dwg", "dwg-samples/2007/Text.dwg",
                                 "dwg-samples/examples/example_2000.dwg", "dwg-third/sample_AC1021.dwg"}) {
        const QString file = shared + QLatin1Char('/') + QLatin1String(relative);
        SCOPED_TRACE(file.toStdString());
        const QString saved = tmp + QStringLiteral("/saved.dwg");
        // The rounds share one output path. Without this the file of the round before could pass
        // for the save of this one.
        QFile::remove(saved);
        ASSERT_EQ(run(QStringLiteral("dwgdump"), {QStringLiteral("--write"), saved, file}), 0);
        const int before =
            dwgoracle::read(file, QStringLiteral("libredwg")).value(QStringLiteral("readErrorCode")).toInt();
        const QJsonObject after = dwgoracle::read(saved, QStringLiteral("libredwg"));
        ASSERT_TRUE(after.value(QStringLiteral("ok")).toBool());
        // Only bits that are new with the save remain: 4 before and 6 after leave 2. If the
        // reading of the original gives no code, before is 0 and the save must then be free of
        // error bits.
        const int added = after.value(QStringLiteral("readErrorCode")).toInt() & ~before;
        EXPECT_EQ(added, 0)
            << QJsonDocument(after.value(QStringLiteral("readErrorBits")).toArray()).toJson().toStdString();
    }
}

class DwgSavedPictures : public ::testing::TestWithParam<Folder> {};

// What the editor says at opening a save would leave out is what the save leaves out.
TEST_P(DwgSavedPictures, ThePlannedLossIsTheSavesLoss)
{
    const QString dir = folderPath(GetParam().name);
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        GTEST_SKIP() << "no folder " << GetParam().name;
    for (const QString& file : drawingsOf(dir)) {
        SCOPED_TRACE(file.toStdString());
        cad::db::DatabasePtr db;
        try {
            db = cad::dwg::readDwgFile(file, nullptr);
        } catch (const cad::Error& e) {
            // An unreadable drawing is recorded as a failure and the loop goes on, so the rest of
            // the folder is still checked.
            ADD_FAILURE() << e.description().toStdString();
            continue;
        }
        // The plan is made on the database as it was read, before the writer has run over it.
        const std::map<QString, int> planned = cad::dwg::kindsASaveLeavesOut(db.get());
        cad::dwg::DwgWriter writer(db.get());
        // The written bytes are not used here; the run is needed because it fills the tally that
        // droppedKinds returns.
        writer.write();
        std::map<QString, int> saved = writer.droppedKinds();
        // The writer may count these two kinds although the plan does not name them, so they are
        // taken out before the comparison. Erasing a kind that is not there does nothing.
        saved.erase(QStringLiteral("VX_CONTROL"));
        saved.erase(QStringLiteral("VX_TABLE_RECORD"));
        EXPECT_EQ(planned, saved);
    }
}

TEST_P(DwgSavedPictures, ASaveDrawsTheSamePicture)
{
    const QString dir = folderPath(GetParam().name);
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        GTEST_SKIP() << "no folder " << GetParam().name;
    const QStringList files = drawingsOf(dir);
    // A folder that exists but holds no drawings fails here, since the loop would otherwise pass
    // without a single comparison.
    ASSERT_FALSE(files.isEmpty());
    const QString tmp = testpaths::tempDir();
    const QString size = QStringLiteral("1600x1000");
    for (const QString& file : files) {
        // The form in which kKnownChanges names a drawing, with the subfolders kept, such as
        // dwg-samples/2018/Line.dwg.
        const QString key =
            QStringLiteral("%1/%2").arg(QString::fromLatin1(GetParam().name), QDir(dir).relativeFilePath(file));
        SCOPED_TRACE(key.toStdString());
        const QString before = tmp + QStringLiteral("/before.png"), saved = tmp + QStringLiteral("/saved.dwg"),
                      after = tmp + QStringLiteral("/after.png");
        QFile::remove(before);
        QFile::remove(saved);
        QFile::remove(after);
        QString err;
        ASSERT_EQ(run(QStringLiteral("dwgrender"), {file, before, QStringLiteral("--size"), size}, &err), 0)
            << err.toStdString();
        ASSERT_EQ(run(QStringLiteral("dwgdump"), {QStringLiteral("--write"), saved, file}, &err), 0)
            << err.toStdString();
        // Kept aside because the next run overwrites err; a failing comparison prints what the
        // save said it left out.
        const QString drops = err;
        ASSERT_EQ(run(QStringLiteral("dwgrender"), {saved, after, QStringLiteral("--size"), size}, &err), 0)
            << err.toStdString();
        // compare reads the scan lines as 32-bit pixels, while a PNG may load in another format. A
        // picture that did not load stays null and fails the size check below.
        const QImage a = QImage(before).convertToFormat(QImage::Format_RGB32);
        const QImage b = QImage(after).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(a.size(), QSize(1600, 1000));
        ASSERT_EQ(b.size(), a.size());
        // The limit below is 8 pixels up to 8999 inked ones and a thousandth of them beyond that:
        // 50000 inked pixels allow 50.
        const Difference d = compare(a, b);
        // A few pixels that anti-aliasing turns the other way at the edges of lines.
        const bool same = d.pixels <= std::max(8, d.inked / 1000);
        const auto known = kKnownChanges.find(key);
        if (known == kKnownChanges.end())
            EXPECT_TRUE(same) << d.pixels << " of " << d.inked << " inked pixels differ after the save; it reports\n"
                              << drops.toStdString();
        else
            EXPECT_FALSE(same) << "now draws the same picture after a save: take it off the list ("
                               << known->second.toStdString() << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, DwgSavedPictures,
                         ::testing::Values(Folder{"dwg-samples"}, Folder{"dwg-more"}, Folder{"dwg-third"}),
                         [](const ::testing::TestParamInfo<Folder>& info) {
                             // GoogleTest takes only letters, digits and underscores in these
                             // names, so dwg-samples becomes dwgsamples.
                             QString s = QString::fromLatin1(info.param.name);
                             return s.remove(QLatin1Char('-')).toStdString();
                         });

} // namespace dwg_saved_pictures_test
