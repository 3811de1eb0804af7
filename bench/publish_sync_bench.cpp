// What publishing the result files costs, run as a user runs the programs: every program
// writes a result file under "<file>.TMP" and renames it over the file, and this compares two
// builds that differ in how they do so (for instance one that puts each working file on disk
// before the rename against one that does not). The programs beside this benchmark program
// ("this") are paired with those in the build folder TEM_BENCH_OTHER_BUILD names ("other": a
// folder holding kalvor, pelgrin and sorvane); every benchmark is skipped when it is not set.
//
//   BM_PublishSyncKalvorInversion  kalvor on a generated cell inversion (kalvor_survey.hpp,
//                          moving loop, 400 columns, 10 stations) made to save often: 20
//                          iterations, each followed by a full forward calculation, so that
//                          every iteration publishes the output model and its factor file
//                          "out.mod.DMF" (41 model saves and 21 factor files in all, about a
//                          second a run). Three runs of each build per iteration.
//   BM_PublishSyncPelgrin  pelgrin on examples/pelgrin/line10.tem PCERR:5 SDMIN:0.01 LSPAC:200
//                          (publishes line10_MOM.XYZ).
//   BM_PublishSyncSorvane  sorvane survey.par in a copy of examples/sorvane (publishes
//                          survey_MOM.XYZ).
//
// An iteration runs each build `runs` times, in turn: this, other, this, other, ... (the two
// examples take some tens of milliseconds a run: 20 runs of each). Every run has a fresh
// copy of its inputs; the copies are made and put on disk (syncfs) before the iteration's
// first run, so that no run pays for writing out the benchmark's own files, and only the
// runs are timed.
// The counters are the mean wall time of a run of each build (this_s, other_s) and ratio =
// this / other, the median of the iteration's pairs' own ratios (pair_ratio, which one run
// slowed by another process moves less), and the mean processor time, user and system, of a
// run of each and their ratio (this_cpu_s, other_cpu_s, cpu_ratio): on a machine others share
// a run's wall time grows with their load, its processor time much less. Waiting for the disk
// shows in the wall time only.
//
//   TEM_BENCH_OTHER_BUILD=/path/to/build ./benchmarks --benchmark_filter=PublishSync --benchmark_repetitions=5
//
// and quote the medians (the _median rows); a repetition of the three takes about 15
// seconds. The runs work in a folder under the temporary folder (TMPDIR): it must be on the
// kind of disk the comparison is about; on a tmpfs, putting a file on disk costs nothing,
// which the label of every row then says.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "child_run.hpp"
#include "kalvor_survey.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The folder of the programs this benchmark program was built with.
fs::path this_build() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// The project's examples folder, found from this source file's place in the project.
fs::path examples_dir() { return fs::path(__FILE__).parent_path().parent_path() / "examples"; }

// The benchmark's working folder, made at first use and removed at the end.
class WorkFolder {
public:
    ~WorkFolder() {
        std::error_code ec;
        if (!root_.empty()) fs::remove_all(root_, ec);
    }
    const fs::path& root() {
        if (root_.empty()) {
            root_ = fs::temp_directory_path() / ("publish_sync_bench_" + std::to_string(::getpid()));
            fs::create_directories(root_);
        }
        return root_;
    }
    // A new, empty folder under the root.
    fs::path fresh(const std::string& name) {
        const fs::path dir = root() / (name + "_" + std::to_string(++made_));
        fs::create_directories(dir);
        return dir;
    }
    // Whether the folder is on a tmpfs, where a file is never written to a disk.
    bool on_tmpfs() {
        struct statfs info {};
        return ::statfs(root().c_str(), &info) == 0 && info.f_type == TMPFS_MAGIC;
    }
    // Puts everything written to the folder's file system on disk.
    void settle() {
        const int fd = ::open(root().c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0) return;
        ::syncfs(fd);
        ::close(fd);
    }

private:
    fs::path root_;
    long made_ = 0;
};

