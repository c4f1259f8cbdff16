// The 2004-family container writer (AC1018 and later): data pages with their encrypted
// headers, the section map and the page map as system pages, and the encrypted file header.
// The data is stored in literal runs of the 2004 compression.

#include "cad/Error.h"
#include "cad/dwg/DwgChecksum.h"
#include "cad/dwg/detail/DwgContainer.h"

#include <algorithm>
#include <vector>

namespace cad::dwg::detail {

namespace {

constexpr uint32_t kW2004PageMapType = 0x41630E3B;
constexpr uint32_t kW2004SectionMapType = 0x4163003B;
constexpr uint32_t kW2004DataPageType = 0x4163043B;
constexpr uint32_t kW2004DataPageMask = 0x4164536B;

// Rounds v up to a multiple of a, which must not be zero: 33 with 0x20 gives 64.
inline size_t w2004Align(size_t v, size_t a) { return (v + a - 1) / a * a; }

// One literal run of the 2004 format and the end opcode (inputs of four bytes or more).
void w2004Literal(const uint8_t* src, size_t n, std::vector<uint8_t>& out)
{
    // Short runs fit their length in one byte: 4 is written as 1 and 18 as 15. Three bytes would
    // give 0, which is the mark of the long form, hence the minimum of four.
    if (n <= 18) {
        out.push_back(uint8_t(n - 3));
    } else {
        out.push_back(0);
        size_t e = n - 18;
        // Each further zero stands for 255 more bytes: n = 300 leaves 282 and is written 0, 0, 27.
        // The loop stops at 255, not 0, so the closing byte is never zero and cannot be mistaken
        // for another step.
        while (e > 0xFF) {
            out.push_back(0);
            e -= 0xFF;
        }
        out.push_back(uint8_t(e));
    }
    out.insert(out.end(), src, src + n);
    out.push_back(0x11);
}

// Builds the file in m_out from front to back, for a single write() call. Each stage needs the one
// before: the section map lists the data pages, the page map gives the size of every page, and the
// file header points at both maps.
class R2004Writer {
public:
    R2004Writer(const DwgSections& in, const R2004WriteOptions& options) : m_in(in), m_options(options) {}

    QByteArray write()
    {
        // Checked before anything is built, so a missing required section produces no output.
        for (const char* name : {"AcDb:Header", "AcDb:Classes", "AcDb:Handles", "AcDb:AcDbObjects"})
            if (!m_in.section(QLatin1String(name)))
                throw Error(ErrorCode::InvalidInput, QStringLiteral("section %1 is missing").arg(QLatin1String(name)));
        // Room for the file header, which is filled in last, once the addresses are known.
        m_out.assign(0x100, 0);
        std::vector<uint8_t> sectionMap(20, 0);
        // The count includes the empty first section.
        putLe32(sectionMap.data(), uint32_t(m_in.sections.size() + 1));
        putLe32(sectionMap.data() + 4, 2);
        putLe32(sectionMap.data() + 8, 0x7400);
        putLe32(sectionMap.data() + 16, uint32_t(m_in.sections.size() + 1));
        // the empty first section
        appendDescription(sectionMap, QString(), 0, 0x7400, 0, {});
        // Ids run down to 1, leaving 0 to the empty section: four sections get 4, 3, 2 and 1.
        uint32_t sectionId = uint32_t(m_in.sections.size());
        for (const auto& [name, bytes] : m_in.sections)
            writeSection(sectionMap, name, bytes, sectionId--);

        const int32_t sectionMapPage = m_nextPage++;
        const uint64_t sectionMapAddress = m_out.size();
        systemPage(kW2004SectionMapType, sectionMap);
        // The page's size is taken from how far m_out grew, so its padding is included.
        m_pages.emplace_back(sectionMapPage, m_out.size() - sectionMapAddress);

        // The page map lists itself last; its size is known before it is written.
        const int32_t pageMapPage = m_nextPage++;
        const size_t entries = m_pages.size() + 1;
        // The map's own entry has to hold its padded size, so the size is worked out from the
        // entry count beforehand. It must agree with what systemPage goes on to append.
        const size_t pageMapSize = systemPageSize(entries * 8);
        m_pages.emplace_back(pageMapPage, pageMapSize);
        std::vector<uint8_t> pageMap(entries * 8);
        for (size_t i = 0; i < m_pages.size(); ++i) {
            // No address is written, only number and size, so m_pages must stay in the order of
            // the file.
            putLe32(pageMap.data() + 8 * i, uint32_t(m_pages[i].first));
            putLe32(pageMap.data() + 8 * i + 4, uint32_t(m_pages[i].second));
        }
        const uint64_t pageMapAddress = m_out.size();
        systemPage(kW2004PageMapType, pageMap);

        // the second header: a copy of the first at the end
        const uint64_t secondHeader = m_out.size();
        // Must come after the last page and before the copy, which repeats the finished 0x100
        // bytes.
        fileHeader(sectionMapPage, pageMapPage, pageMapAddress, secondHeader);
        m_out.insert(m_out.end(), m_out.begin(), m_out.begin() + 0x100);
        return QByteArray(reinterpret_cast<const char*>(m_out.data()), qsizetype(m_out.size()));
    }

private:
    static size_t systemPageSize(size_t dataSize)
    {
        // Mirrors w2004Literal, end opcode included, and must change with it. For 300 bytes: 300 +
        // 3 + 281 / 255 = 304, matching the three length bytes and the end opcode.
        const size_t packed = dataSize < 4     ? dataSize
                              : dataSize <= 18 ? dataSize + 2
                                               : dataSize + 3 + (dataSize - 19) / 0xFF;
        return w2004Align(20 + packed, 0x20);
    }

