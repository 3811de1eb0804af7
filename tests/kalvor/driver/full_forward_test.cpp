// The full forward calculation of the main loop with stand-in field and response
// routines: the counting, the start values, the time constants, the loops that run the
// resistive-limit pass, the window of a small transmitter, its progress lines and the
// background-only model write.
#include <gtest/gtest.h>

#include "loop_rig.hpp"

namespace kalvor_driver_test {
namespace {

using kalvor::driver::full_forward_calculation;

TEST(FullForward, CountingAcrossForwardCalculations) {
    for (const int subset : {0, 10}) {
        SCOPED_TRACE(subset);
        LoopRig r;
        r.iterations(20);
        r.st.d.IDATA_PC = subset;
        r.st.s.ITER_COUNT = 5;
        r.forward = {1.0};
        full_forward_calculation(r.st, r.io, r.opt);
        EXPECT_EQ(r.st.s.ITER_COUNT, subset ? 5 : 4);
        EXPECT_EQ(r.st.loop.ITFWD, subset ? 5 : 4);
        EXPECT_EQ(r.st.loop.IFWD, 1);
        EXPECT_EQ(r.st.resp.BT(1), 1.0);  // LOAD_BT gathered the response
    }
}

// Start values: C times the background in BX, BY, BZ; for the projected component modes
// nothing there and the background in BT.
TEST(FullForward, StartValues) {
    for (const int IDH : {0, -4, -5}) {
        SCOPED_TRACE(IDH);
        LoopRig r;
        r.iterations(0);
        auto& s = r.st.s;
        s.IDH = IDH;
        s.NSTAT = s.ND = s.NDBT = 2;
        s.JIM(1) = 0.0;
        s.JIM(2) = 0.0;
        s.JIM(3) = 1.0;
        r.st.obs.IDCH(1) = IDH == 0 ? 2 : 4;
        auto& b = r.st.resp;
        b.BX.resize(2, 9.0);
        b.BY.resize(2, 9.0);
        b.BZ.resize(2, 9.0);
        b.BT.resize(2, 9.0);
        b.BACKG.resize(2, 3);
        for (int i = 1; i <= 2; ++i)
            for (int j = 1; j <= 3; ++j) b.BACKG(i, j) = 10.0 * i + j;
        r.st.loop.C = 2.0;
        std::vector<double> seen;
        r.st.hooks.FWD_TEM = [&](int) {
            for (int i = 1; i <= 2; ++i) seen.insert(seen.end(), {b.BX(i), b.BY(i), b.BZ(i)});
        };
        full_forward_calculation(r.st, r.io, r.opt);
        if (IDH == 0) {
            EXPECT_EQ(seen, (std::vector<double>{22, 24, 26, 42, 44, 46}));
            EXPECT_EQ(b.BT(1), 24.0);
            EXPECT_EQ(b.BT(2), 44.0);
        } else {
            EXPECT_EQ(seen, std::vector<double>(6, 0.0));
            EXPECT_EQ(b.BT(1), 22.0);
            EXPECT_EQ(b.BT(2), 42.0);
        }
    }
}

// The first loop that finds no time constants has them computed again for the next; the
// resistive limits run only for loops with time constants. The console shows each loop's
// block.
TEST(FullForward, TimeConstantsAndLoopLines) {
    LoopRig r;
    r.iterations(0);
    auto& s = r.st.s;
    s.NTXG = 3;
    r.st.tx.LNGS.resize(4);
    std::vector<int> hybridLoops, temLoops;
    r.st.hooks.INITHYBRIDMOM = [&](int ITX, int ILOOP) {
        EXPECT_EQ(ITX, 1);
        hybridLoops.push_back(ILOOP);
        s.NTC = ILOOP == 1 ? 0 : 2;
    };
    r.st.hooks.FWD_TEM = [&](int ILOOP) { temLoops.push_back(ILOOP); };
    full_forward_calculation(r.st, r.io, r.opt);
    EXPECT_EQ(hybridLoops, (std::vector<int>{1, 2}));
    EXPECT_EQ(temLoops, (std::vector<int>{2, 3}));
    EXPECT_EQ(s.NTEMCALL, 2);
    const Strings con = r.console.lines();
    const std::string hy(47, '-');
    const Strings first(con.begin(), con.begin() + 12);
    EXPECT_EQ(first, (Strings{"  ", "  Begin forward calculation for active model ...", "  ", " " + hy,
                              " Compute responses for Tx #   1 out of    3", " " + hy, "  ",
                              "  Computing time constants ...", "  ", " Compute primary fields ...", "  ",
                              " " + hy}));
    EXPECT_EQ(con.back(), " Compute resistive limits ...");
}

// The resistive-limit pass of a loop runs with time constants, in the linear mode, and
// whenever a scanned cell carries a property: cells below SMIN then add their linear term
// with or without hybrid cells, over the primary field (computed for them even where the
// heterogeneous properties alone would not ask for it). The call counter that starts the
// tensor phase counts only the passes with time constants, so that a first loop without them
// leaves the tensor phase to the next.
TEST(FullForward, ResistiveLimitsWheneverACellCarriesAProperty) {
    struct Case {
        const char* what;
        int ILINEAR;
        std::vector<int> NTC;  // time constants found by each call of the hybrid step
        double property;       // of the model's one scanned cell, its base
        double PROP;           // PROP_MIN = PROP_MAX (1e10 / -1e10 without heterogeneous cells)
        std::vector<int> temLoops, counter, primaryLoops;
    };
    const Case cases[] = {
        {"no hybrid cell, 900 mS/m", 0, {0, 0, 0}, 900.0, 1e10, {1, 2, 3}, {0, 0, 0}, {1, 2, 3}},
        {"no hybrid cell, heterogeneous cells below 1", 0, {0, 0, 0}, 900.0, 0.5, {1, 2, 3}, {0, 0, 0}, {1, 2, 3}},
        {"no hybrid cell, property 0", 0, {0, 0, 0}, 0.0, 0.5, {}, {}, {}},
        {"hybrid cells from loop 2 on", 0, {0, 2}, 900.0, 1e10, {1, 2, 3}, {0, 1, 2}, {1, 2, 3}},
        {"hybrid cells from loop 1", 0, {3}, 900.0, 1e10, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}},
        {"hybrid cells, heterogeneous cells below 1", 0, {3}, 900.0, 0.5, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}},
        {"hybrid cells, heterogeneous cells below 1, property 0", 0, {3}, 0.0, 0.5, {1, 2, 3}, {1, 2, 3},
         {1, 2, 3}},
        {"linear mode", 1, {}, 0.0, 1e10, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoopRig r;
        r.iterations(0);
        auto& s = r.st.s;
        s.ILINEAR = c.ILINEAR;
        s.NTXG = 3;
        s.NUNITS = 2;
        s.NPACT = 1;
        s.PROP_MIN = c.PROP;  // below 1: the heterogeneous cells alone ask for no primary field
        s.PROP_MAX = c.PROP == 1e10 ? -1e10 : c.PROP;
        r.st.grid.IDSCAN.resize(1, 1);
        r.st.grid.NC.resize(1, 1);  // one interface: the column is its base
        r.st.grid.INDD.resize(1, 1, 1);
        r.st.units.DENS(2) = c.property;
        r.st.tx.LNGS.resize(4, 2);
        std::size_t hybridCalls = 0;
        std::vector<int> temLoops, counter, primaryLoops;
        r.st.hooks.INITHYBRIDMOM = [&](int, int) {
            s.NTC = c.NTC.at(hybridCalls++);
        };
        r.st.hooks.PRIMARYFIELD2 = [&](int, int ILOOP) { primaryLoops.push_back(ILOOP); };
        r.st.hooks.FWD_TEM = [&](int ILOOP) {
            temLoops.push_back(ILOOP);
            counter.push_back(s.NTEMCALL);
        };
        full_forward_calculation(r.st, r.io, r.opt);
        EXPECT_EQ(hybridCalls, c.NTC.size());
        EXPECT_EQ(temLoops, c.temLoops);
        EXPECT_EQ(counter, c.counter);
        EXPECT_EQ(primaryLoops, c.primaryLoops);
    }
}

// A transmitter per station: the window of columns around the station's column (or the
// transmitter-receiver midpoint for ILD > 0), clipped a quarter cell inside the model.
TEST(FullForward, SmallSourceWindow) {
    struct Case {
        int ITX, ILD;
        int column;        // the station's column (ILD <= 0)
        double tx, ty;     // transmitter and receiver (ILD > 0)
        double rx, ry;
        int first, rowEnd, last;
        const char* field;
    };
    const std::vector<Case> cases = {
        {3, -1, 11, 0, 0, 0, 0, 1, 4, 44, "VMD1"},       // centre (50, 150): clipped at 25, 25
        {2, -1, 80, 0, 0, 0, 0, 58, 60, 80, "CIRCULAR"},  // centre (950, 750): clipped at 975, 775
        {2, 1, 0, 400, 300, 600, 500, 13, 18, 68, "CIRCULAR"},  // midpoint (500, 400)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field + std::to_string(c.column));
        LoopRig r;
        r.iterations(0);
        auto& s = r.st.s;
        auto& d = r.st.d;
        d.par.ITX = c.ITX;
        s.ILD = c.ILD;
        s.NLX = 10;
        s.NLY = 8;
        s.DX = s.DY = 100.0;
        d.EXT = 250.0;
        d.XEXT = 1000.0;
        d.YEXT = 800.0;
        r.st.grid.XP.resize(81);
        r.st.grid.YP.resize(81);
        for (int L = 1; L <= 80; ++L) {
            r.st.grid.XP(L) = 50.0 + 100.0 * ((L - 1) % 10);
            r.st.grid.YP(L) = 50.0 + 100.0 * ((L - 1) / 10);
        }
        r.st.pts.LIX_STAT(1) = c.column;
        r.st.tx.TXX.resize(1, 1);
        r.st.tx.TXY.resize(1, 1);
        r.st.tx.TXX(1, 1) = c.tx;
        r.st.tx.TXY(1, 1) = c.ty;
        r.st.pts.XG(1) = c.rx;
        r.st.pts.YG(1) = c.ry;
        std::string called;
        r.st.hooks.VMD1 = [&](int) { called += "VMD1"; };
        r.st.hooks.CIRCULAR = [&](int) { called += "CIRCULAR"; };
        std::vector<int> window;
        r.st.hooks.FWDCALCULATION = [&](int ILOOP) {
            EXPECT_EQ(ILOOP, 1);
            window = {s.LIX_FIRST, s.LIX_ROWEND, s.LIX_LAST};
        };
        full_forward_calculation(r.st, r.io, r.opt);
        EXPECT_EQ(called, c.field);
        EXPECT_EQ(window, (std::vector<int>{c.first, c.rowEnd, c.last}));
        EXPECT_EQ(r.loadZs + r.hybrid + r.fwdTem, 0);  // nothing of the loop transmitters
    }
}

// Progress of small transmitters: the count of distinct percentages reached, at every tenth.
TEST(FullForward, SmallSourceProgress) {
    for (const int NTXG : {1, 50}) {
        SCOPED_TRACE(NTXG);
        LoopRig r;
        r.iterations(0);
        auto& s = r.st.s;
        r.st.d.par.ITX = 3;
        s.NTXG = s.NSTAT = s.ND = s.NDBT = NTXG;
        s.NLX = s.NLY = 1;
        s.DX = s.DY = 100.0;
        r.st.d.XEXT = r.st.d.YEXT = 100.0;
        r.st.grid.XP.resize(2, 50.0);
        r.st.grid.YP.resize(2, 50.0);
        r.st.tx.LNGS.resize(NTXG + 1);
        for (int k = 1; k <= NTXG + 1; ++k) r.st.tx.LNGS(k) = k;
        r.st.pts.LIX_STAT.resize(NTXG + 1, 1);
        for (auto* a : {&r.st.resp.BX, &r.st.resp.BY, &r.st.resp.BZ, &r.st.resp.BT}) a->resize(NTXG, 0.0);
        r.st.resp.BACKG.resize(NTXG, 3, 0.0);
        r.st.obs.GOBS.resize(NTXG + 1, 0.0);
        r.st.hooks.VMD1 = [](int) {};
        r.st.hooks.FWDCALCULATION = [](int) {};
        full_forward_calculation(r.st, r.io, r.opt);
        Strings marks;
        for (const auto& l : r.console.lines())
            if (l.find('%') != std::string::npos) marks.push_back(l);
        if (NTXG == 1)
            EXPECT_TRUE(marks.empty());
        else
            EXPECT_EQ(marks, (Strings{"  10%", "  20%", "  30%", "  40%", "  50%"}));
    }
}

// A subset inversion that starts from the stored response computes nothing at the first
// pass and writes the background-only model with the fit ratio.
TEST(FullForward, BackgroundOnlyWrite) {
    struct Case {
        int ILINEAR;
        double FG_FACT;
        double FGF;
    };
    for (const auto& c : {Case{0, 2.0, -1.0}, Case{1, -1.0, -1.0}, Case{1, 2.0, 3.0}}) {
        LoopRig r;
        r.iterations(10);
        r.st.s.IBACKG = 2;
        r.st.d.IDATA_PC = 20;
        r.st.s.ILINEAR = c.ILINEAR;
        r.st.s.FG_FACT = c.FG_FACT;
        r.st.s.FG = 6.0;
        r.st.s.FG0 = 2.0;
        r.st.resp.BT(1) = 7.0;
        full_forward_calculation(r.st, r.io, r.opt);
        EXPECT_EQ(r.fwdTem + r.hybrid + r.loadZs, 0);
        EXPECT_EQ(r.st.loop.IFWD, 0);
        EXPECT_EQ(r.st.resp.BT(1), 7.0);
        EXPECT_EQ(r.writes, std::vector<int>{0});
        EXPECT_EQ(r.writeFGF, std::vector<double>{c.FGF});
        EXPECT_TRUE(r.log.lines().empty());
    }
}

// "  FM. runtime: " in (A,F10.2) from the run's clock.
TEST(FullForward, RuntimeLine) {
    LoopRig r;
    r.iterations(0);
    r.st.s.FG = 0.5;
    auto calls = std::make_shared<int>(0);
    r.opt.clock = [calls] { return (*calls)++ == 0 ? 86399.0 : 3.25; };
    r.forward = {1.0};
    full_forward_calculation(r.st, r.io, r.opt);
    EXPECT_EQ(r.log.lines(), (Strings{" FwdCalculation: FG=  0.500000000000000     ", "  FM. runtime:       4.25"}));
}

}  // namespace
}  // namespace kalvor_driver_test
