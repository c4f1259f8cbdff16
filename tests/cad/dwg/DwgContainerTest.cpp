#include "cad/dwg/detail/DwgContainer.h"
#include "cad/Error.h"
#include "cad/dwg/DwgSections.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

using namespace cad;
using namespace cad::dwg;

namespace dwg_container_test {

const QByteArray kHeaderSentinel = QByteArray::fromHex("cf7b1f23fdde38a95f7c68b84e6d335f");
const QByteArray kClassesSentinel = QByteArray::fromHex("8da1c4b8c4a9f8c5c0dcf45fe7cfb68a");
const QByteArray kPreviewSentinel = QByteArray::fromHex("1f256d07d43628289d57ca3f9d44102b");

// Every sample drawing: examples/*.dwg and the per-version folders.
QStringList sampleFiles()
{
    QStringList files;
    const QDir root(testpaths::samplesDir());
    if (testpaths::samplesDir().isEmpty())
        return files;
    for (const QString& sub :
         {QStringLiteral("examples"), QStringLiteral("2000"), QStringLiteral("2004"), QStringLiteral("2007"),
          QStringLiteral("2010"), QStringLiteral("2013"), QStringLiteral("2018")}) {
        const QDir dir(root.filePath(sub));
        for (const QString& name : dir.entryList({QStringLiteral("*.dwg")}, QDir::Files, QDir::Name))
            files << dir.filePath(name);
    }
    return files;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QByteArray sample(const QString& relative)
{
    if (testpaths::samplesDir().isEmpty())
        return {};
    return readAll(QDir(testpaths::samplesDir()).filePath(relative));
}

bool pagedContainer(FileVersion v) { return v >= FileVersion::R2004; }

// The container either decodes or raises cad::Error; anything else fails the test.
enum class Outcome { Decoded, Error };
Outcome tryRead(const QByteArray& bytes)
{
    try {
        readContainer(bytes);
        return Outcome::Decoded;
    } catch (const Error&) {
        return Outcome::Error;
    }
}

// Names of the sections whose bytes differ (or exist in one only).
QStringList changedSections(const DwgSections& a, const DwgSections& b)
{
    QStringList out;
    for (const auto& [name, bytes] : a.sections) {
        const QByteArray* other = b.section(name);
        if (!other || *other != bytes)
            out << name;
    }
    for (const auto& [name, bytes] : b.sections)
        if (!a.section(name))
            out << name;
    return out;
}

// The sections the drawing is made of; the others (preview, summary, history) do not all
// carry a complete check in 2007 files.
const QStringList kDrawingSections = {QStringLiteral("AcDb:Header"),       QStringLiteral("AcDb:Classes"),
                                      QStringLiteral("AcDb:Handles"),      QStringLiteral("AcDb:AcDbObjects"),
                                      QStringLiteral("AcDb:ObjFreeSpace"), QStringLiteral("AcDb:AuxHeader")};


TEST(DwgFileVersion, KnownAndRejectedCodes)
{
    const struct {
        const char* bytes;
        FileVersion version;
    } known[] = {
        {"AC1012", FileVersion::R13},   {"AC1014", FileVersion::R14},   {"AC1015", FileVersion::R2000},
        {"AC1018", FileVersion::R2004}, {"AC1021", FileVersion::R2007}, {"AC1024", FileVersion::R2010},
        {"AC1027", FileVersion::R2013}, {"AC1032", FileVersion::R2018},
    };
    for (const auto& k : known)
        EXPECT_EQ(fileVersionOf(QByteArray(k.bytes)), k.version) << k.bytes;

    const struct {
        QByteArray bytes;
        ErrorCode code;
        const char* text;
    } rejected[] = {
        {"AC1009", ErrorCode::UnsupportedVersion, "unsupported version AC1009"},
        {"AC1006", ErrorCode::UnsupportedVersion, "unsupported version AC1006"},
        {"AC2.10", ErrorCode::UnsupportedVersion, "unsupported version AC2.10"},
        {"AC1033", ErrorCode::UnsupportedVersion, "unsupported version AC1033"},
        {"%PDF-1", ErrorCode::NotADwgFile, "not a DWG file"},
        {"AC10", ErrorCode::NotADwgFile, "not a DWG file"},
        {"", ErrorCode::NotADwgFile, "not a DWG file"},
        {QByteArray("AC\0\0\0\0", 6), ErrorCode::NotADwgFile, "not a DWG file"},
    };
    for (const auto& r : rejected) {
        try {
            fileVersionOf(r.bytes);
            ADD_FAILURE() << "accepted " << r.bytes.toHex().constData();
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), r.code) << r.text;
            EXPECT_EQ(e.description(), QString::fromLatin1(r.text));
        }
    }
}

