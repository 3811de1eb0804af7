// Model headers and run settings: the catchment radius, a header in control record 9,
// the domaining threshold, the model-area lines, the heterogeneous-unit merge, MINROI,
// the settings of a transmitter per station, the forward-calculation period, the
// regional model's own pass, and the stops.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "driver_support.hpp"

namespace kalvor_driver_test {
namespace {

using kalvor::driver::RUN_STATE;

// One settings case: an edit of the fixture before its files are written, then a check of the
// resulting run state, the console lines and the lines of the output log.
struct Case {
    const char* what;
    std::function<void(Fixture&)> edit;
    std::function<void(const RUN_STATE&, const Lines& console, const Lines& log)> check;
};

// Each case gets its own WorkFolder and a fresh Fixture, so no edit or file carries over to the
// next case. The run is stopped before the main loop, and any stop fails the case. The check reads
// out.mod.LOG, the log under the output model's name.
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
        // The failure message is the last console line, or empty when the run printed nothing.
        ASSERT_FALSE(run.stopped) << (run.lines().empty() ? "" : run.lines().back());
        k.check(run.st, run.lines(), read_file("out.mod.LOG"));
    }
}

// A model header of the fixture's grid with its base record (IBACKG MINEL KDIST RDIST)
// and the Q of its first unit replaced.
Lines header(const std::string& tag, const std::string& base, double q1 = 0.0, const std::string& surface = "300.0 2.5 0") {
    // Nine records: tag, title, the grid extents, the cell sizes, the unit count record, two unit
    // records, the surface record and the base record. Cases edit them by index (2, 3 and 4) or
    // insert a unit after index 5. q1 goes through std::to_string into the fourth field of the
    // first unit; the record-9 case reads 50 back as SMIN. The surface record's first two fields
    // come back as ZSURF and BDEN (250.0 and 7.5 in that case).
    return {tag,
            "Header",
            "1000 1200 5000 5100",
            "100 100",
            "2",
            "10 1 100 " + std::to_string(q1) + " 0 0 Cover",
            "5 5 5 0 0 0 Basement",
            surface,
            base};
}

// Everything from index 9 on is kept as the model body, because the fixture's own header takes
// nine records. The new header may be longer, as in the unit-merge case, and the body still
// follows it.
void setHeader(Fixture& f, const Lines& h) {
    Lines body(f.model.begin() + 9, f.model.end());
    f.model = h;
    f.model.insert(f.model.end(), body.begin(), body.end());
}

// The model body replaced by one column (and its basement) at the centre "x y" of a grid
// that a case changed.
void oneColumn(Fixture& f, const std::string& xy) {
    // Keeps only the nine header records, so it is meant to follow setHeader with a nine-record
    // header. It then adds a column record, the basement marker and the basement record at the
    // same "x y".
    f.model.resize(9);
    for (const std::string& r : {xy + " 300 2 250 0.01", std::string("Basement properties"), xy + " 250 5"})
        f.model.push_back(r);
}

