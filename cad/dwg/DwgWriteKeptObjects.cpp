// Kept records of unmodelled non-graphical kinds whose data is laid out alike in the file's
// version and in 2007: written with a 2007 header and the object's own bits as they are.

#include "cad/Error.h"
#include "cad/dwg/DwgBitReader.h"
#include "cad/dwg/DwgKeptRecord.h"
#include "cad/dwg/DwgWriterImpl.h"

#include <QString>
#include <algorithm>

namespace cad::dwg {

namespace {

struct KeptKind {
    const char* dxfName;
    FileVersion from, to; // versions whose records match the 2007 layout bit for bit
};

// Checked against the examples of every version: the object's own data and handles are the
// same bits as in the 2007 file, and the 2007 record holds no texts.
constexpr KeptKind kKeptKinds[] = {
    {"ACDBASSOCNETWORK", FileVersion::R14, FileVersion::R2010},
    {"ACDBASSOCACTION", FileVersion::R14, FileVersion::R2010},
    {"ACDBASSOCALIGNEDDIMACTIONBODY", FileVersion::R14, FileVersion::R2010},
    {"ACDBASSOCPERSSUBENTMANAGER", FileVersion::R14, FileVersion::R2010},
    {"ACDBPERSSUBENTMANAGER", FileVersion::R14, FileVersion::R2010},
    // Alike up to 2018, but owned by the action: carried along with the network only.
    {"ACDBASSOCDEPENDENCY", FileVersion::R14, FileVersion::R2010},
    {"ACAD_EVALUATION_GRAPH", FileVersion::R14, FileVersion::R2018},
    {"ACSH_HISTORY_CLASS", FileVersion::R14, FileVersion::R2018},
    {"ACSH_SWEEP_CLASS", FileVersion::R2004, FileVersion::R2018},
};

} // namespace

bool keptRecordLayout(const db::ProxyData& pd, uint64_t handle, KeptRecordLayout& out)
{
    if (pd.record.isEmpty() || pd.fileVersion < int(FileVersion::R13) || pd.fileVersion > int(FileVersion::R2018))
        return false;
    const auto v = FileVersion(pd.fileVersion);
    const uint64_t total = uint64_t(pd.record.size()) * 8;
    try {
        BitReader r(reinterpret_cast<const uint8_t*>(pd.record.constData()), size_t(pd.record.size()));
        r.OT(v);
        uint64_t handleStart = pd.recordBits;
        if (v >= FileVersion::R2000 && v < FileVersion::R2010)
            r.RL();
        if (r.H().value != handle)
            return false;
        for (;;) {
            const unsigned size = r.BS();
            if (size == 0)
                break;
            r.H();
            r.skip(uint64_t(size) * 8);
        }
        if (v <= FileVersion::R14)
            handleStart = r.RL();
        const uint32_t reactors = r.BL();
        const bool xdicMissing = v >= FileVersion::R2004 && r.B();
        if (v >= FileVersion::R2013)
            r.B();
        if (handleStart > total || handleStart < r.pos() || uint64_t(reactors) * 8 > total - handleStart)
            return false;
        out.dataBegin = r.pos();
        out.dataEnd = handleStart;
        if (v >= FileVersion::R2007) {
            // The last data bit says whether texts follow in their own stream.
            if (handleStart == out.dataBegin)
                return false;
            BitReader f = r;
            f.setPos(handleStart - 1);
            if (f.B())
                return false;
            out.dataEnd = handleStart - 1;
        }
        BitReader h(reinterpret_cast<const uint8_t*>(pd.record.constData()), size_t(pd.record.size()));
        h.setPos(handleStart);
        h.H(); // owner
        for (uint32_t i = 0; i < reactors; ++i)
            h.H();
        if (!xdicMissing)
            h.H();
        out.handlesBegin = h.pos();
        // Whole handles only: the bits after the last one pad the record.
        while (total - h.pos() >= 8) {
            const uint64_t at = h.pos();
            const unsigned counter = h.bits(8) & 0xF;
            if (total - h.pos() < uint64_t(counter) * 8) {
                h.setPos(at);
                break;
            }
            h.skip(uint64_t(counter) * 8);
        }
        out.handlesEnd = h.pos();
        return true;
    } catch (const Error&) {
        return false;
    }
}

bool keptRecordConvertible(const db::ProxyData& pd, uint64_t handle)
{
    if (pd.fileVersion == int(FileVersion::R2007))
        return false; // written back as it is
    bool known = false;
    for (const KeptKind& k : kKeptKinds)
        if (pd.dxfName == QLatin1String(k.dxfName) && pd.fileVersion >= int(k.from) && pd.fileVersion <= int(k.to))
            known = true;
    KeptRecordLayout layout;
    return known && pd.objectType >= 500 && keptRecordLayout(pd, handle, layout);
}

bool DwgWriter::Impl::writeKeptObject(const db::ProxyObject* obj)
{
    const db::ProxyData& pd = obj->proxyData();
    const uint64_t handle = obj->getHandle().value();
    KeptRecordLayout layout;
    if (!keptRecordConvertible(pd, handle) || !keptRecordLayout(pd, handle, layout))
        return false;
    BitReader r(reinterpret_cast<const uint8_t*>(pd.record.constData()), size_t(pd.record.size()));
    beginObject(classNumber(pd.dxfName, pd.className, pd.appName, pd.proxyFlags, false), handle);
    commonObject(obj);
    r.setPos(layout.dataBegin);
    for (uint64_t n = layout.dataEnd - layout.dataBegin; n > 0;) {
        const unsigned take = unsigned(std::min<uint64_t>(n, 32));
        dat.bits(r.bits(take), take);
        n -= take;
    }
    commonObjectHandles(obj);
    r.setPos(layout.handlesBegin);
    for (uint64_t n = layout.handlesEnd - layout.handlesBegin; n > 0;) {
        const unsigned take = unsigned(std::min<uint64_t>(n, 32));
        hdl.bits(r.bits(take), take);
        n -= take;
    }
    endObject();
    return true;
}

} // namespace cad::dwg
