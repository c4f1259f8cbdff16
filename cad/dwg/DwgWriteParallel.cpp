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
#include "cad/db/ProxyEntity.h"
#include "cad/db/Text.h"
#include "cad/dwg/DwgWriterImpl.h"

#include <QSet>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <functional>
#include <thread>

namespace cad::dwg {

namespace dwg_write_parallel {

using Impl = DwgWriter::Impl;

constexpr int kMaxWorkers = 4;
// Smaller drawings are written on the calling thread.
constexpr size_t kMinObjectsPerWorker = 4096;

// Kinds whose writers read nothing but their object, ids and the prepared data: they open no
// object (multi-line texts lay out through their kept metrics, which is safe on workers).
bool writtenOnWorkers(const db::Object* o)
{
    static const db::ClassInfo* const kinds[] = {&db::BlockReference::desc(),
                                                 &db::BlockTableRecord::desc(),
                                                 &db::Polyline::desc(),
                                                 &db::Hatch::desc(),
                                                 &db::MText::desc(),
                                                 &db::Text::desc(),
                                                 &db::Line::desc()};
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
    w->markerTable = &main.markers;
    return w;
}

// On the main thread, `scale` > 0 tells the main writer's progress at each object: the
// objects before the chunk, and those written of it `scale` times (the other chunks go at
// about the same pace meanwhile).
void runChunk(const Impl& main, Chunk& c, const std::atomic<bool>& stop, size_t scale = 0)
{
    const size_t total = main.inHandleOrder.size();
    const bool tell = scale > 0 && main.progress;
    Impl& w = *c.w;
    // Not changed while objects are written: copied on the worker.
    w.dropped = main.dropped;
    w.asProxy = main.asProxy;
    w.bookColorRecords = main.bookColorRecords;
    w.extraAppIds = main.extraAppIds;
    w.objects.reserveBytes((c.end - c.begin) * 96);
    for (size_t i = c.begin; i < c.end; ++i) {
        if (stop.load(std::memory_order_relaxed)) {
            c.end = i;
            return;
        }
        if (tell)
            main.progress(std::min(total, c.begin + (i - c.begin) * scale), total);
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

void DwgWriter::Impl::appendPiece(const BitWriter* from, size_t begin, size_t end)
{
    if (begin == end)
        return;
    const size_t here = objects.sizeBytes();
    if (here > objectsRunStart)
        objectPieces.push_back({&objects, objectsRunStart, here});
    objectsRunStart = here;
    objectPieces.push_back({from, begin, end});
    objectsBase += end - begin;
}

QByteArray DwgWriter::Impl::joinObjects()
{
    const size_t here = objects.sizeBytes();
    if (here > objectsRunStart)
        objectPieces.push_back({&objects, objectsRunStart, here});
    objectsRunStart = here;
    QByteArray out(qsizetype(objectsSize()), Qt::Uninitialized);
    char* to = out.data();
    for (const Piece& p : objectPieces) {
        std::memcpy(to, p.from->data() + p.begin, p.end - p.begin);
        to += p.end - p.begin;
    }
    objectPieces.clear();
    finishedWorkers.clear();
    return out;
}

size_t DwgWriter::Impl::objectThreads() const
{
    const size_t n = inHandleOrder.size();
    if (maxThreads > 0)
        return std::min(size_t(maxThreads), std::max<size_t>(n, 1));
    const size_t hw = std::max(1u, std::thread::hardware_concurrency());
    return std::min({hw, size_t(kMaxWorkers), std::max<size_t>(n / kMinObjectsPerWorker, 1)});
}

void DwgWriter::Impl::scanObjects(std::vector<std::pair<QString, QString>>& newApps)
{
    struct Scan {
        size_t begin = 0, end = 0;
        std::vector<size_t> events; // proxies and kinds without a writer
        std::vector<std::pair<QString, QString>> apps;
        std::exception_ptr error;
        std::thread thread;
    };
    const size_t n = inHandleOrder.size();
    const size_t threads = objectThreads();
    std::vector<Scan> scans(threads);
    // The calling thread tells how far its share is as the second half of the plan.
    auto step = [this, n](const Scan& s, size_t i) {
        if (planProgress && s.end > s.begin)
            planProgress(n + (i - s.begin) * n / (s.end - s.begin), 2 * n);
    };
    auto run = [this, &scans, &step](Scan& s) {
        const bool calling = &s == &scans[0];
        try {
            QSet<QString> seen;
            // Names as spelt, looked at once each: most objects repeat a few names.
            QSet<QString> looked;
            std::vector<QString> recent; // the first names looked at, compared in place
            for (size_t i = s.begin; i < s.end; ++i) {
                if (calling && (i - s.begin) % kPlanStepObjects == 0)
                    step(s, i);
                const db::Object* o = inHandleOrder[i];
                if (o->isErased())
                    continue;
                if (o->isKindOf<db::ProxyEntity>() || o->isKindOf<db::ProxyObject>() || !DwgWriter::canWrite(o))
                    s.events.push_back(i);
                for (db::XDataAppView a : o->packedXData()) {
                    if (a.nameEmpty()
                        || std::any_of(recent.begin(), recent.end(), [&](const QString& n) { return a.nameIs(n); }))
                        continue;
                    const QString name = a.name();
                    if (looked.contains(name))
                        continue;
                    looked.insert(name);
                    if (recent.size() < 64)
                        recent.push_back(name);
                    QString key = name.toUpper();
                    if (appIds.contains(key) || seen.contains(key))
                        continue;
                    seen.insert(key);
                    s.apps.emplace_back(std::move(key), name);
                }
            }
        } catch (...) {
            s.error = std::current_exception();
        }
    };
    for (size_t k = 0; k < threads; ++k) {
        scans[k].begin = n * k / threads;
        scans[k].end = n * (k + 1) / threads;
    }
    for (size_t k = 1; k < threads; ++k) {
        try {
            scans[k].thread = std::thread(run, std::ref(scans[k]));
        } catch (const std::system_error&) {
        }
    }
    run(scans[0]);
    for (size_t k = 1; k < threads; ++k) {
        if (scans[k].thread.joinable())
            scans[k].thread.join();
        else
            run(scans[k]);
    }
    for (Scan& s : scans) {
        if (s.error)
            std::rethrow_exception(s.error);
        for (size_t i : s.events) {
            db::Object* o = inHandleOrder[i];
            if (o->isKindOf<db::ProxyEntity>() || o->isKindOf<db::ProxyObject>()) {
                prepareProxy(o);
            } else {
                // Kinds without a writer yet are left out (and listed), not a failed save.
                dropped.insert(o->getHandle().value());
                ++droppedKinds[QLatin1String(o->isA().dxfName)];
            }
        }
        newApps.insert(newApps.end(), std::make_move_iterator(s.apps.begin()), std::make_move_iterator(s.apps.end()));
    }
    if (planProgress)
        planProgress(2 * n, 2 * n);
}

void DwgWriter::Impl::writeObjects()
{
    const size_t n = inHandleOrder.size();
    const size_t threads = objectThreads();
    // The section starts with its sentinel word.
    if (threads <= 1) {
        objects.reserveBytes(size_t(db->numObjects()) * 96);
        objects.RL(0x0DCA);
        for (size_t i = 0; i < n; ++i) {
            if (progress)
                progress(i, n);
            writeObject(inHandleOrder[i]);
        }
        if (progress)
            progress(n, n);
        return;
    }

    objects.reserveBytes(size_t(64) << 10);
    objects.RL(0x0DCA);
    std::vector<Chunk> chunks(threads);
    for (size_t k = 0; k < threads; ++k) {
        chunks[k].begin = n * k / threads;
        chunks[k].end = n * (k + 1) / threads;
        chunks[k].w = newWorker(*this);
    }
    std::atomic<bool> stop{false};
    JoinWorkers joiner{chunks, stop};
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
            runChunk(*this, c, stop, k == 0 ? threads : 1);
        Impl& w = *c.w;
        size_t from = 0, entry = 0;
        auto take = [&](size_t bytes, size_t entries) {
            const uint64_t shift = objectsSize() - from;
            for (size_t e = entry; e < entries; ++e)
                objectMap.emplace_back(w.objectMap[e].first, w.objectMap[e].second + shift);
            appendPiece(&w.objects, from, bytes);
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
        finishedWorkers.push_back(std::move(c.w));
    }
    if (progress)
        progress(n, n);
}

void DwgWriter::setProgress(std::function<void(size_t done, size_t total)> progress)
{
    d->progress = std::move(progress);
}

} // namespace cad::dwg
