// Run frame: banner and first log lines, the log move, the elapsed time across midnight,
// the exits before the control file is read, the built program's exit status and the wait
// policy of its idle threads.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <string>
#include <vector>

#include "driver_support.hpp"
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

// The built program's idle threads sleep at once unless the user chose a wait policy: the
// OpenMP runtime shows the spin count it took (OMP_DISPLAY_ENV=verbose, on standard error, at
// every start of the program) and the last one shown is the run's. The run itself is the
// same whatever the policy: no control file, status 1.
TEST(RunFrame, IdleThreadsSleepUnlessThePolicyIsChosen) {
    struct Case {
        std::vector<std::string> settings;
        std::string spinCount;
    };
    const Case cases[] = {
        {{}, "0"},
        {{"OMP_WAIT_POLICY=ACTIVE"}, "30000000000"},
        {{"OMP_WAIT_POLICY=passive"}, "0"},
        {{"GOMP_SPINCOUNT=1234"}, "1234"},
    };
    WorkFolder dir;
    for (const Case& c : cases) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string v = *e;
            if (v.rfind("OMP_WAIT_POLICY=", 0) != 0 && v.rfind("GOMP_SPINCOUNT=", 0) != 0 &&
                v.rfind("OMP_DISPLAY_ENV=", 0) != 0)
                env.push_back(v);
        }
        env.push_back("OMP_DISPLAY_ENV=verbose");
        env.insert(env.end(), c.settings.begin(), c.settings.end());
        std::vector<char*> envp;
        for (auto& v : env) envp.push_back(v.data());
        envp.push_back(nullptr);
        std::string exe = kalvor_exe();
        char* argv[] = {exe.data(), nullptr};
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, "console.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&fa, 2, "display.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        int ws = 0;
        ASSERT_EQ(posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&fa);
        waitpid(pid, &ws, 0);
        const std::string what = c.settings.empty() ? "no setting" : c.settings[0];
        EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 1) << what;
        EXPECT_EQ(tail(read_file("console.txt"), 1), (Lines{"  Control file = \"\""})) << what;
        std::string shown;
        for (const auto& l : read_file("display.txt"))
            if (l.rfind("  GOMP_SPINCOUNT = '", 0) == 0) shown = l.substr(20, l.size() - 21);
        EXPECT_EQ(shown, c.spinCount) << what;
    }
}

}  // namespace
}  // namespace kalvor_driver_test
