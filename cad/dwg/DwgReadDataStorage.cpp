// The data-storage section of 2013+ files: the modeler bodies of regions, solids and
// bodies, stored by the handle of their entity.
//
// Layout: a 128-byte file header, then segments, each with a 48-byte header (signature
// 0xD5AC, a six-character name, its size at +16). The segment index ("segidx") lists
// segment offsets and sizes; the data index ("datidx") lists records as (segment, offset,
// schema). A record in a "_data_" segment holds its size, an item count, the handle of its
// entity and the offset of its item; the items (a size, then the bytes) follow the records.
// A section that does not follow this layout is left alone: the bodies stay empty.

#include "cad/db/ModelerGeometry.h"
#include "cad/dwg/DwgReaderImpl.h"

#include <cstring>
#include <map>

namespace cad::dwg {

namespace {

class DataStorageView {
public:
    explicit DataStorageView(const QByteArray& b) : m_b(b) {}

    bool rl(uint64_t at, uint32_t& v) const
    {
        if (at > uint64_t(m_b.size()) || uint64_t(m_b.size()) - at < 4)
            return false;
        const auto* p = reinterpret_cast<const uint8_t*>(m_b.constData()) + at;
        v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        return true;
    }
    bool rll(uint64_t at, uint64_t& v) const
    {
        uint32_t lo = 0, hi = 0;
        if (!rl(at, lo) || !rl(at + 4, hi))
            return false;
        v = uint64_t(lo) | uint64_t(hi) << 32;
        return true;
    }
    // Content range [begin, end) of the segment named name at off.
    bool segment(uint64_t off, const char* name, uint64_t& begin, uint64_t& end) const
    {
        uint32_t size = 0;
        if (!rl(off + 16, size) || size < 48 || uint64_t(m_b.size()) - off < size)
            return false;
        const auto* p = reinterpret_cast<const uint8_t*>(m_b.constData()) + off;
        if (p[0] != 0xAC || p[1] != 0xD5 || std::memcmp(p + 2, name, 6) != 0)
            return false;
        begin = off + 48;
        end = off + size;
        return true;
    }
    QByteArray bytes(uint64_t at, uint64_t n) const { return m_b.mid(qsizetype(at), qsizetype(n)); }

private:
    const QByteArray& m_b;
};

struct DataStorageRecord {
    uint64_t segment = 0;
    uint64_t handle = 0;
    uint64_t itemOffset = 0;
};

} // namespace

void DwgReader::Impl::readDataStorage()
{
    const QByteArray* section = sections.section(QStringLiteral("AcDb:AcDsPrototype_1b"));
    if (!section || ver < FileVersion::R2013)
        return;
    const DataStorageView v(*section);
    uint32_t segidxOffset = 0, segidxCount = 0, datidxIndex = 0;
    if (!v.rl(0x18, segidxOffset) || !v.rl(0x20, segidxCount) || !v.rl(0x28, datidxIndex))
        return;
    uint64_t idxBegin = 0, idxEnd = 0;
    if (!v.segment(segidxOffset, "segidx", idxBegin, idxEnd) || segidxCount > (idxEnd - idxBegin) / 12)
        return;
    auto segmentOffset = [&](uint64_t i, uint64_t& off) { return i < segidxCount && v.rll(idxBegin + 12 * i, off); };

    uint64_t datOff = 0, datBegin = 0, datEnd = 0;
    uint32_t count = 0;
    if (!segmentOffset(datidxIndex, datOff) || !v.segment(datOff, "datidx", datBegin, datEnd) || !v.rl(datBegin, count)
        || count > (datEnd - datBegin) / 12)
        return;
    // Records by segment, and where the records of each segment end.
    std::vector<DataStorageRecord> records;
    std::map<uint64_t, std::pair<uint64_t, uint64_t>> contents; // segment -> content range
    std::map<uint64_t, uint64_t> tableEnds;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t seg = 0, off = 0;
        if (!v.rl(datBegin + 8 + 12 * uint64_t(i), seg) || !v.rl(datBegin + 12 + 12 * uint64_t(i), off))
            return;
        uint64_t segOff = 0;
        if (seg == 0 || !segmentOffset(seg, segOff))
            continue;
        auto it = contents.find(seg);
        if (it == contents.end()) {
            uint64_t b = 0, e = 0;
            if (!v.segment(segOff, "_data_", b, e))
                continue;
            it = contents.emplace(seg, std::make_pair(b, e)).first;
        }
        const auto [begin, end] = it->second;
        uint32_t size = 0, items = 0, item = 0;
        uint64_t handle = 0;
        if (end - begin < 20 || off > end - begin - 20 || !v.rl(begin + off, size) || !v.rl(begin + off + 4, items)
            || !v.rll(begin + off + 8, handle) || !v.rl(begin + off + 16, item))
            continue;
        if (size < 20 || size > end - begin - off)
            continue;
        tableEnds[seg] = std::max(tableEnds[seg], uint64_t(off) + size);
        if (size == 20 && items == 1)
            records.push_back({seg, handle, item});
    }

    const auto& ends = binaryModelerEnds();
    for (const DataStorageRecord& r : records) {
        const auto [begin, end] = contents[r.segment];
        const uint64_t at = begin + tableEnds[r.segment];
        if (r.itemOffset > end - at)
            continue;
        const uint64_t room = end - at - r.itemOffset;
        uint32_t n = 0;
        if (room < 4 || !v.rl(at + r.itemOffset, n) || n > room - 4)
            continue;
        const QByteArray body = v.bytes(at + r.itemOffset + 4, n);
        const bool binary = body.startsWith("ACIS BinaryFile") || body.startsWith("ASM BinaryFile");
        if (!binary || !(body.endsWith(ends[0]) || body.endsWith(ends[1])))
            continue; // thumbnails and other items
        const db::ObjectId id = db->getObjectId(db::Handle(r.handle), false);
        if (id.isNull())
            continue;
        if (auto e = id.tryOpen<db::ModelerGeometry>(db::kForWrite); e && !e->hasModelerData())
            e->setModelerData(body, true, 2);
    }
}

} // namespace cad::dwg
