// The 2007 container writer: data pages coded with Reed-Solomon, the section map, the page
// map, the coded file header and its copy at the end, laid out as AutoCAD lays them out.

#include "cad/Error.h"
#include "cad/dwg/DwgChecksum.h"
#include "cad/dwg/DwgCompression.h"
#include "cad/dwg/DwgObjectTypes.h"
#include "cad/dwg/DwgReedSolomon.h"
#include "cad/dwg/detail/DwgContainer.h"

#include <QStringList>
#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <functional>
#include <map>
#include <thread>
#include <vector>

namespace cad::dwg::detail {

namespace {

constexpr uint64_t kW2007PageBase = 0x480;
constexpr uint64_t kW2007MaxPageSize = 0xF800;
constexpr uint64_t kW2007RandomSeed = 0x5F3C2A7D91E4B608ull;
// Pages in a row that do not compress, at most, around which the pages are cut anew.
constexpr size_t kW2007MostStoredRun = 8;
// Most a section may hold per byte of the file; back references of at most 18 bytes cost 2
// or 3 bytes, which bounds the compression of a page below that.
constexpr uint64_t kW2007MaxRatio = 8;
constexpr size_t kW2007RatioMatch = 18;

// Fixed properties of the sections: hash code, encoding (1: plain data then parity,
// 4: interleaved code words), the "encrypted" flag, and the place of its pages.
struct W2007SectionKind {
    const char* name;
    uint32_t hash;
    int encoding;
    int encrypted;
};
const W2007SectionKind kW2007Kinds[] = {
    // in the order of the section map
    {"AcDb:Security", 0x4A0204EA, 1, 0},    {"AcDb:FileDepList", 0x6C4205CA, 1, 2},
    {"AcDb:VBAProject", 0x586E0544, 1, 2},  {"AcDb:AppInfoHistory", 0x96DE0737, 1, 0},
    {"AcDb:AppInfo", 0x3FA0043E, 1, 0},     {"AcDb:Preview", 0x40AA0473, 1, 0},
    {"AcDb:SummaryInfo", 0x717A060F, 1, 0}, {"AcDb:RevHistory", 0x60A205B3, 4, 0},
    {"AcDb:AcDbObjects", 0x674C05A9, 4, 0}, {"AcDb:ObjFreeSpace", 0x77E2061F, 4, 0},
    {"AcDb:Template", 0x4A1404CE, 4, 0},    {"AcDb:Handles", 0x3F6E0450, 4, 0},
    {"AcDb:Classes", 0x3F54045F, 4, 0},     {"AcDb:AuxHeader", 0x54F0050A, 4, 0},
    {"AcDb:Header", 0x32B803D9, 4, 0},
};
// File order of the data pages (ids from 3 on): summary, preview and application data first.
const char* const kW2007PageOrder[] = {
    "AcDb:SummaryInfo", "AcDb:Preview",    "AcDb:AppInfo",    "AcDb:AppInfoHistory", "AcDb:FileDepList",
    "AcDb:Security",    "AcDb:VBAProject", "AcDb:RevHistory", "AcDb:AcDbObjects",    "AcDb:ObjFreeSpace",
    "AcDb:Template",    "AcDb:Handles",    "AcDb:Classes",    "AcDb:AuxHeader",      "AcDb:Header",
};

// The generator AutoCAD fills padding and seeds with: 624 words initialised from a 64-bit
// seed, the first 128 of them as a 512-byte block, then pairs of words.
class W2007Random {
public:
    explicit W2007Random(uint64_t seed)
    {
        m_state[0] = uint32_t(seed) * 214013u + 2531011u;
        m_state[1] = uint32_t(seed >> 32) * 214013u + 2531011u;
        uint32_t prev = m_state[1];
        for (uint32_t i = 2; i < 624; ++i) {
            prev = ((prev >> 30) ^ prev) * 1812433253u + i;
            m_state[i] = prev;
        }
        for (int i = 0; i < 128; ++i)
            putLe32(m_block.data() + 4 * i, m_state[size_t(i)]);
        m_index = 128;
    }
    const std::array<uint8_t, 512>& block() const { return m_block; }
    uint64_t next64()
    {
        m_index += 2;
        if (m_index >= 623)
            m_index = 0;
        return m_state[m_index] | (uint64_t(m_state[m_index + 1]) << 32);
    }
    // A value of up to 10 bits hidden in random bits (used for the CRC seed).
    uint64_t encodeValue(uint32_t v)
    {
        const uint64_t r = next64();
        uint32_t low = uint32_t(r) & 0xDF7DF7DFu;
        uint32_t high = uint32_t(r >> 32) & 0xF7DF7DF7u;
        static const uint32_t lowBits[5] = {0x20, 0x800, 0x20000, 0x800000, 0x20000000};
        static const uint32_t highBits[5] = {0x8, 0x200, 0x8000, 0x200000, 0x8000000};
        for (int i = 0; i < 5; ++i) {
            if (v & (0x200u >> i))
                low |= lowBits[i];
            if (v & (0x10u >> i))
                high |= highBits[i];
        }
        return low | (uint64_t(high) << 32);
    }
    // Fills with the random block, repeated.
    void pad(uint8_t* p, size_t n) const
    {
        for (size_t at = 0; at < n; at += 512)
            std::memcpy(p + at, m_block.data(), std::min<size_t>(512, n - at));
    }

private:
    std::array<uint32_t, 624> m_state{};
    std::array<uint8_t, 512> m_block{};
    uint32_t m_index = 0;
};

inline uint64_t w2007Align(uint64_t v, uint64_t a) { return (v + a - 1) / a * a; }

struct W2007Page {
    int64_t id = 0;
    std::vector<uint8_t> bytes; // as stored in the file (a multiple of 0x20)
};

struct W2007SectionPage {
    uint64_t offset = 0; // in the section
    uint64_t dataSize = 0;
    int64_t id = 0;
    uint64_t size = 0;
    uint64_t compSize = 0;
    uint64_t checksum = 0;
    uint64_t crc = 0;
};

struct W2007Section {
    QString name;
    uint64_t size = 0;
    uint64_t maxSize = 0;
    uint64_t hash = 0;
    int encoding = 4;
    int encrypted = 0;
    std::vector<W2007SectionPage> pages;
};

class R2007Writer {
public:
    R2007Writer(const DwgSections& in, const std::function<void(size_t, size_t)>& pagesPacked)
        : m_in(in), m_random(kW2007RandomSeed), m_pagesPacked(pagesPacked)
    {
    }

