// The objects section written on several threads. An object's record depends only on the
// object and on what prepare() worked out (handles, classes, markers, application ids), so
// contiguous runs of the handle-ordered objects are written by workers into buffers of their
// own and joined in order. What must happen in writing order (a new handle or class) or is
// not safe off the main thread is written by the main thread at its place, so the bytes are
// the same for any number of threads.

#include "cad/db/BlockReference.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Hatch.h"
#include "cad/db/Line.h"
#include "cad/db/MText.h"
#include "cad/db/Polyline.h"
#include "cad/db/Text.h"
#include "cad/dwg/DwgWriterImpl.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

namespace cad::dwg {

namespace dwg_write_parallel {

using Impl = DwgWriter::Impl;

constexpr int kMaxWorkers = 4;
// Smaller drawings are written on the calling thread.
constexpr size_t kMinObjectsPerWorker = 4096;

// Kinds whose writers read nothing but their object, ids and the prepared data: they open no
// object and lay out no text (multi-line texts take extents laid out before).
bool writtenOnWorkers(const db::Object* o)
{
    static const db::ClassInfo* const kinds[] = {
        &db::BlockReference::desc(), &db::BlockTableRecord::desc(), &db::Polyline::desc(), &db::Hatch::desc(),
        &db::MText::desc(), &db::Text::desc(), &db::Line::desc()};
    return std::find(std::begin(kinds), std::end(kinds), &o->isA()) != std::end(kinds);
}

struct Chunk {
    size_t begin = 0, end = 0;
    std::unique_ptr<Impl> w;
    // Objects left to the main thread, each with the worker's bytes and map entries before it.
    struct Cut {
        size_t index, bytes, entries;
    };
    std::vector<Cut> cuts;
    std::exception_ptr error; // raised by the object at `end` (then the last one written)
    std::thread thread;
};

// A writer for a worker: what may change while it runs is copied now, on the main thread.
std::unique_ptr<Impl> newWorker(const Impl& main)
{
    auto w = std::make_unique<Impl>(main.db);
    w->onWorker = true;
    w->classes = main.classes;
    w->classByName = main.classByName;
    w->appIds = main.appIds;
    w->layerByName = main.layerByName;
    w->hModelSpace = main.hModelSpace;
    w->hPaperSpace = main.hPaperSpace;
    w->hLtByLayer = main.hLtByLayer;
    w->hLtByBlock = main.hLtByBlock;
    w->hLtContinuous = main.hLtContinuous;
    w->hLtControl = main.hLtControl;
    w->hBlockControl = main.hBlockControl;
    return w;
}

void runChunk(const Impl& main, Chunk& c, const std::atomic<bool>& stop)
{
    Impl& w = *c.w;
    // Not changed while objects are written: copied on the worker.
    w.markers = main.markers;
    w.dropped = main.dropped;
    w.extraAppIds = main.extraAppIds;
    w.objects.reserveBytes((c.end - c.begin) * 96);
    for (size_t i = c.begin; i < c.end; ++i) {
        if (stop.load(std::memory_order_relaxed)) {
            c.end = i;
            return;
        }
        db::Object* o = main.inHandleOrder[i];
        if (o->isErased())
            continue;
        const size_t bytes = w.objects.sizeBytes();
        const size_t entries = w.objectMap.size();
        if (!writtenOnWorkers(o)) {
            c.cuts.push_back({i, bytes, entries});
            continue;
        }
        w.instanceLog.clear();
        try {
            w.writeObject(o);
        } catch (const Impl::DeferToMain&) {
            w.objects.truncateBytes(bytes);
            w.objectMap.resize(entries);
            for (size_t idx : w.instanceLog)
                --w.classInstances[idx];
            c.cuts.push_back({i, bytes, entries});
        } catch (...) {
            c.error = std::current_exception();
            c.end = i;
            return;
        }
    }
}

// Joins the workers however the main thread leaves.
struct JoinWorkers {
    std::vector<Chunk>& chunks;
    std::atomic<bool>& stop;
    ~JoinWorkers()
    {
        stop = true;
        for (Chunk& c : chunks)
            if (c.thread.joinable())
                c.thread.join();
    }
};

} // namespace dwg_write_parallel

using namespace dwg_write_parallel;

void DwgWriter::Impl::writeObjects()
{
    objects.reserveBytes(size_t(db->numObjects()) * 96);
    objects.RL(0x0DCA);
    const size_t n = inHandleOrder.size();
    size_t threads = 1;
    if (maxThreads > 0) {
        threads = std::min(size_t(maxThreads), std::max<size_t>(n, 1));
    } else {
        const size_t hw = std::max(1u, std::thread::hardware_concurrency());
        threads = std::min({hw, size_t(kMaxWorkers), std::max<size_t>(n / kMinObjectsPerWorker, 1)});
    }
    if (threads <= 1) {
        for (db::Object* o : inHandleOrder)
            writeObject(o);
        return;
    }

    // Text layout is for the main thread: the workers take these extents.
    std::unordered_map<const db::Object*, std::pair<double, double>> extents;
    for (db::Object* o : inHandleOrder) {
        if (&o->isA() != &db::MText::desc() || o->isErased())
            continue;
        const db::MText::LayoutMetrics l = static_cast<const db::MText*>(o)->layoutMetrics();
        extents.emplace(o, std::make_pair(l.actualHeight, l.actualWidth));
    }

    std::vector<Chunk> chunks(threads);
    for (size_t k = 0; k < threads; ++k) {
        chunks[k].begin = n * k / threads;
        chunks[k].end = n * (k + 1) / threads;
        chunks[k].w = newWorker(*this);
        chunks[k].w->mtextExtents = &extents;
    }
    std::atomic<bool> stop {false};
    JoinWorkers joiner {chunks, stop};
    for (size_t k = 1; k < threads; ++k) {
        try {
            chunks[k].thread = std::thread([this, &chunks, k, &stop] { runChunk(*this, chunks[k], stop); });
        } catch (const std::system_error&) {
            // No thread: the main thread writes the chunk in turn.
        }
    }

    for (size_t k = 0; k < threads; ++k) {
        Chunk& c = chunks[k];
        if (c.thread.joinable())
            c.thread.join();
        else
            runChunk(*this, c, stop);
        Impl& w = *c.w;
        size_t from = 0, entry = 0;
        auto take = [&](size_t bytes, size_t entries) {
            const uint64_t shift = (objects.pos() >> 3) - from;
            for (size_t e = entry; e < entries; ++e)
                objectMap.emplace_back(w.objectMap[e].first, w.objectMap[e].second + shift);
            objects.bytes(w.objects.data() + from, bytes - from);
            from = bytes;
            entry = entries;
        };
        for (const Chunk::Cut& cut : c.cuts) {
            take(cut.bytes, cut.entries);
            writeObject(inHandleOrder[cut.index]);
        }
        take(w.objects.sizeBytes(), w.objectMap.size());
        if (c.error)
            std::rethrow_exception(c.error);
        if (classInstances.size() < w.classInstances.size())
            classInstances.resize(w.classInstances.size(), 0);
        for (size_t i = 0; i < w.classInstances.size(); ++i)
            classInstances[i] += w.classInstances[i];
        c.w.reset();
    }
}

} // namespace cad::dwg
