// Run frame: banner and first log lines, the log move, the elapsed time across midnight,
// the exits before the control file is read, the built program's exit status, the wait
// policy of its idle threads and the same run however the program is started.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <elf.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "../../support/program_run.hpp"
#include "driver_support.hpp"
#include "pinned_run.hpp"
#include "kalvor/driver/run_frame.hpp"
#include "kalvor/state/state.hpp"

namespace kalvor_driver_test {
namespace {

TEST(RunFrame, BannerAndFirstLogLines) {
    WorkFolder dir;
    Fixture fx;
    fx.write();
    KalvorRun run;
    run.go();
    ASSERT_FALSE(run.stopped);
    EXPECT_EQ(run.status, 0);
    const Lines con = run.lines();
    ASSERT_GE(con.size(), 14u);
    const Lines banner(con.begin(), con.begin() + 14);
    EXPECT_EQ(banner, (Lines{"  ", "  ####################### Kalvor (x64) #######################", "  ",
                             " " + std::string(26, ' ') + "ver 3.381", "  ",
                             "      3D constrained & unconstrained modelling & inversion",
                             "                 of TEM (resistive limit) data", "  ",
                             "            Resistive-limit TEM moment modelling", "  ",
                             "  ############################################################", "  ",
                             "                    build date Jan  2 2025", ""}));
    const Lines log = read_file("TOVO.LOG");
    ASSERT_GE(log.size(), 5u);
    EXPECT_EQ(Lines(log.begin(), log.begin() + 5),
              (Lines{"  ####################### Kalvor (x64) #######################",
                     " " + std::string(26, ' ') + "ver 3.381", "                   build date Jan  2 2025",
                     "                   build time 03:04:05", "  Control file = run.ctl"}));
}

// The log continues in <output model>.LOG, which begins with TOVO.LOG's lines padded to
// 256 characters (a longer line kept whole); the next logged line follows the copy.
TEST(RunFrame, LogMove) {
    WorkFolder dir;
    Fixture fx;
    fx.control[2] = std::string(250, 'r');  // the regional model line (A256) is 273 characters long
    fx.write();
    KalvorRun run;
    run.go();
    ASSERT_EQ(run.status, 0);
    const Lines first = read_file("TOVO.LOG");
    const Lines moved = read_file("out.mod.LOG");
    ASSERT_GT(moved.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        SCOPED_TRACE(i);
        if (first[i].size() >= 256) {
            EXPECT_EQ(moved[i], first[i]);
        } else {
            EXPECT_EQ(moved[i], first[i] + std::string(256 - first[i].size(), ' '));
        }
    }
    EXPECT_TRUE(has_prefix(first, "Regional model = " + std::string(250, 'r')));
    // What was logged after the move (the model header and the rest) is in the new log only.
    EXPECT_FALSE(has_prefix(first, " ITRUN:"));
    EXPECT_TRUE(has_prefix(moved, " ITRUN:"));
    EXPECT_EQ(moved.back(), "  Elapsed time:      12.50");
    EXPECT_TRUE(fs::exists("out.mod.PTS"));
    EXPECT_FALSE(fs::exists("out.mod.CBN"));
}

TEST(RunFrame, ElapsedTime) {
    // Start and end readings in seconds since midnight, and the line they give. The start is
    // kept in single precision (steps of 1/128 s near 66000 s): a short run whose start rounds
    // up past its end reading must not pass for one across midnight.
    const struct {
        double start, end;
        const char* line;
    } cases[] = {
        {86390.0, 10.0, "  Elapsed time:      20.00"},
        {66000.006, 66000.007, "  Elapsed time:       0.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        WorkFolder dir;
        Fixture fx;
        fx.write();
        KalvorRun run;
        run.go({"run.ctl"}, test_options(c.start, c.end));
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(read_file("out.mod.LOG").back(), c.line);
    }
}

TEST(RunFrame, StartValues) {
    kalvor::CONTROL_SETTINGS s;
    EXPECT_EQ(s.EHS_STEP, 0.8999999761581421);
    EXPECT_DOUBLE_EQ(s.RL_FACT, 253.30295910584445);
    EXPECT_EQ(s.T1, 1.0);
    EXPECT_EQ(s.T2, -1.0);
    EXPECT_EQ(s.FG_FACT, -1.0);
    EXPECT_EQ(s.NCH, 1);
    EXPECT_EQ(s.NCOMP, 1);
    kalvor::HET_UNITS het;
    EXPECT_EQ(het.DZSC(99), 25000.0);
}

TEST(RunFrame, ExitsBeforeTheControlFile) {
    const std::string err = " **** Error opening control file: STOP called ****";
    {
        WorkFolder dir;
        KalvorRun run;
        run.go({"missing.ctl"});
        EXPECT_TRUE(run.stopped);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(tail(run.lines(), 3), (Lines{"  ", err, "  Control file = \"missing.ctl\""}));
        EXPECT_EQ(tail(read_file("TOVO.LOG"), 2), (Lines{"  ", err}));
    }
    {
        // TOVO.LOG cannot be written: four console lines, nothing logged.
        WorkFolder dir;
        fs::create_directory("TOVO.LOG");
        KalvorRun run;
        run.terminal = true;
        run.go();
        EXPECT_TRUE(run.stopped);
        EXPECT_EQ(tail(run.lines(), 4), (Lines{"   ", "  Could not open log file for writing.",
                                              "  Check write permissions for current folder.", "  Aborting Kalvor."}));
        EXPECT_EQ(run.waits, 0);
    }
}

// The built program: no argument and a missing control file both end with status 1 and
// the control-file message; a complete run ends with status 0.
TEST(RunFrame, ProgramExitStatus) {
    WorkFolder dir;
    const ProgramRun none = run_kalvor({});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(tail(none.console, 1), (Lines{"  Control file = \"\""}));
    const ProgramRun missing = run_kalvor({"nothere.ctl"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(tail(missing.console, 1), (Lines{"  Control file = \"nothere.ctl\""}));
    Fixture fx;
    fx.write();
    const ProgramRun ok = run_kalvor({"run.ctl"});
    EXPECT_EQ(ok.status, 0);
}

// The environment of this test program less the OpenMP wait settings, with `settings` added.
Lines environment_with(const Lines& settings) {
    Lines env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        bool wait = false;
        for (const char* k : {"OMP_WAIT_POLICY=", "GOMP_SPINCOUNT=", "KMP_BLOCKTIME=", "OMP_DISPLAY_ENV="})
            wait = wait || v.rfind(k, 0) == 0;
        if (!wait) env.push_back(v);
    }
    env.insert(env.end(), settings.begin(), settings.end());
    return env;
}

// Starts argv (argv[0] is the file started) in the current folder with environment env, no
// shell: standard input empty, standard output into console.txt, standard error into
// errors.txt. The exit status, or -1 when the start failed or the program did not exit.
int start(Lines argv, Lines env) {
    std::vector<char*> args, envp;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "console.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, "errors.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    int ws = 0;
    const int rc = posix_spawn(&pid, argv[0].c_str(), &fa, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0 || waitpid(pid, &ws, 0) != pid) return -1;
    return WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
}

// Every file a run left in folder, its lines less the run times that differ from run to run.
std::map<std::string, Lines> run_files(const fs::path& folder) {
    std::map<std::string, Lines> files;
    for (const auto& e : fs::directory_iterator(folder)) {
        if (e.path().filename() == "errors.txt") continue;
        files[e.path().filename().string()] = without_run_times(read_file(e.path()));
    }
    return files;
}

// How long an idle thread of the program's OpenMP runtime spins before it sleeps, as the
// runtime shows it on standard error (errors.txt) when OMP_DISPLAY_ENV=verbose: GCC's runtime
// shows a spin count (GOMP_SPINCOUNT) when the program starts, clang's a block time in
// milliseconds (KMP_BLOCKTIME) when the runtime starts, at the program's first parallel region
// or OpenMP call. The last value shown is the run's; runtime "" when none was shown.
struct ShownWait {
    std::string runtime;  // "GNU" or "LLVM"
    std::string value;
};
ShownWait shown_wait() {
    ShownWait shown;
    for (const auto& l : read_file("errors.txt")) {
        if (l.rfind("  GOMP_SPINCOUNT = '", 0) == 0) shown = {"GNU", l.substr(20, l.size() - 21)};
        if (l.rfind("  [host] KMP_BLOCKTIME='", 0) == 0) shown = {"LLVM", l.substr(24, l.size() - 25)};
    }
    return shown;
}

// The runtime the program is linked with: the one of the compiler that built this test.
#ifdef __clang__
const char* const PROGRAM_RUNTIME = "LLVM";
#else
const char* const PROGRAM_RUNTIME = "GNU";
#endif

// The built program's idle threads sleep at once unless the user chose a wait policy, in
// OMP_WAIT_POLICY or in the spin setting of the runtime the program carries (GOMP_SPINCOUNT for
// GCC's, KMP_BLOCKTIME for clang's): the runtime shows how long they spin (see shown_wait). The
// other runtime's setting is no choice: the runtime ignores it, and the idle threads sleep at
// once. The run itself is the same whatever the policy.
TEST(RunFrame, IdleThreadsSleepUnlessThePolicyIsChosen) {
    struct Case {
        Lines settings;
        std::string gnu, llvm;  // the spin count GCC's runtime shows, the block time clang's shows
    };
    const Case cases[] = {
        {{}, "0", "0"},
        {{"OMP_WAIT_POLICY=ACTIVE"}, "30000000000", "2147483647"},
        {{"OMP_WAIT_POLICY=passive"}, "0", "0"},
        {{"GOMP_SPINCOUNT=1234"}, "1234", "0"},
        {{"KMP_BLOCKTIME=1234"}, "0", "1234"},
        {{"GOMP_SPINCOUNT=1234", "KMP_BLOCKTIME=1234"}, "1234", "1234"},
    };
    WorkFolder dir;
    Fixture fx;
    fx.write();
    std::map<std::string, Lines> first;
    for (const Case& c : cases) {
        Lines settings = c.settings;
        settings.push_back("OMP_DISPLAY_ENV=verbose");
        std::string what = c.settings.empty() ? "no setting" : c.settings[0];
        for (std::size_t i = 1; i < c.settings.size(); ++i) what += " " + c.settings[i];
        EXPECT_EQ(start({kalvor_exe(), "run.ctl"}, environment_with(settings)), 0) << what;
        const ShownWait shown = shown_wait();
        EXPECT_EQ(shown.runtime, PROGRAM_RUNTIME) << what;
        EXPECT_EQ(shown.value, shown.runtime == "GNU" ? c.gnu : c.llvm) << what;
        const auto files = run_files(fs::current_path());
        if (first.empty())
            first = files;
        else
            EXPECT_EQ(files, first) << what;
    }
}

// The program interpreter named in the program header of the ELF file exe ("" when none).
std::string program_interpreter(const std::string& exe) {
    std::ifstream f(exe, std::ios::binary);
    Elf64_Ehdr eh{};
    if (!f.read(reinterpret_cast<char*>(&eh), sizeof eh) || eh.e_ident[EI_CLASS] != ELFCLASS64) return "";
    for (int i = 0; i < eh.e_phnum; ++i) {
        Elf64_Phdr ph{};
        f.seekg(std::streamoff(eh.e_phoff + std::uint64_t(i) * eh.e_phentsize));
        if (!f.read(reinterpret_cast<char*>(&ph), sizeof ph)) return "";
        if (ph.p_type != PT_INTERP) continue;
        std::string path(ph.p_filesz, '\0');
        f.seekg(std::streamoff(ph.p_offset));
        if (!f.read(path.data(), std::streamsize(path.size()))) return "";
        return path.substr(0, path.find('\0'));
    }
    return "";
}

// However the program is started (directly, through the dynamic loader, under valgrind when
// it is installed), a run with no wait policy chosen ends as a direct start does, with the
// same files; the runtime's idle threads sleep in every start.
TEST(RunFrame, SameRunWhateverStartsTheProgram) {
    WorkFolder dir;
    const std::string exe = kalvor_exe();
    const std::string loader = program_interpreter(exe);
    ASSERT_FALSE(loader.empty()) << exe;
    std::vector<std::pair<std::string, Lines>> starts = {{"direct", {exe}}, {"loader", {loader, exe}}};
    // valgrind cannot run a program built with AddressSanitizer.
    for (const char* v : {"/usr/bin/valgrind", "/usr/local/bin/valgrind"})
        if (!tem_test::BUILT_WITH_ADDRESS_SANITIZER && fs::exists(v)) {
            starts.push_back({"valgrind", {v, "-q", "--tool=none", exe}});
            break;
        }
    std::map<std::string, Lines> direct;
    for (auto& [name, argv] : starts) {
        SCOPED_TRACE(name);
        fs::create_directory(dir.path() / name);
        fs::current_path(dir.path() / name);
        Fixture fx;
        fx.write();
        argv.push_back("run.ctl");
        EXPECT_EQ(start(argv, environment_with({"OMP_DISPLAY_ENV=verbose"})), 0);
        const ShownWait shown = shown_wait();
        EXPECT_EQ(shown.runtime, PROGRAM_RUNTIME);
        EXPECT_EQ(shown.value, "0");
        const auto files = run_files(fs::current_path());
        EXPECT_TRUE(files.count("out.mod") && files.count("out.mod.LOG"));
        if (name == "direct") {
            direct = files;
            continue;
        }
        for (const auto& [file, lines] : direct) {
            const auto it = files.find(file);
            if (it == files.end())
                ADD_FAILURE() << file << " not written";
            else
                EXPECT_EQ(it->second, lines) << file;
        }
        EXPECT_EQ(files.size(), direct.size());
    }
}

}  // namespace
}  // namespace kalvor_driver_test