    void systemPage(uint32_t type, const std::vector<uint8_t>& data)
    {
        std::vector<uint8_t> packed;
        uint32_t compType = 2;
        // Data too short for a literal run is stored as it is, under type 1.
        if (data.size() >= 4) {
            w2004Literal(data.data(), data.size(), packed);
        } else {
            packed = data;
            compType = 1;
        }
        uint8_t head[20];
        putLe32(head, type);
        putLe32(head + 4, uint32_t(data.size()));
        putLe32(head + 8, uint32_t(packed.size()));
        putLe32(head + 12, compType);
        putLe32(head + 16, 0);
        // The checksum covers the head while its own field is still zero, then continues over the
        // packed data; only then is the field filled in.
        putLe32(head + 16, pageChecksum(pageChecksum(0, head, 20), packed.data(), packed.size()));
        const size_t at = m_out.size();
        m_out.insert(m_out.end(), head, head + 20);
        m_out.insert(m_out.end(), packed.begin(), packed.end());
        // Padding is measured from the start of the page. As the header area and the data pages
        // are multiples of 0x20 as well, each page starts on such a boundary.
        m_out.resize(at + w2004Align(m_out.size() - at, 0x20), 0);
    }

    static void appendDescription(std::vector<uint8_t>& map, const QString& name, uint64_t size, uint32_t maxSize,
                                  uint32_t sectionId, const std::vector<uint8_t>& pages)
    {
        uint8_t d[0x60] = {};
        putLe64(d, size);
        // Each page entry is 16 bytes, so the count follows from the list and includes repeated
        // entries.
        putLe32(d + 8, uint32_t(pages.size() / 16));
        putLe32(d + 12, maxSize);
        putLe32(d + 16, 1);
        putLe32(d + 20, 2); // compressed
        putLe32(d + 24, sectionId);
        putLe32(d + 28, 0); // not encrypted
        const QByteArray latin = name.toLatin1();
        // At most 63 of the field's 64 bytes are used, so the name keeps a terminating zero.
        std::memcpy(d + 32, latin.constData(), size_t(std::min<qsizetype>(latin.size(), 63)));
        map.insert(map.end(), d, d + sizeof d);
        map.insert(map.end(), pages.begin(), pages.end());
    }

    void writeSection(std::vector<uint8_t>& map, const QString& name, const QByteArray& bytes, uint32_t sectionId)
    {
        // A one-page section gets its own size rounded up as the page size, 0x1234 becoming
        // 0x1240, so the loop below runs once. An empty section keeps the common page size and has
        // no pages.
        const uint32_t maxSize = m_options.onePageSections.contains(name) && bytes.size() > 0
                                     ? uint32_t(w2004Align(size_t(bytes.size()), 0x20))
                                     : m_options.maxPageSize;
        const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.constData());
        const uint64_t size = uint64_t(bytes.size());
        std::vector<std::vector<uint8_t>> entries;
        for (uint64_t offset = 0; offset < size; offset += maxSize) {
            const size_t n = size_t(std::min<uint64_t>(maxSize, size - offset));
            // pages of zeros may be left out
            if (m_options.skipZeroPages
                && std::all_of(data + offset, data + offset + n, [](uint8_t b) { return b == 0; }))
                continue;
            // a page decodes to the full page size: pad the last one
            std::vector<uint8_t> plain(data + offset, data + offset + n);
            plain.resize(maxSize, 0);
            std::vector<uint8_t> packed;
            w2004Literal(plain.data(), plain.size(), packed);
            const int32_t number = m_nextPage++;
            // Taken before the page is appended, since the header mask depends on where the page
            // starts.
            const uint64_t address = m_out.size();
            uint32_t h[8];
            h[0] = kW2004DataPageType;
            h[1] = sectionId;
            h[2] = uint32_t(packed.size());
            h[3] = uint32_t(w2004Align(32 + packed.size(), 0x20));
            h[4] = uint32_t(offset);
            h[5] = uint32_t(offset >> 32);
            h[6] = 0;
            h[7] = pageChecksum(0, packed.data(), packed.size());
            uint8_t head[32];
            for (int k = 0; k < 8; ++k)
                putLe32(head + 4 * k, h[k]);
            // The header checksum starts from the data checksum and covers the plain header with
            // h[6] still zero. It therefore has to be computed before the masking.
            h[6] = pageChecksum(h[7], head, 32);
            // The mask includes the low 32 bits of the address, so a page cannot be moved in m_out
            // once written.
            const uint32_t mask = kW2004DataPageMask ^ uint32_t(address);
            for (int k = 0; k < 8; ++k)
                putLe32(head + 4 * k, h[k] ^ mask);
            m_out.insert(m_out.end(), head, head + 32);
            m_out.insert(m_out.end(), packed.begin(), packed.end());
            m_out.resize(address + h[3], 0);
            // The page map needs the padded size with the header, whereas the section's own entry
            // below holds only the packed size.
            m_pages.emplace_back(number, h[3]);
            std::vector<uint8_t> e(16);
            putLe32(e.data(), uint32_t(number));
            putLe32(e.data() + 4, uint32_t(packed.size()));
            putLe64(e.data() + 8, offset);
            entries.push_back(e);
        }
        // Changes only the section's list; the pages and m_pages keep their file order. Since this
        // comes before the repeats, it is the last page that gets repeated when both options are
        // set.
        if (m_options.reversePageList)
            std::reverse(entries.begin(), entries.end());
        if (m_options.repeatPages > 0 && !entries.empty())
            for (int i = 0; i < m_options.repeatPages; ++i)
                entries.push_back(entries.front());
        std::vector<uint8_t> list;
        for (const auto& e : entries)
            list.insert(list.end(), e.begin(), e.end());
        appendDescription(map, name, size, maxSize, sectionId, list);
    }