    QByteArray write()
    {
        for (const char* name : {"AcDb:Header", "AcDb:Classes", "AcDb:Handles", "AcDb:AcDbObjects"})
            if (!m_in.section(QLatin1String(name)))
                throw Error(ErrorCode::InvalidInput, QStringLiteral("section %1 is missing").arg(QLatin1String(name)));
        collectSections();
        int64_t id = 3;
        std::vector<std::pair<W2007Section*, size_t>> planned; // section, page, in file order
        for (const QString& name : pageOrder())
            planSectionPages(sectionNamed(name), planned, id);
        std::vector<W2007Page> dataPages = packPages(planned);
        recutIncompressible(planned, dataPages);
        id = 3 + int64_t(dataPages.size());
        boundCompression(dataPages);
        const size_t pageMapEntries = dataPages.size() + 4;
        const SystemPage pmProbe = systemPage(std::vector<uint8_t>(pageMapEntries * 16, 0));
        placePreview(planned, dataPages, kW2007PageBase + 2 * pmProbe.bytes.size());

        // section map and its copy, then (two ids later) the page map and its copy
        const std::vector<uint8_t> sectionMap = buildSectionMap();
        const int64_t sectionMapId = id++;
        const int64_t sectionMap2Id = id++;
        id += 2;
        const int64_t pageMapId = id++;
        const int64_t pageMap2Id = id++;
        SystemPage sm = systemPage(sectionMap);

        // The page map lists every page with its size; its own size does not depend on the
        // offsets, so it can be built before the layout.
        std::vector<std::pair<uint64_t, int64_t>> entries; // size, id, in file order
        entries.emplace_back(pmProbe.bytes.size(), pageMapId);
        entries.emplace_back(pmProbe.bytes.size(), pageMap2Id);
        for (const W2007Page& p : dataPages)
            entries.emplace_back(p.bytes.size(), p.id);
        entries.emplace_back(sm.bytes.size(), sectionMapId);
        entries.emplace_back(sm.bytes.size(), sectionMap2Id);
        std::vector<uint8_t> pageMap(entries.size() * 16);
        for (size_t i = 0; i < entries.size(); ++i) {
            putLe64(pageMap.data() + 16 * i, entries[i].first);
            putLe64(pageMap.data() + 16 * i + 8, uint64_t(entries[i].second));
        }
        const SystemPage pm = systemPage(pageMap);

        // Layout: header, page map twice, data pages, section map twice, header copy.
        uint64_t dataBytes = 0;
        for (const auto& e : entries)
            dataBytes += e.first;
        const uint64_t fileSize = kW2007PageBase + dataBytes + 0x400;
        QByteArray file(qsizetype(fileSize), Qt::Initialization::Uninitialized);
        uint8_t* out = reinterpret_cast<uint8_t*>(file.data());
        std::memset(out, 0, kW2007PageBase);
        uint64_t at = kW2007PageBase;
        auto put = [&](const std::vector<uint8_t>& bytes) {
            std::memcpy(out + at, bytes.data(), bytes.size());
            at += bytes.size();
        };
        const uint64_t pageMapOffset = at - kW2007PageBase;
        put(pm.bytes);
        const uint64_t pageMap2Offset = at - kW2007PageBase;
        put(pm.bytes);
        std::vector<uint64_t> pagePositions;
        for (const W2007Page& p : dataPages) {
            pagePositions.push_back(at);
            put(p.bytes);
        }
        put(sm.bytes);
        put(sm.bytes);
        const uint64_t header2Offset = at - kW2007PageBase;

        // the file header fields
        uint8_t h[0x110] = {};
        putLe64(h + 0x00, 0x70);
        putLe64(h + 0x08, fileSize);
        putLe64(h + 0x10, pm.crcCompressed);
        putLe64(h + 0x18, pm.correction);
        putLe64(h + 0x20, m_random.next64());
        putLe64(h + 0x28, pageMap2Offset);
        putLe64(h + 0x30, uint64_t(pageMap2Id));
        putLe64(h + 0x38, pageMapOffset);
        putLe64(h + 0x40, uint64_t(pageMapId));
        putLe64(h + 0x48, header2Offset);
        putLe64(h + 0x50, pm.compSize);
        putLe64(h + 0x58, pm.size);
        putLe64(h + 0x60, entries.size());
        putLe64(h + 0x68, uint64_t(pageMap2Id));
        putLe64(h + 0x70, 0x20);
        putLe64(h + 0x78, 0x40);
        putLe64(h + 0x80, pm.crcUncompressed);
        putLe64(h + 0x88, 0xF800);
        putLe64(h + 0x90, 4);
        putLe64(h + 0x98, 1);
        putLe64(h + 0xA0, m_sections.size() + 1);
        putLe64(h + 0xA8, sm.crcUncompressed);
        putLe64(h + 0xB0, sm.compSize);
        putLe64(h + 0xB8, uint64_t(sectionMap2Id));
        putLe64(h + 0xC0, uint64_t(sectionMapId));
        putLe64(h + 0xC8, sm.size);
        putLe64(h + 0xD0, sm.crcCompressed);
        putLe64(h + 0xD8, sm.correction);
        putLe64(h + 0xE0, m_random.next64());
        putLe64(h + 0xE8, 0x60100);
        putLe64(h + 0xF0, 0); // CRC seed
        putLe64(h + 0xF8, m_random.encodeValue(0));
        putLe64(h + 0x100, kW2007RandomSeed);
        putLe64(h + 0x108, crc64Normal(crcSeed2007b(0, sizeof h), h, sizeof h));
        writeFileHeader(out, h);
        std::memcpy(out + at, out + 0x80, 0x400);

        writeMetadata(out, pagePositions, dataPages);
        return file;
    }

private:
    struct SystemPage {
        std::vector<uint8_t> bytes;
        uint64_t size = 0;
        uint64_t compSize = 0;
        uint64_t correction = 1;
        uint64_t crcCompressed = 0;
        uint64_t crcUncompressed = 0;
    };

