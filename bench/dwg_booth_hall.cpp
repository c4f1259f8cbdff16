// Memory and time of one read of a hall of real booths (the shipped style sheet, booth texts
// and XData, as tools/makehall writes them) of 10,000 and 100,000 booths. Every heap block
// is counted: allocs_per_booth (blocks allocated during the read), peak_KB_per_booth (the
// most heap in use at once during the read, above what was in use before it) and
// held_KB_per_booth (what the read database keeps). MORVA_HALL_DIR keeps the files
// (booths-<n>.dwg) for timing other readers on them.

#include "BenchRun.h"
#include "BoothHall.h"

#include "cad/Error.h"
#include "cad/dwg/DwgIo.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <malloc.h>
#include <map>
#include <memory>

// Every heap block of the process goes through these, counted.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {

std::atomic<int64_t> g_allocs{0};
std::atomic<int64_t> g_inUse{0};
std::atomic<int64_t> g_peak{0};

void noteAlloc(void* p)
{
    if (!p)
        return;
    g_allocs.fetch_add(1, std::memory_order_relaxed);
    const int64_t now =
        g_inUse.fetch_add(int64_t(malloc_usable_size(p)), std::memory_order_relaxed) + int64_t(malloc_usable_size(p));
    int64_t peak = g_peak.load(std::memory_order_relaxed);
    while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void noteFree(void* p)
{
    if (p)
        g_inUse.fetch_sub(int64_t(malloc_usable_size(p)), std::memory_order_relaxed);
}

} // namespace

extern "C" {
void* malloc(size_t n)
{
    void* p = __libc_malloc(n);
    noteAlloc(p);
    return p;
}
void* calloc(size_t n, size_t size)
{
    void* p = __libc_calloc(n, size);
    noteAlloc(p);
    return p;
}
void* realloc(void* old, size_t n)
{
    noteFree(old);
    void* p = __libc_realloc(old, n);
    if (p)
        noteAlloc(p);
    else if (old && n)
        noteAlloc(old); // not moved, still held
    return p;
}
void free(void* p)
{
    noteFree(p);
    __libc_free(p);
}
void* memalign(size_t align, size_t n)
{
    void* p = __libc_memalign(align, n);
    noteAlloc(p);
    return p;
}
void* aligned_alloc(size_t align, size_t n) { return memalign(align, n); }
int posix_memalign(void** out, size_t align, size_t n)
{
    void* p = memalign(align, n);
    if (!p)
        return 12; // ENOMEM
    *out = p;
    return 0;
}
}

namespace {

struct BoothFile {
    QTemporaryDir dir;
    QString path;
    QString error;
};

BoothFile& boothFile(int booths)
{
    static std::map<int, std::unique_ptr<BoothFile>> files;
    std::unique_ptr<BoothFile>& f = files[booths];
    if (!f) {
        f = std::make_unique<BoothFile>();
        const QString keep = qEnvironmentVariable("MORVA_HALL_DIR");
        f->path = keep.isEmpty() ? f->dir.filePath(QStringLiteral("booths.dwg"))
                                 : QStringLiteral("%1/booths-%2.dwg").arg(keep).arg(booths);
        try {
            const cad::db::DatabasePtr db = makeBoothHall(booths, int(std::ceil(std::sqrt(double(booths)))));
            db->setSaved();
            cad::dwg::writeDwgFile(db.get(), f->path);
        } catch (const cad::Error& e) {
            f->error = e.description();
        }
    }
    return *f;
}

void BM_ReadBoothHall(benchmark::State& state)
{
    const int booths = int(state.range(0));
    BoothFile& f = boothFile(booths);
    if (!f.error.isEmpty()) {
        state.SkipWithError(f.error.toStdString().c_str());
        return;
    }
    int64_t allocs = 0, peak = 0, held = 0;
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        const int64_t allocsBefore = g_allocs.load();
        const int64_t before = g_inUse.load();
        g_peak.store(before);
        state.ResumeTiming();
        cad::db::DatabasePtr db = cad::dwg::readDwgFile(f.path, nullptr);
        benchmark::DoNotOptimize(db.get());
        state.PauseTiming();
        allocs = g_allocs.load() - allocsBefore;
        peak = g_peak.load() - before;
        held = g_inUse.load() - before;
        db.reset();
        state.ResumeTiming();
    }
    state.counters["booths"] = double(booths);
    state.counters["allocs_per_booth"] = double(allocs) / booths;
    state.counters["peak_KB_per_booth"] = double(peak) / 1024.0 / booths;
    state.counters["held_KB_per_booth"] = double(held) / 1024.0 / booths;
}
BENCHMARK(BM_ReadBoothHall)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Booth labels need fonts; no window is shown. The heap is counted as it is (no
    // huge-page restart).
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return benchrun::runBenchmarks(argc, argv);
}
