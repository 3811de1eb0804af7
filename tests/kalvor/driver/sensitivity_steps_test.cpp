// The sizing of the sensitivity matrix and the derivative pass of an iteration, with stand-ins
// for the routines the pass calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "common/fortran_io/fio.hpp"
#include "driver_support.hpp"
#include "kalvor/driver/sensitivity_steps.hpp"

namespace kalvor::driver {
namespace {

using common::fio::freeLine;

// Console and log sinks with the context that writes to them. The context's terminal callback
// reads `terminal` each time it is asked, so a test may set the field after construction, as the
// no-entries test does.
struct Io {
    common::StringSink console, log;
    bool terminal = false;
    // Declared after `console` and `log` because members are built in declaration order, so the
    // context binds to sinks that already exist.
    common::IoContext ctx{console, log, [this] { return terminal; }};
};

// ---------------------------------------------------------------------------------------
// Sizing.
// ---------------------------------------------------------------------------------------

TEST(SensitivitySizing, CountsBecomeRowStarts) {
    // Only these three settings vary from case to case. Every case expects the same row starts,
    // NTA and cleared A, so none of the three changes how the counts are summed.
    struct Case {
        int ILD, NPAR, ITER_COUNT;
    };
    // Cases cover a negative and a positive ILD, one, two, three and five parameters, and a later
    // iteration (ITER_COUNT 3).
    for (const Case c : {Case{-1, 5, 0}, Case{2, 3, 0}, Case{1, 2, 0}, Case{1, 1, 3}}) {
        CONTROL_SETTINGS s;
        SENS_MATRIX sens;
        Io io;
        s.NSTAT = 3;
        s.ILD = c.ILD;
        s.NPAR = c.NPAR;
        s.ITER_COUNT = c.ITER_COUNT;
        // IA has NSTAT + 1 entries. Entry k + 1 holds row k's entry count before sizing: 3, 0 and
        // 5 here.
        sens.IA.resize(4);
        sens.IA(1) = 0;  // the cell numbering leaves 0 here
        sens.IA(2) = 3;
        sens.IA(3) = 0;
        sens.IA(4) = 5;
        // A, JA and A1 are pre-filled with 7 so that the resizing and zeroing the sizing does are
        // visible, and so is the A1 it leaves alone.
        sens.A.resize(2, 7.0f);  // arrays of an earlier sizing
        sens.JA.resize(2, 7);
        sens.A1.resize(4, 3, 7.0);
        size_sensitivity_matrix(s, sens, io.ctx);
        // Counts become running starts from 1: IA(1) = 1, IA(2) = 1 + 3 = 4, IA(3) = 4 + 0 = 4,
        // IA(4) = 4 + 5 = 9. NTA is then IA(4) - 1 = 8, the total count 3 + 0 + 5.
        EXPECT_EQ(sens.IA.vec(), (std::vector<int64_t>{1, 4, 4, 9}));
        EXPECT_EQ(s.NTA, 8);
        // The sizing logs one line with NPAR and NTA. NTA is written as a 64-bit integer, as it is
        // held.
        EXPECT_EQ(io.log.lines(), std::vector<std::string>({freeLine("NPAR=", c.NPAR, "  NTA=", int64_t(8))}));
        EXPECT_EQ(sens.A.vec(), std::vector<float>(8, 0.0f));
        if (c.ILD > 0) {
            // JA is checked only for a positive ILD. For ILD -1 the test sets no expectation on
            // JA.
            EXPECT_EQ(sens.JA.vec(), std::vector<int>(8, 0));
        }
        // A1 is cleared for one or two parameters only.
        EXPECT_EQ(sens.A1(4, 3), c.NPAR <= 2 ? 0.0 : 7.0) << c.NPAR;
        // A successful sizing writes nothing to the console.
        EXPECT_TRUE(io.console.lines().empty());
    }
}

// With both rows empty, NTA comes out 0 and the run stops with status 1, whether or not a terminal
// is attached.
TEST(SensitivitySizing, NoEntriesStopTheRun) {
    for (const bool terminal : {false, true}) {
        CONTROL_SETTINGS s;
        SENS_MATRIX sens;
        Io io;
        io.terminal = terminal;
        s.NSTAT = 2;
        s.ILD = -1;
        // Three zero entries for NSTAT 2: no row has an entry.
        sens.IA.resize(3, 0);
        try {
            size_sensitivity_matrix(s, sens, io.ctx);
            FAIL() << "no stop";
        } catch (const common::FatalStop& e) {
            EXPECT_EQ(e.status(), 1);
        }
        // The stop message goes to both sinks. Only the console gets the "Press Enter" prompt, and
        // only when a terminal is attached.
        std::vector<std::string> lines = {"  ",
                                          " **** No active parameters sufficiently close to data points for inversion",
                                          " **** STOP called ****"};
        std::vector<std::string> console = lines;
        if (terminal) console.push_back(" Press Enter to end Kalvor ...");
        EXPECT_EQ(io.console.lines(), console);
        // NPAR is left unset here and is logged as 0. The NPAR/NTA line is written before the
        // check that stops the run.
        std::vector<std::string> log = {freeLine("NPAR=", 0, "  NTA=", int64_t(0))};
        log.insert(log.end(), lines.begin(), lines.end());
        EXPECT_EQ(io.log.lines(), log);
    }
}

// A count of 2^62 floats is 2^64 bytes, beyond what a vector can allocate. The failed allocation
// must become a FatalStop with the run's own message, not an uncaught exception.
TEST(SensitivitySizing, AMatrixBeyondMemoryStopsTheRun) {
    CONTROL_SETTINGS s;
    SENS_MATRIX sens;
    Io io;
    s.NSTAT = 1;
    s.ILD = 2;
    sens.IA.resize(2);
    sens.IA(2) = int64_t(1) << 62;  // more floats than any vector can hold
    EXPECT_THROW(size_sensitivity_matrix(s, sens, io.ctx), common::FatalStop);
    EXPECT_EQ(io.console.lines(),
              std::vector<std::string>({"  ", " **** Problem allocating memory for the derivative matrix ****",
                                        " **** STOP called from MAIN ****"}));
    // A is left empty after the failed allocation, so no part of an earlier sizing survives.
    EXPECT_TRUE(sens.A.empty());
}

// ---------------------------------------------------------------------------------------
// Derivative pass.
// ---------------------------------------------------------------------------------------

// A 4 x 3 grid of 10 m x 12 m columns with 20 cells, two stations and the routines as
// recorders: each call is noted in `calls`, the rows routine notes FGD and the fields it sees.
struct Pass {
    // Every structure the pass reads or writes, owned by the fixture so that a test can run the
    // pass more than once and see what carries over between runs.
    CONTROL_SETTINGS s;
    COLUMN_GRID grid;
    TX_LOOPS tx;
    DATA_POINTS pts;
    CELL_FIELDS cells;
    SENS_MATRIX sens;
    DERIVATIVE_PASS v;
    DERIVATIVE_ROUTINES r;
    Io io;
    // IB0SET records whether the primary field is already in the cell arrays. It starts at 0, so
    // the first pass must fill it.
    int IB0SET = 0;
    // Starts at -1, so the rows recorder's check that FGD equals s.FG (2.5) proves the pass set
    // FGD before computing the rows.
    double FGD = -1.0;
    std::vector<std::string> calls;
    std::vector<std::vector<double>> dhx;  // DHX at each rows call
    // Each clock call returns the current value and advances it by 12.5 s. A pass that reads the
    // clock at start and end therefore logs a runtime of 12.50.
    double clockValue = 100.0;
    std::function<double()> clock = [this] {
        const double t = clockValue;
        clockValue += 12.5;
        return t;
    };
    // Both factor files start absent. Tests that need hybrid-corrected fields point `output`, or
    // `input`, at a record source.
    common::fio::RecordSource* input = nullptr;
    common::fio::RecordSource* output = nullptr;

