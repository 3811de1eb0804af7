#pragma once
// Runs a built program of the suite (beside the test program) in a folder, as a user
// would: no shell, standard output into <folder>/console.txt, standard input from a
// given text (or empty), and the exit status.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace tem_test {

struct ProgramRun {
    int status = -1;
    std::vector<std::string> console;
};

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
    std::vector<std::string> argv_s{exe};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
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

}  // namespace tem_test
