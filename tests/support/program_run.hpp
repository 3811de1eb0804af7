#pragma once
// Runs a built program of the suite (beside the test program) in a folder, as a user
// would: no shell, standard output into <folder>/console.txt, standard input from a
// given text (or empty), and the exit status. Or with standard output where the test
// chooses (a device, a pipe its reader closed, nowhere) and standard error captured apart.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace tem_test {

struct ProgramRun {
    int status = -1;
    std::vector<std::string> console;
};

// The argument vector of a program to start: the words, then the null pointer that ends
// them. Made whole before a fork, as the child may only call async-signal-safe functions; it
// is neither copied nor moved, so that its pointers keep to its own words.
class ExecArgs {
public:
    ExecArgs(const std::string& exe, const std::vector<std::string>& args) : words_{exe} {
        words_.insert(words_.end(), args.begin(), args.end());
        for (auto& w : words_) ptrs_.push_back(w.data());
        ptrs_.push_back(nullptr);
    }
    explicit ExecArgs(const std::vector<std::string>& words)
        : ExecArgs(words.at(0), std::vector<std::string>(words.begin() + 1, words.end())) {}
    ExecArgs(const ExecArgs&) = delete;
    ExecArgs& operator=(const ExecArgs&) = delete;
    char* const* data() const { return ptrs_.data(); }

private:
    std::vector<std::string> words_;
    std::vector<char*> ptrs_;
};

// Whether the programs are built with AddressSanitizer (g++ says so by a macro, clang++ by a
// feature test): such a build cannot start under valgrind or under a limit on address space.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool BUILT_WITH_ADDRESS_SANITIZER = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool BUILT_WITH_ADDRESS_SANITIZER = true;
#else
inline constexpr bool BUILT_WITH_ADDRESS_SANITIZER = false;
#endif
#else
inline constexpr bool BUILT_WITH_ADDRESS_SANITIZER = false;
#endif

// The prefix of a command that runs it as the unprivileged user 65534 (from root).
inline const std::vector<std::string> NOBODY = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                                "--clear-groups"};
constexpr uid_t NOBODY_ID = 65534;

// The whole content of the file p ("" when it cannot be read).
inline std::string bytes_of(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every regular file under dir, by its path relative to dir, with its bytes; but the console
// capture "console.txt", which a test's own runs write.
inline std::map<std::string, std::string> snapshot(const std::filesystem::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file() && e.path().filename() != "console.txt")
            files[std::filesystem::relative(e.path(), dir).string()] = bytes_of(e.path());
    return files;
}

// The executable of program beside this test program.
inline std::string program_exe(const std::string& program) {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (self.parent_path() / program).string();
}

// Runs program with args in dir; stdinText, when given, is what the program reads from
// its standard input (otherwise it reads the empty /dev/null).
inline ProgramRun run_program(const std::string& program, const std::filesystem::path& dir,
                              const std::vector<std::string>& args,
                              const std::optional<std::string>& stdinText = std::nullopt) {
    namespace fs = std::filesystem;
    static int serial = 0;
    ProgramRun r;
    const std::string exe = program_exe(program);
    const std::string out = (dir / "console.txt").string();
    std::string in = "/dev/null";
    if (stdinText) {
        in = (fs::temp_directory_path() /
              ("tem_stdin_" + std::to_string(::getpid()) + "_" + std::to_string(++serial) + ".txt"))
                 .string();
        std::ofstream(in, std::ios::binary) << *stdinText;
    }
    const ExecArgs argv(exe, args);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
    pid_t pid = 0;
    if (posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), environ) == 0) {
        int ws = 0;
        waitpid(pid, &ws, 0);
        r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    }
    posix_spawn_file_actions_destroy(&fa);
    if (stdinText) {
        std::error_code ec;
        fs::remove(in, ec);
    }
    std::ifstream con(out, std::ios::binary);
    for (std::string s; std::getline(con, s);) r.console.push_back(s);
    return r;
}

