#pragma once
// The mode a run asks for when it creates the working files of its results, read from a trace
// of its open, openat and creat calls. strace -ff writes one file per process or thread, so no
// call is split over two lines by another thread's ("<unfinished ...>", "<... resumed>").
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "program_run.hpp"
#include "syscall_kills.hpp"

namespace tem_test {

// A call that creates a file: the mode it asks for ("0600") and the call as traced.
struct CreatingOpen {
    std::string mode;
    std::string call;
};

// The creating calls in the trace files of folder, by the last component of their path as
// strace shows it (escaped, which none of the working names here needs): open("PATH", FLAGS,
// MODE) or openat(DIRFD, "PATH", FLAGS, MODE) with O_CREAT in FLAGS, and creat("PATH", MODE).
inline std::map<std::string, std::vector<CreatingOpen>> creating_opens(const std::filesystem::path& folder) {
    static const std::regex creating(
        R"re(^(?:(?:open\(|openat\(\w+, )"((?:[^"\\]|\\.)*)", [^,]*O_CREAT[^,]*|creat\("((?:[^"\\]|\\.)*)"), (0[0-7]*))re");
    std::map<std::string, std::vector<CreatingOpen>> found;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(file.path());
        std::smatch m;
        for (std::string line; std::getline(in, line);) {
            if (!std::regex_search(line, m, creating)) continue;
            const std::string path = m[1].matched ? m[1].str() : m[2].str();
            found[std::filesystem::path(path).filename().string()].push_back({m[3].str(), line});
        }
    }
    return found;
}

// Runs program with args in dir under strace over older results there, which it first gives
// mode 0640, and checks that the working file of each result ("<result>.TMP") is created asking
// for 0600 (never 0666 less the umask, which another user could open before the mode is set)
// and that the published result has the older file's 0640. A run that fails is fatal.
inline void expect_private_working_files(const std::string& strace, const std::string& program,
                                         const std::vector<std::string>& args, const std::filesystem::path& dir,
                                         const std::vector<std::string>& results) {
    namespace fs = std::filesystem;
    for (const std::string& r : results) ASSERT_EQ(::chmod((dir / r).c_str(), 0640), 0) << r;
    static int serial = 0;
    const fs::path traces = fs::temp_directory_path() /
                            ("tem_created_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
    fs::create_directories(traces);
    const fs::path log = fs::path(traces.string() + ".console");
    struct Removed {
        fs::path folder, log;
        ~Removed() {
            std::error_code ec;
            fs::remove_all(folder, ec);
            fs::remove(log, ec);
        }
    } removed{traces, log};
    std::vector<std::string> argv = {"/usr/bin/timeout", "120", strace, "-ff", "-o", (traces / "trace").string(),
                                     "-e", "trace=?open,?openat,?creat", program_exe(program)};
    argv.insert(argv.end(), args.begin(), args.end());
    const ChildEnd end = run_logged(argv, dir, log, traced_settings({}));
    ASSERT_TRUE(end.exited && end.status == 0) << end.text() << "\n" << bytes_of(log);
    auto opens = creating_opens(traces);
    for (const std::string& r : results) {
        SCOPED_TRACE(r);
        const std::vector<CreatingOpen>& of = opens[r + ".TMP"];
        EXPECT_FALSE(of.empty()) << "no creating open of the working file in the trace";
        for (const CreatingOpen& o : of) EXPECT_EQ(o.mode, "0600") << o.call;
        struct stat info {};
        ASSERT_EQ(::stat((dir / r).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0640u);
    }
}

}  // namespace tem_test
