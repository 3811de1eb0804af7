#pragma once
// A built program run as a user runs it, as a child process of a benchmark: its wall time, its
// processor time and peak resident memory as the system reports them for the child, and how it
// ended. Its standard input, output and error are /dev/null.
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace bench_child {

struct ChildRun {
    double wallSeconds = 0.0;
    double cpuSeconds = 0.0;  // user and system
    double maxRssMb = 0.0;
    int status = -1;  // the exit status; -1 when it did not exit (or could not start)
};

// Runs words (words[0] the program's path) in dir with the environment envp; held to processor
// cpu when cpu is 0 or more.
inline ChildRun run_child(std::vector<std::string> words, const std::filesystem::path& dir, char* const* envp,
                          int cpu = -1) {
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    cpu_set_t one;
    CPU_ZERO(&one);
    if (cpu >= 0) CPU_SET(cpu, &one);
    const std::string folder = dir.string();

    ChildRun r;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if ((cpu >= 0 && sched_setaffinity(0, sizeof one, &one) != 0) || chdir(folder.c_str()) != 0) _exit(126);
        const int out = open("/dev/null", O_RDWR);
        if (out < 0 || dup2(out, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) _exit(126);
        execve(argv[0], argv.data(), envp);
        _exit(127);
    }
    if (pid < 0) return r;
    int ws = 0;
    struct rusage ru {};
    wait4(pid, &ws, 0, &ru);
    r.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    r.maxRssMb = double(ru.ru_maxrss) / 1024.0;
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    r.cpuSeconds = seconds(ru.ru_utime) + seconds(ru.ru_stime);
    return r;
}

}  // namespace bench_child
