#pragma once
// Helpers for the driver tests: a fresh working folder entered for one test, a small
// run (control file, model file, parameter and data files) written into it, the run
// called in-process with an injected clock and stamp, or the built program run there.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/io_context.hpp"
#include "kalvor/driver/run.hpp"

extern char** environ;

namespace kalvor_driver_test {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// A fresh folder that is the working folder while the object lives.
class WorkFolder {
public:
    WorkFolder() {
        static int serial = 0;
        dir_ = fs::temp_directory_path() /
               ("kalvor_drv_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        old_ = fs::current_path();
        fs::current_path(dir_);
    }
    ~WorkFolder() {
        std::error_code ec;
        fs::current_path(old_, ec);
        fs::remove_all(dir_, ec);
    }
    const fs::path& path() const { return dir_; }

private:
    fs::path dir_, old_;
};

inline void write_file(const fs::path& p, const Lines& lines) {
    std::ofstream out(p, std::ios::binary);
    for (const auto& l : lines) out << l << '\n';
}

inline Lines read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    Lines out;
    for (std::string s; std::getline(in, s);) out.push_back(s);
    return out;
}

inline bool contains(const Lines& lines, const std::string& line) {
    for (const auto& l : lines)
        if (l == line) return true;
    return false;
}

inline bool has_prefix(const Lines& lines, const std::string& prefix) {
    for (const auto& l : lines)
        if (l.rfind(prefix, 0) == 0) return true;
    return false;
}

// The last n lines (all of them when there are fewer).
inline Lines tail(const Lines& l, std::size_t n) {
    return Lines(l.end() - std::ptrdiff_t(std::min(n, l.size())), l.end());
}

// The station rows of an output model's data block (after its EAST ... NORTH heading, line
// records left out, up to DC_SHIFT), as their words.
inline std::vector<std::vector<std::string>> data_rows(const Lines& model) {
    std::vector<std::vector<std::string>> rows;
    bool inBlock = false;
    for (const auto& l : model) {
        if (!inBlock) {
            inBlock = l.find("EAST") != std::string::npos && l.find("NORTH") != std::string::npos;
            continue;
        }
        if (l.rfind("Line", 0) == 0) continue;
        if (l.find("DC_SHIFT") != std::string::npos) break;
        std::istringstream in(l);
        std::vector<std::string> words;
        for (std::string w; in >> w;) words.push_back(w);
        rows.push_back(words);
    }
    return rows;
}

// A run state driven step by step in a fresh working folder: the console and log kept in
// memory, the terminal test and the wait for Enter counted.
struct StateRig {
    WorkFolder dir;
    kalvor::driver::RUN_STATE st;
    common::StringSink console, log;
    common::IoContext io{console, log};
    bool terminal = false;
    int waits = 0;
    bool stopped = false;

    StateRig() {
        io.stdinIsTerminal = [this] { return terminal; };
        io.readLine = [this] {
            ++waits;
            return std::optional<std::string>("");
        };
    }
    StateRig(const StateRig&) = delete;
    StateRig& operator=(const StateRig&) = delete;
    Lines con() const { return console.lines(); }
    Lines logged() const { return log.lines(); }
};

// A two-column local model (2 x 1 columns of 100 m, origin 1000, 5000), a "#KALV2" data
// file with one square loop and one station, and a control file whose records a test
// may replace.
struct Fixture {
    Lines control = {"4 0 90 1000 0", "0 1 1", "regional.mod", "model.mod", "0 0.5", "0.1 1.0", "data.par", "out.mod"};
    Lines model = {"#KALVOR#",
                   "Test model",
                   "1000 1200 5000 5100",
                   "100 100",
                   "2",
                   "10 1 100 0 0 0 Cover",
                   "5 5 5 0 0 0 Basement",
                   "300.0 2.5 0",
                   "0 0 0 0",
                   "1050 5050 300 2 250 0.01",
                   "1150 5050 300 2 250 0.01",
                   "Basement properties",
                   "1050 5050 250 5",
                   "1150 5050 250 5"};
    Lines par = {"#KALV2", "data.xyz", "5", "1", "4 RLZ", "5 RLZE"};
    Lines data = {"/ X Y Z RLZ RLZE",  "LOOP_DEF L1 4",   "1000 5000 300", "1000 5100 300",
                  "1200 5100 300",     "1200 5000 300",   "Line 1 LOOP=L1", "1050 5050 300 1.5 0.1",
                  "1150 5050 300 2.5 0.2"};

    void write() const {
        write_file("run.ctl", control);
        if (!model.empty()) write_file("model.mod", model);
        if (!par.empty()) write_file("data.par", par);
        if (!data.empty()) write_file("data.xyz", data);
    }
};

// The clock and stamp of the in-process runs.
inline kalvor::driver::RUN_OPTIONS test_options(double start = 100.0, double end = 112.5) {
    kalvor::driver::RUN_OPTIONS opt;
    opt.COMPILEDATECHAR = "Jan  2 2025";
    opt.COMPILETIMECHAR = "03:04:05";
    auto calls = std::make_shared<int>(0);
    opt.clock = [calls, start, end] { return (*calls)++ == 0 ? start : end; };
    opt.threads = 1;
    return opt;
}

// One in-process run in the current folder.
struct KalvorRun {
    common::StringSink console;
    common::NullSink unusedLog;
    common::IoContext ctx{console, unusedLog};
    bool terminal = false;
    int waits = 0;
    kalvor::driver::RUN_STATE st;
    int status = -1;
    bool stopped = false;
    bool loopReached = false;
    // Ends the run where the main loop would begin (tests of the steps before it).
    bool stopBeforeLoop = false;

    KalvorRun() {
        ctx.stdinIsTerminal = [this] { return terminal; };
        ctx.readLine = [this] {
            ++waits;
            return std::optional<std::string>("");
        };
    }
    void go(const Lines& args = {"run.ctl"}, const kalvor::driver::RUN_OPTIONS& opt = test_options()) {
        struct LoopReached {};
        if (stopBeforeLoop) st.hooks.on_state = [](kalvor::driver::LOOP_STATE) { throw LoopReached{}; };
        try {
            status = kalvor::driver::run(ctx, args, opt, st);
        } catch (const common::FatalStop& s) {
            stopped = true;
            status = s.status();
        } catch (const LoopReached&) {
            loopReached = true;
            status = 0;
            st.f.log.flush();
        }
    }
    Lines lines() const { return console.lines(); }
};

// The kalvor executable beside this test program.
inline std::string kalvor_exe() {
    std::error_code ec;
    return (fs::read_symlink("/proc/self/exe", ec).parent_path() / "kalvor").string();
}

struct ProgramRun {
    int status = -1;
    Lines console;
};

// Runs kalvor with args in the current folder, stdin from /dev/null (no shell).
inline ProgramRun run_kalvor(const Lines& args) {
    ProgramRun r;
    const std::string exe = kalvor_exe();
    const std::string out = (fs::current_path() / "console.txt").string();
    std::vector<std::string> argv_s{exe};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    if (posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), environ) == 0) {
        int ws = 0;
        waitpid(pid, &ws, 0);
        r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    }
    posix_spawn_file_actions_destroy(&fa);
    r.console = read_file(out);
    return r;
}

}  // namespace kalvor_driver_test
