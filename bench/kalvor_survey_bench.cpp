// Kalvor at survey scale, run as a user runs it: the built kalvor program as a whole process
// on generated surveys (kalvor_survey.hpp), wall time and peak resident memory as the system
// reports them for the child. Every benchmark takes its two runs in turn within one
// iteration and reports their ratio; repeat them (--benchmark_repetitions=5) and quote the
// medians, as the machine may be shared. Each has a full size (first) and a small one of 400
// columns for a quick look (--benchmark_filter=columns:400/, a minute or so in all).
//
//   BM_BusyThreads         moving-loop forward on a busy machine: 8 threads / 1 thread (wall);
//                          the one-thread run is also held to one processor, so that the row
//                          means the same for a build that does not read OMP_NUM_THREADS
//   BM_BusyWaitPolicy      moving-loop forward, 8 threads, busy: default / OMP_WAIT_POLICY=PASSIVE
//   BM_BusyCellInversion   3-iteration cell inversion, moving loop, 8 threads, busy:
//                          default / OMP_WAIT_POLICY=PASSIVE
//   BM_BusyCellInversionThreads  the same inversion, busy: 8 threads / 1 thread held to one
//                          processor, no wait policy set
//   BM_BusyThreadVariable  moving-loop forward, busy: OMP_NUM_THREADS=1 / held to one processor
//   BM_StationMemory       moving-loop forward: peak resident memory at many / at 5 stations
//   BM_IdleSpeedup         moving-loop and fixed-loop forward on an otherwise idle machine:
//                          1 thread (held to one processor) / 8 threads, i.e. the speed-up
//   BM_IdleOtherBuild      moving-loop forward on an otherwise idle machine, 1 thread (held to
//                          one processor) or 8: this kalvor / the one KALVOR_BENCH_OTHER names
//                          (for instance the same sources built by another compiler); skipped
//                          when that is not set
//   BM_IdleOtherBuildCells the same pairing on the 3-iteration cell inversion of a moving loop
//
// Those that pair two runs also report the processor time (user and system) of each and their
// ratio, cpu_ratio: on a machine others share, a run's wall time grows with their load, its
// processor time much less.
//
// "Busy": the benchmark starts one spinning process per processor for the two runs and stops
// them after. KALVOR_BENCH_EXE names another kalvor program to measure (for instance an older
// build); by default the one beside this benchmark program runs.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "child_run.hpp"
#include "kalvor_survey.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using kalvor_survey::Loop;
using kalvor_survey::Run;
using kalvor_survey::Survey;

std::string kalvor_exe() {
    if (const char* e = std::getenv("KALVOR_BENCH_EXE")) return e;
    return (fs::read_symlink("/proc/self/exe").parent_path() / "kalvor").string();
}

// The generated surveys, each written once into a folder of its own, all removed at the end.
class Surveys {
public:
    ~Surveys() {
        std::error_code ec;
        if (!root_.empty()) fs::remove_all(root_, ec);
    }
    const fs::path& get(const Survey& s) {
        if (root_.empty()) {
            root_ = fs::temp_directory_path() / ("kalvor_survey_bench_" + std::to_string(::getpid()));
            fs::create_directories(root_);
        }
        const std::string name = std::string(s.loop == Loop::Moving ? "moving" : "fixed") + "_" +
                                 (s.run == Run::Forward ? "forward" : "cells") + "_" + std::to_string(s.columns) +
                                 "x" + std::to_string(s.stations);
        auto it = dirs_.find(name);
        if (it == dirs_.end()) {
            kalvor_survey::write_survey(root_ / name, s);
            it = dirs_.emplace(name, root_ / name).first;
        }
        return it->second;
    }

private:
    fs::path root_;
    std::map<std::string, fs::path> dirs_;
};

Surveys& surveys() {
    static Surveys s;
    return s;
}

// How a run is started: thread variable and wait policy (nullptr: left unset), and whether
// the child is held to one processor.
struct Setting {
    const char* threads = nullptr;
    const char* waitPolicy = nullptr;
    bool oneProcessor = false;
    const char* exe = nullptr;  // the kalvor program to run; nullptr: kalvor_exe()
};

using bench_child::ChildRun;

// The processors this process may run on.
std::vector<int> usable_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &set)) cpus.push_back(c);
    return cpus;
}