    // Other readers decompress every page of these sections, whatever its sizes say. A small
    // one that would not compress gets zero bytes after its end (each ends with its own end
    // mark: sentinel, empty map page, or the last object), so that it does.
    void padIncompressible()
    {
        for (const char* name : {"AcDb:Header", "AcDb:Classes", "AcDb:Handles", "AcDb:AcDbObjects"}) {
            const QByteArray* bytes = m_in.section(QLatin1String(name));
            if (!bytes || uint64_t(bytes->size()) > kW2007MaxPageSize)
                continue;
            QByteArray padded = *bytes;
            std::vector<uint8_t> packed;
            while (true) {
                packed.clear();
                compressR2007(reinterpret_cast<const uint8_t*>(padded.constData()), size_t(padded.size()), packed);
                if (packed.size() < size_t(padded.size()) || uint64_t(padded.size()) + 32 > kW2007MaxPageSize)
                    break;
                padded.append(QByteArray(32, '\0'));
            }
            if (padded.size() != bytes->size())
                m_padded[QLatin1String(name)] = padded;
        }
    }

    const QByteArray* sectionData(const QString& name) const
    {
        auto it = m_padded.find(name);
        return it != m_padded.end() ? &it->second : m_in.section(name);
    }

    void collectSections()
    {
        padIncompressible();
        for (const W2007SectionKind& k : kW2007Kinds) {
            const QByteArray* bytes = sectionData(QLatin1String(k.name));
            if (!bytes)
                continue;
            W2007Section s;
            s.name = QLatin1String(k.name);
            s.hash = k.hash;
            s.encoding = k.encoding;
            s.encrypted = k.encrypted;
            s.size = uint64_t(bytes->size());
            m_sections.push_back(s);
        }
        // sections without a fixed kind go before the drawing's own
        for (const auto& entry : m_in.sections) {
            const QString& name = entry.first;
            if (std::any_of(std::begin(kW2007Kinds), std::end(kW2007Kinds),
                            [&](const W2007SectionKind& k) { return name == QLatin1String(k.name); }))
                continue;
            W2007Section s;
            s.name = name;
            s.size = uint64_t(entry.second.size());
            m_sections.insert(m_sections.begin(), s);
            m_extraNames << name;
        }
    }