WorkFolder& work() {
    static WorkFolder w;
    return w;
}

// A run of one program: the folder whose contents each run gets a fresh copy of, the
// arguments (given the copy's folder, where the program runs) and the files a run must leave
// there, not empty.
struct Case {
    std::string program;
    fs::path inputs;
    std::function<std::vector<std::string>(const fs::path&)> arguments;
    std::vector<std::string> results;
};

using bench_child::ChildRun;

// Runs exe with args in dir as a child process, in this process's environment.
ChildRun run_program(const fs::path& exe, const std::vector<std::string>& args, const fs::path& dir) {
    std::vector<std::string> words{exe.string()};
    words.insert(words.end(), args.begin(), args.end());
    return bench_child::run_child(words, dir, environ);
}

// Why a run in dir failed, or nothing when it exited with 0 and left every result.
std::optional<std::string> failure(const Case& c, const ChildRun& r, const fs::path& exe, const fs::path& dir) {
    if (r.status != 0) return exe.string() + " exited with status " + std::to_string(r.status) + " in " + dir.string();
    for (const std::string& f : c.results) {
        std::error_code ec;
        if (fs::file_size(dir / f, ec) == 0 || ec) return exe.string() + " left no " + f + " in " + dir.string();
    }
    return std::nullopt;
}

// Runs this build's program and the other build's in turn, `runs` times each per iteration,
// each run on a fresh copy of the case's inputs.
void pair_builds(benchmark::State& state, const Case& c, int runs) {
    const char* other = std::getenv("TEM_BENCH_OTHER_BUILD");
    if (!other) {
        state.SkipWithError("TEM_BENCH_OTHER_BUILD (the other build folder, with kalvor, pelgrin, sorvane) is not set");
        return;
    }
    const fs::path exe[2] = {this_build() / c.program, fs::path(other) / c.program};
    for (const fs::path& e : exe)
        if (::access(e.c_str(), X_OK) != 0) {
            state.SkipWithError((e.string() + " is not an executable program").c_str());
            return;
        }
    if (!fs::is_directory(c.inputs)) {
        state.SkipWithError(("no inputs folder " + c.inputs.string()).c_str());
        return;
    }
    if (work().on_tmpfs()) state.SetLabel("tmpfs: nothing goes to a disk here");

    double wall[2] = {0.0, 0.0}, cpu[2] = {0.0, 0.0};
    std::vector<double> pairRatios;  // of every pair, this / other
    long n = 0;
    for (auto _ : state) {
        // The copies, on disk before the first run.
        std::vector<fs::path> dirs[2];
        for (int k = 0; k < 2; ++k)
            for (int i = 0; i < runs; ++i) {
                dirs[k].push_back(work().fresh(c.program + (k == 0 ? "_this" : "_other")));
                fs::copy(c.inputs, dirs[k].back(), fs::copy_options::recursive);
            }
        work().settle();
        double total = 0.0;
        for (int i = 0; i < runs; ++i) {
            double pair[2] = {0.0, 0.0};
            for (int k = 0; k < 2; ++k) {
                const ChildRun r = run_program(exe[k], c.arguments(dirs[k][i]), dirs[k][i]);
                if (const auto why = failure(c, r, exe[k], dirs[k][i])) {
                    state.SkipWithError(why->c_str());
                    return;
                }
                pair[k] = r.wallSeconds;
                wall[k] += r.wallSeconds;
                cpu[k] += r.cpuSeconds;
                total += r.wallSeconds;
                ++n;
            }
            pairRatios.push_back(pair[0] / pair[1]);
        }
        state.SetIterationTime(total);
        for (const auto& d : dirs)
            for (const fs::path& p : d) fs::remove_all(p);
    }
    const double each = double(n) / 2.0;
    state.counters["this_s"] = wall[0] / each;
    state.counters["other_s"] = wall[1] / each;
    state.counters["ratio"] = wall[0] / wall[1];
    if (const std::size_t m = pairRatios.size()) {
        std::sort(pairRatios.begin(), pairRatios.end());
        state.counters["pair_ratio"] = m % 2 ? pairRatios[m / 2] : (pairRatios[m / 2 - 1] + pairRatios[m / 2]) / 2.0;
    }
    state.counters["this_cpu_s"] = cpu[0] / each;
    state.counters["other_cpu_s"] = cpu[1] / each;
    state.counters["cpu_ratio"] = cpu[0] / cpu[1];
    state.counters["runs"] = runs;
}