    void fileHeader(int32_t sectionMapPage, int32_t pageMapPage, uint64_t pageMapAddress, uint64_t secondHeader)
    {
        // The pointer holds only while m_out does not grow, so nothing may be appended in this
        // method.
        uint8_t* f = m_out.data();
        // Any version text that is not exactly six bytes is replaced by AC1018.
        std::memcpy(f, m_in.versionText.size() == 6 ? m_in.versionText.constData() : "AC1018", 6);
        f[0x0B] = uint8_t(m_in.maintenanceVersion);
        f[0x0C] = 3;
        f[0x11] = 0x19;
        f[0x12] = 0x00;
        putLe16(f + 0x13, uint16_t(m_in.codepage));
        putLe32(f + 0x28, 0x80);
        uint8_t h[0x6C] = {};
        // Twelve bytes: the eleven letters and their terminating zero.
        std::memcpy(h, "AcFssFcAJMB", 12);
        putLe32(h + 0x10, 0x6C);
        putLe32(h + 0x14, 0x04);
        putLe32(h + 0x24, 1);
        putLe32(h + 0x28, uint32_t(pageMapPage));
        putLe64(h + 0x2C, pageMapAddress);
        putLe64(h + 0x34, secondHeader);
        putLe32(h + 0x40, uint32_t(m_pages.size()));
        putLe32(h + 0x44, 0x20);
        putLe32(h + 0x48, 0x80);
        putLe32(h + 0x4C, 0x40);
        putLe32(h + 0x50, uint32_t(pageMapPage));
        // Stored relative to the end of the 0x100-byte header, so 0x5100 is written as 0x5000,
        // unlike the absolute address at 0x2C.
        putLe64(h + 0x54, pageMapAddress - 0x100);
        putLe32(h + 0x5C, uint32_t(sectionMapPage));
        putLe32(h + 0x60, uint32_t(m_pages.size()));
        // Computed last, over the whole block with its own field still zero; a field set after
        // this would make it wrong.
        putLe32(h + 0x68, crc32(0, h, sizeof h));
        // encrypted with the same byte stream that continues over the 0x14 bytes after it
        uint32_t seed = 1;
        for (size_t i = 0; i < 0x80; ++i) {
            // Relies on unsigned 32-bit wraparound. The first step gives 0x29E2C0, so the first
            // byte is combined with 0x29.
            seed = seed * 0x343FD + 0x269EC3;
            f[0x80 + i] = uint8_t((i < sizeof h ? h[i] : 0) ^ uint8_t(seed >> 16));
        }
    }

    const DwgSections& m_in;
    R2004WriteOptions m_options;
    std::vector<uint8_t> m_out;
    std::vector<std::pair<int32_t, size_t>> m_pages; // page number, size, in file order
    // Numbers start at 1 and rise in the order the pages are written.
    int32_t m_nextPage = 1;
};

} // namespace

QByteArray writeContainerR2004(const DwgSections& sections, const R2004WriteOptions& options)
{
    // The lower bound also guarantees that the page loop advances and that a padded page is long
    // enough for a literal run.
    if (options.maxPageSize < 0x100 || options.maxPageSize > 0x100000)
        throw Error(ErrorCode::InvalidInput, QStringLiteral("page size out of range"));
    return R2004Writer(sections, options).write();
}

} // namespace cad::dwg::detail