    QStringList pageOrder() const
    {
        QStringList order;
        for (const char* n : kW2007PageOrder)
            if (m_in.section(QLatin1String(n)))
                order << QLatin1String(n);
        // others before the drawing's sections
        const qsizetype at = order.indexOf(QStringLiteral("AcDb:AcDbObjects"));
        for (qsizetype i = m_extraNames.size() - 1; i >= 0; --i)
            order.insert(at, m_extraNames[i]);
        return order;
    }

    W2007Section& sectionNamed(const QString& name)
    {
        for (W2007Section& s : m_sections)
            if (s.name == name)
                return s;
        throw Error(ErrorCode::Internal, name);
    }

    // Pages of a section: one page for the plainly coded ones, pages of at most 0xF800 bytes
    // for the others.
    void planSectionPages(W2007Section& s, std::vector<std::pair<W2007Section*, size_t>>& planned, int64_t& id)
    {
        if (s.encoding == 1)
            s.maxSize = std::max<uint64_t>(0x80, w2007Align(s.size, 0x80));
        else
            s.maxSize = kW2007MaxPageSize;
        uint64_t pageSize = s.encoding == 1 ? s.maxSize : kW2007MaxPageSize;
        // Pages of equal size: a short last page would not compress, and other readers
        // take every page of these sections as compressed.
        if (s.encoding != 1 && s.size > pageSize) {
            const uint64_t count = (s.size + pageSize - 1) / pageSize;
            pageSize = w2007Align((s.size + count - 1) / count, 0x20);
        }
        for (uint64_t offset = 0; offset < s.size; offset += pageSize) {
            W2007SectionPage sp;
            sp.offset = offset;
            sp.id = id++;
            sp.size = std::min(pageSize, s.size - offset);
            sp.dataSize = s.encoding == 1 ? s.maxSize : sp.size;
            s.pages.push_back(sp);
            planned.emplace_back(&s, s.pages.size() - 1);
        }
    }

    // Packs the planned pages. Each page depends on its own bytes only (the padding is the
    // fixed random block), so large sections are packed by a few threads; the result is the
    // same for any number of them.
    std::vector<W2007Page> packPages(const std::vector<std::pair<W2007Section*, size_t>>& planned)
    {
        std::vector<W2007Page> pages(planned.size());
        uint64_t total = 0;
        for (const auto& [s, i] : planned)
            total += s->pages[i].size;
        const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
        const size_t workers = total < 4 * kW2007MaxPageSize ? 1 : std::min<size_t>({hw, 4, planned.size()});
        std::atomic<size_t> next{0};
        std::vector<std::exception_ptr> failures(workers);
        auto work = [&](size_t w) {
            try {
                for (size_t j = next++; j < planned.size(); j = next++) {
                    if (w == 0 && m_pagesPacked)
                        m_pagesPacked(j, planned.size());
                    pages[j] = packPage(*planned[j].first, planned[j].first->pages[planned[j].second], 0);
                }
            } catch (...) {
                failures[w] = std::current_exception();
                next = planned.size();
            }
        };
        std::vector<std::thread> threads;
        for (size_t w = 1; w < workers; ++w)
            threads.emplace_back(work, w);
        work(0);
        for (std::thread& t : threads)
            t.join();
        for (const std::exception_ptr& e : failures)
            if (e)
                std::rethrow_exception(e);
        for (const auto& [s, i] : planned)
            if (s->name == QLatin1String("AcDb:Header"))
                m_headerPageCrc = s->pages[i].crc;
        return pages;
    }

    // The stored form of page sp of s: compressed (back references of at most maxMatch
    // bytes when given) where that makes the page smaller, else as it is; the plainly coded
    // sections are always stored.
    W2007Page packPage(const W2007Section& s, W2007SectionPage& sp, size_t maxMatch)
    {
        const uint8_t* data = reinterpret_cast<const uint8_t*>(sectionData(s.name)->constData()) + sp.offset;
        const uint64_t n = sp.size;
        std::vector<uint8_t> compressed;
        if (s.encoding == 4)
            compressR2007(data, size_t(n), compressed, maxMatch);
        const bool packed = s.encoding == 4 && compressed.size() < n;
        const uint8_t* stored = packed ? compressed.data() : data;
        sp.compSize = packed ? compressed.size() : n;
        sp.checksum = pageChecksum2007(0, data, size_t(n));
        sp.crc = crc64Mirrored(crcSeed2007a(0, sp.compSize), stored, size_t(sp.compSize));
        W2007Page page;
        page.id = sp.id;
        page.bytes =
            s.encoding == 1 ? encodePlain(stored, size_t(sp.compSize)) : encodeInterleaved(stored, size_t(sp.compSize));
        return page;
    }

