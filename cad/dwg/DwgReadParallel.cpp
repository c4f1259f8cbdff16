// The objects of a drawing decoded on several threads. The object map is taken in chunks:
// the workers decode the records of a chunk into objects while the database and the
// reader's lists stand still, then the main thread adds them in file order with what their
// reads noted (sub-entity and block lists, block names), as the serial read does. A record
// whose read needs what only the main thread may do (a new id, damage to note, an
// application not named yet, a kind not decoded off the main thread) is read by the main
// thread at its place, so the database is the same for any number of threads.

#include "cad/db/HostAppServices.h"
#include "cad/dwg/DwgObjectTypes.h"
#include "cad/dwg/DwgReaderImpl.h"

#include <QThread>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

namespace cad::dwg {

namespace {

// Smaller drawings are read on the calling thread.
constexpr size_t kMinParallelObjects = 20000;
// Objects a worker takes at a time (at most), and chunks of that many tasks per thread.
constexpr size_t kTaskObjects = 512;
constexpr size_t kTasksPerThread = 8;

// Helpers that run one job on every thread, the calling one included, and wait for all.
class Pool {
public:
    explicit Pool(size_t threads)
    {
        // Without a thread more, those made share the work.
        for (size_t k = 1; k < threads; ++k) {
            try {
                m_threads.emplace_back([this, k] { loop(k); });
            } catch (const std::system_error&) {
                break;
            }
        }
    }
    ~Pool()
    {
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_start.notify_all();
        for (std::thread& t : m_threads)
            t.join();
    }
    void run(const std::function<void(size_t)>& job)
    {
        {
            std::lock_guard lock(m_mutex);
            m_job = &job;
            m_running = m_threads.size();
            ++m_generation;
        }
        m_start.notify_all();
        job(0);
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [this] { return m_running == 0; });
        m_job = nullptr;
    }

private:
    void loop(size_t k)
    {
        uint64_t seen = 0;
        for (;;) {
            const std::function<void(size_t)>* job;
            {
                std::unique_lock lock(m_mutex);
                m_start.wait(lock, [&] { return m_quit || m_generation != seen; });
                if (m_quit)
                    return;
                seen = m_generation;
                job = m_job;
            }
            (*job)(k);
            std::lock_guard lock(m_mutex);
            if (--m_running == 0)
                m_done.notify_one();
        }
    }

    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_start, m_done;
    const std::function<void(size_t)>* m_job = nullptr;
    size_t m_running = 0;
    uint64_t m_generation = 0;
    bool m_quit = false;
};

// A record decoded on a worker; without an object the main thread reads it.
struct Decoded {
    db::ObjectPtr<db::Object> obj;
    DwgObjectInfo oi;
    DwgReader::Impl* by = nullptr;
    // What the read added to the worker's lists.
    uint32_t subsBegin = 0, subsEnd = 0, blocksBegin = 0, blocksEnd = 0, xdataBegin = 0, xdataEnd = 0;
    bool blockName = false;
};

} // namespace

size_t DwgReader::Impl::objectThreads() const
{
    // MORVA_DWG_READ_THREADS sets the number for reads that do not (to compare in benchmarks).
    static const int fromEnvironment = qEnvironmentVariableIntValue("MORVA_DWG_READ_THREADS");
    const int forced = maxThreads > 0 ? maxThreads : fromEnvironment;
    if (forced > 0)
        return std::min(size_t(forced), std::max<size_t>(objectMap.size() / 64, 1));
    if (objectMap.size() < kMinParallelObjects)
        return 1;
    return size_t(std::max(QThread::idealThreadCount(), 1));
}

void DwgReader::Impl::resolveWorkerKinds()
{
    // Kinds whose reads touch nothing shared but the ids, the application names and the
    // lists merged after them.
    // Not BLOCK and ENDBLK: whether one is kept as a handle depends on its block record and
    // layer "0" being read before it.
    static constexpr int kFixed[] = {kTypeText,    kTypeAttrib,     kTypeAttdef,   kTypeSeqend,     kTypeInsert,
                                     kTypeMinsert, kTypeVertex2d,   kTypeVertex3d, kTypePolyline2d, kTypePolyline3d,
                                     kTypeArc,     kTypeCircle,     kTypeLine,     kTypeMtext,      kTypeLwpline,
                                     kTypeHatch,   kTypeBlockHeader};
    workerKinds.assign(kinds.size(), 0);
    for (const int type : kFixed)
        if (size_t(type) < kinds.size() && kinds[size_t(type)])
            workerKinds[size_t(type)] = 1;
    for (size_t i = 0; i < classes.size(); ++i)
        if (kinds[500 + i]
            && (classes[i].dxfName == QLatin1String("LWPOLYLINE") || classes[i].dxfName == QLatin1String("HATCH")))
            workerKinds[500 + i] = 1;
}

db::ObjectId DwgReader::Impl::existingIdOf(uint64_t h)
{
    if (!h)
        return db::ObjectId();
    db::ObjectId id = db->getObjectId(db::Handle(h), false);
    if (id.isNull())
        throw DeferToMain{};
    return id;
}

