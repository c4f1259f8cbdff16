#pragma once
// Instruction counts of a benchmark's timed runs alone. Under
//   valgrind --tool=callgrind --instr-atstart=no [--cache-sim=yes] bench_x --benchmark_filter=...
// the set-up runs uninstrumented and each run of the benchmark writes one profile part
// named "<name> runs=<iterations> per=<count>" (count: what its figures are per, e.g. booths);
// callgrind_annotate on that part gives the totals, to divide by runs * per. Outside
// valgrind the requests cost a few instructions and do nothing.

#include <benchmark/benchmark.h>

#include <string>
#include <utility>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define MORVA_HAS_CALLGRIND 1
#endif

class CallgrindRuns {
public:
    // runs: the runs the part holds, where it is not all of the state's (one counted
    // inside the loop: 1).
    CallgrindRuns(benchmark::State& state, std::string name, long per, long runs = -1)
        : m_state(state), m_name(std::move(name)), m_per(per), m_runs(runs)
    {
#ifdef MORVA_HAS_CALLGRIND
        CALLGRIND_START_INSTRUMENTATION;
        CALLGRIND_ZERO_STATS;
#endif
    }
    ~CallgrindRuns()
    {
#ifdef MORVA_HAS_CALLGRIND
        const std::string part = m_name + " runs=" + std::to_string(m_runs >= 0 ? m_runs : long(m_state.iterations()))
                                 + " per=" + std::to_string(m_per);
        CALLGRIND_DUMP_STATS_AT(part.c_str());
        CALLGRIND_STOP_INSTRUMENTATION;
#endif
    }
    CallgrindRuns(const CallgrindRuns&) = delete;
    CallgrindRuns& operator=(const CallgrindRuns&) = delete;

private:
    [[maybe_unused]] benchmark::State& m_state;
    [[maybe_unused]] std::string m_name;
    [[maybe_unused]] long m_per;
    [[maybe_unused]] long m_runs;
};