    // Other readers take every page of these sections as compressed, so a page stored as it
    // is (data that does not compress: images, compressed data an object holds) reads as
    // garbage to them. Around such pages the section is cut anew, in pages that each hold
    // enough bytes that do compress; the pages are then numbered again in file order.
    void recutIncompressible(std::vector<std::pair<W2007Section*, size_t>>& planned, std::vector<W2007Page>& pages)
    {
        bool changed = false;
        for (W2007Section& s : m_sections) {
            if (s.encoding != 4 || s.pages.size() < 2)
                continue;
            for (size_t i = 0; i < s.pages.size(); ++i) {
                if (!storedAsIs(s.pages[i]))
                    continue;
                // the stored pages from i on and a neighbour or more on each side
                size_t last = i;
                while (last + 1 < s.pages.size() && storedAsIs(s.pages[last + 1]))
                    ++last;
                // a longer stretch of such data leaves pages that do not compress, however cut
                if (last - i >= kW2007MostStoredRun) {
                    i = last;
                    continue;
                }
                std::vector<W2007SectionPage> cut;
                std::vector<W2007Page> packed;
                size_t first = i;
                for (size_t widen = 1; widen <= 4 && packed.empty(); ++widen) {
                    first = i > widen ? i - widen : 0;
                    const size_t end = std::min(last + widen, s.pages.size() - 1);
                    packed = recutPages(s, s.pages[first].offset, s.pages[end].offset + s.pages[end].size, cut);
                    if (!packed.empty())
                        last = end;
                }
                if (packed.empty()) {
                    i = last;
                    continue;
                }
                // the new pages replace pages first..last in the section and in file order
                const auto at = std::find(planned.begin(), planned.end(), std::make_pair(&s, first)) - planned.begin();
                const size_t removed = last - first + 1;
                planned.erase(planned.begin() + at, planned.begin() + at + qsizetype(removed));
                pages.erase(pages.begin() + at, pages.begin() + at + qsizetype(removed));
                for (auto& entry : planned)
                    if (entry.first == &s && entry.second > last)
                        entry.second = entry.second + cut.size() - removed;
                for (size_t j = 0; j < cut.size(); ++j) {
                    planned.insert(planned.begin() + at + qsizetype(j), std::make_pair(&s, first + j));
                    pages.insert(pages.begin() + at + qsizetype(j), std::move(packed[j]));
                }
                s.pages.erase(s.pages.begin() + qsizetype(first), s.pages.begin() + qsizetype(last + 1));
                s.pages.insert(s.pages.begin() + qsizetype(first), cut.begin(), cut.end());
                changed = true;
                i = first + cut.size() - 1;
            }
        }
        if (!changed)
            return;
        for (size_t j = 0; j < planned.size(); ++j) {
            planned[j].first->pages[planned[j].second].id = int64_t(3 + j);
            pages[j].id = int64_t(3 + j);
        }
    }

    static bool storedAsIs(const W2007SectionPage& p) { return p.size > 0 && p.compSize >= p.size; }