TEST(DwgContainer, EverySampleDecodes)
{
    const QStringList files = sampleFiles();
    if (files.isEmpty())
        GTEST_SKIP() << "no DWG samples";
    int paged = 0;
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray bytes = readAll(path);
        ASSERT_FALSE(bytes.isEmpty());
        const FileVersion version = fileVersionOf(bytes.left(6));
        DwgSections s;
        try {
            s = readContainer(bytes);
        } catch (const Error& e) {
            if (!pagedContainer(version) && e.code() == ErrorCode::NotImplemented)
                continue; // the R13-2000 container lands with the object reader
            FAIL() << e.what();
        }
        EXPECT_EQ(s.version, version);
        EXPECT_EQ(s.versionText, bytes.left(6));
        for (const char* name : {"AcDb:Header", "AcDb:Classes", "AcDb:Handles", "AcDb:AcDbObjects"}) {
            const QByteArray* sec = s.section(QString::fromLatin1(name));
            ASSERT_NE(sec, nullptr) << name;
            EXPECT_GT(sec->size(), 16) << name;
            EXPECT_LT(sec->size(), 64 * bytes.size()) << name;
        }
        EXPECT_TRUE(s.section(QStringLiteral("AcDb:Header"))->startsWith(kHeaderSentinel));
        EXPECT_TRUE(s.section(QStringLiteral("AcDb:Classes"))->startsWith(kClassesSentinel));
        if (const QByteArray* preview = s.section(QStringLiteral("AcDb:Preview"))) {
            EXPECT_TRUE(preview->startsWith(kPreviewSentinel));
        }
        if (pagedContainer(version)) {
            ++paged;
            EXPECT_EQ(s.codepage, 30); // ANSI_1252 in every sample
            // the object stream starts with the 0x0DCA marker
            const QByteArray& objects = *s.section(QStringLiteral("AcDb:AcDbObjects"));
            EXPECT_EQ(objects.left(4), QByteArray::fromHex("ca0d0000"));
            EXPECT_EQ(s.objectsBase, 0);
        }
    }
    EXPECT_GE(paged, 5);
}

TEST(DwgContainer, TruncatedFiles)
{
    // A cut in the file header refuses the file; a 2004-family file cut in its objects keeps
    // the pages before the cut, found by walking them, and says it was cut.
    for (const char* name : {"2004/Line.dwg", "2007/Line.dwg", "2010/Arc.dwg", "2013/Text.dwg", "2018/circle.dwg",
                             "examples/example_2007.dwg", "examples/example_2018.dwg"}) {
        SCOPED_TRACE(name);
        const QByteArray bytes = sample(QString::fromLatin1(name));
        if (bytes.isEmpty())
            GTEST_SKIP() << "no DWG samples";
        for (qsizetype cut : {qsizetype(0), qsizetype(5), qsizetype(6), qsizetype(0x7F), qsizetype(0x100)}) {
            SCOPED_TRACE(cut);
            EXPECT_THROW(readContainer(bytes.left(cut)), Error);
        }
    }
    const QByteArray bytes = sample(QStringLiteral("examples/example_2018.dwg"));
    const DwgSections whole = readContainer(bytes);
    const QByteArray& objects = *whole.section(QStringLiteral("AcDb:AcDbObjects"));
    const DwgSections cut = readContainer(bytes.left(bytes.size() / 2));
    EXPECT_TRUE(cut.truncated);
    EXPECT_FALSE(whole.truncated);
    const QByteArray* kept = cut.section(QStringLiteral("AcDb:AcDbObjects"));
    ASSERT_NE(kept, nullptr);
    EXPECT_GT(kept->size(), objects.size() / 4);
    EXPECT_LT(kept->size(), objects.size());
    EXPECT_EQ(*kept, objects.left(kept->size()));
    EXPECT_EQ(cut.section(QStringLiteral("AcDb:Header")), nullptr); // written after the objects
}

