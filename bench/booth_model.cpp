// The booth model at hall scale: queries, the overlap check, hiding edge marks, merging
// and re-creating booths, against the pairwise forms of the same operations (kept here
// only, to measure what the spatial index saves). The pairwise forms of the overlap check
// and of mark hiding are quadratic: at 10,000 booths they run over a sample of booths
// against the whole hall and the time is scaled to the whole hall (counter "scaled").

#include "Callgrind.h"
#include "GuiBenchMain.h"
#include "booth/ExhEntity.h"
#include "booth/ExhMan.h"
#include "booth/ExhStyleMan.h"
#include "cad/db/Database.h"
#include "common/AppContext.h"
#include "common/AppPaths.h"
#include "db/DbDocument.h"
#include "db/DbDraw.h"
#include "db/DbModify.h"
#include "db/PolygonTool.h"

#include <chrono>
#include <malloc.h>
#include <map>
#include <sys/resource.h>

using namespace cad::db;
using cad::ge::Point3d;
using cad::ge::Point3dArray;

namespace {

// Blocks of 5 x 4 booths of 3 x 3 m between 3 m aisles; every 37th booth is an L or a U
// (a merged booth), every 53rd is shifted half into its neighbour (an overlap). The first
// twentieth of the booths (500 of 10,000) form one island of adjacent booths in rows of
// 25 below the blocks (for merging); the hall has the same mix at every size.
struct BoothHall {
    DatabasePtr db;
    int booths = 0;
    ObjectIdArray firstBlockRun; // adjacent booths of one row of blocks, for merging
};

Point3dArray ringOf(std::initializer_list<std::pair<double, double>> xy)
{
    Point3dArray p;
    for (const auto& [x, y] : xy)
        p.emplace_back(x, y, 0);
    return p;
}

void buildHall(BoothHall& h, int n)
{
    DbDocument* doc = AppContext::instance()->currentDocument();
    h.db = Database::create(true, kMetric);
    doc->setDatabase(h.db);
    static bool loaded = false;
    if (!loaded) {
        ExhStyleMan::styleSheet()->loadFile(supportFilePath(QStringLiteral("config/style.xml")));
        loaded = true;
    }
    ExhStyleMan::exhMan().setDocument(doc);
    h.db->disableUndoRecording(true);
    const int cols = int(std::ceil(std::sqrt(n * 1.5)));
    const Point3dArray l = ringOf({{0, 0}, {3000, 0}, {3000, 1500}, {1500, 1500}, {1500, 3000}, {0, 3000}, {0, 0}});
    const Point3dArray u = ringOf(
        {{0, 0}, {3000, 0}, {3000, 3000}, {2000, 3000}, {2000, 1500}, {1000, 1500}, {1000, 3000}, {0, 3000}, {0, 0}});
    const int island = n / 20;
    const int islandRows = (island + 24) / 25;
    for (int i = 0; i < n; ++i) {
        const int k = i - island;
        const int c = k % cols, r = k / cols;
        double x = c * 3000.0 + (c / 5) * 3000.0;
        double y = r * 3000.0 + (r / 4) * 3000.0;
        if (i < island) {
            x = (i % 25) * 3000.0;
            y = (i / 25 - islandRows - 2) * 3000.0;
        }
        ExhEntity b(doc);
        b.setSize(3000, 3000);
        b.numLabel().text = QStringLiteral("A%1").arg(i);
        if (i >= island && i % 37 == 5) {
            b.edge().points = (i % 2) ? l : u;
            b.setHasMeger(true);
        }
        if (i >= island && i % 53 == 7)
            x += 1500;
        b.createEntity(Point3d(x, y, 0), true);
        if (i < island)
            h.firstBlockRun.push_back(b.id());
    }
    h.db->disableUndoRecording(false);
    h.booths = n;
}

BoothHall& hall(int n)
{
    static std::map<int, BoothHall> halls;
    BoothHall& h = halls[n];
    if (h.db)
        AppContext::instance()->currentDocument()->setDatabase(h.db);
    else
        buildHall(h, n);
    return h;
}

QList<ExhEntity> allBooths() { return ExhStyleMan::exhMan().query().booths(); }

// The hall of n booths with n / 10 plain copies (as "co" makes them: references sharing
// the definition of their booth, each 1 m above its original).
BoothHall& sharedHall(int n)
{
    static std::map<int, BoothHall> halls;
    BoothHall& h = halls[n];
    if (h.db) {
        AppContext::instance()->currentDocument()->setDatabase(h.db);
        return h;
    }
    buildHall(h, n);
    h.db->disableUndoRecording(true);
    const DvQueryResultExt ids = ExhStyleMan::exhMan().query();
    ObjectIdArray originals;
    for (size_t i = 0; i < ids.size(); i += 10)
        originals.push_back(ids[i]);
    EntityPtrArray copies = DbModify::cloneEntities(originals);
    for (const EntityPtr& e : copies)
        e->transformBy(cad::ge::Matrix3d::translation(cad::ge::Vector3d(0, 1000, 0)));
    AppContext::instance()->currentDocument()->dbDraw()->appendToModelSpace(copies);
    h.db->disableUndoRecording(false);
    h.booths = int(ids.size() + copies.size());
    return h;
}

// Seconds per booth of the hall, as a counter.
void perBooth(benchmark::State& state, int booths)
{
    state.counters["s_per_booth"] =
        benchmark::Counter(double(booths), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Page faults of the process so far.
long pageFaults()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// Page faults per booth and run, counted over the runs of a benchmark that reads the hall:
// how much of its time per booth is memory being mapped rather than work.
class FaultCount {
public:
    explicit FaultCount(benchmark::State& state) : m_state(state), m_start(pageFaults()) {}
    void report(int booths)
    {
        const double runs = double(std::max<benchmark::IterationCount>(1, m_state.iterations()));
        m_state.counters["faults_per_booth"] = double(pageFaults() - m_start) / runs / std::max(1, booths);
    }

private:
    benchmark::State& m_state;
    long m_start;
};

// Bytes of heap in use now.
size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// What a command that is taken back after each run costs in memory: the heap it adds (its
// new objects and its undo record) per booth it works on, the page faults it takes on
// the way, and the process's peak. The runs drop their undo records after the undo, so
// that each starts with none.
class CommandMemory {
public:
    explicit CommandMemory(benchmark::State& state) : m_state(state) {}
    // Untimed: before the command.
    void before()
    {
        m_before = heapInUse();
        m_faultsBefore = pageFaults();
    }
    // Untimed: after the command, before it is undone.
    void after()
    {
        m_faults += pageFaults() - m_faultsBefore;
        m_grown += double(heapInUse()) - double(m_before);
    }
    void report(int booths)
    {
        const double runs = double(std::max<benchmark::IterationCount>(1, m_state.iterations()));
        m_state.counters["heap_kB_per_booth"] = m_grown / runs / std::max(1, booths) / 1024.0;
        m_state.counters["faults_per_booth"] = double(m_faults) / runs / std::max(1, booths);
        struct rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        m_state.counters["peak_rss_MB"] = double(usage.ru_maxrss) / 1024.0;
    }

private:
    benchmark::State& m_state;
    size_t m_before = 0;
    double m_grown = 0;
    long m_faultsBefore = 0;
    long m_faults = 0;
};

// Runs the command in an undo record, taken back (and dropped) after each run, so that
// every run does the same work; its memory is reported per booth of the given count. A
// warm-up run first (untimed) leaves what the command fills on first use filled, as
// drawing the hall does (the marks' text layouts).
template <class Command>
void runUndone(benchmark::State& state, BoothHall& h, int booths, Command command, bool warmUp = false)
{
    if (warmUp) {
        h.db->startUndoRecord();
        command();
        h.db->undo();
        h.db->clearUndo();
    }
    CommandMemory memory(state);
    for (auto _ : state) {
        state.PauseTiming();
        memory.before();
        state.ResumeTiming();
        h.db->startUndoRecord();
        command();
        state.PauseTiming();
        memory.after();
        h.db->undo();
        h.db->clearUndo();
        state.ResumeTiming();
    }
    memory.report(booths);
}

// ---- pairwise forms --------------------------------------------------------------------

QList<ExhEntity> overlapsPairwise(const QList<ExhEntity>& booths, int sample)
{
    QList<ExhEntity> found;
    for (int i = 0; i < sample; ++i)
        booths[i].findOverlaps(booths, found);
    return found;
}

// Which marks run into another booth, every mark against every booth.
int marksPairwise(const QList<ExhEntity>& booths, int sample)
{
    PolygonTool tool;
    int hidden = 0;
    for (int i = 0; i < sample; ++i) {
        const ExhEntity& b = booths[i];
        for (const ExhLabel& m : b.edgeMarks()) {
            ObjectPtr<Entity> mtext = m.id.tryOpen<Entity>(kForRead);
            cad::ge::Extents3d box;
            if (!mtext || !mtext->getGeomExtents(box))
                continue;
            box.set(box.minPoint() + b.basePoint().asVector(), box.maxPoint() + b.basePoint().asVector());
            for (const ExhEntity& o : booths)
                if (o.id() != b.id() && tool.overlapsExtents(o.edge().worldPoints, box)) {
                    ++hidden;
                    break;
                }
        }
    }
    return hidden;
}

// Merging as the command's first form: the first booth against the working list,
// search restarted after every merge.
bool mergePairwise(QList<ExhEntity> booths)
{
    ExhEntity target = booths.takeFirst();
    for (int k = target.findTouching(booths); k >= 0; k = target.findTouching(booths)) {
        if (!target.mergeWith(booths[k], false))
            return false;
        booths.removeAt(k);
    }
    return booths.isEmpty();
}

int sampleFor(int n) { return n <= 1000 ? n : 100; }

void setScaled(benchmark::State& state, int n, int sample, double seconds)
{
    state.counters["scaled_ms"] = seconds * 1000.0 * n / sample / double(state.iterations());
}

// ---- benchmarks --------------------------------------------------------------------------

void BM_QueryAll(benchmark::State& state)
{
    hall(int(state.range(0)));
    FaultCount faults(state);
    {
        CallgrindRuns counted(state, "QueryAll/" + std::to_string(state.range(0)), long(state.range(0)));
        for (auto _ : state)
            benchmark::DoNotOptimize(ExhStyleMan::exhMan().query().size());
    }
    faults.report(int(state.range(0)));
    perBooth(state, int(state.range(0)));
}

void BM_LoadAll(benchmark::State& state)
{
    hall(int(state.range(0)));
    FaultCount faults(state);
    {
        CallgrindRuns counted(state, "LoadAll/" + std::to_string(state.range(0)), long(state.range(0)));
        for (auto _ : state)
            benchmark::DoNotOptimize(allBooths().size());
    }
    faults.report(int(state.range(0)));
    perBooth(state, int(state.range(0)));
}

// The whole check: query, outlines, the overlapping booths loaded whole.
void BM_CheckExh(benchmark::State& state)
{
    hall(int(state.range(0)));
    FaultCount faults(state);
    {
        CallgrindRuns counted(state, "CheckExh/" + std::to_string(state.range(0)), long(state.range(0)));
        for (auto _ : state)
            state.counters["found"] = double(ExhStyleMan::exhMan().checkOverlaps().size());
    }
    faults.report(int(state.range(0)));
    perBooth(state, int(state.range(0)));
}

// A pairwise form over a sample of the hall's booths, already loaded (loading is left out
// of its time); the time is scaled to the whole hall.
template <class Run>
void runPairwise(benchmark::State& state, Run run)
{
    const int n = int(state.range(0));
    hall(n);
    const QList<ExhEntity> booths = allBooths();
    const int sample = sampleFor(n);
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        run(booths, sample);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    setScaled(state, n, sample, seconds);
}

void BM_CheckExhPairwise(benchmark::State& state)
{
    runPairwise(state, [](const QList<ExhEntity>& booths, int sample) {
        benchmark::DoNotOptimize(overlapsPairwise(booths, sample).size());
    });
}

// As the command runs it, in an undo record.
void BM_AutoHideMarks(benchmark::State& state)
{
    BoothHall& h = hall(int(state.range(0)));
    runUndone(
        state, h, h.booths, [] { ExhStyleMan::exhMan().autoHideAllMarks(); }, true);
    perBooth(state, h.booths);
}

// Mark hiding in the hall with copies: each copy gets a definition of its own first.
void BM_AutoHideMarksShared(benchmark::State& state)
{
    BoothHall& h = sharedHall(int(state.range(0)));
    runUndone(
        state, h, h.booths, [] { ExhStyleMan::exhMan().autoHideAllMarks(); }, true);
    perBooth(state, h.booths);
}

// Mirroring every tenth booth of the hall, the old ones erased.
void BM_MirrorTenth(benchmark::State& state)
{
    BoothHall& h = hall(int(state.range(0)));
    const DvQueryResultExt all = ExhStyleMan::exhMan().query();
    ObjectIdArray tenth;
    for (size_t i = 0; i < all.size(); i += 10)
        tenth.push_back(all[i]);
    runUndone(state, h, int(tenth.size()), [&] {
        ObjectIdArray ids = tenth;
        benchmark::DoNotOptimize(ExhMan(AppContext::instance()->currentDocument())
                                     .mirrorBooths(ids, Point3d(0, 0, 0), Point3d(0, 10, 0), true));
    });
    perBooth(state, int(tenth.size()));
}

void BM_AutoHideMarksPairwise(benchmark::State& state)
{
    runPairwise(state, [&](const QList<ExhEntity>& booths, int sample) {
        state.counters["hidden"] = marksPairwise(booths, sample);
    });
}

// Merges the booths (taken back after each run).
void mergeUndone(benchmark::State& state, BoothHall& h, const QList<ExhEntity>& run)
{
    runUndone(state, h, int(run.size()), [&] {
        if (ExhMan::mergeBooths(run) != ExhMan::MergeResult::Merged)
            state.SkipWithError("merge failed");
    });
    state.counters["booths"] = double(run.size());
}

void BM_MergeExh500(benchmark::State& state)
{
    BoothHall& h = hall(int(state.range(0)));
    mergeUndone(state, h, ExhStyleMan::exhMan().query(h.firstBlockRun).booths());
}

void BM_MergeExh500Pairwise(benchmark::State& state)
{
    BoothHall& h = hall(int(state.range(0)));
    const QList<ExhEntity> run = ExhStyleMan::exhMan().query(h.firstBlockRun).booths();
    for (auto _ : state)
        if (!mergePairwise(run))
            state.SkipWithError("merge failed");
    state.counters["booths"] = double(run.size());
}

// The same 500 booths selected in a scattered order (every 7th, wrapping round).
QList<ExhEntity> scattered(const QList<ExhEntity>& run)
{
    QList<ExhEntity> out;
    for (int k = 0; k < run.size(); ++k)
        out.append(run[(k * 7) % run.size()]);
    return out;
}

void BM_MergeExh500Scattered(benchmark::State& state)
{
    BoothHall& h = hall(int(state.range(0)));
    mergeUndone(state, h, scattered(ExhStyleMan::exhMan().query(h.firstBlockRun).booths()));
}

// The first form merges one booth at a time: in this order a ring of merged booths closes
// round a booth not merged yet, that union has a hole and the merge fails ("merged" 0).
void BM_MergeExh500ScatteredPairwise(benchmark::State& state)
{
    BoothHall& h = hall(int(state.range(0)));
    const QList<ExhEntity> run = scattered(ExhStyleMan::exhMan().query(h.firstBlockRun).booths());
    for (auto _ : state)
        state.counters["merged"] = mergePairwise(run) ? 1 : 0;
}

void BM_RecreateAll(benchmark::State& state)
{
    BoothHall& h = hall(int(state.range(0)));
    runUndone(state, h, h.booths, [] { ExhStyleMan::exhMan().query().recreateAll(false); });
    perBooth(state, h.booths);
}

} // namespace

// Linear forms at three sizes (time per booth in "s_per_booth"); the pairwise forms at two.
#define HALL_SIZES Arg(1000)->Arg(10000)->Arg(100000)
BENCHMARK(BM_QueryAll)->HALL_SIZES->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAll)->HALL_SIZES->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckExh)->HALL_SIZES->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckExhPairwise)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AutoHideMarks)->HALL_SIZES->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutoHideMarksPairwise)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AutoHideMarksShared)->HALL_SIZES->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_MirrorTenth)->HALL_SIZES->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_MergeExh500)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeExh500Pairwise)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MergeExh500Scattered)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeExh500ScatteredPairwise)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RecreateAll)->HALL_SIZES->Unit(benchmark::kMillisecond)->Iterations(3);

MORVA_GUI_BENCHMARK_MAIN();