    // Bytes [begin, end) of s packed in pages of at most kW2007MaxPageSize bytes that all
    // compress, as few as can be (`cut` their places); none when no such cut is found. The
    // cut is planned on what chunks of 1 KiB save when compressed on their own, each page
    // saving at least `needed` bytes, more where the pages do not compress after all.
    std::vector<W2007Page> recutPages(const W2007Section& s, uint64_t begin, uint64_t end,
                                      std::vector<W2007SectionPage>& cut)
    {
        constexpr uint64_t kChunk = 0x400;
        const uint8_t* data = reinterpret_cast<const uint8_t*>(sectionData(s.name)->constData());
        const size_t chunks = size_t((end - begin + kChunk - 1) / kChunk);
        std::vector<uint64_t> saved(chunks + 1, 0); // prefix sums
        std::vector<uint8_t> scratch;
        for (size_t c = 0; c < chunks; ++c) {
            const uint64_t from = begin + c * kChunk;
            const uint64_t n = std::min(kChunk, end - from);
            scratch.clear();
            compressR2007(data + from, size_t(n), scratch);
            saved[c + 1] = saved[c] + (scratch.size() < n ? n - scratch.size() : 0);
        }
        const size_t most = size_t(kW2007MaxPageSize / kChunk);
        constexpr size_t kNone = SIZE_MAX;
        std::vector<size_t> count(chunks + 1), from(chunks + 1);
        for (uint64_t needed : {256, 1024, 4096}) {
            std::fill(count.begin(), count.end(), kNone);
            count[0] = 0;
            for (size_t j = 1; j <= chunks; ++j)
                for (size_t i = j > most ? j - most : 0; i < j; ++i)
                    if (count[i] != kNone && saved[j] - saved[i] >= needed && count[i] + 1 < count[j]) {
                        count[j] = count[i] + 1;
                        from[j] = i;
                    }
            if (count[chunks] == kNone)
                break;
            cut.clear();
            for (size_t j = chunks; j > 0; j = from[j]) {
                W2007SectionPage sp;
                sp.offset = begin + from[j] * kChunk;
                sp.size = std::min(begin + j * kChunk, end) - sp.offset;
                sp.dataSize = sp.size;
                cut.insert(cut.begin(), sp);
            }
            std::vector<W2007Page> packed;
            for (W2007SectionPage& sp : cut) {
                packed.push_back(packPage(s, sp, 0));
                if (storedAsIs(sp))
                    break;
            }
            if (packed.size() == cut.size() && !storedAsIs(cut.back()))
                return packed;
        }
        cut.clear();
        return {};
    }

    // Readers seek to the preview's images by their positions in the file. The preview is
    // one plainly coded page placed before the drawing's pages, so its position is known once
    // the pages before it are packed: its image addresses are moved to it and the page is
    // packed again.
    void placePreview(const std::vector<std::pair<W2007Section*, size_t>>& planned, std::vector<W2007Page>& pages,
                      uint64_t firstPage)
    {
        uint64_t at = firstPage;
        for (size_t i = 0; i < pages.size(); ++i) {
            W2007Section& s = *planned[i].first;
            if (s.name != QLatin1String("AcDb:Preview")) {
                at += pages[i].bytes.size();
                continue;
            }
            QByteArray data = *sectionData(s.name);
            uint8_t* d = reinterpret_cast<uint8_t*>(data.data());
            if (data.size() < 21 || std::memcmp(d, kPreviewSentinel, 16) != 0)
                return;
            const size_t count = d[20];
            if (21 + 9 * count > size_t(data.size()))
                return;
            // The images follow the directory; whatever base the addresses had, the first
            // image now starts right after it.
            uint32_t first = UINT32_MAX;
            for (size_t e = 0; e < count; ++e)
                first = std::min(first, le32(d + 21 + 9 * e + 1));
            const int64_t shift = int64_t(at + 21 + 9 * count) - int64_t(first);
            if (count == 0 || shift == 0)
                return;
            for (size_t e = 0; e < count; ++e) {
                uint8_t* start = d + 21 + 9 * e + 1;
                putLe32(start, uint32_t(int64_t(le32(start)) + shift));
            }
            m_padded[s.name] = data;
            pages[i] = packPage(s, s.pages[planned[i].second], 0);
            return;
        }
    }

    // Other readers refuse a section that holds more than ten times the size of the whole
    // file (a guard against decompression bombs). The most compressed pages of such a
    // section are packed again with short back references until it holds at most eight.
    void boundCompression(std::vector<W2007Page>& pages)
    {
        auto fileBytes = [&]() {
            uint64_t total = kW2007PageBase + 0x400 + 4 * 0x400; // header, its copy, system pages
            for (const W2007Page& p : pages)
                total += p.bytes.size();
            return total;
        };
        for (W2007Section& s : m_sections) {
            if (s.encoding != 4 || s.size <= kW2007MaxRatio * fileBytes())
                continue;
            std::vector<size_t> order(s.pages.size());
            for (size_t i = 0; i < order.size(); ++i)
                order[i] = i;
            std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
                return s.pages[a].size * s.pages[b].compSize > s.pages[b].size * s.pages[a].compSize;
            });
            for (size_t i : order) {
                if (s.size <= kW2007MaxRatio * fileBytes())
                    break;
                W2007SectionPage& sp = s.pages[i];
                for (W2007Page& p : pages)
                    if (p.id == sp.id)
                        p = packPage(s, sp, kW2007RatioMatch);
                if (s.name == QLatin1String("AcDb:Header"))
                    m_headerPageCrc = sp.crc;
            }
        }
    }

