#pragma once
// Runs of a built program of the suite that cannot get the storage it needs: its address space
// is limited (RLIMIT_AS) to the most under which a run still fails, so that the program starts
// and the run gets far, then is refused a block of storage. The run must end with a message of
// the program's own and status 1, never with an abort, and leave the older results as they were
// and no working file.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "program_run.hpp"

namespace tem_test {

// AddressSanitizer reserves terabytes of address space for its shadow memory when a program
// starts: under any limit that could fail a run, a sanitizer build cannot start at all.
inline constexpr bool ADDRESS_SPACE_LIMITS_WORK = !BUILT_WITH_ADDRESS_SANITIZER;

// A run under an address-space limit: the limit, how it ended and its console.
struct AddressLimitedRun {
    rlim_t limit = 0;
    std::filesystem::path dir;  // the folder it ran in
    OutputRun run;
    std::vector<std::string> console;
};

// Runs program with args under address-space limits in fresh folders below base that prepare()
// fills, and returns the run under the largest limit, to 64 KiB, under which it does not end
// with status 0: found by halving the range between 1 MiB, too little to load the program, and
// 1 GiB, where the run must succeed (a fatal test failure otherwise).
inline AddressLimitedRun largest_failing_run(const std::string& program,
                                      const std::function<void(const std::filesystem::path&)>& prepare,
                                      const std::vector<std::string>& args, const std::filesystem::path& base) {
    constexpr rlim_t step = rlim_t(64) << 10;
    int serial = 0;
    auto run = [&](rlim_t limit) {
        const std::filesystem::path dir = base / ("limit_" + std::to_string(++serial));
        std::filesystem::create_directories(dir);
        prepare(dir);
        AddressLimitedRun r;
        r.limit = limit;
        r.dir = dir;
        r.run = run_with_stdout(program, dir, args, {(dir / "console.txt").string()}, false, limit);
        std::ifstream con(dir / "console.txt", std::ios::binary);
        for (std::string s; std::getline(con, s);) r.console.push_back(s);
        return r;
    };
    AddressLimitedRun failing;
    failing.limit = rlim_t(1) << 20;
    rlim_t enough = rlim_t(1) << 30;
    const AddressLimitedRun whole = run(enough);
    EXPECT_EQ(whole.run.status, 0) << "the run fails under a limit of " << enough << " bytes";
    if (whole.run.status != 0) return failing;
    while (enough - failing.limit > step) {
        const rlim_t limit = (failing.limit + (enough - failing.limit) / 2) / step * step;
        AddressLimitedRun r = run(limit);
        if (r.run.status == 0)
            enough = limit;
        else
            failing = std::move(r);
    }
    return failing;
}

// Checks that a run ended as one that could not get storage: status 1, the console ending with
// the program's message for it, nothing on standard error (no runtime's abort message), each of
// the older results (name in the run's folder, bytes) as it was and no working file (".TMP") left.
inline void expect_storage_stop(const AddressLimitedRun& r, const std::string& programName,
                                const std::map<std::string, std::string>& olderResults) {
    SCOPED_TRACE("address space limited to " + std::to_string(r.limit) + " bytes");
    EXPECT_EQ(r.run.signal, 0);
    EXPECT_EQ(r.run.status, 1);
    EXPECT_EQ(r.run.errors, std::vector<std::string>{});
    for (const auto& [name, bytes] : olderResults) {
        std::ifstream in(r.dir / name, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), bytes) << name;
    }
    EXPECT_EQ(working_files_left(r.dir), std::vector<std::string>{});
    const std::vector<std::string> tail = {"  ", " **** " + programName + " stopped: std::bad_alloc",
                                           " **** STOP called ****"};
    ASSERT_GE(r.console.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(r.console.end() - tail.size(), r.console.end()), tail);
}

}  // namespace tem_test