// Runs kalvor run.ctl in dir as a child process; output to /dev/null.
ChildRun run_kalvor(const fs::path& dir, const Setting& how) {
    const std::string exe = how.exe ? how.exe : kalvor_exe();
    // The child's environment: this one less the OpenMP settings, then the setting's own.
    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "OMP_NUM_THREADS=", 16) != 0 && std::strncmp(*e, "OMP_WAIT_POLICY=", 16) != 0 &&
            std::strncmp(*e, "GOMP_SPINCOUNT=", 15) != 0)
            envs.emplace_back(*e);
    if (how.threads) envs.push_back(std::string("OMP_NUM_THREADS=") + how.threads);
    if (how.waitPolicy) envs.push_back(std::string("OMP_WAIT_POLICY=") + how.waitPolicy);
    std::vector<char*> envp;
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::vector<int> cpus = usable_cpus();
    return bench_child::run_child({exe, "run.ctl"}, dir, envp.data(),
                                  how.oneProcessor ? (cpus.empty() ? 0 : cpus.front()) : -1);
}

// Other work on every processor: one spinning child process per usable processor, started
// by the constructor and stopped by the destructor (or when this process dies).
class BusyMachine {
public:
    BusyMachine() {
        const pid_t parent = ::getpid();
        for (std::size_t i = 0; i < usable_cpus().size(); ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (::getppid() != parent) _exit(0);
                volatile unsigned long k = 0;
                for (;;) k = k + 1;
            }
            if (pid > 0) spinners_.push_back(pid);
        }
    }
    ~BusyMachine() {
        for (const pid_t p : spinners_) kill(p, SIGKILL);
        for (const pid_t p : spinners_) waitpid(p, nullptr, 0);
    }
    BusyMachine(const BusyMachine&) = delete;
    BusyMachine& operator=(const BusyMachine&) = delete;

private:
    std::vector<pid_t> spinners_;
};

// Runs a then b (in turn) on the survey each iteration, on a busy machine when asked; the
// counters are the median-friendly per-iteration means of both walls and of a / b, and the
// same of their processor times.
void ratio_of_runs(benchmark::State& state, const Survey& s, const Setting& a, const Setting& b, bool busy,
                   const char* aName, const char* bName) {
    const fs::path& dir = surveys().get(s);
    double wa = 0.0, wb = 0.0, ca = 0.0, cb = 0.0;
    int n = 0;
    for (auto _ : state) {
        ChildRun ra, rb;
        {
            std::optional<BusyMachine> load;
            if (busy) load.emplace();
            ra = run_kalvor(dir, a);
            rb = run_kalvor(dir, b);
        }
        if (ra.status != 0 || rb.status != 0) {
            state.SkipWithError("kalvor failed");
            return;
        }
        state.SetIterationTime(ra.wallSeconds + rb.wallSeconds);
        wa += ra.wallSeconds;
        wb += rb.wallSeconds;
        ca += ra.cpuSeconds;
        cb += rb.cpuSeconds;
        ++n;
    }
    state.counters[std::string(aName) + "_s"] = wa / n;
    state.counters[std::string(bName) + "_s"] = wb / n;
    state.counters["ratio"] = wa / wb;
    state.counters[std::string(aName) + "_cpu_s"] = ca / n;
    state.counters[std::string(bName) + "_cpu_s"] = cb / n;
    state.counters["cpu_ratio"] = ca / cb;
    state.counters["columns"] = s.columns;
    state.counters["stations"] = s.stations;
}

Survey survey(Loop loop, Run run, const benchmark::State& state) {
    Survey s;
    s.loop = loop;
    s.run = run;
    s.columns = int(state.range(0));
    s.stations = int(state.range(1));
    return s;
}

const Setting DEFAULT_8{"8", nullptr, false};
const Setting PASSIVE_8{"8", "PASSIVE", false};
const Setting ONE_PINNED{"1", nullptr, true};

void BM_BusyThreads(benchmark::State& state) {
    ratio_of_runs(state, survey(Loop::Moving, Run::Forward, state), DEFAULT_8, ONE_PINNED, true, "threads8",
                  "thread1");
}

void BM_BusyWaitPolicy(benchmark::State& state) {
    ratio_of_runs(state, survey(Loop::Moving, Run::Forward, state), DEFAULT_8, PASSIVE_8, true, "default",
                  "passive");
}

void BM_BusyCellInversion(benchmark::State& state) {
    ratio_of_runs(state, survey(Loop::Moving, Run::CellInversion, state), DEFAULT_8, PASSIVE_8, true, "default",
                  "passive");
}