void DwgReader::Impl::readObjectsOnThreads(size_t threads, size_t& inLostPages)
{
    resolveWorkerKinds();
    // The ids of the listed objects are made first, so that a record naming an object
    // further on in its chunk (its block, its extension dictionary) is decoded on a worker.
    // An id made so for an object the read leaves out names nothing, as any id whose object
    // is missing.
    for (const auto& [handle, offset] : objectMap)
        (void)idOf(handle);
    // A reader for each thread: what it reads of the main one is copied now.
    std::vector<std::unique_ptr<Impl>> workers;
    for (size_t k = 0; k < threads; ++k) {
        auto w = std::make_unique<Impl>(sections, nullptr);
        w->mainReader = this;
        w->db = db;
        w->classes = classes;
        w->kinds = kinds;
        w->workerKinds = workerKinds;
        w->objects = objects;
        w->lostObjectBytes = lostObjectBytes;
        w->keepUnread = keepUnread;
        w->hMs = hMs;
        w->hPs = hPs;
        w->hLtByLayer = hLtByLayer;
        w->hLtByBlock = hLtByBlock;
        w->hLtContinuous = hLtContinuous;
        workers.push_back(std::move(w));
    }
    Pool pool(threads);
    const size_t n = objectMap.size();
    // Small drawings (read so only when the threads are forced) still take several chunks.
    const size_t task = std::clamp<size_t>(n / (threads * kTasksPerThread * 4), 1, kTaskObjects);
    // The chunks grow from one task per thread: the tables (and the applications that XData
    // names) at the start of the map are added before most records are decoded.
    const size_t chunkSize = task * kTasksPerThread * threads;
    std::vector<Decoded> decoded;
    size_t size = task * threads;
    for (size_t begin = 0, end = 0; begin < n; begin = end, size = std::min(size * 2, chunkSize)) {
        end = std::min(n, begin + size);
        decoded.assign(end - begin, Decoded());
        for (auto& w : workers) {
            w->subs.clear();
            w->blocks.clear();
            w->xdataObjects.clear();
            w->chunkFirstHandle = objectMap[begin].first;
            w->blockEntityNames = {};
            w->links = {};
            w->lastLayer = w->lastLinetype = w->lastOwner = LastId();
        }
        std::atomic<size_t> next{begin};
        const std::function<void(size_t)> job = [&](size_t k) {
            Impl& w = *workers[k];
            for (;;) {
                const size_t from = next.fetch_add(task);
                if (from >= end)
                    return;
                for (size_t i = from; i < std::min(end, from + task); ++i) {
                    const auto& [handle, offset] = objectMap[i];
                    if (startsInLostPages(offset))
                        continue;
                    // A handle listed twice is read on the main thread, where its second
                    // read meets the first.
                    if ((i > 0 && objectMap[i - 1].first == handle) || (i + 1 < n && objectMap[i + 1].first == handle))
                        continue;
                    Decoded& d = decoded[i - begin];
                    const ReadMarks marks = w.readMarks();
                    try {
                        w.decodeObject(handle, offset, d.obj, d.oi);
                        // Lists that no kind read here adds to: the main thread reads it.
                        const ReadMarks after = w.readMarks();
                        if (after.tables != marks.tables || after.tablesTakingStyles != marks.tablesTakingStyles
                            || after.mlineStyleLinetypes != marks.mlineStyleLinetypes
                            || after.tableStylesWithoutTextStyle != marks.tableStylesWithoutTextStyle)
                            throw DeferToMain{};
                        d.by = &w;
                        d.subsBegin = uint32_t(marks.subs);
                        d.subsEnd = uint32_t(after.subs);
                        d.blocksBegin = uint32_t(marks.blocks);
                        d.blocksEnd = uint32_t(after.blocks);
                        d.xdataBegin = uint32_t(marks.xdataObjects);
                        d.xdataEnd = uint32_t(after.xdataObjects);
                        d.blockName = w.blockEntityNames.find(handle) != nullptr;
                    } catch (...) {
                        // Whatever went wrong happens again on the main thread, in order.
                        w.rollBack(marks, handle);
                        d = Decoded();
                    }
                }
            }
        };
        pool.run(job);
        for (size_t i = begin; i < end; ++i) {
            const auto& [handle, offset] = objectMap[i];
            meterStep();
            if (startsInLostPages(offset)) {
                ++inLostPages;
                continue;
            }
            Decoded& d = decoded[i - begin];
            if (!d.obj) {
                readObjectNoting(handle, offset);
                continue;
            }
            Impl& w = *d.by;
            for (uint32_t j = d.subsBegin; j < d.subsEnd; ++j)
                subs.push_back(std::move(w.subs[j]));
            for (uint32_t j = d.xdataBegin; j < d.xdataEnd; ++j)
                xdataObjects.push_back(w.xdataObjects[j]);
            for (uint32_t j = d.blocksBegin; j < d.blocksEnd; ++j)
                blocks.push_back(std::move(w.blocks[j]));
            if (d.blockName)
                blockEntityNames[handle] = std::move(*w.blockEntityNames.find(handle));
            if (ver <= FileVersion::R2000)
                if (const auto* link = w.links.find(handle))
                    links[handle] = *link;
            // As readObjectNoting: an object the database refuses (its handle listed twice)
            // is left out, what its read noted stays.
            try {
                addReadObject(handle, d.obj, d.oi);
            } catch (const Error& e) {
                noteSkippedObject(handle, e);
            }
            d.obj.reset();
        }
    }
}

} // namespace cad::dwg
