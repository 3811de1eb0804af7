#pragma once
// Runs the built kalvor in a folder with its processors restricted to the first n of this
// process's own (the run's thread count follows its processors), no shell: the affinity is
// set in the child between fork and exec.
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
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

}  // namespace kalvor_driver_test
