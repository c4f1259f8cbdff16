#include "cad/Error.h"
#include "cad/dwg/DwgChecksum.h"
#include "cad/dwg/DwgCompression.h"
#include "cad/dwg/detail/DwgContainer.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace cad::dwg::detail {

namespace {

constexpr uint32_t kR2004PageMapType = 0x41630E3B;
constexpr uint32_t kR2004SectionMapType = 0x4163003B;
constexpr uint32_t kR2004DataPageType = 0x4163043B;
constexpr uint32_t kR2004DataPageMask = 0x4164536B;
constexpr size_t kR2004MaxPageSize = size_t(1) << 20;

struct R2004Page {
    uint64_t address = 0;
    uint64_t size = 0;
};

class R2004Reader {
public:
    R2004Reader(const QByteArray& file, DwgSections& out)
        : m_file(reinterpret_cast<const uint8_t*>(file.constData()))
        , m_size(size_t(file.size()))
        , m_out(out)
    {
        // Decoded sizes stay proportional to the file: drawings compress by a factor of ten
        // or so, and pages of zeros are rare.
        m_budget = std::min<uint64_t>(kMaxTotalSize, uint64_t(m_size) * 128 + (uint64_t(4) << 20));
    }

    void read()
    {
        readFileHeader();
        readPageMap();
        readSectionMap();
    }

private:
    void readFileHeader()
    {
        if (m_size < 0x100)
            throwCorrupt(QStringLiteral("file header (truncated)"));
        m_out.maintenanceVersion = m_file[0x0B];
        m_out.codepage = le16(m_file + 0x13);

        uint8_t h[0x6C];
        std::memcpy(h, m_file + 0x80, sizeof h);
        uint32_t seed = 1;
        for (uint8_t& b : h) {
            seed = seed * 0x343FD + 0x269EC3;
            b ^= uint8_t(seed >> 16);
        }
        if (std::memcmp(h, "AcFssFcAJMB", 12) != 0)
            throwCorrupt(QStringLiteral("file header (signature)"));
        const uint32_t crc = le32(h + 0x68);
        putLe32(h + 0x68, 0);
        if (kVerifyChecks && crc32(0, h, sizeof h) != crc)
            throwCorrupt(QStringLiteral("file header (checksum)"));
        m_pageMapAddress = le64(h + 0x54) + 0x100;
        m_sectionMapId = le32(h + 0x5C);
        m_pageCountHint = le32(h + 0x40);
    }

    // A system page: 20-byte header, then compressed data.
    std::vector<uint8_t> systemPage(uint64_t address, uint32_t type, const QString& what)
    {
        if (address > m_size || m_size - address < 20)
            throwCorrupt(what + QStringLiteral(" (outside the file)"));
        const uint8_t* p = m_file + address;
        if (le32(p) != type)
            throwCorrupt(what + QStringLiteral(" (page type)"));
        const uint32_t decompSize = le32(p + 4);
        const uint32_t compSize = le32(p + 8);
        const uint32_t compType = le32(p + 12);
        const uint32_t checksum = le32(p + 16);
        if (compSize > m_size - address - 20)
            throwCorrupt(what + QStringLiteral(" (truncated)"));
        if (decompSize > (uint64_t(compSize) + 16) * 256 || decompSize > (64u << 20))
            throwCorrupt(what + QStringLiteral(" (size)"));
        uint8_t head[20];
        std::memcpy(head, p, 20);
        putLe32(head + 16, 0);
        if (kVerifyChecks && pageChecksum(pageChecksum(0, head, 20), p + 20, compSize) != checksum)
            throwCorrupt(what + QStringLiteral(" (checksum)"));
        std::vector<uint8_t> data(decompSize);
        if (decompSize == 0)
            return data;
        if (compType == 2) {
            size_t written = 0;
            if (!decompressR2004(p + 20, compSize, data.data(), data.size(), written) || written != decompSize)
                throwCorrupt(what + QStringLiteral(" (compressed data)"));
        } else {
            if (compSize != decompSize)
                throwCorrupt(what + QStringLiteral(" (compression)"));
            std::memcpy(data.data(), p + 20, compSize);
        }
        return data;
    }

