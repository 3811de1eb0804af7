#pragma once
// Runs of a built program of the suite whose standard output cannot be written: on a full
// device the run ends with status 1 and one line on standard error naming standard output
// with the system's error text; a pipe closed by its reader ends it by SIGPIPE, as it ends
// the platform's standard tools, or, with SIGPIPE ignored, as a failed write.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "program_run.hpp"

namespace tem_test {

inline const std::string NO_SPACE_LINE = " **** Error writing standard output: No space left on device";
inline const std::string BROKEN_PIPE_LINE = " **** Error writing standard output: Broken pipe";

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
    };
}

// Runs each case in a fresh folder under base that prepare() fills and checks how it ended
// and its standard error. result names a file that a whole run writes late: it is there after
// a run that ended with status 0 and missing after any other, since a run whose console fails
// stops at its first check of the console, long before it writes its results.
inline void check_console_cases(const std::string& program,
                                const std::function<void(const std::filesystem::path&)>& prepare,
                                const std::string& result, const std::vector<ConsoleCase>& cases,
                                const std::filesystem::path& base) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    int serial = 0;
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
    }
}

}  // namespace tem_test