// The generated cell inversion, changed to save often: record 1 takes the nonlinear mode (4
// rather than the linear -4, which writes no factor file) and a sixth value, -100.1: the DC
// level option the run takes when it is absent (-100), and a full forward calculation after
// every iteration (.1), which gives each saved model its own factors to publish beside it.
// Record 5 asks for `iterations` iterations and a positive target misfit (0.1, which the
// survey's moments cannot reach: every iteration runs), as the periodic forward calculation
// needs.
fs::path saving_inversion(int columns, int stations, int iterations) {
    const fs::path dir = work().root() / ("kalvor_inputs_" + std::to_string(columns) + "x" + std::to_string(stations) +
                                          "_" + std::to_string(iterations));
    if (fs::exists(dir)) return dir;
    kalvor_survey::Survey s;
    s.loop = kalvor_survey::Loop::Moving;
    s.run = kalvor_survey::Run::CellInversion;
    s.columns = columns;
    s.stations = stations;
    kalvor_survey::write_survey(dir, s);
    std::vector<std::string> records;
    {
        std::ifstream in(dir / "run.ctl");
        for (std::string line; std::getline(in, line);) records.push_back(line);
    }
    if (records.size() < 8 || records[0].rfind("-4 ", 0) != 0)
        throw std::runtime_error("the generated control file is not a linear-mode inversion of eight records");
    records[0] = records[0].substr(1) + " -100.1";
    records[4] = std::to_string(iterations) + " 0.1";
    std::ofstream out(dir / "run.ctl", std::ios::binary);
    for (const std::string& r : records) out << r << "\n";
    return dir;
}

void BM_PublishSyncKalvorInversion(benchmark::State& state) {
    fs::path inputs;
    try {
        inputs = saving_inversion(int(state.range(0)), int(state.range(1)), int(state.range(2)));
    } catch (const std::exception& e) {
        state.SkipWithError((std::string("the inversion's inputs could not be made: ") + e.what()).c_str());
        return;
    }
    const Case c{"kalvor", inputs, [](const fs::path&) { return std::vector<std::string>{"run.ctl"}; },
                 {"out.mod", "out.mod.DMF"}};
    pair_builds(state, c, int(state.range(3)));
}

void BM_PublishSyncPelgrin(benchmark::State& state) {
    const Case c{"pelgrin", examples_dir() / "pelgrin",
                 [](const fs::path& dir) {
                     return std::vector<std::string>{(dir / "line10.tem").string(), "PCERR:5", "SDMIN:0.01",
                                                     "LSPAC:200"};
                 },
                 {"line10_MOM.XYZ"}};
    pair_builds(state, c, int(state.range(0)));
}

void BM_PublishSyncSorvane(benchmark::State& state) {
    // The parameter file names its data file relative to the working folder.
    const Case c{"sorvane", examples_dir() / "sorvane",
                 [](const fs::path&) { return std::vector<std::string>{"survey.par"}; }, {"survey_MOM.XYZ"}};
    pair_builds(state, c, int(state.range(0)));
}

BENCHMARK(BM_PublishSyncKalvorInversion)
    ->Args({400, 10, 20, 3})
    ->ArgNames({"columns", "stations", "inv_iters", "runs"})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_PublishSyncPelgrin)
    ->Arg(20)
    ->ArgName("runs")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PublishSyncSorvane)
    ->Arg(20)
    ->ArgName("runs")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