TEST(ModelHeaders, Settings) {
    runCases({
        {"KDIST 0: 28 cell diagonals", [](Fixture& f) { f.control[1] = "0 1 2"; },
         [](const RUN_STATE& st, const Lines&, const Lines&) { EXPECT_EQ(st.s.DISTMAX, 28.0); }},
        {"KDIST 1 with ILD 1: 50", [](Fixture& f) { setHeader(f, header("#KALVOR#", "0 0 1 0")); },
         [](const RUN_STATE& st, const Lines&, const Lines&) { EXPECT_EQ(st.s.DISTMAX, 50.0); }},
        {"KDIST 2, RDIST 500, DL 50: 10",
         [](Fixture& f) {
             // KDIST 2 takes RDIST in cell diagonals: cells of 30 by 40 have the diagonal DL =
             // sqrt(900 + 1600) = 50, so DISTMAX = 500/50 = 10.
             Lines h = header("#KALVOR#", "0 0 2 500");
             // Extents of 90 by 80 hold three columns of 30 and two rows of 40. The first cell's
             // centre is (1015, 5020), the point oneColumn uses.
             h[2] = "1000 1090 5000 5080";
             h[3] = "30 40";
             setHeader(f, h);
             oneColumn(f, "1015 5020");
         },
         [](const RUN_STATE& st, const Lines&, const Lines&) {
             EXPECT_EQ(st.s.DL, 50.0);
             EXPECT_EQ(st.s.DISTMAX, 10.0);
         }},
        {"a header in control record 9 replaces the model file's",
         [](Fixture& f) {
             // The model file's base record has KDIST 2 and RDIST 300, while the control header's
             // base record is "0 0 0 0".
             setHeader(f, header("#KALVOR#", "0 0 2 300"));
             // Appended to the control records so that this header becomes record 9. Its surface
             // record and first-unit Q differ from the model file's, so the checks can tell which
             // header each value came from.
             const Lines h = header("#MOD_3D#", "0 0 0 0", 50.0, "250.0 7.5 0");
             f.control.insert(f.control.end(), h.begin(), h.end());
         },
         [](const RUN_STATE& st, const Lines& con, const Lines& log) {
             EXPECT_EQ(st.s.BDEN, 7.5);
             EXPECT_EQ(st.s.ZSURF, 250.0);
             // KDIST takes the control header's 0, but DISTMAX keeps the model file's 300 over the
             // 100 by 100 cell diagonal sqrt(20000).
             EXPECT_EQ(st.s.KDIST, 0);
             EXPECT_NEAR(st.s.DISTMAX, 300 / std::sqrt(20000.0), 1e-12);  // from the model file
             EXPECT_EQ(st.s.SMIN, 50.0);                                 // from the header read last
             EXPECT_TRUE(contains(con, "  Active model parameters read from control file"));
             EXPECT_TRUE(has_prefix(log, " *** Before READ_MOD_PAR: IBACKG=           0   IREGNL=           0"
                                         "   MODELF=           3"));
             EXPECT_TRUE(has_prefix(log, " *** After READ_MOD_PAR: IBACKG="));
         }},
        {"a record 9 with other text is passed over",
         [](Fixture& f) { f.control.push_back("#MODEL3D other text"); },
         [](const RUN_STATE& st, const Lines& con, const Lines&) {
             // 2.5 is the model file's own BDEN, which shows that a record 9 with other text
             // leaves the settings alone.
             EXPECT_EQ(st.s.BDEN, 2.5);
             EXPECT_FALSE(contains(con, "  Active model parameters read from control file"));
         }},
        {"the model area", [](Fixture&) {},
         [](const RUN_STATE&, const Lines& con, const Lines& log) {
             // Extents 1000–1200 and 5000–5100 with 100 m cells give 2 by 1 columns, so NLP is 2.
             EXPECT_TRUE(contains(con, "  Active model area:     2 prisms E-W     1 prisms N-S"));
             EXPECT_TRUE(contains(log, " NLX=   2  NLY=   1  NLP=      2"));
         }},
        {"creating units 2 and 3 on a model holding unit 2",
         [](Fixture& f) {
             // The unit count record becomes "-3 1 2 10.0" and a third unit, Middle, is inserted.
             // Going by the checks, this header defines heterogeneous unit 2 with section 10.0.
             // Control record 5 then asks for unit 2 at 20.0 and unit 3 at 30.0.
             Lines h = header("#KALVOR#", "0 0 0 0");
             h[4] = "-3 1 2 10.0";
             h.insert(h.begin() + 6, "7 7 7 0 0 0 Middle");
             setHeader(f, h);
             f.control[4] = "-1 0.5 2 2 20.0 3 30.0";
         },
         [](const RUN_STATE& st, const Lines& con, const Lines&) {
             EXPECT_EQ(st.s.NHETU, 2);
             EXPECT_EQ(st.tables.LHET(1), 2);
             EXPECT_EQ(st.tables.LHET(2), 3);
             EXPECT_EQ(st.het.DZSC(3), 30.0);
             EXPECT_EQ(st.het.DZSC(2), 10.0);  // the model's own section stays
             int warnings = 0;
             // Only one HetUnit warning is allowed: the one for the existing unit 2. Creating unit
             // 3 must not warn.
             for (const auto& l : con) warnings += l.rfind("  WARNING: HetUnit#", 0) == 0;
             EXPECT_EQ(warnings, 1);
             EXPECT_TRUE(contains(con, "  WARNING: HetUnit#           2 already exists"));
             EXPECT_TRUE(contains(con, "  Cannot overwrite existing heterogn section!"));
         }},
        {"weights on the control file's units when the model has none",
         [](Fixture& f) { f.control[4] = "-2 0.5 1 2 20.0"; },
         [](const RUN_STATE& st, const Lines&, const Lines&) {
             // With no heterogeneous unit in the model, the weight mode's single unit 2 becomes
             // the only entry of LHET.
             EXPECT_EQ(st.s.NHETU, 1);
             EXPECT_EQ(st.tables.LHET(1), 2);
         }},
        {"MINROI 0 with DL 57.3",
         [](Fixture& f) {
             // Cell sizes of 34.38 by 45.84 give DL = sqrt(1181.98 + 2101.31), which is about
             // 57.30. The extents are exactly two cells each way, and the column sits at the first
             // cell's centre.
             Lines h = header("#KALVOR#", "0 0 0 0");
             h[2] = "1000 1068.76 5000 5091.68";
             h[3] = "34.38 45.84";
             setHeader(f, h);
             oneColumn(f, "1017.19 5022.92");
         },
         [](const RUN_STATE& st, const Lines&, const Lines&) {
             EXPECT_NEAR(st.s.DL, 57.3, 1e-9);
             EXPECT_EQ(st.d.MINROI, 5);
         }},
        {"GERR 0.5, T 20: a forward calculation every 10 iterations",
         [](Fixture& f) { f.control[4] = "20 0.5"; },
         [](const RUN_STATE& st, const Lines&, const Lines& log) {
             // The forward-calculation period is T times GERR, here 20 × 0.5 = 10 iterations.
             EXPECT_EQ(st.d.ITRUN, 10);
             EXPECT_EQ(st.d.PERIODIC, 1.0);
             EXPECT_EQ(st.s.GERR, 0.5);
             EXPECT_TRUE(has_prefix(log, " Detected +ve GERR, so implementing forward calc every           10 "
                                         " iterations;"));
             EXPECT_TRUE(has_prefix(log, "  set -ve GERR to return to classical operation mode."));
             EXPECT_TRUE(has_prefix(log, " ITRUN:           10"));
         }},
        {"negative GERR: the classical mode",
         [](Fixture& f) { f.control[4] = "20 -0.5"; },
         [](const RUN_STATE& st, const Lines&, const Lines& log) {
             // With a negative GERR, ITRUN is 32767, no periodic calculation is set, and GERR is
             // stored as its magnitude 0.5.
             EXPECT_EQ(st.d.ITRUN, 32767);
             EXPECT_EQ(st.d.PERIODIC, 0.0);
             EXPECT_EQ(st.s.GERR, 0.5);
             EXPECT_FALSE(has_prefix(log, " Detected +ve GERR"));
         }},
        {"a transmitter per station with IDH 1",
         [](Fixture& f) {
             // The parameter file maps columns 4 to 7 of air.xyz to RLZ, CLX, CLY and CLZ. With
             // the data file cleared, each of the two stations brings its own transmitter
             // position, which makes ITX 2.
             f.control[0] = "4 0 10 1000 1";
             f.control[4] = "20 0.5";
             f.par = {"#KALV#", "air.xyz", "7", "1", "4 RLZ", "5 CLX", "6 CLY", "7 CLZ"};
             f.data.clear();
             write_file("air.xyz", {"/ X Y Z RLZ CLX CLY CLZ", "Line 1", "1050 5050 30 1.5 1050 5050 60",
                                    "1150 5050 30 2.5 1150 5050 60"});
         },
         [](const RUN_STATE& st, const Lines&, const Lines& log) {
             EXPECT_EQ(st.d.par.ITX, 2);
             EXPECT_EQ(st.s.IDH, 0);
             EXPECT_EQ(st.s.ILINEAR, 1);
             // A positive GERR sets no periodic forward calculation here, unlike the plain GERR
             // 0.5 case.
             EXPECT_EQ(st.d.PERIODIC, 0.0);
             EXPECT_EQ(st.s.GERR, 0.5);
             EXPECT_TRUE(has_prefix(log, " **** Downhole data inconsistent with airborne TEM: IDH re-set to zero ****"));
         }},
        {"a run on the regional model alone",
         [](Fixture& f) {
             // Record 2 asks for the regional model, and record 4 names a local model file that
             // does not exist.
             f.control[1] = "1 0 1";
             f.control[3] = "no_such_local.mod";
             write_file("regional.mod", f.model);
             // Clearing the model means model.mod is not written, as the missing-local-model stop
             // shows. The fixture's model survives only as regional.mod.
             f.model.clear();
         },
         [](const RUN_STATE& st, const Lines& con, const Lines& log) {
             EXPECT_EQ(st.s.ISTYLE, -3);
             EXPECT_EQ(st.d.MODELF, 2);
             EXPECT_EQ(st.s.X0, 1000.0);
             // The regional grid is read from the fixture's header: origin 1000, extent 1200 −
             // 1000 = 200 and cell size 100. DENS(1) is the first unit record's leading 10.
             EXPECT_EQ(st.s.XRMAX, 200.0);
             EXPECT_EQ(st.s.DXR, 100.0);
             EXPECT_EQ(st.d.regional.DENS(1), 10.0);
             EXPECT_EQ(st.d.regional.STRAT(2).substr(0, 8), "Basement");
             EXPECT_TRUE(has_prefix(log, "  EHSFIX =            0"));
             // No local model file is announced, so the missing local file is never opened.
             EXPECT_FALSE(has_prefix(con, "  Local model file ="));
         }},
    });
}