    // Column centres follow from the loop: L = 6 gives x = (5 % 4 + 0.5) * 10 = 15 and y = (5 / 4
    // + 0.5) * 12 = 18. Station 1 at (12, 13) lies in that column. Station 2 at (31, 30) lies in
    // column 12, whose centre is (35, 30).
    Pass() {
        s.NLX = 4;
        s.NLY = 3;
        s.NLP = 12;
        s.DX = 10.0;
        s.DY = 12.0;
        s.NSTAT = 2;
        s.ND = 4;
        s.NTXG = 1;
        s.FG = 2.5;
        s.NPAR = 3;
        s.ILINEAR = 1;
        s.ILD = -1;
        grid.XP.resize(13);
        grid.YP.resize(13);
        for (int L = 1; L <= 12; ++L) {
            grid.XP(L) = ((L - 1) % 4 + 0.5) * 10.0;
            grid.YP(L) = ((L - 1) / 4 + 0.5) * 12.0;
        }
        pts.XG.resize(3);
        pts.YG.resize(3);
        pts.LIX_STAT.resize(3);
        pts.XG(1) = 12.0;
        pts.YG(1) = 13.0;
        pts.LIX_STAT(1) = 6;
        pts.XG(2) = 31.0;
        pts.YG(2) = 30.0;
        pts.LIX_STAT(2) = 12;
        tx.TXX.resize(2, 1);
        tx.TXY.resize(2, 1);
        tx.TXX(1, 1) = 20.0;
        tx.TXY(1, 1) = 1.0;
        tx.TXX(2, 1) = 39.0;
        tx.TXY(2, 1) = 34.0;
        // All six field arrays start at zero for the 20 cells. The primary-field recorder relies
        // on this, and so do the tests that compare DHX with FDH times B0X.
        for (auto* a : {&cells.B0X, &cells.B0Y, &cells.B0Z, &cells.DHX, &cells.DHY, &cells.DHZ}) a->resize(20, 0.0);
        sens.WEIGHT.resize(3, 1.0);
        v.ITX = 1;
        v.RUNCODE = -1.0;
        // Makes a recorder that only notes a routine's name. The name is a string literal, so the
        // captured pointer stays valid.
        const auto note = [this](const char* name) { return [this, name] { calls.push_back(name); }; };
        r.LOAD_ZS = note("LOAD_ZS");
        // Stands in for a weights routine that also computes the primary field. It sets IB0 to 1,
        // and after it the pass does not call PRIMARYFIELD2.
        r.SET_LOOP_WTS = [this](int& IB0) {
            calls.push_back("SET_LOOP_WTS");
            IB0 = 1;
        };
        r.SET_DHDATA_WTS = note("SET_DHDATA_WTS");
        r.SET_HET_WTS = note("SET_HET_WTS");
        r.SET_DHGEOM_WTS = note("SET_DHGEOM_WTS");
        r.SET_WTS = note("SET_WTS");
        // Writes a field that identifies the loop: B0X of cell c is ILOOP + 0.1 c. The values in
        // DHX then show which loop's field reached the rows routine.
        r.PRIMARYFIELD2 = [this](int, int ILOOP) {
            for (int c = 1; c <= 20; ++c) EXPECT_EQ(cells.B0X(c), 0.0);  // zeroed first
            calls.push_back("PRIMARYFIELD2 " + std::to_string(ILOOP));
            for (int c = 1; c <= 20; ++c) {
                cells.B0X(c) = ILOOP + 0.1 * c;
                cells.B0Y(c) = -0.5 * c;
                cells.B0Z(c) = 3.0;
            }
        };
        r.VMD1 = [this](int ILOOP) { calls.push_back("VMD1 " + std::to_string(ILOOP)); };
        r.CIRCULAR = [this](int ILOOP) { calls.push_back("CIRCULAR " + std::to_string(ILOOP)); };
        // Copies DHX at each call, so tests can check the inducing field each loop saw after the
        // pass has moved on.
        r.COMPUTE_TEM_DERIVATIVES = [this](int ILOOP) {
            calls.push_back("ROWS " + std::to_string(ILOOP));
            EXPECT_EQ(FGD, s.FG);
            dhx.push_back(cells.DHX.vec());
        };
    }

