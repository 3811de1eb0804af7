// Control file: the settings each record gives, the run-mode banner, the side files, the
// name checks, and every stop with its console and log lines.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "driver_support.hpp"
#include "kalvor/driver/control_file.hpp"

namespace kalvor_driver_test {
namespace {

using kalvor::driver::RUN_STATE;

// A complete run with some control records replaced; the state and console afterwards.
struct Case {
    // Label passed to SCOPED_TRACE, so a failure names the case it came from.
    const char* what;
    // Changes the fixture's control, parameter or data lines before they are written to the
    // working folder.
    std::function<void(Fixture&)> edit;
    // Receives the run state and the console and log lines after the run; it may also look at
    // files the run left in the working folder.
    std::function<void(const RUN_STATE&, const Lines& console, const Lines& log)> check;
    // The run stops after the settings were made: the inversion set-up finds no parameter.
    bool noParameters = false;
};

// Each case gets a fresh working folder and a fresh fixture, so no file or setting from one case
// reaches the next. The order edit, write, run is needed because the run reads the files that
// write() puts down.
void runCases(const std::vector<Case>& cases) {
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        WorkFolder dir;
        Fixture fx;
        k.edit(fx);
        fx.write();
        KalvorRun run;
        run.stopBeforeLoop = true;  // the settings, not the main loop
        run.go();
        // A noParameters case is expected to stop, but only after its settings were made, so its
        // check still runs on the state the stop left.
        if (k.noParameters) {
            EXPECT_TRUE(contains(run.lines(),
                                 "  No inversion parameters have been identified: check control file settings."));
        } else {
            // On failure the last console line is shown, since it usually holds the stop message;
            // the empty test keeps back() off an empty vector.
            ASSERT_FALSE(run.stopped) << (run.lines().empty() ? "" : run.lines().back());
        }
        // The log is read from the working folder after the run, so a check sees everything the
        // run wrote to it up to the stop.
        k.check(run.st, run.lines(), read_file("out.mod.LOG"));
    }
}

TEST(ControlFile, Settings) {
    runCases({
        {"record 1 with five values", [](Fixture&) {},
         [](const RUN_STATE& st, const Lines&, const Lines&) {
             // The unedited fixture gives these values, so the edited cases below can be read as
             // changes from them.
             EXPECT_EQ(st.s.IDCFIX, -100);
             EXPECT_EQ(st.d.ITRUN_PER, 10);
             EXPECT_EQ(st.s.ILOCAL, 1);
             EXPECT_EQ(st.d.RUNCODE, 1.0);
         }},
        {"C6 100.3", [](Fixture& f) { f.control[0] = "4 0 90 1000 0 100.3"; },
         [](const RUN_STATE& st, const Lines&, const Lines&) {
             // With C6 = 100.3, IDCFIX is 100 and ITRUN_PER is 3, while 101.0 below keeps
             // ITRUN_PER at the 10 the fixture gives.
             EXPECT_EQ(st.s.IDCFIX, 100);
             EXPECT_EQ(st.d.ITRUN_PER, 3);
             EXPECT_EQ(st.s.ILOCAL, 1);
         }},
        {"C6 101.0", [](Fixture& f) { f.control[0] = "4 0 90 1000 0 101.0"; },
         [](const RUN_STATE& st, const Lines&, const Lines&) {
             EXPECT_EQ(st.s.IDCFIX, 101);
             EXPECT_EQ(st.d.ITRUN_PER, 10);
         }},
        {"C6 -102.96", [](Fixture& f) { f.control[0] = "4 0 90 1000 0 -102.96"; },
         [](const RUN_STATE& st, const Lines&, const Lines&) {
             // -102.96 gives -102, so IDCFIX is cut toward zero, not rounded; ITRUN_PER stays at
             // 10 here.
             EXPECT_EQ(st.s.IDCFIX, -102);
             EXPECT_EQ(st.d.ITRUN_PER, 10);
         }},
        {"RUNCODE 1.25", [](Fixture& f) { f.control[1] = "0 1 1.25"; },
         [](const RUN_STATE& st, const Lines&, const Lines& log) {
             // RUNCODE 1.25 gives ILD 1 and IDATA_PC 25: the integer part gives ILD and the
             // fraction times 100 gives IDATA_PC.
             EXPECT_EQ(st.s.ILD, 1);
             EXPECT_EQ(st.d.IDATA_PC, 25);
             // The log line is padded to 256 characters. The label and value take 22 (one space,
             // "IDATA_PC=", ten spaces, "25"), so 234 spaces follow.
             EXPECT_TRUE(contains(log, " IDATA_PC=          25" + std::string(256 - 22, ' ')));
         }},
        {"RUNCODE 101", [](Fixture& f) { f.control[1] = "0 1 101"; },
         [](const RUN_STATE& st, const Lines&, const Lines&) { EXPECT_EQ(st.s.ILD, 1); }},
        {"RUNCODE 102, inversion", [](Fixture& f) { f.control[1] = "0 1 102"; f.control[4] = "5 0.5"; },
         [](const RUN_STATE& st, const Lines& con, const Lines&) {
             // Record 5 is set to "5 0.5" so the inversion has a non-zero target misfit; the Stops
             // test shows that "5 0" stops the run.
             EXPECT_EQ(st.s.ILD, 2);
             EXPECT_TRUE(contains(con, "  Contact geometry inversion"));
         }},
        {"RUNCODE 99", [](Fixture& f) { f.control[1] = "0 1 99"; f.control[4] = "5 0.5"; },
         [](const RUN_STATE& st, const Lines& con, const Lines&) {
             // RUNCODE 99 gives ILD -1 with the statistical banner, and makes FIXED_CELL.LK but no
             // CBN file. The run then stops for lack of parameters, which is why this case has
             // noParameters set.
             EXPECT_EQ(st.s.ILD, -1);
             EXPECT_TRUE(contains(con, "  Heterogeneous unit property inversion (statistical)"));
             EXPECT_TRUE(fs::exists("FIXED_CELL.LK"));
             EXPECT_FALSE(fs::exists("out.mod.CBN"));
         },
         true},
        {"RUNCODE 299", [](Fixture& f) { f.control[1] = "0 1 299"; f.control[4] = "5 0.5"; },
         [](const RUN_STATE& st, const Lines& con, const Lines&) {
             // RUNCODE 299 gives the same ILD -1, but with CFRAC 0.8, IDATA_PC 0, the compact
             // banner and a CBN file.
             EXPECT_EQ(st.s.ILD, -1);
             EXPECT_EQ(st.d.CFRAC, 0.8);
             EXPECT_EQ(st.d.IDATA_PC, 0);
             EXPECT_TRUE(contains(con, "  Heterogeneous unit property inversion (compact)"));
             EXPECT_TRUE(fs::exists("out.mod.CBN"));
         },
         true},
        {"RUNCODE 299.5", [](Fixture& f) { f.control[1] = "0 1 299.5"; },
         [](const RUN_STATE& st, const Lines&, const Lines&) {
             // With a fraction, RUNCODE 299.5 takes CFRAC from it (0.5) instead of the 0.8 that
             // 299 gives.
             EXPECT_EQ(st.s.ILD, -1);
             EXPECT_EQ(st.d.CFRAC, 0.5);
         }},
        {"RUNCODE 290", [](Fixture& f) { f.control[1] = "0 1 290"; f.control[4] = "5 0.5"; },
         [](const RUN_STATE& st, const Lines& con, const Lines&) {
             // RUNCODE 290 gives ILD 90 with CFRAC 0.8, but no CBN file and no heterogeneous
             // banner.
             EXPECT_EQ(st.s.ILD, 90);
             EXPECT_EQ(st.d.CFRAC, 0.8);
             EXPECT_FALSE(fs::exists("out.mod.CBN"));
             EXPECT_FALSE(has_prefix(con, "  Heterogeneous"));
         },
         true},
        {"subset 25 per cent, T 20",
         [](Fixture& f) {
             // A subset run (25 per cent) needs TOVO_ALL.DAT to be present and not empty, so each
             // subset case writes it; the Stops test covers the case where it is missing.
             f.control[1] = "0 1 1.25";
             f.control[4] = "20 0.5";
             write_file("TOVO_ALL.DAT", {"all data"});
         },
         [](const RUN_STATE& st, const Lines&, const Lines&) {
             // With T = 20, ITRUN is 9 while ITMAX0 keeps the 20 read.
             EXPECT_EQ(st.d.ITRUN, 9);
             EXPECT_EQ(st.d.ITMAX0, 20);
             EXPECT_EQ(st.d.PERIODIC, 0.0);
             EXPECT_TRUE(st.f.tovoAll.has_value());
         }},
        {"subset 25 per cent, T 7",
         [](Fixture& f) {
             f.control[1] = "0 1 1.25";
             f.control[4] = "7 0.5";
             write_file("TOVO_ALL.DAT", {"all data"});
         },
         [](const RUN_STATE& st, const Lines&, const Lines& log) {
             // With T = 7, ITRUN is 7 and both ITMAX0 and ITMAX are 8, one more than T.
             EXPECT_EQ(st.d.ITRUN, 7);
             EXPECT_EQ(st.d.ITMAX0, 8);
             EXPECT_EQ(st.s.ITMAX, 8);
             EXPECT_TRUE(has_prefix(log, " Max iterations between fwd calcs: ITRUN=           7"));
         }},
        {"T -15: record 5 read again in its long form",
         [](Fixture& f) { f.control[4] = "-15 0.5 2 1 20.0 -2 30.0"; },
         [](const RUN_STATE& st, const Lines& con, const Lines&) {
             // A negative T makes the run read record 5 again with more values: "-15 0.5 2 1 20.0
             // -2 30.0" gives two units, (1, 20.0) and (-2, 30.0). ITMAX is 0 in this mode.
             EXPECT_EQ(st.d.ITMAX0, -15);
             EXPECT_EQ(st.s.ITMAX, 0);
             EXPECT_EQ(st.tables.NCF_HET, 2);
             EXPECT_EQ(st.tables.CF_LHET(2), -2);
             EXPECT_EQ(st.tables.CF_DZSC(2), 30.0);
             EXPECT_EQ(st.het.DZSC(1), 20.0);
             EXPECT_TRUE(contains(con, "  Create heterogeneous unit(s)"));
         }},
        {"record 6 with two values",
         [](Fixture& f) { f.control[5] = "2.35 0.1"; },
         [](const RUN_STATE& st, const Lines&, const Lines& log) {
             // "2.35" is split: the integer part 2 gives MINROI and the fraction 0.35 gives PERT,
             // compared with a tolerance because 0.35 is not exact in binary.
             EXPECT_EQ(st.d.MINROI, 2);
             EXPECT_NEAR(st.d.PERT, 0.35, 1e-12);
             EXPECT_EQ(st.s.DELD, 0.1);
             // Without a third value, USER_ROI is -1 and ROI_RUNTIME is 0, and the log names the
             // default weights.
             EXPECT_EQ(st.s.USER_ROI, -1.0);
             EXPECT_EQ(st.s.ROI_RUNTIME, 0);
             EXPECT_TRUE(has_prefix(log, " USER_ROI not defined so default \"proximity weights\" will be applied"));
         }},
        {"record 6 with a negative third value",
         [](Fixture& f) { f.control[5] = "0.1 1.0 -250"; },
         [](const RUN_STATE& st, const Lines&, const Lines& log) {
             // A negative third value turns on run-time weights and stores its magnitude: -250
             // gives ROI_RUNTIME 1 and USER_ROI 250.
             EXPECT_EQ(st.s.ROI_RUNTIME, 1);
             EXPECT_EQ(st.s.USER_ROI, 250.0);
             EXPECT_TRUE(has_prefix(log, " USER_ROI < 0 so \"run time\" weights for het unit inversion are "));
             EXPECT_TRUE(has_prefix(log, "  (ii) recorded at the end of the model file."));
             EXPECT_FALSE(has_prefix(log, " USER_ROI not defined"));
         }},
        {"IREGNL -1, ILOCAL 3", [](Fixture& f) { f.control[1] = "-1 3 0"; },
         [](const RUN_STATE& st, const Lines&, const Lines&) { EXPECT_EQ(st.s.ISTYLE, 0); }},
        {"IGRAV -4: the linear mode",
         [](Fixture& f) { f.control[0] = "-4 0 90 1000 0"; },
         [](const RUN_STATE& st, const Lines&, const Lines& log) {
             // IGRAV -4 is stored as 4 with ILINEAR 1, and SMIN is 1e10. The linear mode makes no
             // point file and logs no threshold line.
             EXPECT_EQ(st.s.IGRAV, 4);
             EXPECT_EQ(st.s.ILINEAR, 1);
             EXPECT_EQ(st.s.SMIN, 1e10);
             EXPECT_FALSE(fs::exists("out.mod.PTS"));
             EXPECT_FALSE(has_prefix(log, " Conductivity threshold"));
         }},
        {"IGRAV 4: threshold line, point file",
         [](Fixture&) {},
         [](const RUN_STATE& st, const Lines&, const Lines& log) {
             // The default IGRAV 4 gives SMIN 999.9, the point file, TIME_CONST.TMP and the
             // threshold line.
             EXPECT_EQ(st.s.SMIN, 999.9);
             EXPECT_TRUE(fs::exists("out.mod.PTS"));
             EXPECT_TRUE(fs::exists("TIME_CONST.TMP"));
             EXPECT_TRUE(has_prefix(log, " Conductivity threshold for domaining (smin) =    999.900000000000       (mS/m)"));
         }},
        // The field direction, checked independently: (sin a cos b, cos a cos b, -sin b)
        // with the factor 0.017453293 rather than pi/180.
        {"DECL 30, INCL 60, IDH -4", [](Fixture& f) { f.control[0] = "4 30 60 1000 -4"; },
         [](const RUN_STATE& st, const Lines&, const Lines&) {
             // For a = 30 and b = 60 degrees, sin a cos b is about 0.5 × 0.5 = 0.25, cos a cos b
             // is about 0.866 × 0.5 = 0.433, and -sin b is about -0.866. The eleventh-place
             // departures checked below come from the shortened factor.
             const double a = 30 * 0.017453293, b = 60 * 0.017453293;
             EXPECT_DOUBLE_EQ(st.s.JIM(1), std::sin(a) * std::cos(b));
             EXPECT_DOUBLE_EQ(st.s.JIM(2), std::cos(a) * std::cos(b));
             EXPECT_DOUBLE_EQ(st.s.JIM(3), -std::sin(b));
             EXPECT_NEAR(st.s.JIM(1), 0.24999999376, 1e-11);
             EXPECT_NEAR(st.s.JIM(2), 0.43301267669, 1e-11);
             EXPECT_NEAR(st.s.JIM(3), -0.86602541819, 1e-11);
             // FZ is the field strength (1000 in record 1) times the vertical component.
             EXPECT_DOUBLE_EQ(st.s.FZ, 1000 * st.s.JIM(3));
             EXPECT_EQ(st.s.FG, 1e-4);
             EXPECT_EQ(st.s.FG0, 1e-4);
         }},
        {"DECL 30, INCL 60, IDH 0", [](Fixture& f) { f.control[0] = "4 30 60 1000 0"; },
         [](const RUN_STATE& st, const Lines&, const Lines&) {
             // With IDH 0 all three components are 1.0 whatever the angles, unlike the unit vector
             // that IDH -4 gives.
             EXPECT_EQ(st.s.JIM(1), 1.0);
             EXPECT_EQ(st.s.JIM(2), 1.0);
             EXPECT_EQ(st.s.JIM(3), 1.0);
         }},
    });
}

TEST(ControlFile, ParameterFileNames) {
    struct Name {
        const char* name;
        bool par;
    };
    for (const auto& n : {Name{"PARxyz", true}, Name{"dir.v2/x.par", true}, Name{"dir.par/data.xyz", false},
                          Name{"x.PARAMS", true}, Name{"PARDATA", true}, Name{"data.Par", false},
                          Name{"c:\\runs.par\\data.xyz", false}, Name{"data.xyz", false}}) {
        SCOPED_TRACE(n.name);
        EXPECT_EQ(kalvor::driver::names_parameter_file(n.name), n.par);
    }
    // A full stop in the directory is not used: model.DTM gives 3 and model.DXM gives 2.
    EXPECT_EQ(kalvor::driver::extension_dtm("dir.x/model.DTM"), 3);
    EXPECT_EQ(kalvor::driver::extension_dtm("model.DXM"), 2);
    EXPECT_EQ(kalvor::driver::extension_dtm("averyverylongname.DTM"), 0);  // no full stop in 12
}

// Every stop: the console's last lines, the log's last lines (empty: nothing logged by
// the stop), whether it waits on a terminal.
TEST(ControlFile, Stops) {
    // console and log hold the expected last lines of each. waits says whether the stop asks for
    // Enter when standard input is a terminal.
    struct Stop {
        const char* what;
        std::function<void(Fixture&)> edit;
        Lines console, log;
        bool waits;
    };
    // These messages appear in more than one case or stream, so they are kept once here.
    const std::string invalid = "  *** Invalid IGRAV (data type) in control file ****";
    const std::string only = "  *** Only IGRAV = 4 (TEM moments) or -4 (linear mode) is accepted ****";
    const Lines both = {"  ", " **** ERROR: Specify only one model in Kalvor control file",
                        "             Either a regional or a local model, but not both.",
                        "             Illegal selection: IREGNL =           3   ILOCAL =           1"};
    const std::string dataErr = " **** Error opening data file or PAR file: STOP called ****";
    const std::vector<Stop> stops = {
        {"IGRAV 7", [](Fixture& f) { f.control[0] = "7 0 90 1000 0"; }, {"  ", invalid}, {"  ", invalid}, false},
        {"IGRAV 1", [](Fixture& f) { f.control[0] = "1 0 90 1000 0"; }, {"  ", only}, {"  ", only}, true},
        {"no model chosen", [](Fixture& f) { f.control[1] = "0 0 1"; },
         {" **** Illegal selection: IREGNL =           0    ILOCAL =           0"}, {}, true},
        {"both models", [](Fixture& f) { f.control[1] = "5 1 1"; }, both, both, true},
        {"inversion without a target misfit", [](Fixture& f) { f.control[4] = "5 0"; },
         {" **** Non-zero target misfit required ****", " **** Check uncertainty (GERR) value in control file ****",
          " **** STOP called ****"},
         {}, true},
        {"missing parameter file", [](Fixture& f) { f.par.clear(); },
         {"  ", dataErr, " file = \"data.par\""}, {"  ", dataErr}, false},
        {"subset inversion without TOVO_ALL.DAT", [](Fixture& f) { f.control[1] = "0 1 1.25"; f.control[4] = "20 0.5"; },
         {"  ", " **** Subset inversion needs the all-data file TOVO_ALL.DAT,",
          "      which is missing or empty in the working folder", " **** STOP called ****"},
         {"  ", " **** Subset inversion needs the all-data file TOVO_ALL.DAT,",
          "      which is missing or empty in the working folder", " **** STOP called ****"},
         false},
        {"an unreadable record", [](Fixture& f) { f.control[1] = "0 one 1"; },
         {"  ", " **** Cannot read file: run.ctl", "      record           2", " **** STOP called ****"},
         {"  ", " **** Cannot read file: run.ctl", "      record           2", " **** STOP called ****"}, false},
        {"T -15.0 read again as an integer", [](Fixture& f) { f.control[4] = "-15.0 0.5 0"; },
         {"  ", " **** Cannot read file: run.ctl", "      record           5", " **** STOP called ****"},
         {"  ", " **** Cannot read file: run.ctl", "      record           5", " **** STOP called ****"}, false},
        {"a field strength that is not finite", [](Fixture& f) { f.control[0] = "4 0 90 inf 0 100"; },
         {"  ", " **** Cannot read file: run.ctl", "      record           1", " **** STOP called ****"},
         {"  ", " **** Cannot read file: run.ctl", "      record           1", " **** STOP called ****"}, false},
        {"a control file that ends early", [](Fixture& f) { f.control.resize(7); },
         {"  ", " **** Record missing in file: run.ctl", "      record           8", " **** STOP called ****"},
         {"  ", " **** Record missing in file: run.ctl", "      record           8", " **** STOP called ****"}, false},
        {"100 heterogeneous units", [](Fixture& f) { f.control[4] = "-1 0.5 100"; },
         {"  ", " **** More than 99 heterogeneous units in file: run.ctl", " **** STOP called ****"},
         {"  ", " **** More than 99 heterogeneous units in file: run.ctl", " **** STOP called ****"}, false},
        {"heterogeneous unit 100", [](Fixture& f) { f.control[4] = "-1 0.5 1 100 20.0"; },
         {"  ", " **** Heterogeneous unit number outside 1 to 99 in file: run.ctl", " **** STOP called ****"},
         {"  ", " **** Heterogeneous unit number outside 1 to 99 in file: run.ctl", " **** STOP called ****"}, false},
        {"an output name of 253 characters", [](Fixture& f) { f.control[7] = std::string(253, 'o'); },
         {"  ", " **** File name in control record           8  is longer than         252  characters",
          "      control file: run.ctl", " **** STOP called ****"},
         {"  ", " **** File name in control record           8  is longer than         252  characters",
          "      control file: run.ctl", " **** STOP called ****"},
         false},
        {"the output model is the local model", [](Fixture& f) { f.control[7] = "./model.mod"; },
         {"  ", " **** Output file would overwrite an input file: ./model.mod", "      input file: model.mod",
          " **** STOP called ****"},
         {"  ", " **** Output file would overwrite an input file: ./model.mod", "      input file: model.mod",
          " **** STOP called ****"},
         false},
    };
    // Each stop is run twice, without and with a terminal, so both the waiting and the non-waiting
    // path are checked for every case.
    for (const auto& k : stops) {
        SCOPED_TRACE(k.what);
        for (bool terminal : {false, true}) {
            WorkFolder dir;
            Fixture fx;
            k.edit(fx);
            fx.write();
            KalvorRun run;
            run.terminal = terminal;
            run.go();
            ASSERT_TRUE(run.stopped);
            EXPECT_EQ(run.status, 1);
            Lines con = run.lines();
            // The prompt appears only when both hold: a terminal, and a stop that waits.
            const bool prompt = terminal && k.waits;
            if (prompt) {
                // The prompt is removed before the comparison so the same expected tail serves
                // both runs.
                EXPECT_EQ(con.back(), " Press Enter to end Kalvor ...");
                con.pop_back();
            }
            EXPECT_EQ(tail(con, k.console.size()), k.console);
            // Exactly one wait when prompting and none otherwise.
            EXPECT_EQ(run.waits, prompt ? 1 : 0);
            // Stops that come before out.mod.LOG exists have their lines in TOVO.LOG instead.
            const Lines log = read_file(fs::exists("out.mod.LOG") ? "out.mod.LOG" : "TOVO.LOG");
            if (k.log.empty()) {
                // An empty expected log means the stop writes nothing there, so its last console
                // line must be absent from the log.
                EXPECT_FALSE(contains(log, k.console.back()));
            } else {
                Lines logTail = tail(log, k.log.size());
                for (auto& l : logTail) l.erase(l.find_last_not_of(' ') + 1);  // the copied lines are padded
                Lines want = k.log;
                // The expected lines are trimmed the same way, so the comparison ignores the
                // padding on both sides.
                for (auto& l : want) l.erase(l.find_last_not_of(' ') + 1);
                EXPECT_EQ(logTail, want);
            }
        }
    }
    // The output model file of the refused name was not created.
    WorkFolder dir;
    // A separate run with the 253-character output name: no file of that name may appear, and the
    // input model must keep its content.
    Fixture fx;
    fx.control[7] = std::string(253, 'o');
    fx.write();
    KalvorRun run;
    run.go();
    EXPECT_FALSE(fs::exists(std::string(253, 'o')));
    EXPECT_EQ(read_file("model.mod"), fx.model);
}

// The data file that the parameter file names is an input as well: an output or side file
// of that name is refused before any of them is opened, so the data file keeps its content
// (the new log and the point file are emptied when they are opened).
TEST(ControlFile, ParameterFilesDataFileIsNeverAnOutput) {
    // Each name stands in turn for the log, the point file, the side file and the output model.
    // The parameter file's data file (par[1]) is given that name and written with the data.
    for (const std::string name : {"out.mod.LOG", "out.mod.PTS", "TIME_CONST.TMP", "out.mod"}) {
        SCOPED_TRACE(name);
        WorkFolder dir;
        Fixture fx;
        fx.par[1] = name;
        fx.write();
        write_file(name, fx.data);
        KalvorRun run;
        run.go();
        ASSERT_TRUE(run.stopped);
        EXPECT_EQ(run.status, 1);
        // The stop prints the clashing name as both the output and the input file.
        EXPECT_EQ(tail(run.lines(), 3), (Lines{" **** Output file would overwrite an input file: " + name,
                                               "      input file: " + name, " **** STOP called ****"}));
        EXPECT_EQ(read_file(name), fx.data);
        // No CBN file appears, and the point file exists only in the case where it was itself
        // written as the data file, so the refusal comes before the side files are opened.
        EXPECT_FALSE(fs::exists("out.mod.CBN") || (name != "out.mod.PTS" && fs::exists("out.mod.PTS")));
    }
}

}  // namespace
}  // namespace kalvor_driver_test
