#pragma once
// Runs of a converter killed (SIGKILL, by strace) at every call by which they create, write,
// rename, cut or remove a file, each over result files that an older run left in its folder.
// Whenever a run is killed, each of its result files is either the older file, byte for byte,
// or the whole file that an uninterrupted run writes: never cut, never emptied, never gone. A
// working file "<result>.TMP" beside it may be left by the kill; the next run, uninterrupted,
// ends as an uninterrupted run does: status 0, the same result files, and the same files in the
// folder (the working file gone).
//
// The older version of each result file is the uninterrupted run's file twice over (as a run
// over a survey of twice the stations leaves a longer file that begins alike): no new file cut
// anywhere can pass for it, nor a new file written over it without being cut to its length.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "syscall_kills.hpp"

namespace tem_test {

namespace ko_fs = std::filesystem;

// A converter's run killed at every file-changing call.
struct KilledConversion {
    std::string name;  // of the test case
    std::string what;
    std::string program;                             // "pelgrin", "sorvane"
    std::vector<std::string> args;                   // of the run, in its folder
    std::vector<std::string> results;                // the files it writes, relative to its folder
    std::function<void(const ko_fs::path&)> inputs;  // writes the run's input files into a folder
};

// gtest names a case by its name.
inline void PrintTo(const KilledConversion& q, std::ostream* os) { *os << q.name; }

// The calls at which a run is killed: those that change a file, and those that set a file's mode
// or owner (a file published by rename takes them on its working file first).
inline std::vector<std::string> conversion_kill_calls() {
    std::vector<std::string> calls = FILE_CHANGING_CALLS;
    calls.insert(calls.end(), {"?chmod", "?fchmod", "?fchmodat", "?fchmodat2", "?chown", "?fchown", "?lchown",
                               "?fchownat"});
    return calls;
}

// Sanitizer builds: LeakSanitizer cannot work in a traced program, and the programs run without it.
inline const std::vector<std::string> CONVERSION_RUN_SETTINGS = {"ASAN_OPTIONS=detect_leaks=0"};

inline std::optional<std::string> file_bytes(const ko_fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void put_file_bytes(const ko_fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::set<std::string> folder_names(const ko_fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : ko_fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// The last line of a run's console that is not blank.
inline std::string last_line_of(const ko_fs::path& log) {
    std::ifstream in(log, std::ios::binary);
    std::string last;
    for (std::string s; std::getline(in, s);)
        if (s.find_first_not_of(" \r") != std::string::npos) last = s;
    return last;
}

// A fresh folder for one test case, removed with the object.
class KillFolder {
public:
    explicit KillFolder(const std::string& tag) {
        static int serial = 0;
        dir_ = ko_fs::temp_directory_path() /
               ("tem_killed_" + tag + "_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
        ko_fs::remove_all(dir_);
        ko_fs::create_directories(dir_ / "logs");
    }
    ~KillFolder() {
        std::error_code ec;
        ko_fs::remove_all(dir_, ec);
    }
    KillFolder(const KillFolder&) = delete;
    KillFolder& operator=(const KillFolder&) = delete;
    const ko_fs::path& path() const { return dir_; }
    ko_fs::path log(const std::string& name) const { return dir_ / "logs" / (name + ".txt"); }

private:
    ko_fs::path dir_;
};

// What is wrong with a result file that a killed run left, or nothing: it must be the older
// file or the new one, whole.
inline std::optional<std::string> killed_result_problem(const std::string& name, const std::optional<std::string>& got,
                                                        const std::string& older, const std::string& fresh) {
    if (got && (*got == older || *got == fresh)) return std::nullopt;
    const std::string sizes = " (the older file holds " + std::to_string(older.size()) + " bytes, the new one " +
                              std::to_string(fresh.size()) + ")";
    if (!got) return name + " is gone" + sizes;
    if (got->empty()) return name + " is empty" + sizes;
    if (got->size() < fresh.size() && fresh.compare(0, got->size(), *got) == 0)
        return name + " is cut: it holds the first " + std::to_string(got->size()) + " bytes of the new file" + sizes;
    return name + " holds " + std::to_string(got->size()) + " bytes that are neither file" + sizes;
}

// The test of one case: the run's calls counted by an uninterrupted traced run over the older
// files, then the run killed at each of them in a fresh copy of the folder, and each folder
// checked, and run again.
inline void check_killed_conversion(const KilledConversion& q) {
    const auto strace = find_on_path("strace");
    ASSERT_TRUE(strace) << "strace is not on PATH: these tests kill runs through it (Debian package strace, "
                           "which scripts/install-deps.sh installs)";
    const KillFolder work(q.program + "_" + q.name);
    const auto run = [&](const ko_fs::path& dir, const std::string& log) {
        std::vector<std::string> argv{program_exe(q.program)};
        argv.insert(argv.end(), q.args.begin(), q.args.end());
        return run_logged(argv, dir, work.log(log), CONVERSION_RUN_SETTINGS);
    };

    // The new result files: those of an uninterrupted run over none.
    const ko_fs::path first = work.path() / "first";
    ko_fs::create_directories(first);
    q.inputs(first);
    if (::testing::Test::HasFatalFailure()) return;
    const ChildEnd firstEnd = run(first, "first");
    ASSERT_TRUE(firstEnd.exited && firstEnd.status == 0)
        << q.what << ": " << firstEnd.text() << "\n"
        << last_line_of(work.log("first"));
    std::map<std::string, std::string> fresh, older;
    for (const auto& r : q.results) {
        const auto bytes = file_bytes(first / r);
        ASSERT_TRUE(bytes && !bytes->empty()) << q.what << " writes no " << r;
        fresh[r] = *bytes;
        older[r] = *bytes + *bytes;
    }

    // The folder of every run: the inputs and the older result files.
    const ko_fs::path templ = work.path() / "template";
    ko_fs::create_directories(templ);
    q.inputs(templ);
    for (const auto& r : q.results) put_file_bytes(templ / r, older[r]);
    const auto copy_template_to = [&](const ko_fs::path& dir) {
        ko_fs::remove_all(dir);
        ko_fs::copy(templ, dir, ko_fs::copy_options::recursive);
    };

    // The uninterrupted run over the older files, traced: the calls it makes, and what every
    // killed run's next run must leave.
    const ko_fs::path ref = work.path() / "reference";
    copy_template_to(ref);
    const ko_fs::path trace = work.path() / "logs" / "trace.txt";
    const ChildEnd traced = run_traced(*strace, q.program, q.args, ref, conversion_kill_calls(), trace,
                                       work.log("reference"), CONVERSION_RUN_SETTINGS);
    ASSERT_TRUE(traced.exited && traced.status == 0)
        << "the uninterrupted run under strace: " << traced.text() << "\n"
        << last_line_of(work.log("reference"));
    for (const auto& r : q.results)
        ASSERT_EQ(file_bytes(ref / r), fresh[r])
            << r << ": a run over the older file writes other bytes than a run over none";
    const std::set<std::string> referenceNames = folder_names(ref);
    std::map<std::string, int> calls = syscall_counts(trace);
    ASSERT_GT(calls["write"], 0) << "no write counted in " << trace;
    ASSERT_GT(calls["openat"] + calls["open"], 0) << "no open counted in " << trace;

    const ko_fs::path killed = work.path() / "killed";
    int points = 0, nextDiffers = 0, workingFilesLeft = 0;
    std::map<std::string, int> broken;  // kill points that left each result file neither older nor new
    for (const auto& [syscall, count] : calls) {
        for (int k = 1; k <= count; ++k) {
            ++points;
            copy_template_to(killed);
            const ChildEnd end = run_killed_at(*strace, q.program, q.args, killed, syscall, k, work.log("killed"),
                                               CONVERSION_RUN_SETTINGS);
            const std::string at = q.name + " (" + q.what + "), killed at " + syscall + " call " + std::to_string(k) +
                                   " of " + std::to_string(count);
            if (!end.killed()) {
                ADD_FAILURE() << at << ": the run was not killed (" << end.text()
                              << "); it made other calls than the traced run";
                continue;
            }
            std::string wrong;
            for (const auto& r : q.results) {
                if (const auto p = killed_result_problem(r, file_bytes(killed / r), older[r], fresh[r])) {
                    ++broken[r];
                    wrong += "\n  " + *p;
                }
                // A working file beside the result may be left by the kill: the next run replaces it.
                workingFilesLeft += ko_fs::exists(ko_fs::symlink_status(killed / (r + ".TMP")));
            }

            // The next run, uninterrupted.
            std::string next;
            const ChildEnd again = run(killed, "next");
            if (!(again.exited && again.status == 0)) {
                next = "; it ends with " + again.text() + ": " + last_line_of(work.log("next"));
            } else {
                for (const auto& r : q.results)
                    if (file_bytes(killed / r) != fresh[r]) next += "; " + r + " differs from the uninterrupted run's";
                const std::set<std::string> names = folder_names(killed);
                for (const auto& n : names)
                    if (!referenceNames.count(n)) next += "; " + n + " is left over";
                for (const auto& n : referenceNames)
                    if (!names.count(n)) next += "; " + n + " is missing";
            }
            nextDiffers += !next.empty();
            if (!next.empty()) wrong += "\n  after the next run" + next.substr(1);
            if (!wrong.empty()) ADD_FAILURE() << at << ":" << wrong;
        }
    }
    std::string counts;
    int brokenTotal = 0;
    for (const auto& r : q.results) {
        counts += ", " + r + " at " + std::to_string(broken[r]);
        brokenTotal += broken[r];
    }
    EXPECT_EQ(brokenTotal + nextDiffers, 0)
        << q.name << ": of " << points << " kill points, those that left a result file neither the older file nor "
        << "the whole new one: " << counts.substr(2) << "; after " << nextDiffers
        << " the next run ended otherwise than an uninterrupted one (working files left by the kills: "
        << workingFilesLeft << ")";
}

}  // namespace tem_test