void BM_BusyCellInversionThreads(benchmark::State& state) {
    ratio_of_runs(state, survey(Loop::Moving, Run::CellInversion, state), DEFAULT_8, ONE_PINNED, true, "threads8",
                  "thread1");
}

void BM_BusyThreadVariable(benchmark::State& state) {
    ratio_of_runs(state, survey(Loop::Moving, Run::Forward, state), Setting{"1", nullptr, false},
                  Setting{nullptr, nullptr, true}, true, "variable1", "pinned1");
}

// Speed-up: the one-thread run over the eight-thread run, on an otherwise idle machine.
void BM_IdleSpeedup(benchmark::State& state) {
    const Loop loop = state.range(2) ? Loop::Fixed : Loop::Moving;
    ratio_of_runs(state, survey(loop, Run::Forward, state), ONE_PINNED, DEFAULT_8, false, "thread1", "threads8");
}

// This build against another on the same survey and setting: this / other (wall).
void other_build(benchmark::State& state, Run run) {
    const char* other = std::getenv("KALVOR_BENCH_OTHER");
    if (!other) {
        state.SkipWithError("KALVOR_BENCH_OTHER (the other kalvor program) is not set");
        return;
    }
    Setting mine = state.range(2) == 1 ? ONE_PINNED : DEFAULT_8, theirs = mine;
    theirs.exe = other;
    ratio_of_runs(state, survey(Loop::Moving, run, state), mine, theirs, false, "this", "other");
}

void BM_IdleOtherBuild(benchmark::State& state) { other_build(state, Run::Forward); }
void BM_IdleOtherBuildCells(benchmark::State& state) { other_build(state, Run::CellInversion); }

// Peak resident memory of a forward run at range(1) stations over the same at range(2).
void BM_StationMemory(benchmark::State& state) {
    Survey many = survey(Loop::Moving, Run::Forward, state), few = many;
    few.stations = int(state.range(2));
    const fs::path &dirMany = surveys().get(many), &dirFew = surveys().get(few);
    double mMany = 0.0, mFew = 0.0;
    int n = 0;
    for (auto _ : state) {
        const ChildRun a = run_kalvor(dirMany, Setting{});
        const ChildRun b = run_kalvor(dirFew, Setting{});
        if (a.status != 0 || b.status != 0) {
            state.SkipWithError("kalvor failed");
            return;
        }
        state.SetIterationTime(a.wallSeconds + b.wallSeconds);
        mMany += a.maxRssMb;
        mFew += b.maxRssMb;
        ++n;
    }
    state.counters["rss_many_MB"] = mMany / n;
    state.counters["rss_few_MB"] = mFew / n;
    state.counters["ratio"] = mMany / mFew;
}

void two_sizes(benchmark::internal::Benchmark* b, std::vector<int64_t> full, std::vector<int64_t> small) {
    b->Args(full)->Args(small)->ArgNames({"columns", "stations"})->UseManualTime()->Iterations(1)->Unit(
        benchmark::kSecond);
}

BENCHMARK(BM_BusyThreads)->Apply([](auto* b) { two_sizes(b, {6400, 80}, {400, 10}); });
BENCHMARK(BM_BusyWaitPolicy)->Apply([](auto* b) { two_sizes(b, {6400, 80}, {400, 10}); });
BENCHMARK(BM_BusyCellInversion)->Apply([](auto* b) { two_sizes(b, {1600, 80}, {400, 10}); });
BENCHMARK(BM_BusyCellInversionThreads)->Apply([](auto* b) { two_sizes(b, {1600, 80}, {400, 10}); });
BENCHMARK(BM_BusyThreadVariable)->Apply([](auto* b) { two_sizes(b, {1600, 50}, {400, 10}); });
BENCHMARK(BM_StationMemory)
    ->Args({6400, 5000, 5})
    ->Args({400, 200, 5})
    ->ArgNames({"columns", "stations", "few"})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleSpeedup)
    ->Args({6400, 80, 0})
    ->Args({25600, 320, 1})
    ->Args({400, 10, 0})
    ->Args({400, 10, 1})
    ->ArgNames({"columns", "stations", "fixed"})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleOtherBuild)
    ->Args({6400, 80, 1})
    ->Args({6400, 80, 8})
    ->Args({400, 10, 1})
    ->Args({400, 10, 8})
    ->ArgNames({"columns", "stations", "threads"})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleOtherBuildCells)
    ->Args({1600, 80, 1})
    ->Args({1600, 80, 8})
    ->Args({400, 10, 1})
    ->Args({400, 10, 8})
    ->ArgNames({"columns", "stations", "threads"})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