    // Runs the pass against the fixture's own state. Repeated calls see the IB0SET and cell fields
    // left by earlier calls.
    void run() { derivative_pass(v, IB0SET, FGD, s, grid, tx, pts, cells, sens, input, output, r, clock, io.ctx); }
};

// FDH is the same number as RL_FACT (253.30295910584445) divided by 1000. It scales the primary
// field into the inducing field.
TEST(DerivativePass, InducingFieldIsTheScaledPrimaryField) {
    EXPECT_EQ(FDH, 0.25330295910584444);
    Pass p;
    p.run();
    EXPECT_EQ(p.calls, std::vector<std::string>({"SET_LOOP_WTS", "ROWS 1"}));  // SET_LOOP_WTS set IB0SET
    // Resetting IB0SET alone does not stop SET_LOOP_WTS: the weights are chosen by run mode and
    // iteration, not by IB0SET.
    p.IB0SET = 0;
    p.calls.clear();
    p.run();
    EXPECT_EQ(p.calls, std::vector<std::string>({"SET_LOOP_WTS", "ROWS 1"}));
    // Without the weights the first pass fills the primary field itself.
    Pass q;
    // RUNCODE 99 is a mode that assigns no proximity weights, so the primary field must come from
    // PRIMARYFIELD2.
    q.v.RUNCODE = 99.0;
    q.run();
    EXPECT_EQ(q.calls, std::vector<std::string>({"PRIMARYFIELD2 1", "ROWS 1"}));
    EXPECT_EQ(q.IB0SET, 1);
    for (int c = 1; c <= 20; ++c) {
        EXPECT_EQ(q.cells.DHX(c), FDH * q.cells.B0X(c));
        EXPECT_EQ(q.cells.DHY(c), FDH * q.cells.B0Y(c));
        EXPECT_EQ(q.cells.DHZ(c), FDH * q.cells.B0Z(c));
    }
    // Its primary field in place, a single loop is not computed again; two loops are, each.
    q.calls.clear();
    q.run();
    EXPECT_EQ(q.calls, std::vector<std::string>({"ROWS 1"}));
    q.s.NTXG = 2;
    q.calls.clear();
    q.run();
    // With two loops, each loop's field overwrites the other's, so the field is recomputed for
    // every loop on every pass.
    EXPECT_EQ(q.calls, std::vector<std::string>({"PRIMARYFIELD2 1", "ROWS 1", "PRIMARYFIELD2 2", "ROWS 2"}));
    // dhx[3] is the fourth rows call overall (three single-loop passes, then loop 2), and its cell
    // 1 holds FDH * (2 + 0.1).
    EXPECT_EQ(q.dhx[3][0], FDH * (2 + 0.1 * 1));  // the second loop's field
}

TEST(DerivativePass, ProximityWeightsOnlyOnTheFirstIterationOfTheirRunModes) {
    struct Case {
        double RUNCODE;
        int ITER_COUNT, ROI_RUNTIME, IBACKG0;
        bool weights;
    };
    // Weights are assigned on iteration 0 for RUNCODE -1, 199 and 299.5 but not 99. They are
    // assigned with ROI_RUNTIME 1 only while IBACKG0 is 0.
    const Case cases[] = {{-1.0, 0, 0, 0, true},  {199.0, 0, 0, 0, true}, {299.5, 0, 0, 0, true},
                          {99.0, 0, 0, 0, false}, {-1.0, 1, 0, 0, false}, {-1.0, 0, 1, 1, false},
                          {-1.0, 0, 1, 0, true}};
    for (const Case& c : cases) {
        Pass p;
        p.v.RUNCODE = c.RUNCODE;
        p.s.ITER_COUNT = c.ITER_COUNT;
        p.s.ROI_RUNTIME = c.ROI_RUNTIME;
        p.s.IBACKG0 = c.IBACKG0;
        // IDH 1 adds the downhole weight routines to the weight calls.
        p.s.IDH = 1;
        p.v.NFIXC = 2;
        // IB0SET 1 keeps PRIMARYFIELD2 out of the calls, so only weight and rows calls remain.
        p.IB0SET = 1;
        p.run();
        const std::vector<std::string> want =
            c.weights ? std::vector<std::string>{"SET_LOOP_WTS", "SET_DHDATA_WTS", "SET_HET_WTS", "ROWS 1"}
                      : std::vector<std::string>{"ROWS 1"};
        EXPECT_EQ(p.calls, want) << c.RUNCODE << " " << c.ITER_COUNT << " " << c.ROI_RUNTIME << c.IBACKG0;
        // IWTSET tracks exactly whether weights were assigned in this pass.
        EXPECT_EQ(p.s.IWTSET, c.weights ? 1 : 0);
        if (!c.weights) continue;
        // KDHDC is sized to the ND data points when weights are assigned.
        EXPECT_EQ(p.sens.KDHDC.size(), p.s.ND);
        const std::vector<std::string> console = {"  ",
                                                  "  Assigning Tx wire weights ...",
                                                  "  ",
                                                  "  Assigning downhole property weights ...",
                                                  "  ",
                                                  "  Begin calculation of derivatives ...",
                                                  "  ",
                                                  " -----------------------------------------------",
                                                  " Compute derivatives for Tx #   1 out of    1",
                                                  " -----------------------------------------------"};
        EXPECT_EQ(p.io.console.lines(), console);
        // The log is shorter than the console: no derivative banner or transmitter header. It ends
        // with the runtime line, 112.5 - 100 = 12.50 from the clock.
        const std::vector<std::string> log = {"  ", "  Assigning Tx wire weights ...", "  ",
                                              "  Assigning downhole property weights (SET_HET_WTS) ...",
                                              "  Deriv. runtime:      12.50"};
        EXPECT_EQ(p.io.log.lines(), log);
    }
}

// A weight routine that leaves a weight that is not finite (a field or a distance that
// overflowed) stops the run before the derivatives, naming the parameter.
TEST(DerivativePass, WeightThatIsNotFiniteStopsTheRun) {
    // ILD -1 takes the loop-weight routine and ILD 2 takes SET_WTS. Both are replaced, so
    // whichever one the pass calls leaves the bad weight.
    for (const int ILD : {-1, 2}) {
        for (const double w : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
            Pass p;
            p.s.ILD = ILD;
            p.s.NFREE = 3;
            p.s.NFIXED = 1;
            // These replacements note no call, so an empty `calls` shows that nothing after the
            // weights ran.
            p.r.SET_LOOP_WTS = [&p, w](int&) { p.sens.WEIGHT(2) = w; };
            p.r.SET_WTS = [&p, w] { p.sens.WEIGHT(2) = w; };
            try {
                p.run();
                ADD_FAILURE() << "no stop";
            } catch (const common::FatalStop& e) {
                EXPECT_EQ(e.status(), 1);
            }
            const std::vector<std::string> lines = {
                "  ", " **** ERROR: the weight of inversion parameter           2  is not finite.",
                " **** STOP called ****"};
            // Takes at most the last three lines, so a shorter output compares unequal instead of
            // reading out of range.
            const auto last3 = [](const std::vector<std::string>& l) {
                return std::vector<std::string>(l.end() - std::min<std::ptrdiff_t>(3, std::ssize(l)), l.end());
            };
            EXPECT_EQ(last3(p.io.console.lines()), lines) << ILD << " " << w;
            EXPECT_EQ(last3(p.io.log.lines()), lines);
            EXPECT_TRUE(p.calls.empty());  // no derivatives
        }
    }
}

TEST(DerivativePass, WeightsAreFlooredAtOneTenThousandth) {
    for (const int ILD : {-1, 2}) {
        Pass p;
        p.s.ILD = ILD;
        p.s.NFREE = 3;
        p.s.NFIXED = 1;
        p.s.IDH = 1;
        // Sets weight 1 below the floor and weight 3 above it, so the test can see the floor raise
        // only the weight below it.
        const auto lower = [&p](const char* name) {
            return [&p, name] {
                p.calls.push_back(name);
                p.sens.WEIGHT(1) = 1e-5;
                p.sens.WEIGHT(3) = 0.5;
            };
        };
        p.r.SET_DHDATA_WTS = lower("SET_DHDATA_WTS");
        p.r.SET_DHGEOM_WTS = lower("SET_DHGEOM_WTS");
        p.r.SET_DHDATA_WTS = [&p] {
            p.calls.push_back("SET_DHDATA_WTS");
            p.sens.WEIGHT(1) = 1e-5;
            p.s.IDHWT = 2;  // a data-proximity weighting was chosen
        };
        p.run();
        // 1e-5 is raised to 1e-4 under both ILD values. Weight 2, untouched, stays 1.0.
        EXPECT_EQ(p.sens.WEIGHT(1), 1e-4) << ILD;
        EXPECT_EQ(p.sens.WEIGHT(2), 1.0);
        if (ILD == 2) {
            EXPECT_EQ(p.sens.WEIGHT(3), 0.5);
            // With ILD 2 the pass uses the geometry weights and SET_WTS, not the loop weights.
            // IB0SET therefore stays 0 and the primary field is computed before the rows.
            EXPECT_EQ(p.calls, std::vector<std::string>({"SET_DHGEOM_WTS", "SET_WTS", "PRIMARYFIELD2 1", "ROWS 1"}));
            const auto c = p.io.console.lines();
            EXPECT_EQ(std::vector<std::string>(c.begin(), c.begin() + 2),
                      std::vector<std::string>({"  ", "  Assigning pierce point weights ..."}));
        } else {
            EXPECT_EQ(p.s.IWTSET, 1);
        }
    }
}

TEST(DerivativePass, ContactGeometryAfterAnUpdateSortsTheBoundariesAgain) {
    struct Case {
        int ILINEAR, IFWD, ITX;
        bool sorts;
    };
    // Only ILINEAR 0, IFWD 0 and ITX 1 together sort again. A linear run, a pass after a forward
    // calculation, or another transmitter kind each skip LOAD_ZS.
    for (const Case c : {Case{0, 0, 1, true}, Case{1, 0, 1, false}, Case{0, 1, 1, false}, Case{0, 0, 2, false}}) {
        Pass p;
        p.s.ILD = 2;
        p.s.ITER_COUNT = 2;
        p.s.ILINEAR = c.ILINEAR;
        p.v.IFWD = c.IFWD;
        p.v.ITX = c.ITX;
        p.IB0SET = 1;
        p.s.NTC = 0;
        // A factor file with a count of 0 and no records, enough for the pass to open and read
        // without changing any cell.
        auto factor = common::fio::RecordSource::fromLines({"m", "NG LCOUNT DHX DHY DHZ", "0"}, "m.DMF");
        p.output = &factor;
        // EXT of 1e6 makes the window cover the whole 40 m by 36 m grid.
        p.v.EXT = 1e6;
        p.v.XEXT = 40.0;
        p.v.YEXT = 36.0;
        p.run();
        EXPECT_EQ(!p.calls.empty() && p.calls[0] == "LOAD_ZS", c.sorts) << c.ILINEAR << c.IFWD << c.ITX;
    }
}

// The factor file as a run opens it, streamed from the disk (through a buffer of a few bytes,
// so that records cross its edges), or held in memory: the pass reads the same records.
enum class Kept { InMemory, Streamed };
const Kept BOTH_KINDS[] = {Kept::InMemory, Kept::Streamed};

// The file is written into the current folder, so callers run inside a WorkFolder. A buffer of 4
// bytes makes most records span several refills.
common::fio::RecordSource factor_source(Kept kept, const std::string& text, const std::string& name) {
    if (kept == Kept::InMemory) return common::fio::RecordSource::fromText(text, name);
    std::ofstream(name, std::ios::binary) << text;
    return *common::fio::RecordSource::openOldStreamed(name, 4);
}

// Ends every record with LF, as the writer of factor files does.
std::string records_text(const std::vector<std::string>& records) {
    std::string t;
    for (const auto& r : records) t += r + "\n";
    return t;
}

// The factor file holds the hybrid-corrected fields of every loop's cells, loop after loop.
TEST(DerivativePass, FactorRecordsOfEachLoopReplaceTheirCells) {
    for (const Kept kept : BOTH_KINDS) {
        kalvor_driver_test::WorkFolder folder;
        Pass p;
        // RUNCODE 99 with ILINEAR 0 and IFWD 1: no weights, and the output factor file is the one
        // read.
        p.v.RUNCODE = 99.0;
        p.s.ILINEAR = 0;
        p.s.NTXG = 2;
        p.v.IFWD = 1;
        p.s.NTC = 3;
        auto factor = factor_source(kept,
                                  records_text({" model.mod", "NG LCOUNT DHX DHY DHZ", "3", "1 4 0.5 0.25 -1",
                                                "1 7 1.5 1.25 -2", "2 4 2.5 2.25 -3", "2 9 3.5, 3.25, -4",
                                                "2 20 4.5 4.25 -5"}),
                                  "model.mod.DMF");
        p.output = &factor;
        p.run();
        ASSERT_EQ(p.dhx.size(), 2u);
        // Loop 1: cells 4 and 7 from the file (the third record is loop 2's: stepped back).
        EXPECT_EQ(p.dhx[0][3], 0.5);
        EXPECT_EQ(p.dhx[0][6], 1.5);
        // Cell 9 has no loop-1 record, so it keeps FDH * (1 + 0.9) from the primary field.
        EXPECT_EQ(p.dhx[0][8], FDH * (1 + 0.1 * 9));
        // Loop 2: cells 4, 9 and 20.
        EXPECT_EQ(p.dhx[1][3], 2.5);
        EXPECT_EQ(p.dhx[1][6], FDH * (2 + 0.1 * 7));
        EXPECT_EQ(p.dhx[1][8], 3.5);
        EXPECT_EQ(p.dhx[1][19], 4.5);
        EXPECT_EQ(p.cells.DHZ(20), -5.0);
        // Reading the factor file leaves NTC as it was.
        EXPECT_EQ(p.s.NTC, 3);
    }
}

// After an update (IFWD 0) the input model's factor file is read when it is open, else the
// output one; after a forward calculation always the output one. The output one holds no
// factor record when the last forward calculation found no hybrid cell (NTC 0): the cells
// keep their primary field.
TEST(DerivativePass, WhichFactorFileIsRead) {
    struct Case {
        int IFWD;
        bool inputOpen;
        int NTC;
        double want;
    };
    // Cell 2 of loop 1 when no factor record replaces it: FDH * 1.2.
    const double primary = FDH * (1 + 0.1 * 2);
    // Value 7 comes from the input file and 8 from the output file. With NTC 0, an open input file
    // is still read after an update, while the output file is skipped.
    for (const Case c : {Case{0, true, 1, 7.0}, Case{0, false, 1, 8.0}, Case{1, true, 1, 8.0}, Case{0, true, 0, 7.0},
                         Case{0, false, 0, primary}, Case{1, true, 0, primary}}) {
        Pass p;
        p.v.RUNCODE = 99.0;
        p.s.ILINEAR = 0;
        p.v.IFWD = c.IFWD;
        p.s.NTC = c.NTC;
        auto in = common::fio::RecordSource::fromLines({"a", "h", "1", "1 2 7 0 0"}, "in.DMF");
        auto out = common::fio::RecordSource::fromLines({"b", "h", "1", "1 2 8 0 0"}, "out.DMF");
        p.input = c.inputOpen ? &in : nullptr;
        p.output = &out;
        p.run();
        EXPECT_EQ(p.cells.DHX(2), c.want) << c.IFWD << c.inputOpen << c.NTC;
    }
}

TEST(DerivativePass, DamagedFactorFilesStopTheRun) {
    struct Case {
        std::string text;
        std::vector<std::string> message;
        int NTXG = 1;
    };
    // Each case expects the message and the record number where reading stopped. NTXG is 1 unless
    // the case gives 2.
    const Case cases[] = {
        {"m\nNG LCOUNT DHX DHY DHZ\n", {" **** Record missing in file: m.DMF", "      record           3"}},
        {"m\nh\nthree\n", {" **** Cannot read file: m.DMF", "      record           3"}},
        {"m\nh\n2\n1 4 0.5 0.25\n", {" **** Cannot read file: m.DMF", "      record           4"}},
        {"m\nh\n2\n1 4 0.5 x 1\n", {" **** Cannot read file: m.DMF", "      record           4"}},
        {"m\nh\n2\n1 4 0.5 nan 1\n", {" **** Cannot read file: m.DMF", "      record           4"}},
        {"m\nh\n2\n1 21 0.5 0.5 1\n", {" **** Cannot read file: m.DMF", "      record           4"}},
        {"m\nh\n2\n1 4 0.5 0.25 1\n1 5 0.5 0.2", {" **** Cannot read file: m.DMF", "      record           5"}},
        // Transmitter numbers: above the run's count, 0, negative, lower than one already read.
        {"m\nh\n2\n1 4 0.5 0.25 1\n3 5 0.5 0.2 1\n", {" **** Cannot read file: m.DMF", "      record           5"}, 2},
        {"m\nh\n2\n0 4 0.5 0.25 1\n", {" **** Cannot read file: m.DMF", "      record           4"}, 2},
        {"m\nh\n2\n-1 4 0.5 0.25 1\n", {" **** Cannot read file: m.DMF", "      record           4"}, 2},
        {"m\nh\n2\n1 4 0.5 0.25 1\n2 4 0.5 0.25 1\n1 5 0.5 0.2 1\n",
         {" **** Cannot read file: m.DMF", "      record           6"}, 2},
        {"m\nh\n3\n2 4 0.5 0.25 1\n2 5 0.5 0.25 1\n1 4 0.5 0.2 1\n",
         {" **** Cannot read file: m.DMF", "      record           6"}, 2},
        // Cut short: after the count, after the first transmitter's records, inside the last
        // transmitter's, and a last record without LF (the writer ends every record with one): a
        // count or record cut inside, a record cut inside its last number with 1, 2 or 3 of its
        // characters kept (five numbers that still read, the last one wrong).
        {"m\nh\n2\n", {" **** Cannot read file: m.DMF", "      record           4"}, 2},
        {"m\nh\n2\n1 4 0.5 0.25 1\n1 5 0.5 0.2 1\n", {" **** Cannot read file: m.DMF", "      record           6"}, 2},
        {"m\nh\n2\n1 4 0.5 0.25 1\n1 5 0.5 0.2 1\n2 4 0.5 0.25 1",
         {" **** Cannot read file: m.DMF", "      record           6"}, 2},
        {"m\nh\n5\n1 4 0.5 0.25 1", {" **** Cannot read file: m.DMF", "      record           4"}},
        {"m\nh\n1", {" **** Cannot read file: m.DMF", "      record           3"}},
        {"m\nh\n1\n1 4 0.5 0.25 1\n2 5 0.5 0.2 6", {" **** Cannot read file: m.DMF", "      record           5"}, 2},
        {"m\nh\n1\n1 4 0.5 0.25 1\n2 5 0.5 0.2 64", {" **** Cannot read file: m.DMF", "      record           5"}, 2},
        {"m\nh\n1\n1 4 0.5 0.25 1\n2 5 0.5 0.2 641", {" **** Cannot read file: m.DMF", "      record           5"}, 2},
        {"m\r\nh\r\n1\r\n1 4 0.5 0.25 1\r\n2 5 0.5 0.2 641.\r",
         {" **** Cannot read file: m.DMF", "      record           5"}, 2},
    };
    // Files that read whole: LF or CRLF line ends, blank lines after the last record, and
    // transmitters whose records end at a later transmitter's record, leading ones included.
    struct Whole {
        std::string text;
        // A cell number of 0 matches no cell, so that transmitter must have no cell equal to 0.5.
        std::vector<std::pair<int, int>> cells;  // per transmitter, the cell given 0.5 (0: none)
    };
    const Whole wholes[] = {
        {"m\nh\n1\n1 4 0.5 0.25 1\n2 5 0.5 0.2 641.105\n", {{1, 4}, {2, 5}}},
        {"m\r\nh\r\n1\r\n1 4 0.5 0.25 1\r\n2 5 0.5 0.2 641.105\r\n", {{1, 4}, {2, 5}}},
        {"m\nh\n1\n1 4 0.5 0.25 1\n2 5 0.5 0.2 641.105\n\n\n", {{1, 4}, {2, 5}}},
        {"m\nh\n2\n1 4 0.5 0.25 1\n2 5 0.5 0.2 1\n2 6 0.25 0 0\n", {{1, 4}, {2, 5}}},
        {"m\nh\n1\n2 5 0.5 0.2 1\n", {{1, 0}, {2, 5}}},
    };
    // Both kinds share one folder. Each case rewrites m.DMF before it is opened.
    for (const Kept kept : BOTH_KINDS) {
        kalvor_driver_test::WorkFolder folder;
        for (const Case& c : cases) {
            Pass p;
            p.v.RUNCODE = 99.0;
            p.s.ILINEAR = 0;
            p.s.NTXG = c.NTXG;
            p.s.NTC = 1;  // the last forward calculation found hybrid cells
            p.v.IFWD = 0;
            auto f = factor_source(kept, c.text, "m.DMF");
            p.output = &f;
            EXPECT_THROW(p.run(), common::FatalStop);
            std::vector<std::string> want = {"  "};
            want.insert(want.end(), c.message.begin(), c.message.end());
            want.push_back(" **** STOP called ****");
            // The log holds only the stop lines, since RUNCODE 99 assigns no weights and logs
            // nothing before reading.
            EXPECT_EQ(p.io.log.lines(), want) << c.text;
        }
        for (const Whole& w : wholes) {
            Pass p;
            p.v.RUNCODE = 99.0;
            p.s.ILINEAR = 0;
            p.s.NTXG = 2;
            p.s.NTC = 1;
            auto f = factor_source(kept, w.text, "m.DMF");
            p.output = &f;
            EXPECT_NO_THROW(p.run()) << w.text << p.io.log.text();
            ASSERT_EQ(p.dhx.size(), 2u) << w.text;
            for (const auto& [ILOOP, cell] : w.cells)
                for (int c = 1; c <= 20; ++c)
                    EXPECT_EQ(p.dhx[ILOOP - 1][c - 1] == 0.5, c == cell) << w.text << " transmitter " << ILOOP;
        }
    }
}

// Small transmitters: the window around each station and the count of distinct percentages.
TEST(DerivativePass, SmallTransmittersWorkTheirWindows) {
    Pass p;
    // ITX 3 selects VMD1 for each loop.
    p.v.ITX = 3;
    p.v.EXT = 15.0;
    p.v.XEXT = 40.0;
    p.v.YEXT = 36.0;
    p.s.NTXG = 2;
    p.s.ILD = 2;  // window centred between transmitter and receiver
    std::vector<std::array<int, 3>> windows;
    // Replacing the rows routine records each call's window and notes no "ROWS" entry, which is
    // why only the VMD1 calls appear.
    p.r.COMPUTE_TEM_DERIVATIVES = [&p, &windows](int) {
        windows.push_back({p.s.LIX_FIRST, p.s.LIX_ROWEND, p.s.LIX_LAST});
    };
    p.run();
    EXPECT_EQ(p.calls, std::vector<std::string>({"VMD1 1", "VMD1 2"}));
    // Station 1 and transmitter (20, 1): centre (16, 7), window x 2.5..31, y 3..22;
    // station 2 and (39, 34): centre (35, 32), x 20..37.5, y 17..33.
    EXPECT_EQ(windows, (std::vector<std::array<int, 3>>{{1, 4, 8}, {7, 8, 12}}));
    // ILD <= 0: centred on the station's column; a circular loop.
    Pass q;
    q.v.ITX = 2;
    q.v.EXT = 5.0;
    q.v.XEXT = 40.0;
    q.v.YEXT = 36.0;
    q.run();
    EXPECT_EQ(q.calls, std::vector<std::string>({"CIRCULAR 1", "ROWS 1"}));
    // ILD is -1 from the fixture, so the window centres on station 1's column 6.
    EXPECT_EQ(q.s.LIX_FIRST, 6);  // column 6, centre (15, 18): x 10..20, y 13..23
    EXPECT_EQ(q.s.LIX_ROWEND, 7);
    EXPECT_EQ(q.s.LIX_LAST, 7);

    Pass r;
    r.v.ITX = 2;
    r.v.EXT = 1e6;
    r.v.XEXT = 40.0;
    r.v.YEXT = 36.0;
    r.s.NTXG = 37;
    r.s.NSTAT = 37;
    // All 37 stations sit in column 1, so every window is the same small one.
    r.pts.LIX_STAT.resize(38, 1);
    r.run();
    // Each percentage is printed once; here the test expects only 10, 20 and 30.
    EXPECT_EQ(r.io.console.lines(),
              std::vector<std::string>({"  ", "  Begin calculation of derivatives ...", "  10%", "  20%", "  30%"}));
}

TEST(DerivativePass, RuntimeAcrossMidnight) {
    Pass p;
    p.v.RUNCODE = 99.0;
    p.clockValue = 86390.0;
    // Returns 86390 first and 10 after that: a pass that starts just before midnight and ends
    // after it.
    p.clock = [&p] {
        const double t = p.clockValue;
        p.clockValue = 10.0;
        return t;
    };
    p.run();
    // The end reading is below the start, so a day is added: 10 + 86400 - 86390 = 20.00.
    EXPECT_EQ(p.io.log.lines().back(), "  Deriv. runtime:      20.00");
}

}  // namespace
}  // namespace kalvor::driver
