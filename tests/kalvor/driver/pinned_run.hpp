#pragma once
// Runs the built kalvor in a folder with its processors restricted to the first n of this
// process's own (the run's thread count follows its processors), no shell: the affinity is
// set in the child between fork and exec. Also the filter of the run-time lines, with which
// two runs' outputs compare.
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "driver_support.hpp"

namespace kalvor_driver_test {

// The processors this process may run on.
inline std::vector<int> usable_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set)) cpus.push_back(c);
    return cpus;
}

// kalvor with args in dir on the first n usable processors; standard output into
// dir/console.txt, standard input /dev/null. Returns the exit status (-1 when it did not
// exit normally).
inline int run_kalvor_pinned(const fs::path& dir, const Lines& args, int n) {
    const std::vector<int> cpus = usable_cpus();
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int i = 0; i < n && i < int(cpus.size()); ++i) CPU_SET(cpus[i], &set);
    // Everything the child needs is made before the fork.
    const std::string exe = kalvor_exe();
    const std::string out = (dir / "console.txt").string();
    const std::string folder = dir.string();
    std::vector<std::string> argv_s{exe};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        if (sched_setaffinity(0, sizeof set, &set) != 0 || chdir(folder.c_str()) != 0) _exit(126);
        const int fo = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int fi = open("/dev/null", O_RDONLY);
        if (fo < 0 || fi < 0 || dup2(fo, 1) < 0 || dup2(fi, 0) < 0) _exit(126);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    if (pid < 0) return -1;
    int ws = 0;
    waitpid(pid, &ws, 0);
    return WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
}

// Whether a line reports elapsed seconds ("  FM. runtime:", "  Fwd_TEM runtime:",
// "  Deriv. runtime:", "  Elapsed time:", ...), which differ from run to run: two runs' outputs
// compare without these lines.
inline bool reports_run_time(std::string_view line) {
    return line.find("runtime:") != std::string_view::npos || line.find("Elapsed time:") != std::string_view::npos;
}

// The lines less those that report run times.
inline Lines without_run_times(const Lines& lines) {
    Lines kept;
    for (const auto& l : lines)
        if (!reports_run_time(l)) kept.push_back(l);
    return kept;
}

// The bytes of a file less the lines that report run times: every other byte is kept, line ends
// and a missing last line end included.
inline std::string bytes_without_times(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string out;
    for (std::size_t at = 0; at < all.size();) {
        const std::size_t end = std::min(all.find('\n', at), all.size() - 1) + 1;
        const std::string_view line(all.data() + at, end - at);
        if (!reports_run_time(line)) out.append(line);
        at = end;
    }
    return out;
}

// Runs kalvor with args on one processor and on min(4, usable) processors, each in a fresh
// folder under dir that prepare() fills, and expects every file of `written` to hold the same
// bytes apart from the run-time lines (the first of them, the output model, more than a few). Returns false (and the test is to be skipped) on a
// one-processor machine.
inline bool same_files_on_one_and_four(const fs::path& dir, const std::function<void(const fs::path&)>& prepare,
                                       const Lines& args, const Lines& written) {
    const int cpus = int(usable_cpus().size());
    if (cpus < 2) return false;
    std::vector<std::vector<std::string>> files;
    for (const int n : {1, std::min(cpus, 4)}) {
        const fs::path run = dir / ("cpus" + std::to_string(n));
        fs::create_directories(run);
        prepare(run);
        EXPECT_EQ(run_kalvor_pinned(run, args, n), 0) << n << " processors";
        std::vector<std::string> contents;
        for (const auto& f : written) {
            EXPECT_TRUE(fs::exists(run / f)) << f;
            contents.push_back(bytes_without_times(run / f));
        }
        files.push_back(contents);
    }
    EXPECT_GT(files[0].front().size(), 1000u) << written.front();
    for (std::size_t k = 0; k < written.size(); ++k)
        EXPECT_TRUE(files[0][k] == files[1][k]) << written[k] << " differs between 1 and several processors";
    return true;
}

}  // namespace kalvor_driver_test