// Each stop runs twice, without and with a terminal. Both runs must end with status 1 and the same
// tail of console and log lines.
TEST(ModelHeaders, Stops) {
    struct Stop {
        const char* what;
        std::function<void(Fixture&)> edit;
        Lines console, log;
        bool waits;
    };
    const std::vector<Stop> stops = {
        {"missing regional model", [](Fixture& f) { f.control[1] = "1 0 1"; },
         {"  ", " **** Error opening regional model file: STOP called ****", " file = \"regional.mod\""},
         {"  ", " **** Error opening regional model file: STOP calle ****"}, false},
        {"missing local model", [](Fixture& f) { f.model.clear(); },
         {"  ", " **** Error opening local model file: STOP called ****", " file = \"model.mod\""},
         {"  ", " **** Error opening local model file: STOP called ****"}, false},
        {"unreadable regional unit record",
         [](Fixture& f) {
             f.control[1] = "1 0 1";
             Lines m = f.model;
             m[6] = "5 five 5 0 0 0 Basement";
             write_file("regional.mod", m);
         },
         {"  ", "  *** Problem reading unit properties ***", "  *** STOP called from MAIN ***"},
         {"  ", "  *** Problem reading unit properties ***", "  *** STOP called from MAIN ***"}, true},
        {"a weight mode without heterogeneous units", [](Fixture& f) { f.control[4] = "-2 0.5 0"; },
         {"  ", " **** Cannot define weights if no het units exist ****", " **** STOP called from MAIN ****"},
         {"  ", " **** Cannot define weights if no het units exist ****", " **** STOP called from MAIN ****"},
         false},
        {"the parameter file names an output as its data file",
         [](Fixture& f) { f.par[1] = "out.mod"; },
         {"  ", " **** Output file would overwrite an input file: out.mod", "      input file: out.mod",
          " **** STOP called ****"},
         {"  ", " **** Output file would overwrite an input file: out.mod", "      input file: out.mod",
          " **** STOP called ****"},
         false},
    };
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
            // The run waits for a key only when it has a terminal and the case waits. The prompt
            // is then the last console line, so it is dropped before the tail is compared.
            const bool prompt = terminal && k.waits;
            if (prompt) con.pop_back();
            EXPECT_EQ(tail(con, k.console.size()), k.console);
            // The wait count proves that every other combination exits without waiting.
            EXPECT_EQ(run.waits, prompt ? 1 : 0);
            // A stop found before the log move leaves its lines in TOVO.LOG.
            EXPECT_EQ(tail(read_file(fs::exists("out.mod.LOG") ? "out.mod.LOG" : "TOVO.LOG"), k.log.size()), k.log);
        }
    }
}

}  // namespace
}  // namespace kalvor_driver_test
