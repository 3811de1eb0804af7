#pragma once
// Whether a traced run put each result on disk before publishing it: in a trace of its opens,
// writes, closes, syncs and renames (strace -f -y, which shows each descriptor with the path of
// its file), every rename of a working file "<file>.TMP" over its file comes after an fsync or
// fdatasync of that working file that follows its last write, with no descriptor of it still
// open. A run whose threads write files in parallel would interleave its calls: the runs traced
// here write their results from one thread.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "program_run.hpp"
#include "syscall_kills.hpp"

namespace tem_test {

// The system calls that the check follows.
inline const std::vector<std::string> PUBLISH_CALLS = {
    "?open", "?openat", "?creat", "?close", "?write", "?writev", "?pwrite64", "?fsync", "?fdatasync",
    "?rename", "?renameat", "?renameat2"};

// A rename of a working file that the trace shows, and what was wrong with it (empty: nothing).
struct PublishedRename {
    std::string file;     // the working file, as strace shows its path
    std::string problem;  // "written after its last sync", "never synced", "still open"
};

// The renames of working files in the trace of a run in folder dir, each with its problem.
inline std::vector<PublishedRename> published_renames(const std::filesystem::path& trace,
                                                      const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    static const std::regex call(R"re(^\d+\s+(\w+)\((.*)$)re");
    static const std::regex fdPath(R"re(^(?:\d+|AT_FDCWD)<([^>]*)>)re");
    static const std::regex opened(R"re(= \d+<([^>]*)>\s*$)re");
    static const std::regex renamed(R"re("((?:[^"\\]|\\.)*)", (?:\w+(?:<[^>]*>)?, )?"((?:[^"\\]|\\.)*)")re");
    enum class State { Written, Synced };
    std::map<std::string, State> state;
    std::map<std::string, int> open;
    std::vector<PublishedRename> renames;
    const auto absolute = [&](const std::string& name) {
        return fs::weakly_canonical(fs::path(name).is_absolute() ? fs::path(name) : dir / name).string();
    };
    std::ifstream in(trace);
    std::smatch m, a;
    for (std::string line; std::getline(in, line);) {
        if (!std::regex_search(line, m, call)) continue;
        const std::string name = m[1].str(), args = m[2].str();
        if (name == "open" || name == "openat" || name == "creat") {
            if (std::regex_search(line, a, opened)) ++open[a[1].str()];
        } else if (name == "close" || name.rfind("write", 0) == 0 || name == "pwrite64" || name == "fsync" ||
                   name == "fdatasync") {
            if (!std::regex_search(args, a, fdPath)) continue;
            const std::string path = a[1].str();
            if (name == "close")
                --open[path];
            else
                state[path] = name == "fsync" || name == "fdatasync" ? State::Synced : State::Written;
        } else if (name.rfind("rename", 0) == 0 && std::regex_search(args, a, renamed)) {
            const std::string from = absolute(a[1].str());
            if (from.size() < 4 || from.compare(from.size() - 4, 4, ".TMP") != 0) continue;
            PublishedRename r{from, ""};
            const auto s = state.find(from);
            if (s == state.end())
                r.problem = "never synced";
            else if (s->second == State::Written)
                r.problem = "written after its last sync";
            else if (open[from] > 0)
                r.problem = "still open";
            state.erase(from);
            renames.push_back(r);
        }
    }
    return renames;
}

// Runs program with args in dir under strace (one thread for OpenMP) and checks that it ends
// with status 0 and that every result it publishes was on disk and closed first. Returns the
// last parts of the names of the working files it renamed, one per rename, for the caller to
// check that the run published what it should.
inline std::vector<std::string> expect_results_on_disk_before_publishing(const std::string& strace,
                                                                         const std::string& program,
                                                                         const std::vector<std::string>& args,
                                                                         const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    static int serial = 0;
    const fs::path trace = fs::temp_directory_path() /
                           ("tem_synced_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
    const fs::path log = fs::path(trace.string() + ".console");
    std::vector<std::string> argv = {"/usr/bin/timeout", "300", strace,  "-f", "-y", "-s", "1",
                                     "-o",               trace.string(), "-e", "trace=" + comma_list(PUBLISH_CALLS),
                                     program_exe(program)};
    argv.insert(argv.end(), args.begin(), args.end());
    const ChildEnd end = run_logged(argv, dir, log, traced_settings({"OMP_NUM_THREADS=1"}));
    std::vector<std::string> published;
    EXPECT_TRUE(end.exited && end.status == 0) << end.text() << "\n" << bytes_of(log);
    for (const PublishedRename& r : published_renames(trace, dir)) {
        EXPECT_EQ(r.problem, "") << r.file;
        published.push_back(fs::path(r.file).filename().string());
    }
    std::error_code ec;
    fs::remove(trace, ec);
    fs::remove(log, ec);
    return published;
}

}  // namespace tem_test