    void readPageMap()
    {
        const QString what = QStringLiteral("section page map");
        const std::vector<uint8_t> map = systemPage(m_pageMapAddress, kR2004PageMapType, what);
        uint64_t address = 0x100;
        size_t i = 0;
        while (i + 8 <= map.size()) {
            const int32_t number = int32_t(le32(map.data() + i));
            const uint32_t size = le32(map.data() + i + 4);
            i += 8;
            if (number >= 0) {
                if (!m_pages.emplace(number, R2004Page {address, size}).second)
                    throwCorrupt(what + QStringLiteral(" (duplicate page)"));
            } else {
                // a gap: parent, left, right, zero
                if (i + 16 > map.size())
                    throwCorrupt(what);
                i += 16;
            }
            address += size;
            if (address > m_size + 0x100000)
                throwCorrupt(what + QStringLiteral(" (page beyond the end of the file)"));
        }
    }

    const R2004Page& page(int32_t number, const QString& what) const
    {
        auto it = m_pages.find(number);
        if (it == m_pages.end())
            throwCorrupt(what + QStringLiteral(" (missing page %1)").arg(number));
        return it->second;
    }

    void readSectionMap()
    {
        const QString what = QStringLiteral("section map");
        const R2004Page& mapPage = page(int32_t(m_sectionMapId), what);
        const std::vector<uint8_t> map = systemPage(mapPage.address, kR2004SectionMapType, what);
        if (map.size() < 20)
            throwCorrupt(what);
        const uint32_t count = le32(map.data());
        size_t i = 20;
        for (uint32_t n = 0; n < count; ++n) {
            if (map.size() - i < 0x60)
                throwCorrupt(what + QStringLiteral(" (truncated)"));
            const uint8_t* d = map.data() + i;
            const uint64_t size = le64(d);
            const uint32_t pageCount = le32(d + 8);
            const uint32_t maxSize = le32(d + 12);
            const uint32_t compressed = le32(d + 20);
            const uint32_t sectionId = le32(d + 24);
            const uint32_t encrypted = le32(d + 28);
            const char* nameBytes = reinterpret_cast<const char*>(d + 32);
            const QString name = QString::fromLatin1(nameBytes, qsizetype(strnlen(nameBytes, 64)));
            i += 0x60;
            if (pageCount > (map.size() - i) / 16)
                throwCorrupt(what + QStringLiteral(" (truncated)"));
            const uint8_t* pageList = map.data() + i;
            i += size_t(pageCount) * 16;
            if (name.isEmpty())
                continue;
            try {
                readSection(name, size, pageCount, maxSize, compressed, sectionId, encrypted, pageList);
            } catch (const Error& e) {
                if (e.code() != ErrorCode::CorruptFile || !isOptionalSection(name))
                    throw;
                m_out.sections.erase(name);
                m_out.skippedSections << name;
                m_out.warnings << e.description();
            }
        }
    }