    // Interleaved data code words, the page rounded up to 0x20 bytes.
    std::vector<uint8_t> encodeInterleaved(const uint8_t* data, size_t n) const
    {
        if (n > kW2007MaxPageSize)
            throw Error(ErrorCode::Internal, QStringLiteral("page too large"));
        const ReedSolomon& rs = ReedSolomon::dataCode();
        const size_t aligned = size_t(w2007Align(n, 8));
        const size_t words = (aligned + 250) / 251;
        std::vector<uint8_t> plain(words * 251);
        std::memcpy(plain.data(), data, n);
        std::memset(plain.data() + n, 0, aligned - n);
        m_random.pad(plain.data() + aligned, plain.size() - aligned);
        std::vector<uint8_t> out(size_t(w2007Align(words * 255, 0x20)));
        rs.encodeInterleaved(plain.data(), words, out.data());
        m_random.pad(out.data() + words * 255, out.size() - words * 255);
        return out;
    }

    // The data as it is (padded to 8 bytes), then the parity of each code word.
    std::vector<uint8_t> encodePlain(const uint8_t* data, size_t n) const
    {
        const ReedSolomon& rs = ReedSolomon::dataCode();
        const size_t aligned = size_t(w2007Align(n, 8));
        const size_t words = (aligned + 250) / 251;
        std::vector<uint8_t> out(size_t(w2007Align(aligned + 4 * words, 0x20)));
        std::memcpy(out.data(), data, n);
        std::memset(out.data() + n, 0, aligned - n);
        uint8_t word[255];
        for (size_t w = 0; w < words; ++w) {
            const size_t at = w * 251;
            const size_t len = std::min<size_t>(251, aligned - at);
            std::memcpy(word, out.data() + at, len);
            std::memset(word + len, 0, 251 - len);
            rs.encode(word);
            std::memcpy(out.data() + aligned + 4 * w, word + 251, 4);
        }
        const size_t used = aligned + 4 * words;
        m_random.pad(out.data() + used, out.size() - used);
        return out;
    }

    std::vector<uint8_t> buildSectionMap() const
    {
        std::vector<uint8_t> out;
        auto u64 = [&](uint64_t v) {
            const size_t at = out.size();
            out.resize(at + 8);
            putLe64(out.data() + at, v);
        };
        for (const W2007Section& s : m_sections) {
            u64(s.size);
            u64(s.maxSize);
            u64(uint64_t(s.encrypted));
            u64(s.hash);
            u64(uint64_t(s.name.size() + 1) * 2);
            u64(0);
            u64(uint64_t(s.encoding));
            u64(s.pages.size());
            for (QChar c : s.name) {
                out.push_back(uint8_t(c.unicode()));
                out.push_back(uint8_t(c.unicode() >> 8));
            }
            out.push_back(0);
            out.push_back(0);
            for (const W2007SectionPage& p : s.pages) {
                u64(p.offset);
                u64(p.dataSize);
                u64(uint64_t(p.id));
                u64(p.size);
                u64(p.compSize);
                u64(p.checksum);
                u64(p.crc);
            }
        }
        // the closing empty description
        u64(0);
        u64(kW2007MaxPageSize);
        u64(0);
        u64(0);
        u64(0);
        u64(0);
        u64(4);
        u64(0);
        return out;
    }

    // A system page: as many copies of the compressed data as fit in the page, coded with
    // the system code in interleaved words.
    SystemPage systemPage(const std::vector<uint8_t>& raw) const
    {
        SystemPage p;
        p.size = raw.size();
        std::vector<uint8_t> data;
        compressR2007(raw.data(), raw.size(), data);
        if (data.size() >= raw.size())
            data = raw;
        p.compSize = data.size();
        // the page size follows from the uncompressed size alone (the page map holds its own)
        const uint64_t aligned = w2007Align(p.compSize, 8);
        const uint64_t minWords = (w2007Align(p.size, 8) + 238) / 239;
        const uint64_t pageSize = std::max<uint64_t>(0x400, w2007Align(minWords * 255, 0x20));
        uint64_t correction = 1;
        while (correction < 16 && ((aligned * (correction + 1) + 238) / 239) * 255 <= pageSize)
            ++correction;
        p.correction = correction;
        const uint64_t words = (aligned * correction + 238) / 239;
        std::vector<uint8_t> plain(size_t(words * 239));
        for (uint64_t c = 0; c < correction; ++c) {
            uint8_t* dst = plain.data() + c * aligned;
            std::memcpy(dst, data.data(), data.size());
            std::memset(dst + data.size(), 0, size_t(aligned - data.size()));
        }
        m_random.pad(plain.data() + aligned * correction, size_t(plain.size() - aligned * correction));
        p.bytes.resize(size_t(pageSize));
        ReedSolomon::systemCode().encodeInterleaved(plain.data(), size_t(words), p.bytes.data());
        m_random.pad(p.bytes.data() + words * 255, size_t(pageSize - words * 255));
        p.crcCompressed = crc64Mirrored(crcSeed2007a(0, p.compSize), data.data(), data.size());
        p.crcUncompressed = crc64Mirrored(crcSeed2007a(0, p.size), raw.data(), raw.size());
        return p;
    }

