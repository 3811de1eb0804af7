// The iteration report: the halving of the step, the misfit history, the model write and
// its field-factor value, and the subset form of the misfit lines.
#include <gtest/gtest.h>

#include "loop_rig.hpp"

namespace kalvor_driver_test {
namespace {

using kalvor::driver::keep_model;
using kalvor::driver::report_iteration;

// The step is halved only when the misfit rose at least two iterations after the last
// forward calculation.
TEST(IterationReport, StepHalving) {
    // before is the misfit of the previous pass, placed in CHI2NOW, and now the misfit just
    // computed, placed in CHI2; logged is the last log line expected when the step is halved.
    struct Case {
        int ILD, ITER_COUNT, ITFWD;
        double before, now;
        std::string logged;  // "" when nothing is halved
    };
    // The first row halves DELD from 1 to 0.5: the misfit rose from 4 to 5 and ITER_COUNT 3 is two
    // past ITFWD 1. The second row is one past, so nothing is halved. The third row has ILD 2, so
    // PERT goes from 0.25 to 0.125 instead. The fourth row's misfit fell from 5 to 4.
    const std::vector<Case> cases = {
        {-1, 3, 1, 4.0, 5.0, "  New DELD =  0.500000000000000     "},
        {-1, 2, 1, 4.0, 5.0, ""},
        {2, 5, 3, 4.0, 5.0, "  New PERT =  0.125000000000000     "},
        {1, 5, 0, 5.0, 4.0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ITER_COUNT);
        LoopRig r;
        r.st.s.ILD = c.ILD;
        r.st.s.ITER_COUNT = c.ITER_COUNT;
        r.st.loop.ITFWD = c.ITFWD;
        r.st.loop.CHI2NOW = c.before;
        r.st.loop.CHI2 = c.now;
        // PERT starts at 0.25 so that a halving shows as 0.125; DELD keeps the rig's value, which
        // the check below takes to be 1.0.
        r.st.d.PERT = 0.25;
        report_iteration(r.st, r.io);
        // report_iteration shifts the history: the previous CHI2NOW becomes CHI2OLD, and CHI2
        // becomes CHI2NOW.
        EXPECT_EQ(r.st.loop.CHI2OLD, c.before);
        EXPECT_EQ(r.st.loop.CHI2NOW, c.now);
        const bool halved = !c.logged.empty();
        EXPECT_EQ(r.st.s.DELD, halved && c.ILD != 2 ? 0.5 : 1.0);
        EXPECT_EQ(r.st.d.PERT, halved && c.ILD == 2 ? 0.125 : 0.25);
        // When nothing is halved, the last log line is a space followed by a rule of 73 dashes.
        EXPECT_EQ(r.log.lines().back(), halved ? c.logged : " " + std::string(73, '-'));
    }
}

TEST(IterationReport, ModelWrite) {
    // written means keep_model writes one model; the two after fields are the CHI2MIN and CHI2BEST
    // expected afterwards. For example, in no improvement CHI2MIN 3 is below CHI2NOW 4, so nothing
    // is written and 3 stays.
    struct Case {
        std::string name;
        int IDATA_PC, ITER_COUNT, IFWD;
        double CHI2MIN, CHI2BEST;
        bool written;
        double CHI2MINafter, CHI2BESTafter;
    };
    // CHI2NOW = 4, RMS 2, ITMAX 5.
    const std::vector<Case> cases = {
        {"first pass", 0, 0, 0, 1e20, 1e20, true, 4, 1e20},
        {"a new best", 0, 3, 0, 5, 1e20, true, 4, 1e20},
        {"no improvement", 0, 3, 0, 3, 1e20, false, 3, 1e20},
        {"after the final forward calculation", 0, 6, 0, 3, 1e20, true, 4, 1e20},
        {"after a forward calculation", 0, 3, 1, 3, 1e20, true, 4, 4},
        {"subset, better after a forward calculation", 10, 3, 1, 3, 5, true, 4, 4},
        {"subset, worse after a forward calculation", 10, 3, 1, 3, 3, false, 1e10, 3},
        {"subset, first update", 10, 1, 0, 1e20, 5, false, 4, 5},
        {"subset, later update", 10, 2, 0, 1e20, 5, false, 1e20, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopRig r;
        r.iterations(5);
        r.st.d.IDATA_PC = c.IDATA_PC;
        r.st.s.ITER_COUNT = c.ITER_COUNT;
        auto& L = r.st.loop;
        L.IFWD = c.IFWD;
        L.CHI2NOW = 4;
        L.CHI2OLD = 8;
        L.rms_misfit = 2;
        L.CHI2MIN = c.CHI2MIN;
        L.CHI2BEST = c.CHI2BEST;
        // ISTALL is set to 1 so that every row shows keep_model clearing it.
        L.ISTALL = 1;
        keep_model(r.st, r.io);
        EXPECT_EQ(L.ISTALL, 0);
        EXPECT_EQ(r.writes.size(), c.written ? 1u : 0u);
        EXPECT_EQ(L.CHI2MIN, c.CHI2MINafter);
        EXPECT_EQ(L.CHI2BEST, c.CHI2BESTafter);
        // RMSBEST takes rms_misfit 2 only in rows that write a model.
        EXPECT_EQ(L.RMSBEST, c.written ? 2.0 : 1e20);
        // From CHI2OLD 8 to CHI2NOW 4 the change is (8 - 4) / 8 = 50 percent; the first pass, at
        // ITER_COUNT 0, counts as 100.
        EXPECT_EQ(L.PCHANGE, c.ITER_COUNT > 0 ? 50.0 : 100.0);
        EXPECT_EQ(r.console.lines(), Strings{"  "});
        EXPECT_EQ(r.log.lines(), Strings{"  "});
    }
}

TEST(IterationReport, FieldFactorOfTheWrite) {
    struct Case {
        int ILINEAR;
        double FG_FACT;
        int IBACKG, ITMAX0;
        double FGF;
    };
    // FG is 6 and FG0 is 2. With ILINEAR 0, or with FG_FACT -1, the write gets -1. Otherwise it
    // gets FG / FG0 = 3, except when IBACKG is 2 and ITMAX0 is -2 together, where it gets FG_FACT
    // 2.
    for (const auto& c : {Case{0, 2, 0, 0, -1}, Case{1, -1, 0, 0, -1}, Case{1, 2, 0, 0, 3}, Case{1, 2, 2, 0, 3},
                          Case{1, 2, 2, -2, 2}, Case{1, 2, 0, -2, 3}}) {
        LoopRig r;
        r.iterations(c.ITMAX0);
        r.st.s.ILINEAR = c.ILINEAR;
        r.st.s.FG_FACT = c.FG_FACT;
        r.st.s.IBACKG = c.IBACKG;
        r.st.s.FG = 6;
        r.st.s.FG0 = 2;
        // C is given to the model write unchanged.
        r.st.loop.C = 1.5;
        keep_model(r.st, r.io);
        EXPECT_EQ(r.writeFGF, std::vector<double>{c.FGF});
        EXPECT_EQ(r.writeC, std::vector<double>{1.5});
    }
}

// Periodic mode: the first pass after a forward calculation counts as a full change. A
// change from a zero misfit counts as complete, two zero misfits as none.
TEST(IterationReport, PercentChange) {
    struct Case {
        double periodic;
        int ITFWD;
        double CHI2OLD, CHI2NOW, PCHANGE;
    };
    // With CHI2OLD 8 and CHI2NOW 4 the change is 50 percent, except in periodic mode on the pass
    // at ITFWD 4. From a zero old misfit it is 100, and with both misfits zero it is 0.
    for (const auto& c : {Case{1.0, 4, 8, 4, 100.0 - 4e-8}, Case{1.0, 3, 8, 4, 50}, Case{0.0, 4, 8, 4, 50},
                          Case{0.0, 3, 0, 4, 100}, Case{0.0, 3, 0, 0, 0}}) {
        LoopRig r;
        r.iterations(10);
        // ITER_COUNT 4 makes the ITFWD 4 rows the pass at which the forward calculation happened.
        r.st.s.ITER_COUNT = 4;
        r.st.d.PERIODIC = c.periodic;
        r.st.loop.ITFWD = c.ITFWD;
        r.st.loop.CHI2OLD = c.CHI2OLD;
        r.st.loop.CHI2NOW = c.CHI2NOW;
        keep_model(r.st, r.io);
        EXPECT_DOUBLE_EQ(r.st.loop.PCHANGE, c.PCHANGE);
    }
}

// A subset inversion after an update reports on the subset; the DC level of the pass
// before is kept.
TEST(IterationReport, SubsetMisfitLines) {
    LoopRig r;
    r.iterations(10);
    r.st.d.IDATA_PC = 20;
    r.st.s.ITER_COUNT = 3;
    r.st.loop.IFWD = 0;
    r.st.loop.C0 = 0.75;
    r.st.d.C0FINAL = 0.75;
    // A single response value of 2.0; the subset report below counts ND = 1.
    r.st.resp.BT(1) = 2.0;
    kalvor::driver::compute_misfit(r.st, r.io);
    // compute_misfit leaves C0FINAL at the 0.75 it held before.
    EXPECT_EQ(r.st.d.C0FINAL, 0.75);
    report_iteration(r.st, r.io);
    const Strings con = r.console.lines();
    // The console's first line is skipped; the rest names the pass, both misfits and the subset
    // size.
    EXPECT_EQ(Strings(con.begin() + 1, con.end()),
              (Strings{" ********* ITER =   0", " After    3 iterations:",
                       " L1 misfit = 0.250663E+01   L2 (chi-squared) misfit = 0.400000E+01",
                       " Data subset only: ND =      1"}));
    // The third log line records IFWD and the two DC levels, C0 and C0FINAL.
    EXPECT_EQ(r.log.lines()[2], " IFWD=           0   C0=  0.750000000000000        C0FINAL=  0.750000000000000     ");
}

}  // namespace
}  // namespace kalvor_driver_test