    void readSection(const QString& name, uint64_t size, uint32_t pageCount, uint32_t maxSize,
                     uint32_t compressed, uint32_t sectionId, uint32_t encrypted, const uint8_t* pageList)
    {
        const QString what = QStringLiteral("section ") + name;
        if (encrypted == 1)
            throw Error(ErrorCode::NotApplicable, QStringLiteral("the drawing is encrypted (section %1)").arg(name));
        // Pages hold up to 1 MiB, except a section of one page (a large preview).
        if (size > kMaxSectionSize || size > m_budget
            || (maxSize > kR2004MaxPageSize && (pageCount > 1 || maxSize > size + kR2004MaxPageSize))
            || (compressed != 1 && compressed != 2))
            throwCorrupt(what + QStringLiteral(" (size)"));
        m_budget -= size;
        QByteArray bytes(qsizetype(size), Qt::Initialization::Uninitialized);
        uint8_t* dst = reinterpret_cast<uint8_t*>(bytes.data());
        uint64_t filled = 0; // bytes before this point are written or zero
        uint64_t outputWork = 0;
        bool checksumFailed = false;
        for (uint32_t n = 0; n < pageCount; ++n) {
            const uint8_t* e = pageList + size_t(n) * 16;
            const int32_t number = int32_t(le32(e));
            const uint32_t dataSize = le32(e + 4);
            const uint64_t offset = le64(e + 8);
            const R2004Page& pg = page(number, what);
            if (pg.size < 32 || pg.address > m_size || m_size - pg.address < pg.size)
                throwCorrupt(what + QStringLiteral(" (page outside the file)"));
            const uint8_t* p = m_file + pg.address;
            uint32_t h[8];
            const uint32_t mask = kR2004DataPageMask ^ uint32_t(pg.address);
            for (int k = 0; k < 8; ++k)
                h[k] = le32(p + 4 * k) ^ mask;
            // type, section, compressed size, page size, start offset (64 bits), header
            // checksum, data checksum
            const uint32_t compSize = h[2];
            const uint64_t startOffset = h[4] | (uint64_t(h[5]) << 32);
            if (h[0] != kR2004DataPageType || h[1] != sectionId || startOffset != offset)
                throwCorrupt(what + QStringLiteral(" (page header)"));
            if (offset > size)
                throwCorrupt(what + QStringLiteral(" (page offset)"));
            const uint64_t pageSize = std::min<uint64_t>(maxSize, size - offset);
            if (compSize != dataSize || compSize > pg.size - 32)
                throwCorrupt(what + QStringLiteral(" (page size)"));
            const uint8_t* data = p + 32;
            // a page may be listed more than once; the work stays bounded all the same
            // (a compressed page always decodes to its full size)
            m_inputWork += compSize;
            outputWork += compressed == 2 ? maxSize : pageSize;
            if (m_inputWork > uint64_t(m_size) * 4 + (1u << 20) || outputWork > size * 2 + uint64_t(maxSize) * 2)
                throwCorrupt(what + QStringLiteral(" (pages listed again and again)"));
            const uint32_t dataSum = pageChecksum(0, data, compSize);
            uint8_t head[32];
            for (int k = 0; k < 8; ++k)
                putLe32(head + 4 * k, k == 6 ? 0 : h[k]);
            // A page whose checksum fails is read all the same: what it holds is checked as
            // it is decoded.
            if (kVerifyChecks && (dataSum != h[7] || pageChecksum(dataSum, head, 32) != h[6]) && !checksumFailed) {
                checksumFailed = true;
                m_out.warnings << QStringLiteral("checksum of %1 does not match").arg(what);
            }
            // pages of zeros are left out of the file; pages may come in any order
            if (offset > filled)
                std::memset(dst + filled, 0, size_t(offset - filled));
            if (compressed == 2) {
                // a page decodes to its full size even where the section ends before it
                size_t written = 0;
                if (pageSize == maxSize) {
                    if (!decompressR2004(data, compSize, dst + offset, size_t(pageSize), written))
                        throwCorrupt(what + QStringLiteral(" (compressed data)"));
                } else {
                    m_scratch.resize(maxSize);
                    if (!decompressR2004(data, compSize, m_scratch.data(), maxSize, written))
                        throwCorrupt(what + QStringLiteral(" (compressed data)"));
                    written = std::min<size_t>(written, size_t(pageSize));
                    if (written > 0)
                        std::memcpy(dst + offset, m_scratch.data(), written);
                }
                std::memset(dst + offset + written, 0, size_t(pageSize - written));
            } else {
                // stored pages may be padded beyond the end of the section
                const size_t n = size_t(std::min<uint64_t>(compSize, pageSize));
                std::memcpy(dst + offset, data, n);
                std::memset(dst + offset + n, 0, size_t(pageSize - n));
            }
            filled = std::max<uint64_t>(filled, offset + pageSize);
        }
        std::memset(dst + filled, 0, size_t(size - filled));
        m_out.sections[name] = std::move(bytes);
    }

    const uint8_t* m_file;
    size_t m_size;
    DwgSections& m_out;
    uint64_t m_budget = 0;
    uint64_t m_inputWork = 0;
    uint64_t m_pageMapAddress = 0;
    uint32_t m_sectionMapId = 0;
    uint32_t m_pageCountHint = 0;
    std::unordered_map<int32_t, R2004Page> m_pages;
    std::vector<uint8_t> m_scratch;
};

} // namespace

void readContainerR2004(const QByteArray& file, DwgSections& out)
{
    R2004Reader(file, out).read();
    out.objectsBase = 0;
}

} // namespace cad::dwg::detail