    // 0x80..0x480: three system code words holding the check values and the compressed
    // header fields, padding, and the five check values at 0x458.
    void writeFileHeader(uint8_t* out, const uint8_t* fields)
    {
        std::vector<uint8_t> packed;
        compressR2007(fields, 0x110, packed);
        uint8_t block[3 * 239];
        m_random.pad(block, sizeof block);
        putLe64(block + 0, m_headerPageCrc);
        putLe64(block + 8, m_random.next64());
        putLe64(block + 16, crc64Normal(crcSeed2007b(0, packed.size()), packed.data(), packed.size()));
        putLe32(block + 24, uint32_t(packed.size()));
        putLe32(block + 28, 0);
        std::memcpy(block + 32, packed.data(), packed.size());
        ReedSolomon::systemCode().encodeInterleaved(block, 3, out + 0x80);
        m_random.pad(out + 0x80 + 3 * 255, 0x3D8 - 3 * 255);

        // check values: two CRCs over values mixed from two random seeds
        const uint64_t seed1 = m_random.next64();
        const uint64_t seed2 = m_random.next64();
        auto rot = [](uint64_t v, uint64_t by) {
            const int r = int(by & 0x1F);
            return r == 0 ? v : (v << r) | (v >> (64 - r));
        };
        uint64_t v[8];
        uint8_t buf[64];
        v[0] = rot(seed1, seed2);
        v[1] = rot(v[0], v[0]);
        v[2] = rot(seed2, v[1]);
        v[3] = rot(v[2], v[2]);
        v[4] = rot(seed1, v[3]);
        v[5] = rot(v[4], v[4]);
        v[6] = rot(v[5], v[5]);
        v[7] = rot(v[6], v[6]);
        for (int i = 0; i < 8; ++i)
            putLe64(buf + 8 * i, v[i]);
        const uint64_t crc1 = crc64Normal(~seed2, buf, 64);
        v[0] = rot(seed1, seed2);
        v[1] = rot(crc1, v[0]);
        v[2] = rot(seed2, v[1]);
        v[3] = rot(crc1, v[2]);
        v[4] = rot(seed1, v[3]);
        v[5] = rot(crc1, v[4]);
        v[6] = rot(seed2, v[5]);
        v[7] = rot(v[6], v[6]);
        for (int i = 0; i < 8; ++i)
            putLe64(buf + 8 * i, v[i]);
        const uint64_t crc2 = crc64Normal(~seed1, buf, 64);
        uint8_t* c = out + 0x458;
        putLe64(c, crc1);
        putLe64(c + 8, crc2);
        putLe64(c + 16, seed1);
        putLe64(c + 24, seed2);
        putLe64(c + 32, m_random.encodeValue(0));
    }

    // 0x00..0x80: version, maintenance release, preview and other addresses, code page.
    void writeMetadata(uint8_t* out, const std::vector<uint64_t>& positions, const std::vector<W2007Page>& pages) const
    {
        std::memcpy(out, "AC1021", 6);
        out[0x0B] = uint8_t(m_in.maintenanceVersion);
        out[0x0C] = 3;
        auto firstPageOf = [&](const char* name) -> uint32_t {
            for (const W2007Section& s : m_sections) {
                if (s.name != QLatin1String(name) || s.pages.empty())
                    continue;
                for (size_t i = 0; i < pages.size(); ++i)
                    if (pages[i].id == s.pages.front().id)
                        return uint32_t(positions[i]);
            }
            return 0;
        };
        putLe32(out + 0x0D, firstPageOf("AcDb:Preview"));
        out[0x11] = 0x1F; // version and release of the writing application
        out[0x12] = 0x08;
        putLe16(out + 0x13, uint16_t(m_in.codepage));
        out[0x16] = 0x1F;
        out[0x17] = 0x08;
        putLe32(out + 0x20, firstPageOf("AcDb:SummaryInfo"));
        putLe32(out + 0x24, firstPageOf("AcDb:VBAProject"));
        putLe32(out + 0x28, 0x80);
        putLe32(out + 0x2C, firstPageOf("AcDb:AppInfo"));
        putLe32(out + 0x30, firstPageOf("AcDb:AppInfoHistory"));
    }

    const DwgSections& m_in;
    mutable W2007Random m_random;
    const std::function<void(size_t, size_t)>& m_pagesPacked;
    std::vector<W2007Section> m_sections;
    QStringList m_extraNames;
    std::map<QString, QByteArray> m_padded;
    uint64_t m_headerPageCrc = 0;
};

} // namespace

QByteArray writeContainerR2007(const DwgSections& sections, const std::function<void(size_t, size_t)>& pagesPacked)
{
    return R2007Writer(sections, pagesPacked).write();
}

} // namespace cad::dwg::detail
