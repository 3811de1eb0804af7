#pragma once
// Runs a built program of the suite under strace, no shell: once to count the calls it makes
// of a set of system calls, and again killed (SIGKILL) on entry to the K-th call of one of
// them, so that a test can look at what a run killed at that instant leaves behind. strace
// delivers the signal before the call is made: a run killed at the K-th write has made the
// first K - 1 writes and not the K-th. The child runs in a given folder with standard input
// /dev/null and standard output and error into a file, with the environment of the test plus
// the given settings (OMP_NUM_THREADS=1, say, so that the order of the calls is fixed).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "program_run.hpp"

extern char** environ;

namespace tem_test {

namespace sk_fs = std::filesystem;

// How a child ended.
struct ChildEnd {
    bool started = false;
    bool exited = false;
    int status = -1;  // the exit status, when it exited
    int signal = 0;   // the signal that ended it, when one did
    bool killed() const { return started && !exited && signal == SIGKILL; }
    std::string text() const {
        if (!started) return "not started";
        return exited ? "exit status " + std::to_string(status) : "ended by signal " + std::to_string(signal);
    }
};

// The calls by which a run creates, writes, renames, cuts or removes a file; a "?" lets strace
// pass over a call that the machine's architecture does not have.
inline const std::vector<std::string> FILE_CHANGING_CALLS = {
    "?open", "?openat", "?openat2", "?creat", "?write", "?writev", "?pwrite64", "?pwritev", "?pwritev2",
    "?sendfile", "?copy_file_range", "?rename", "?renameat", "?renameat2", "?unlink", "?unlinkat",
    "?truncate", "?ftruncate", "?link", "?linkat", "?symlink", "?symlinkat"};

// The executable `name` in a folder of PATH, or no value.
inline std::optional<std::string> find_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return std::nullopt;
    const std::string all = path;
    for (std::size_t at = 0; at <= all.size();) {
        const std::size_t end = std::min(all.find(':', at), all.size());
        const std::string dir = all.substr(at, end - at);
        at = end + 1;
        if (dir.empty()) continue;
        const std::string candidate = (sk_fs::path(dir) / name).string();
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

// Runs argv (argv[0] a path) in dir, standard output and error into logFile, with the
// environment of this process where each "NAME=value" of settings replaces or adds its NAME.
inline ChildEnd run_logged(const std::vector<std::string>& argv, const sk_fs::path& dir, const sk_fs::path& logFile,
                           const std::vector<std::string>& settings) {
    std::vector<std::string> env_s;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string var = *e;
        bool replaced = false;
        for (const auto& s : settings)
            if (var.compare(0, s.find('=') + 1, s, 0, s.find('=') + 1) == 0) replaced = true;
        if (!replaced) env_s.push_back(var);
    }
    env_s.insert(env_s.end(), settings.begin(), settings.end());
    std::vector<char*> envp;
    for (auto& v : env_s) envp.push_back(v.data());
    envp.push_back(nullptr);
    const ExecArgs args(argv);

    const std::string log = logFile.string();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
    ChildEnd end;
    pid_t pid = 0;
    if (posix_spawn(&pid, argv.at(0).c_str(), &fa, nullptr, args.data(), envp.data()) == 0) {
        end.started = true;
        int ws = 0;
        while (::waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
        }
        end.exited = WIFEXITED(ws);
        if (end.exited) end.status = WEXITSTATUS(ws);
        if (WIFSIGNALED(ws)) end.signal = WTERMSIG(ws);
    }
    posix_spawn_file_actions_destroy(&fa);
    return end;
}

// The calls of each system call in a trace that strace wrote (-f -o): one line per call,
// "PID name(...", a call interrupted by another thread's counted where it started.
inline std::map<std::string, int> syscall_counts(const sk_fs::path& trace) {
    std::map<std::string, int> counts;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) {
        if (line.find("resumed>") != std::string::npos) continue;
        const std::size_t space = line.find(' ');
        const std::size_t paren = line.find('(');
        if (space == std::string::npos || paren == std::string::npos || paren < space) continue;
        std::size_t from = space;
        while (from < paren && line[from] == ' ') ++from;
        const std::string name = line.substr(from, paren - from);
        if (!name.empty() && name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") == std::string::npos)
            ++counts[name];
    }
    return counts;
}

// The settings of a run under strace: LeakSanitizer cannot work under ptrace (a sanitizer build
// would end each traced run with its fatal error), so its leak check is off unless the caller
// sets ASAN_OPTIONS itself.
inline std::vector<std::string> traced_settings(std::vector<std::string> settings) {
    for (const auto& s : settings)
        if (s.rfind("ASAN_OPTIONS=", 0) == 0) return settings;
    settings.push_back("ASAN_OPTIONS=detect_leaks=0");
    return settings;
}

// The list "a,b,c" of names.
inline std::string comma_list(const std::vector<std::string>& names) {
    std::string s;
    for (const auto& n : names) s += (s.empty() ? "" : ",") + n;
    return s;
}

// Runs program (beside the test program) with args in dir under strace, tracing the calls
// named, into the trace file `trace` (which should lie outside dir); its console into log.
inline ChildEnd run_traced(const std::string& strace, const std::string& program, const std::vector<std::string>& args,
                           const sk_fs::path& dir, const std::vector<std::string>& syscalls, const sk_fs::path& trace,
                           const sk_fs::path& log, const std::vector<std::string>& settings) {
    std::vector<std::string> argv = {strace, "-f", "-o", trace.string(), "-e", "trace=" + comma_list(syscalls),
                                     program_exe(program)};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_logged(argv, dir, log, traced_settings(settings));
}

// The process numbers in a trace that strace wrote (-f -o): the first word of each line.
inline std::set<long> traced_processes(const sk_fs::path& trace) {
    std::set<long> pids;
    std::ifstream in(trace);
    for (long pid; in >> pid;) {
        pids.insert(pid);
        in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return pids;
}

// What the OpenMP runtime of a clang build registers under its process number, a small file
// in /dev/shm, is removed: a run killed by a signal leaves it, and one killed as the runtime
// made it leaves it empty, which crashes (SIGBUS) a later program that gets that number.
inline void forget_runtime_registrations(const std::set<long>& pids) {
    for (const long pid : pids) {
        const std::string name = "/dev/shm/__KMP_REGISTERED_LIB_" + std::to_string(pid) + "_" + std::to_string(::getuid());
        ::unlink(name.c_str());
    }
}

// Runs program with args in dir under strace, which does `injection` to its call number `call`
// (from 1) of syscall in each process or thread: "signal=KILL" kills it on entry to the call,
// "error=EIO" makes the call fail with that error instead of being made. Its console into log.
// What a killed run's OpenMP runtime registered is removed, as its exit would have done.
inline ChildEnd run_injected_at(const std::string& strace, const std::string& program,
                                const std::vector<std::string>& args, const sk_fs::path& dir,
                                const std::string& syscall, int call, const std::string& injection,
                                const sk_fs::path& log, const std::vector<std::string>& settings) {
    const sk_fs::path trace = log.string() + ".trace";
    std::vector<std::string> argv = {strace,
                                     "-f",
                                     "-o",
                                     trace.string(),
                                     "-e",
                                     "trace=" + syscall,
                                     "-e",
                                     "inject=" + syscall + ":" + injection + ":when=" + std::to_string(call),
                                     program_exe(program)};
    argv.insert(argv.end(), args.begin(), args.end());
    const ChildEnd end = run_logged(argv, dir, log, traced_settings(settings));
    forget_runtime_registrations(traced_processes(trace));
    return end;
}

// Runs program with args in dir under strace, which does `injection` ("error=EIO:when=1+", say)
// to its calls of syscalls (a comma list) on the file named path, as the run names it or, for a
// call on a descriptor, the file the descriptor is open on (strace -P; give an absolute path
// for both); its console into log.
inline ChildEnd run_injected_on_path(const std::string& strace, const std::string& program,
                                     const std::vector<std::string>& args, const sk_fs::path& dir,
                                     const std::string& path, const std::string& syscalls,
                                     const std::string& injection, const sk_fs::path& log,
                                     const std::vector<std::string>& settings) {
    std::vector<std::string> argv = {strace, "-f", "-o", log.string() + ".trace", "-P", path,
                                     "-e", "trace=" + syscalls, "-e", "inject=" + syscalls + ":" + injection,
                                     program_exe(program)};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_logged(argv, dir, log, traced_settings(settings));
}

// Runs program with args in dir under strace, which refuses (EACCES) its first open of the file
// named path, as the run names it (strace -P); its console into log.
inline ChildEnd run_with_open_refused(const std::string& strace, const std::string& program,
                                      const std::vector<std::string>& args, const sk_fs::path& dir,
                                      const std::string& path, const sk_fs::path& log,
                                      const std::vector<std::string>& settings) {
    return run_injected_on_path(strace, program, args, dir, path, "?open,?openat,?creat", "error=EACCES:when=1", log,
                                settings);
}

// Runs program with args in dir under strace, which kills it (SIGKILL) on entry to its
// call number `call` (from 1) of syscall; its console into log. strace then ends itself by
// the same signal: the result is killed() when the run got that far.
inline ChildEnd run_killed_at(const std::string& strace, const std::string& program,
                              const std::vector<std::string>& args, const sk_fs::path& dir, const std::string& syscall,
                              int call, const sk_fs::path& log, const std::vector<std::string>& settings) {
    return run_injected_at(strace, program, args, dir, syscall, call, "signal=KILL", log, settings);
}

}  // namespace tem_test