// The file offset of a 2004-family file's page map, from its encrypted file header.
uint64_t pageMapAddress(const QByteArray& file)
{
    uint8_t h[0x6C];
    std::memcpy(h, file.constData() + 0x80, sizeof h);
    uint32_t seed = 1;
    for (uint8_t& b : h) {
        seed = seed * 0x343FD + 0x269EC3;
        b ^= uint8_t(seed >> 16);
    }
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | h[0x54 + i];
    return v + 0x100;
}

// A whole file whose page map is damaged is read by walking its pages: every section is
// there, and it is said to be repaired, not cut.
TEST(DwgContainer, AWholeFileWithDamagedMapsIsRepairedNotCut)
{
    for (const char* name : {"2004/Line.dwg", "2010/Arc.dwg", "2013/Text.dwg", "examples/example_2018.dwg"}) {
        SCOPED_TRACE(name);
        const QByteArray bytes = sample(QString::fromLatin1(name));
        if (bytes.isEmpty())
            GTEST_SKIP() << "no DWG samples";
        const DwgSections whole = readContainer(bytes);
        QByteArray damaged = bytes;
        const uint64_t map = pageMapAddress(bytes);
        ASSERT_LT(map + 24, uint64_t(bytes.size()));
        for (uint64_t i = map; i < map + 24; ++i)
            damaged[qsizetype(i)] = char(damaged[qsizetype(i)] ^ 0xA5);
        const DwgSections s = readContainer(damaged);
        EXPECT_FALSE(s.truncated);
        EXPECT_TRUE(s.recovered);
        EXPECT_TRUE(s.skippedSections.contains(QStringLiteral("section map")));
        for (const char* needed : {"AcDb:Header", "AcDb:Classes", "AcDb:Handles", "AcDb:AcDbObjects"}) {
            ASSERT_NE(s.section(QLatin1String(needed)), nullptr) << needed;
            EXPECT_EQ(s.section(QLatin1String(needed))->left(whole.section(QLatin1String(needed))->size()),
                      *whole.section(QLatin1String(needed)))
                << needed;
        }
    }
}

TEST(DwgContainer, DamagedPagesOf2004FilesAreNoticed)
{
    // Every page carries a checksum: a flipped bit inside any section page is either refused
    // or named in the warnings (read all the same, the optional section left out, or the
    // objects page left out with its bytes zero).
    for (const char* name : {"2004/Polyline.dwg", "2010/Text.dwg", "2018/Arc.dwg"}) {
        SCOPED_TRACE(name);
        const QByteArray bytes = sample(QString::fromLatin1(name));
        if (bytes.isEmpty())
            GTEST_SKIP() << "no DWG samples";
        const DwgSections good = readContainer(bytes);
        EXPECT_TRUE(good.warnings.isEmpty());
        std::mt19937 rng(7);
        int failed = 0, warned = 0, skipped = 0, pagesLeftOut = 0;
        for (int i = 0; i < 400; ++i) {
            QByteArray damaged = bytes;
            const qsizetype at = qsizetype(rng() % uint32_t(bytes.size()));
            damaged[at] = char(damaged[at] ^ (1 << (rng() % 8)));
            try {
                const DwgSections s = readContainer(damaged);
                for (const QString& changed : changedSections(s, good)) {
                    const bool named = s.truncated || s.recovered || s.skippedSections.contains(changed)
                                       || std::any_of(s.warnings.begin(), s.warnings.end(),
                                                      [&](const QString& w) { return w.contains(changed); });
                    EXPECT_TRUE(named) << changed.toStdString() << " offset " << at;
                }
                // Left out: an optional section, one the drawing is read without (header,
                // classes, object map), or the maps when the pages were walked.
                for (const QString& left : s.skippedSections)
                    EXPECT_TRUE(detail::isOptionalSection(left) || detail::isRecoverableSection(left)
                                || (s.recovered && left == QLatin1String("section map")))
                        << left.toStdString();
                for (const auto& [section, ranges] : s.lostBytes) {
                    EXPECT_EQ(section, QStringLiteral("AcDb:AcDbObjects"));
                    const QByteArray& bytes = *s.section(section);
                    for (const DwgSections::ByteRange& r : ranges)
                        EXPECT_EQ(bytes.mid(qsizetype(r.begin), qsizetype(r.end - r.begin)).count('\0'),
                                  qsizetype(r.end - r.begin));
                    pagesLeftOut += int(ranges.size());
                }
                warned += s.warnings.isEmpty() ? 0 : 1;
                skipped += s.skippedSections.size();
            } catch (const Error& e) {
                EXPECT_EQ(e.code(), ErrorCode::CorruptFile) << e.what();
                EXPECT_TRUE(e.description().startsWith(QStringLiteral("corrupt "))) << e.what();
                // a damaged objects page costs that page, not the drawing
                EXPECT_FALSE(e.description().contains(QStringLiteral("AcDbObjects"))) << e.what();
                ++failed;
            }
        }
        EXPECT_GT(pagesLeftOut, 10);
        EXPECT_GT(warned, 100);
        EXPECT_GT(skipped, 0);
    }
}

