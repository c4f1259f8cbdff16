/*
 * Checks that named sections survive being written to a DWG container and read back with
 * readContainer. Input comes from the 2007 sample drawings, whose tests skip when there are none,
 * or from seeded byte patterns that need no files on disk. Where reading back cannot show how the
 * writer cut its pages, pagesOf decodes the file's own page and section maps. The DwgContainer2004
 * tests use a second writer, writeContainerR2004, to give the reader page lists in unusual orders
 * and with repeats.
 */
#include "DwgOracle.h"

#include "cad/Error.h"
#include "cad/dwg/DwgCompression.h"
#include "cad/dwg/DwgReedSolomon.h"
#include "cad/dwg/DwgSections.h"
#include "cad/dwg/detail/DwgContainer.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <vector>

using namespace cad;
using namespace cad::dwg;

namespace dwg_container_writer_test {

// Gives an empty array for a file that cannot be opened, just as for an empty one.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A short write counts as failure, so a partly written file is not handed to the independent
// readers.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Empty only when no samples directory is set. The example drawing is appended last without a look
// at whether it exists, and IndependentReadersReadRewrittenFiles counts on finding it through
// files.last().
QStringList samples2007()
{
    QStringList files;
    if (testpaths::samplesDir().isEmpty())
        return files;
    const QDir dir(QDir(testpaths::samplesDir()).filePath(QStringLiteral("2007")));
    for (const QString& name : dir.entryList({QStringLiteral("*.dwg")}, QDir::Files, QDir::Name))
        files << dir.filePath(name);
    files << QDir(testpaths::samplesDir()).filePath(QStringLiteral("examples/example_2007.dwg"));
    return files;
}

// The same arguments give the same bytes, so a failure repeats. In compressible data the first 17
// bytes are random; after that about three in four bytes copy one of the 16 bytes before them,
// which gives a packer short matches to find. The i > 16 test also keeps the look-back inside the
// array.
QByteArray pattern(qsizetype n, unsigned seed, bool compressible)
{
    std::mt19937 rng(seed);
    QByteArray out(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        out[i] = compressible && i > 16 && rng() % 4 != 0 ? out[i - 1 - qsizetype(rng() % 16)] : char(rng());
    return out;
}

// The pages of section `name` of a 2007 file as its section map lists them: their size and
// their stored (compressed) size.
std::vector<std::pair<uint64_t, uint64_t>> pagesOf(const QByteArray& file, const QString& name)
{
    using cad::dwg::detail::le32;
    using cad::dwg::detail::le64;
    // The steps build on each other: the file header locates the page map, the page map turns page
    // ids into offsets, and those offsets locate the section map that lists the pages.
    const auto* f = reinterpret_cast<const uint8_t*>(file.constData());
    const ReedSolomon& rs = ReedSolomon::systemCode();
    uint8_t decoded[3 * 239];
    rs.decodeInterleaved(f + 0x80, 3, decoded);
    // A negative length means the header is stored plainly and its magnitude is the byte count.
    // Widening to 64 bits before negating keeps the smallest 32-bit value from overflowing, and
    // the copy is capped at the size of h.
    const int32_t length = int32_t(le32(decoded + 24));
    uint8_t h[0x110] = {};
    size_t written = 0;
    if (length < 0)
        std::memcpy(h, decoded + 32, std::min<size_t>(size_t(-int64_t(length)), sizeof h));
    else
        decompressR2007(decoded + 32, size_t(length), h, sizeof h, written);
    // Reads one map page, at an offset counted from 0x480. The stored size is rounded up to 8
    // bytes, multiplied by the correction factor and spread over code words of 239 data bytes. For
    // comp 100 and correction 3 that is 104 * 3 = 312 bytes, so 2 words and 478 decoded bytes, of
    // which the first 100 are used. A page is compressed exactly when comp is below size.
    auto systemPage = [&](uint64_t offset, uint64_t comp, uint64_t size, uint64_t correction) {
        const uint64_t words = ((comp + 7) / 8 * 8 * correction + 238) / 239;
        std::vector<uint8_t> data(size_t(words) * 239), out{};
        out.resize(size_t(size));
        rs.decodeInterleaved(f + 0x480 + offset, size_t(words), data.data());
        if (comp < size)
            decompressR2007(data.data(), size_t(comp), out.data(), out.size(), written);
        else
            std::memcpy(out.data(), data.data(), out.size());
        return out;
    };
    const std::vector<uint8_t> pageMap = systemPage(le64(h + 0x38), le64(h + 0x50), le64(h + 0x58), le64(h + 0x18));
    // Page map entries are a size and an id, with no offset: pages lie in the file in list order,
    // so each offset is the sum of the sizes before it. Entries (0x400, id 1) and (0x800, id 2)
    // put page 1 at 0 and page 2 at 0x400. Every entry has to be added up, wanted or not.
    std::map<int64_t, uint64_t> at;
    uint64_t offset = 0;
    for (size_t i = 0; i + 16 <= pageMap.size(); i += 16) {
        at[int64_t(le64(&pageMap[i + 8]))] = offset;
        offset += le64(&pageMap[i]);
    }
    const std::vector<uint8_t> map =
        systemPage(at[int64_t(le64(h + 0xC0))], le64(h + 0xB0), le64(h + 0xC8), le64(h + 0xD8));
    std::vector<std::pair<uint64_t, uint64_t>> pages;
    // An entry is 64 fixed bytes, the UTF-16 name, then 56 bytes for each page, so the step to the
    // next entry depends on both the name length and the page count.
    for (size_t i = 0; i + 64 <= map.size();) {
        const uint64_t nameBytes = le64(&map[i + 0x20]);
        const uint64_t count = le64(&map[i + 0x38]);
        // The byte count includes the terminating zero, which is dropped: AcDb:AcDbObjects takes
        // 34 bytes, and 34 / 2 - 1 gives its 16 characters.
        const QString n =
            QString::fromUtf16(reinterpret_cast<const char16_t*>(&map[i + 64]), qsizetype(nameBytes / 2) - 1);
        i += 64 + size_t(nameBytes);
        // Pages of other sections are stepped over here too; otherwise i would not reach the next
        // entry.
        for (uint64_t p = 0; p < count && i + 56 <= map.size(); ++p, i += 56)
            if (n == name)
                pages.emplace_back(le64(&map[i + 24]), le64(&map[i + 32]));
    }
    return pages;
}

// The smallest input these tests write; RejectsWhatItCannotWrite shows that leaving out the object
// map, AcDb:Handles, is refused. The object map is made incompressible on purpose, which
// PagesOtherReadersCanUnpack relies on. versionText is left unset, so the 2004 tests fill it in
// themselves.
DwgSections minimalSections()
{
    DwgSections s;
    s.version = FileVersion::R2007;
    s.maintenanceVersion = 50;
    s.codepage = 30;
    s.sections[QStringLiteral("AcDb:Header")] = pattern(700, 1, true);
    s.sections[QStringLiteral("AcDb:Classes")] = pattern(300, 2, true);
    s.sections[QStringLiteral("AcDb:Handles")] = pattern(200, 3, false);
    s.sections[QStringLiteral("AcDb:AcDbObjects")] = pattern(5000, 4, true);
    return s;
}

// The written preview differs from the original only in its image addresses, and they
// name the images' places in the written file.
void expectPreviewAt(const QByteArray& file, const QByteArray& written, const QByteArray& original)
{
    // The sizes must match first, since the same offsets are used below in both arrays.
    ASSERT_EQ(written.size(), original.size());
    const auto* w = reinterpret_cast<const uint8_t*>(written.constData());
    const auto* o = reinterpret_cast<const uint8_t*>(original.constData());
    // Byte 20 holds the image count. Records of 9 bytes follow from byte 21: one byte, then a
    // 4-byte address and a 4-byte size.
    const size_t count = w[20];
    QByteArray masked = written;
    QByteArray maskedOriginal = original;
    // The file header keeps the preview's own address at 0x0D.
    const uint32_t at = cad::dwg::detail::le32(reinterpret_cast<const uint8_t*>(file.constData()) + 0x0D);
    ASSERT_EQ(file.mid(at, written.size()), written);
    // Original addresses refer to the original file, which is not at hand here. Subtracting the
    // first one leaves a distance into the image data, which starts after the records. With two
    // images, at 0x200 and 0x250, the data starts at 21 + 18 = 39, and the second image is found
    // at 39 + 0x50 = 119.
    const uint32_t first = cad::dwg::detail::le32(o + 22);
    for (size_t e = 0; e < count; ++e) {
        const size_t field = 21 + 9 * e + 1;
        const uint32_t start = cad::dwg::detail::le32(w + field);
        const uint32_t size = cad::dwg::detail::le32(w + field + 4);
        EXPECT_EQ(file.mid(start, size),
                  original.mid(cad::dwg::detail::le32(o + field) - first + 21 + 9 * count, size));
        // Only the address is blanked, so the final comparison still covers the sizes and all
        // other bytes.
        masked.replace(qsizetype(field), 4, QByteArray(4, '\0'));
        maskedOriginal.replace(qsizetype(field), 4, QByteArray(4, '\0'));
    }
    EXPECT_EQ(masked, maskedOriginal);
}

TEST(DwgContainerWriter, Rewrites2007Samples)
{
    const QStringList files = samples2007();
    if (files.isEmpty())
        GTEST_SKIP() << "no DWG samples";
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray original = readFile(path);
        const DwgSections in = readContainer(original);
        const QByteArray written = writeContainer(in);
        EXPECT_TRUE(written.startsWith("AC1021"));
        EXPECT_LT(written.size(), original.size() * 11 / 10);
        const DwgSections back = readContainer(written);
        // The preview's image addresses are positions in the file: they follow the new layout.
        DwgSections expected = in;
        const QByteArray* preview = back.section(QStringLiteral("AcDb:Preview"));
        ASSERT_NE(preview, nullptr);
        expectPreviewAt(written, *preview, *in.section(QStringLiteral("AcDb:Preview")));
        expected.sections[QStringLiteral("AcDb:Preview")] = *preview;
        EXPECT_TRUE(back.sections == expected.sections);
        EXPECT_EQ(back.codepage, in.codepage);
        EXPECT_EQ(back.maintenanceVersion, in.maintenanceVersion);
        EXPECT_EQ(writeContainer(in), written); // the same sections give the same file
    }
}

TEST(DwgContainerWriter, SectionsOfEverySize)
{
    DwgSections s = minimalSections();
    // pages split at 0xF800 bytes, incompressible pages stored, a large plainly coded preview
    s.sections[QStringLiteral("AcDb:AcDbObjects")] = pattern(0xF800 * 3 + 1, 5, true);
    // An incompressible map just over one page, which must come back at its exact length, unlike
    // the small map in PagesOtherReadersCanUnpack.
    s.sections[QStringLiteral("AcDb:Handles")] = pattern(0xF800 + 7, 6, false);
    s.sections[QStringLiteral("AcDb:Preview")] = pattern(70000, 7, false);
    s.sections[QStringLiteral("AcDb:SummaryInfo")] = pattern(1, 8, false);
    s.sections[QStringLiteral("AcDb:Template")] = QByteArray(6, '\0');
    // An empty section must come back present and empty, not missing.
    s.sections[QStringLiteral("AcDb:ObjFreeSpace")] = QByteArray();
    s.sections[QStringLiteral("AcDb:AuxHeader")] = QByteArray(0x20000, '\0');
    const QByteArray file = writeContainer(s);
    const DwgSections back = readContainer(file);
    for (const auto& [name, bytes] : s.sections) {
        const QByteArray* got = back.section(name);
        ASSERT_NE(got, nullptr) << name.toStdString();
        EXPECT_TRUE(*got == bytes) << name.toStdString() << " " << got->size() << " vs " << bytes.size();
    }
    // The loop above finds lost or changed sections; the count finds added ones.
    EXPECT_EQ(back.sections.size(), s.sections.size());
}

// Other readers decompress every page of these sections and refuse a section of more than
// ten times the file: a small object map that does not compress gets zero bytes after its
// end, and data that compresses too well is packed less.
TEST(DwgContainerWriter, PagesOtherReadersCanUnpack)
{
    DwgSections s = minimalSections();
    const QByteArray map = s.sections[QStringLiteral("AcDb:Handles")];
    s.sections[QStringLiteral("AcDb:AcDbObjects")] = QByteArray(1 << 20, '\x5a');
    const QByteArray file = writeContainer(s);
    const DwgSections back = readContainer(file);
    const QByteArray* gotMap = back.section(QStringLiteral("AcDb:Handles"));
    ASSERT_NE(gotMap, nullptr);
    EXPECT_GT(gotMap->size(), map.size());
    EXPECT_TRUE(gotMap->startsWith(map));
    // Every byte past the original end must be zero, so a reader of the map meets no invented
    // entries there.
    EXPECT_EQ(gotMap->mid(map.size()).count('\0'), gotMap->size() - map.size());
    EXPECT_TRUE(*back.section(QStringLiteral("AcDb:AcDbObjects")) == s.sections[QStringLiteral("AcDb:AcDbObjects")]);
    EXPECT_TRUE(*back.section(QStringLiteral("AcDb:Header")) == s.sections[QStringLiteral("AcDb:Header")]);
    // One repeated byte could pack to almost nothing; the file must still be at least an eighth of
    // the 1 MiB section, 131,072 bytes.
    EXPECT_GE(file.size() * 8, 1 << 20);
}

// Other readers take every page of the objects as compressed. Where data that does not
// compress fills a whole page of the even cut (here the second of four), the pages around
// it are cut so that each compresses; where it spans more than two pages, some stay stored
// as they are. Either way the section reads back as it was.
TEST(DwgContainerWriter, PagesAroundDataThatDoesNotCompress)
{
    // random is the length of the incompressible run in the middle of the section. The run of
    // 95,296 bytes is shorter than two full pages (126,976), so a cut inside it can leave
    // compressible bytes in both pages. The run of 186,368 bytes is longer, so whatever the cut,
    // at least one page lies wholly inside it and has to be stored.
    struct Case {
        qsizetype random;
        bool allCompressed;
    };
    const qsizetype total = 3 * 0xF800 + 1; // four pages of 47,648 bytes
    for (const Case& c : {Case{2 * 47648, true}, Case{3 * 0xF800 - 4096, false}}) {
        SCOPED_TRACE(c.random);
        DwgSections s = minimalSections();
        const qsizetype before = (total - c.random) / 2;
        const QByteArray objects =
            pattern(before, 9, true) + pattern(c.random, 10, false) + pattern(total - before - c.random, 11, true);
        s.sections[QStringLiteral("AcDb:AcDbObjects")] = objects;
        const QByteArray file = writeContainer(s);
        EXPECT_TRUE(*readContainer(file).section(QStringLiteral("AcDb:AcDbObjects")) == objects);
        const auto pages = pagesOf(file, QStringLiteral("AcDb:AcDbObjects"));
        ASSERT_FALSE(pages.empty());
        uint64_t sum = 0;
        bool allCompressed = true;
        // Equal sizes mark a page stored as it is. The sum shows that the pages cover the section
        // once, without padding.
        for (const auto& [size, stored] : pages) {
            EXPECT_LE(size, 0xF800u);
            sum += size;
            allCompressed = allCompressed && stored < size;
        }
        EXPECT_EQ(sum, uint64_t(total));
        EXPECT_EQ(allCompressed, c.allCompressed);
    }
}

TEST(DwgContainerWriter, WrittenFilesCarryErrorCorrection)
{
    const QByteArray file = writeContainer(minimalSections());
    const DwgSections good = readContainer(file);
    std::mt19937 rng(17);
    for (int i = 0; i < 200; ++i) {
        QByteArray damaged = file;
        // Damage starts at 0x80, where the coded file header begins. The mask is 1 to 255, never
        // 0, so the byte really changes.
        const qsizetype at = 0x80 + qsizetype(rng() % uint32_t(file.size() - 0x80));
        damaged[at] = char(damaged[at] ^ (1 + rng() % 255));
        EXPECT_TRUE(readContainer(damaged).sections == good.sections) << "offset " << at;
    }
}

// The writer keeps every section within eight times the file; what it writes of a large
// drawing is read back, past the sizes where 32-bit counts of bytes or bits would end.
TEST(DwgContainerWriter, SizesOfLargeDrawingsAreReadBack)
{
    // sectionsReadable works from sizes alone, so no such file is built. 512 MiB is where a 32-bit
    // count of bits ends, 2 GiB where a signed 32-bit count of bytes does. The refused rows each
    // break a different limit: one section a byte over 4 GiB in a file half that size, 450 times
    // the file, and 9 GiB in total although each section is only 3 GiB.
    constexpr uint64_t MiB = uint64_t(1) << 20;
    const struct {
        const char* what;
        std::vector<uint64_t> sizes;
        uint64_t file;
        bool readable;
    } cases[] = {
        {"a hall of 100,000 booths", {230 * MiB, 2 * MiB, 1}, 51 * MiB, true},
        {"objects past 512 MiB (a hall of 400,000 booths)", {(512 + 1) * MiB, 8 * MiB, 1}, 201 * MiB, true},
        {"all sections past 1 GiB", {1000 * MiB, 100 * MiB, 30 * MiB}, 160 * MiB, true},
        {"objects past 2 GiB", {(uint64_t(2) << 30) + 1, 16 * MiB}, 400 * MiB, true},
        {"objects up to 4 GiB", {uint64_t(4) << 30}, 600 * MiB, true},
        {"one section over 4 GiB", {(uint64_t(4) << 30) + 1}, uint64_t(2) << 30, false},
        {"far more than the file can hold", {900 * MiB}, 2 * MiB, false},
        {"all sections over 8 GiB",
         {uint64_t(3) << 30, uint64_t(3) << 30, uint64_t(3) << 30},
         uint64_t(2) << 30,
         false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(detail::sectionsReadable(c.sizes, c.file), c.readable) << c.what;
}

TEST(DwgContainerWriter, RejectsWhatItCannotWrite)
{
    DwgSections s = minimalSections();
    s.sections.erase(QStringLiteral("AcDb:Handles"));
    try {
        writeContainer(s);
        ADD_FAILURE() << "wrote a file without an object map";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::InvalidInput);
    }
    // The sections are complete here, so the version is the only reason left to refuse.
    DwgSections old = minimalSections();
    old.version = FileVersion::R2004;
    EXPECT_THROW(writeContainer(old), Error);
}

TEST(DwgContainerWriter, IndependentReadersReadRewrittenFiles)
{
    const QStringList files = samples2007();
    if (files.isEmpty())
        GTEST_SKIP() << "no DWG samples";
    if (dwgoracle::installDir().isEmpty())
        GTEST_SKIP() << "the independent readers could not be installed";
    const QString out = testpaths::tempDir();
    for (const QString& path : {files.first(), files.last()}) {
        SCOPED_TRACE(path.toStdString());
        const QString rewritten = out + QStringLiteral("/rewritten.dwg");
        ASSERT_TRUE(writeFile(rewritten, writeContainer(readContainer(readFile(path)))));
        for (const QString& reader : {QStringLiteral("libredwg"), QStringLiteral("libdxfrw")}) {
            // The reader's account of the original is the yardstick. It must report success, or
            // two identical failures would pass as a match.
            const QString expected = dwgoracle::describe(path, reader);
            ASSERT_FALSE(expected.isEmpty()) << reader.toStdString();
            EXPECT_TRUE(expected.contains(QStringLiteral("\"ok\":true")));
            EXPECT_EQ(dwgoracle::describe(rewritten, reader).toStdString(), expected.toStdString())
                << reader.toStdString();
        }
    }
}

TEST(DwgContainer2004, PagesInAnyOrderZeroPagesAndGaps)
{
    // A 2004 file made by the test writer: pages listed last to first, pages of zeros left
    // out, a final partial page; the sections read back as they were.
    DwgSections s = minimalSections();
    s.versionText = "AC1018";
    // With pages of 0x400 bytes the pattern fills 16 pages exactly, so the 0x2400 zeros fall on
    // page bounds and make 9 whole zero pages. The tail takes 4 pages and a last one of 0x234
    // bytes.
    QByteArray objects = pattern(0x4000, 9, true);
    objects.append(QByteArray(0x2400, '\0')); // whole pages of zeros in the middle
    objects.append(pattern(0x1234, 10, false));
    s.sections[QStringLiteral("AcDb:AcDbObjects")] = objects;
    for (const bool reverse : {false, true}) {
        SCOPED_TRACE(reverse);
        detail::R2004WriteOptions options;
        options.maxPageSize = 0x400;
        options.reversePageList = reverse;
        const QByteArray file = detail::writeContainerR2004(s, options);
        const DwgSections back = readContainer(file);
        // s.version is still R2007 here; only versionText was changed to the 2004 code.
        EXPECT_EQ(back.version, FileVersion::R2004);
        EXPECT_EQ(back.codepage, 30);
        for (const auto& [name, bytes] : s.sections)
            EXPECT_TRUE(back.section(name) && *back.section(name) == bytes) << name.toStdString();
    }
    // every later version of the family shares the container
    for (const char* version : {"AC1024", "AC1027", "AC1032"}) {
        s.versionText = version;
        EXPECT_TRUE(readContainer(detail::writeContainerR2004(s)).sections == s.sections) << version;
    }
}

TEST(DwgContainer2004, PagesListedAgainAndAgainAreBounded)
{
    DwgSections s = minimalSections();
    s.versionText = "AC1018";
    detail::R2004WriteOptions options;
    options.maxPageSize = 0x100;
    // Modest repetition has to be accepted, so the reader cannot simply refuse a page it has met
    // before; the refusal below has to come from the amount of repetition.
    options.repeatPages = 2; // overlapping pages: still the same bytes
    EXPECT_TRUE(readContainer(detail::writeContainerR2004(s, options)).sections == s.sections);
    options.repeatPages = 5000; // a small file that would decode gigabytes
    try {
        readContainer(detail::writeContainerR2004(s, options));
        ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::CorruptFile) << e.what();
    }
}

} // namespace dwg_container_writer_test
