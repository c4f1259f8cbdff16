// Kept records of unmodelled non-graphical kinds whose data is laid out alike in the file's
// version and in 2007: written with a 2007 header and the object's own bits as they are.

#include "cad/Error.h"
#include "cad/dwg/DwgBitReader.h"
#include "cad/dwg/DwgKeptRecord.h"
#include "cad/dwg/DwgWriterImpl.h"

#include <QString>
#include <algorithm>
#include <vector>

namespace cad::dwg {

namespace {

struct KeptKind {
    const char* dxfName;
    FileVersion from, to; // versions whose records match the 2007 layout bit for bit
};

// Checked against the examples of every version: the object's own data, texts and handles
// are the same bits as in the 2007 file. A kind goes only where the objects it works with
// go too: the associative network with its actions, dependencies and parameters (2010: the
// parameters of older files and the network of newer ones are laid out otherwise), the
// evaluation graph with the solid history it evaluates (the sweep of 2000 and older differs).
constexpr KeptKind kKeptKinds[] = {
    {"ACDBASSOCNETWORK", FileVersion::R2010, FileVersion::R2010},
    {"ACDBASSOCACTION", FileVersion::R2010, FileVersion::R2010},
    {"ACDBASSOCALIGNEDDIMACTIONBODY", FileVersion::R2010, FileVersion::R2010},
    {"ACDBASSOCDEPENDENCY", FileVersion::R2010, FileVersion::R2010},
    {"ACDBASSOCGEOMDEPENDENCY", FileVersion::R2010, FileVersion::R2010},
    {"ACDBASSOCOSNAPPOINTREFACTIONPARAM", FileVersion::R2010, FileVersion::R2010},
    {"ACDBASSOCVERTEXACTIONPARAM", FileVersion::R2010, FileVersion::R2010},
    {"ACDBASSOCPERSSUBENTMANAGER", FileVersion::R14, FileVersion::R2010},
    {"ACDBPERSSUBENTMANAGER", FileVersion::R14, FileVersion::R2010},
    {"ACAD_EVALUATION_GRAPH", FileVersion::R2004, FileVersion::R2018},
    {"ACSH_HISTORY_CLASS", FileVersion::R2004, FileVersion::R2018},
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
        out.textsBegin = out.textsEnd = 0;
        if (v >= FileVersion::R2007) {
            // The last data bit says whether texts follow in their own stream, which ends
            // with its size.
            if (handleStart == out.dataBegin)
                return false;
            BitReader f = r;
            f.setPos(handleStart - 1);
            out.dataEnd = handleStart - 1;
            if (f.B()) {
                if (out.dataEnd < out.dataBegin + 16)
                    return false;
                uint64_t p = out.dataEnd - 16;
                f.setPos(p);
                uint64_t size = f.RS();
                if (size & 0x8000) {
                    if (p < out.dataBegin + 16)
                        return false;
                    p -= 16;
                    f.setPos(p);
                    size = (size & 0x7FFF) | (uint64_t(f.RS()) << 15);
                }
                if (size > p - out.dataBegin)
                    return false;
                out.textsEnd = p;
                out.textsBegin = p - size;
                out.dataEnd = out.textsBegin;
            }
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

std::vector<uint64_t> keptRecordReferences(const db::ProxyData& pd, uint64_t handle)
{
    std::vector<uint64_t> out;
    KeptRecordLayout l;
    if (!keptRecordLayout(pd, handle, l))
        return out;
    BitReader h(reinterpret_cast<const uint8_t*>(pd.record.constData()), size_t(pd.record.size()));
    h.setEnd(l.handlesEnd);
    h.setPos(l.handlesBegin);
    while (h.pos() < l.handlesEnd) {
        const uint64_t target = h.H().absolute(handle);
        if (target)
            out.push_back(target);
    }
    return out;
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
    r.setPos(layout.textsBegin);
    for (uint64_t n = layout.textsEnd - layout.textsBegin; n > 0;) {
        const unsigned take = unsigned(std::min<uint64_t>(n, 32));
        str.bits(r.bits(take), take);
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

namespace cad::dwg {

void DwgWriter::Impl::dropKeptWithLostReferences()
{
    // A converted object whose owner or own references are left out goes too, until no
    // written one points at a missing object.
    std::vector<const db::ProxyObject*> kept(keptConverted.begin(), keptConverted.end());
    auto lost = [&](uint64_t h) {
        if (dropped.count(h))
            return true;
        const db::ObjectId id = db->getObjectId(db::Handle(h), false);
        return id.isNull() || id.isErased() || !id.openObject(db::kForRead);
    };
    for (bool changed = true; changed;) {
        changed = false;
        for (auto it = kept.begin(); it != kept.end();) {
            const db::ProxyObject* p = *it;
            const uint64_t h = p->getHandle().value();
            const std::vector<uint64_t> refs = keptRecordReferences(p->proxyData(), h);
            const bool orphan = !p->ownerId().isNull() && lost(p->ownerId().getHandle().value());
            if (orphan || std::any_of(refs.begin(), refs.end(), lost)) {
                dropped.insert(h);
                ++droppedKinds[p->proxyData().dxfName];
                it = kept.erase(it);
                changed = true;
            } else {
                ++it;
            }
        }
    }
}

} // namespace cad::dwg