TEST(DwgContainer, Damaged2007FilesAreCorrectedOrFail)
{
    // Reed-Solomon corrects a damaged byte in any code word; the drawing comes out unchanged.
    const QByteArray bytes = sample(QStringLiteral("2007/Text.dwg"));
    if (bytes.isEmpty())
        GTEST_SKIP() << "no DWG samples";
    const DwgSections good = readContainer(bytes);
    std::mt19937 rng(11);
    for (int i = 0; i < 300; ++i) {
        QByteArray damaged = bytes;
        const qsizetype at = qsizetype(rng() % uint32_t(bytes.size()));
        damaged[at] = char(damaged[at] ^ (1 + rng() % 255));
        const DwgSections s = readContainer(damaged);
        for (const QString& name : changedSections(s, good))
            EXPECT_FALSE(kDrawingSections.contains(name)) << name.toStdString() << " offset " << at;
    }
    // Many damaged bytes in a row are beyond any correction: in the file header or the first
    // pages the file is refused, in an objects page that page is left out.
    auto burst = [&](qsizetype at) {
        QByteArray damaged = bytes;
        for (qsizetype k = at; k < at + 4000 && k < damaged.size(); ++k)
            damaged[k] = char(damaged[k] ^ 0x5A);
        return damaged;
    };
    for (qsizetype at : {qsizetype(0x80), qsizetype(0x480)})
        EXPECT_EQ(tryRead(burst(at)), Outcome::Error) << "offset " << at;
    const DwgSections s = readContainer(burst(bytes.size() * 3 / 4));
    ASSERT_EQ(s.lostBytes.size(), 1u);
    EXPECT_EQ(s.lostBytes.begin()->first, QStringLiteral("AcDb:AcDbObjects"));
    EXPECT_TRUE(std::any_of(s.warnings.begin(), s.warnings.end(),
                            [](const QString& w) { return w.contains(QStringLiteral("left out")); }));
}

TEST(DwgContainer, RandomDamageNeverCrashes)
{
    const QStringList files = sampleFiles();
    if (files.isEmpty())
        GTEST_SKIP() << "no DWG samples";
    std::mt19937 rng(3);
    for (const QString& path : files) {
        const QByteArray bytes = readAll(path);
        if (!pagedContainer(fileVersionOf(bytes.left(6))))
            continue;
        SCOPED_TRACE(path.toStdString());
        for (int i = 0; i < 20; ++i) {
            QByteArray damaged = bytes;
            // a burst of random bytes somewhere in the first part, where the maps often are
            const int n = 1 + int(rng() % 64);
            const qsizetype at = qsizetype(rng() % uint32_t(bytes.size()));
            for (int k = 0; k < n && at + k < damaged.size(); ++k)
                damaged[at + k] = char(rng());
            tryRead(damaged);
        }
    }
}

TEST(DwgContainer, FuzzFindingsStayFixed)
{
    // inputs the fuzzer once crashed on (fuzz/regressions); they must end in sections or
    // cad::Error
    const QDir dir(testpaths::sourceDir() + QStringLiteral("/fuzz/regressions"));
    const QStringList names = dir.entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray bytes = readAll(dir.filePath(name));
        ASSERT_FALSE(bytes.isEmpty());
        tryRead(bytes);
    }
}

} // namespace dwg_container_test