// Where a run's standard output goes: a file opened for writing by its path (/dev/full,
// /dev/null, a file of the test), or, with no path, a pipe whose reader closed it before the
// run began; or nowhere, closed: the run starts with descriptor 1 closed, as under a launcher
// or a shell line with >&-, and with errorsClosed with standard error closed too.
struct StandardOutput {
    std::string path;
    bool closed = false;
    bool errorsClosed = false;
};

// How a run with a chosen standard output ended, and what it wrote to standard error.
struct OutputRun {
    int status = -1;  // the exit status; -1 when a signal ended the run
    int signal = 0;   // the signal that ended the run; 0 when it exited
    std::vector<std::string> errors;  // standard error, line by line
};

// Runs program with args in dir, standard output to out, standard input from /dev/null and
// standard error into the result. The program starts with SIGPIPE at its default action, or
// ignored with ignoreSigpipe (as under a parent that ignores it), and with its address space
// limited to addressSpace bytes (RLIMIT_AS) when that is not 0. No shell.
inline OutputRun run_with_stdout(const std::string& program, const std::filesystem::path& dir,
                                 const std::vector<std::string>& args, const StandardOutput& out,
                                 bool ignoreSigpipe = false, rlim_t addressSpace = 0) {
    OutputRun r;
    // Everything the child needs is made before the fork: it only calls async-signal-safe
    // functions until it runs the program.
    const std::string exe = program_exe(program);
    const std::string folder = dir.string();
    const ExecArgs argv(exe, args);
    int err[2], toClosed[2] = {-1, -1};
    if (::pipe2(err, O_CLOEXEC) != 0) return r;
    if (out.path.empty()) {
        if (::pipe2(toClosed, O_CLOEXEC) != 0) {
            ::close(err[0]);
            ::close(err[1]);
            return r;
        }
        ::close(toClosed[0]);  // no reader from the start: every write gets SIGPIPE or EPIPE
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        struct sigaction pipeAction {};
        pipeAction.sa_handler = ignoreSigpipe ? SIG_IGN : SIG_DFL;
        ::sigaction(SIGPIPE, &pipeAction, nullptr);
        ::alarm(300);  // a run that never ends fails the test instead of hanging it
        const int in = ::open("/dev/null", O_RDONLY);
        const int o = out.closed         ? -1
                      : out.path.empty() ? toClosed[1]
                                         : ::open(out.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || (o < 0 && !out.closed) || ::chdir(folder.c_str()) != 0 || ::dup2(in, 0) < 0 ||
            (out.closed ? ::close(1) : ::dup2(o, 1)) < 0 || (out.errorsClosed ? ::close(2) : ::dup2(err[1], 2)) < 0)
            ::_exit(126);
        const struct rlimit limit {addressSpace, addressSpace};
        if (addressSpace != 0 && ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
        ::execv(exe.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(err[1]);
    if (toClosed[1] >= 0) ::close(toClosed[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(err[0], buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        text.append(buf, std::size_t(n));
    }
    ::close(err[0]);
    if (pid < 0) return r;
    int ws = 0;
    while (::waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(ws)) r.status = WEXITSTATUS(ws);
    if (WIFSIGNALED(ws)) r.signal = WTERMSIG(ws);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        r.errors.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return r;
}

// The names in dir that end in ".TMP" (the working files of results), sorted, but those in
// ignore (a program's own side file of such a name).
inline std::vector<std::string> working_files_left(const std::filesystem::path& dir,
                                                   const std::vector<std::string>& ignore = {}) {
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        if (n.size() > 4 && n.compare(n.size() - 4, 4, ".TMP") == 0 &&
            std::find(ignore.begin(), ignore.end(), n) == ignore.end())
            left.push_back(n);
    }
    std::sort(left.begin(), left.end());
    return left;
}

// s with every from replaced by to (a long name put back to the short one it stands for).
inline std::string replace_all(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
    return s;
}

}  // namespace tem_test
