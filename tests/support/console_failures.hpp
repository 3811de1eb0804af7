#pragma once
// Runs of a built program of the suite whose standard output cannot be written: on a full
// device the run ends with status 1 and one line on standard error naming standard output
// with the system's error text; a pipe closed by its reader ends it by SIGPIPE, as it ends
// the platform's standard tools, or, with SIGPIPE ignored, as a failed write. Closed when the
// run starts, standard output is a console that cannot be written too, and no file the run
// opens takes its place: the run leaves the files of a run on a full device.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.hpp"

namespace tem_test {

inline const std::string NO_SPACE_LINE = " **** Error writing standard output: No space left on device";
inline const std::string BROKEN_PIPE_LINE = " **** Error writing standard output: Broken pipe";
inline const std::string BAD_DESCRIPTOR_LINE = " **** Error writing standard output: Bad file descriptor";

// One run with a chosen standard output and how it must end.
struct ConsoleCase {
    std::string what;
    std::vector<std::string> args;
    StandardOutput out;
    bool ignoreSigpipe = false;
    int status = 0;  // -1: ended by the signal
    int signal = 0;
    std::vector<std::string> errors;  // the whole of standard error
};

// The run of args with standard output on each kind of target.
inline std::vector<ConsoleCase> standard_output_cases(const std::vector<std::string>& args) {
    return {
        {"on /dev/full", args, {"/dev/full"}, false, 1, 0, {NO_SPACE_LINE}},
        {"on /dev/null", args, {"/dev/null"}, false, 0, 0, {}},
        {"on a pipe closed by its reader", args, {}, false, -1, SIGPIPE, {}},
        {"on a pipe closed by its reader, SIGPIPE ignored", args, {}, true, 1, 0, {BROKEN_PIPE_LINE}},
        {"closed", args, {"", true}, false, 1, 0, {BAD_DESCRIPTOR_LINE}},
        {"closed, standard error closed too", args, {"", true, true}, false, 1, 0, {}},
    };
}

// The files below dir, each by its path relative to dir, with their bytes.
inline std::map<std::string, std::string> folder_files(const std::filesystem::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        files[std::filesystem::relative(e.path(), dir).string()] =
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

// Compares two folders' files by name and bytes.
inline void expect_same_files(const std::filesystem::path& expected, const std::filesystem::path& actual) {
    const auto want = folder_files(expected);
    const auto got = folder_files(actual);
    std::ostringstream wantNames, gotNames;
    for (const auto& [name, bytes] : want) wantNames << name << ' ';
    for (const auto& [name, bytes] : got) gotNames << name << ' ';
    EXPECT_EQ(gotNames.str(), wantNames.str());
    for (const auto& [name, bytes] : want) {
        const auto it = got.find(name);
        if (it != got.end()) {
            EXPECT_TRUE(it->second == bytes) << name << " differs";
        }
    }
}

// Runs each case in a fresh folder under base that prepare() fills and checks how it ended
// and its standard error; a run with standard output closed must leave the files, names and
// bytes, of an earlier run of the same arguments on /dev/full. result names a file that a
// whole run writes late: it is there after a run that ended with status 0 and missing after
// any other, since a run whose console fails stops at its first check of the console, long
// before it writes its results.
inline void check_console_cases(const std::string& program,
                                const std::function<void(const std::filesystem::path&)>& prepare,
                                const std::string& result, const std::vector<ConsoleCase>& cases,
                                const std::filesystem::path& base) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    int serial = 0;
    std::map<std::vector<std::string>, std::filesystem::path> onFullDevice;  // by the run's arguments
    for (const ConsoleCase& c : cases) {
        SCOPED_TRACE(program + " " + c.what);
        const std::filesystem::path dir = base / ("case_" + std::to_string(++serial));
        std::filesystem::create_directories(dir);
        prepare(dir);
        const OutputRun r = run_with_stdout(program, dir, c.args, c.out, c.ignoreSigpipe);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.signal, c.signal);
        EXPECT_EQ(r.errors, c.errors);
        EXPECT_EQ(std::filesystem::exists(dir / result), r.status == 0) << result;
        if (c.out.path == "/dev/full") onFullDevice.emplace(c.args, dir);
        if (c.out.closed) {
            ASSERT_TRUE(onFullDevice.count(c.args)) << "no earlier run of the same arguments on /dev/full";
            expect_same_files(onFullDevice.at(c.args), dir);
        }
    }
}

}  // namespace tem_test
