#pragma once
// Runs a built program of the suite as a user would on a disk that fills up, and checks that
// no such run passes for a success. Every file the child writes may grow to a given size only
// (RLIMIT_FSIZE, SIGXFSZ ignored: a write past the limit fails with EFBIG, as one on a full
// disk fails with ENOSPC). The console goes to a pipe, which the limit does not touch, so the
// stop's lines are always seen; standard input is /dev/null. No shell.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "program_run.hpp"

namespace tem_test {

namespace wf_fs = std::filesystem;

// Runs program with args in dir; limit < 0: no limit. The console is what the program wrote
// to its standard output and error, line by line.
inline ProgramRun run_with_file_limit(const std::string& program, const wf_fs::path& dir,
                                      const std::vector<std::string>& args, long long limit) {
    ProgramRun r;
    // Everything the child needs is made before the fork: it only calls async-signal-safe
    // functions until it runs the program.
    const std::string exe = program_exe(program);
    const std::string folder = dir.string();
    const ExecArgs argv(exe, args);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return r;
    const pid_t pid = ::fork();
    if (pid == 0) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, nullptr);
        if (limit >= 0) {
            const struct rlimit rl{rlim_t(limit), rlim_t(limit)};
            if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) ::_exit(126);
        }
        ::alarm(300);  // a run that never ends fails the test instead of hanging it
        const int in = ::open("/dev/null", O_RDONLY);
        if (in < 0 || ::chdir(folder.c_str()) != 0 || ::dup2(in, 0) < 0 || ::dup2(out[1], 1) < 0 ||
            ::dup2(out[1], 2) < 0)
            ::_exit(126);
        ::execv(exe.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buf[1 << 14];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        text.append(buf, std::size_t(n));
    }
    ::close(out[0]);
    if (pid < 0) return r;
    int ws = 0;
    while (::waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
    }
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        r.console.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return r;
}

// The whole console of a run, for a failure message.
inline std::string console_text(const ProgramRun& r) {
    std::string s;
    for (const auto& l : r.console) s += l + "\n";
    return s;
}

// Sizes of the files directly in dir, by name.
inline std::map<std::string, std::uintmax_t> file_sizes(const wf_fs::path& dir) {
    std::map<std::string, std::uintmax_t> sizes;
    for (const auto& e : wf_fs::directory_iterator(dir))
        if (e.is_regular_file()) sizes[e.path().filename().string()] = e.file_size();
    return sizes;
}

// What a stopped run names as the file it could not write, from its console; no value when
// the console does not end with the program's write-error block and its stop line.
using FailedFileReader = std::function<std::optional<std::string>(const std::vector<std::string>&)>;

// One limited run of a sweep.
struct LimitedRun {
    long long limit = 0;
    ProgramRun run;
    std::optional<std::string> named;  // the file its stop names
};

// Runs program with args, first without a limit to learn every output (the files of its
// folder that prepare() did not put there) and its full size, then once with the limit one
// byte below each output's full size and once at half the largest, each in a fresh folder
// under base that prepare() fills. Each limited run must either end with status 1, the
// write-error block (read by failedFile) naming a file whose full size is above the limit,
// or end with status 0 and every output in full. Returns the limited runs.
inline std::vector<LimitedRun> sweep_file_limits(const std::string& program, const std::vector<std::string>& args,
                                                 const std::function<void(const wf_fs::path&)>& prepare,
                                                 const FailedFileReader& failedFile, const wf_fs::path& base) {
    std::vector<LimitedRun> runs;
    const wf_fs::path fullDir = base / "full";
    wf_fs::create_directories(fullDir);
    prepare(fullDir);
    std::set<std::string> inputs;
    for (const auto& [name, size] : file_sizes(fullDir)) inputs.insert(name);
    const ProgramRun full = run_with_file_limit(program, fullDir, args, -1);
    EXPECT_EQ(full.status, 0) << console_text(full);
    if (full.status != 0) return runs;
    std::map<std::string, std::uintmax_t> outputs;
    for (const auto& [name, size] : file_sizes(fullDir))
        if (!inputs.count(name)) outputs[name] = size;
    std::set<long long> limits;
    std::uintmax_t largest = 0;
    for (const auto& [name, size] : outputs) {
        if (size > 0) limits.insert((long long)size - 1);
        largest = std::max(largest, size);
    }
    if (largest > 1) limits.insert((long long)largest / 2);

    for (const long long limit : limits) {
        const wf_fs::path dir = base / ("limit_" + std::to_string(limit));
        wf_fs::create_directories(dir);
        prepare(dir);
        LimitedRun one{limit, run_with_file_limit(program, dir, args, limit), std::nullopt};
        const ProgramRun& r = one.run;
        const std::string what = program + " with files limited to " + std::to_string(limit) + " bytes";
        if (r.status == 0) {
            const auto sizes = file_sizes(dir);
            for (const auto& [name, size] : outputs) {
                const auto at = sizes.find(name);
                EXPECT_TRUE(at != sizes.end() && at->second == size)
                    << what << " ended with status 0 but " << name << " holds "
                    << (at == sizes.end() ? 0 : at->second) << " of its " << size << " bytes\n"
                    << console_text(r);
            }
        } else {
            EXPECT_EQ(r.status, 1) << what << "\n" << console_text(r);
            one.named = failedFile(r.console);
            if (!one.named) {
                ADD_FAILURE() << what << " stopped without a write-error block and stop line:\n" << console_text(r);
            } else {
                // The file named could not be written whole under this limit.
                const std::string leaf = wf_fs::path(*one.named).filename().string();
                const auto at = outputs.find(leaf);
                EXPECT_TRUE(at != outputs.end() && (long long)at->second > limit)
                    << what << " names " << *one.named << ", which is no output above the limit\n" << console_text(r);
            }
        }
        runs.push_back(std::move(one));
    }
    return runs;
}

// Runs program with args in a fresh folder dir that prepare() fills, where `file` is a link
// to /dev/full: the file opens, and every write to it fails (ENOSPC). Only for a file that the
// program never reads back by name, since /dev/full reads as endless zero bytes.
inline ProgramRun run_with_full_device(const std::string& program, const std::vector<std::string>& args,
                                       const std::function<void(const wf_fs::path&)>& prepare,
                                       const wf_fs::path& dir, const std::string& file) {
    wf_fs::create_directories(dir);
    prepare(dir);
    wf_fs::create_symlink("/dev/full", dir / file);
    return run_with_file_limit(program, dir, args, -1);
}

// The console without its last blank lines (a stop block ends with blank lines of its own).
inline std::vector<std::string> without_trailing_blanks(std::vector<std::string> lines) {
    while (!lines.empty() && lines.back().find_first_not_of(' ') == std::string::npos) lines.pop_back();
    return lines;
}

// The last n lines of the console before its last blank lines.
inline std::vector<std::string> console_tail(const ProgramRun& r, std::size_t n) {
    const std::vector<std::string> c = without_trailing_blanks(r.console);
    return std::vector<std::string>(c.end() - std::ptrdiff_t(std::min(n, c.size())), c.end());
}

}  // namespace tem_test
