// The model set-up on a state filled directly: the airborne heights and offsets, the model
// arrays and their counts, the DC level option.
#include <gtest/gtest.h>

#include "kalvor/driver/model_setup.hpp"
#include "setup_support.hpp"

namespace kalvor_driver_test {
namespace {

using kalvor::driver::airborne_heights;
using kalvor::driver::create_model_arrays;
using kalvor::driver::dc_level_option;
using common::fio::freeLine;

// Two airborne stations over columns whose tops (the preliminary pass's) are 100 and 120 m.
void airborne(SetupState& t, double zg1, double zg2, double tz1, double tz2) {
    // Station 1 lies over the top at 100 and station 2 over the top at 120. The third ZG and TXZ
    // entries are spare and stay 0.
    t.st.d.IAEM = 1;
    t.st.d.par.ITX = 2;
    t.st.grid.ZL.resize(2, 1);
    t.st.grid.ZL(1, 1) = 100;
    t.st.grid.ZL(2, 1) = 120;
    t.st.pts.ZG.vec() = {zg1, zg2, 0};
    t.st.tx.TXZ.resize(3, 1);
    t.st.tx.TXZ(1, 1) = tz1;
    t.st.tx.TXZ(2, 1) = tz2;
}

TEST(ModelSetup, AirborneHeightsBecomeElevations) {
    // Receiver heights given negative, transmitter heights positive.
    SetupState t;
    // Receivers at −30 and −40 and transmitters at 40 and 50 over tops of 100 and 120 become
    // elevations: 130 and 160, and 140 and 170.
    airborne(t, -30, -40, 40, 50);
    airborne_heights(t.st, t.io);
    EXPECT_EQ(t.st.d.IAEM, 1);
    EXPECT_EQ(t.st.d.DZMEAN, 40.0);  // mean of (40 + 30)/2 and (50 + 40)/2
    // The station offsets are (40 + 30)/2 = 35 and (50 + 40)/2 = 45, so the minimum is 35.
    EXPECT_EQ(t.st.d.DZMIN, 35.0);
    EXPECT_EQ(t.st.pts.ZG(1), 130.0);
    EXPECT_EQ(t.st.pts.ZG(2), 160.0);
    EXPECT_EQ(t.st.tx.TXZ(1, 1), 140.0);
    EXPECT_EQ(t.st.tx.TXZ(2, 1), 170.0);
    // The heights step logs one line with NSTAT and INEW.
    EXPECT_EQ(t.logged(), (Lines{freeLine("NSTAT=", 2, "  INEW=", 0)}));

    // Elevations already (same signs) from a resampled file written in this run: the offsets
    // of the reference levels over the tops, columns without one passed over.
    struct Case {
        double ZREF1, ZREF2;
        double DZMEAN, DZMIN;
    };
    // The offsets are ZREF minus the top. In the first case only station 1 counts, with 110 − 100
    // = 10. In the second they are 10 and 6, giving a mean of 8 and a minimum of 6. In the third,
    // both −999.25 and −999.4 count as no reference, so the offsets keep the ground values 0 and
    // 1e10.
    for (const auto& c : std::vector<Case>{{110, -999.25, 10, 10}, {110, 126, 8, 6}, {-999.25, -999.4, 0, 1e10}}) {
        SetupState r;
        airborne(r, 130, 140, 140, 150);
        r.st.d.INEW = 1;
        r.st.pts.ZREF.vec() = {c.ZREF1, c.ZREF2, -999.25};
        airborne_heights(r.st, r.io);
        EXPECT_EQ(r.st.d.DZMEAN, c.DZMEAN);
        EXPECT_EQ(r.st.d.DZMIN, c.DZMIN);
        // With INEW 1 the heights are already elevations and are not shifted again.
        EXPECT_EQ(r.st.pts.ZG(1), 130.0);
        EXPECT_EQ(r.st.tx.TXZ(1, 1), 140.0);
    }

    // Ground data: the offsets are reset, nothing else changes.
    SetupState g;
    // IAEM is left at the state's default, so this is ground data and the offsets start
    // non-default to show the reset.
    g.st.d.DZMEAN = 5;
    g.st.d.DZMIN = 5;
    airborne_heights(g.st, g.io);
    EXPECT_EQ(g.st.d.DZMEAN, 0.0);
    EXPECT_EQ(g.st.d.DZMIN, 1e10);
    EXPECT_EQ(g.st.pts.ZG(1), 300.0);
}

TEST(ModelSetup, ModelArraysAndTheirCounts) {
    struct Case {
        const char* what;
        int ITMAX0, ILD, MINEL, NHETC;
        int NLYRMAX, NINTF, NHETCafter, PHET, WEIGHT, INTF_LIX, ICELL_LIX, ELM, ITMAX;
    };
    const std::vector<Case> cases = {
        {"creation", -1, -1, 0, 0, 350, 1050, 700, 700, 1, 1, 3, 1, -1},
        {"creation with a period", -12, -1, 0, 4, 350, 1050, 700, 700, 1, 1, 3, 1, -12},
        {"depth weights", -2, -1, 0, 4, 5, 6, 700, 700, 1, 1, 3, 1, -2},
        {"cell inversion", 5, -1, 3, 4, 5, 6, 4, 4, 4, 1, 3, 2, 5},
        {"contact geometry", 5, 2, 0, 4, 5, 6, 4, 4, 1, 2, 1, 1, 5},
        {"one cell or none", 0, 1, 0, 1, 5, 6, 1, 1, 1, 1, 1, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetupState t;
        auto& s = t.st.s;
        t.st.d.ITMAX0 = c.ITMAX0;
        // ITMAX starts clamped at 0. The step restores ITMAX0 into it, negative values included,
        // as the last check of each case shows.
        s.ITMAX = std::max(c.ITMAX0, 0);
        s.ILD = c.ILD;
        s.MINEL = c.MINEL;
        s.ZMIN = -400;
        s.NP = 3;
        s.NLYRMAX = 5;
        s.NINTF = 6;
        s.NHETC = c.NHETC;
        t.go([&] { create_model_arrays(t.st, t.io); });
        ASSERT_FALSE(t.stopped);
        EXPECT_EQ(s.NLYRMAX, c.NLYRMAX);
        EXPECT_EQ(s.NINTF, c.NINTF);
        EXPECT_EQ(s.NHETC, c.NHETCafter);
        const auto& g = t.st.grid;
        // ZL has one row per column point (NP = 3) and one slot per layer.
        EXPECT_EQ(g.ZL.size1(), 3);
        EXPECT_EQ(g.ZL.size2(), c.NLYRMAX);
        EXPECT_EQ(g.INDD.size2(), c.NLYRMAX);
        EXPECT_EQ(g.IFL.size(), c.NINTF);
        EXPECT_EQ(g.IS.vec(), std::vector<int>(std::size_t(c.NINTF), 0));
        EXPECT_EQ(g.IDSCAN.vec(), (std::vector<int>{0, 0}));
        EXPECT_EQ(g.XP.size(), 3);
        EXPECT_EQ(g.DENB.size(), 1);
        EXPECT_EQ(t.st.het.PHET.size(), c.PHET);
        EXPECT_EQ(t.st.het.PFLAG.size(), c.PHET);
        EXPECT_EQ(t.st.sens.WEIGHT.size(), c.WEIGHT);
        // The weight values are checked only where more than one slot exists, which in these cases
        // means cell inversion with MINEL 3.
        if (c.WEIGHT > 1) {
            for (double w : t.st.sens.WEIGHT) EXPECT_EQ(w, 1.0);
        }
        EXPECT_EQ(t.st.tables.INTF_LIX.size(), c.INTF_LIX);
        EXPECT_EQ(t.st.tables.ICELL_LIX.size(), c.ICELL_LIX);
        // Each ELM slot starts at ZMIN, −400.
        EXPECT_EQ(g.ELM.vec(), std::vector<double>(std::size_t(c.ELM), -400.0));
        EXPECT_EQ(t.st.d.B.size(), 2);
        EXPECT_EQ(s.ITMAX, c.ITMAX);
        // The property range starts inverted, at 1e10 and −1e10.
        EXPECT_EQ(s.PROP_MIN, 1e10);
        EXPECT_EQ(s.PROP_MAX, -1e10);
    }

    // A one-unit model keeps two cell slots per column; a run on the regional model alone
    // keeps a basement property per column.
    SetupState one;
    one.st.s.NUNITS = 1;
    one.st.s.NLYRMAX = 1;
    one.st.s.ISTYLE = -3;
    create_model_arrays(one.st, one.io);
    // INDD gets two slots per column even though NLYRMAX is 1.
    EXPECT_EQ(one.st.grid.INDD.size2(), 2);
    EXPECT_EQ(one.st.grid.DENB.size(), 3);

    // Creation counts beyond 32 bits stop the run before anything is created.
    SetupState big;
    // A NLP of 7 million with three column points asks for more heterogeneous cells than a 32-bit
    // count holds.
    big.st.d.ITMAX0 = -1;
    big.st.s.NP = 3;
    big.st.s.NLP = 7000000;
    big.go([&] { create_model_arrays(big.st, big.io); });
    ASSERT_TRUE(big.stopped);
    EXPECT_EQ(big.con(), (Lines{"  ", freeLine("**** More than 2147483647 heterogeneous cells in file: ", "model.mod"),
                                freeLine("**** STOP called ****")}));
    // XP is still empty, which shows the stop came before any array was created.
    EXPECT_TRUE(big.st.grid.XP.empty());
}

TEST(ModelSetup, DcLevelOption) {
    struct Case {
        const char* what;
        int NCH, ISTYLE, IDCFIX;
        double C6, C00read;
        int IDCFIXafter;
        double C6after, C00, C0000, C0FINAL;
    };
    // 77 marks C0FINAL before the step, so the cases expecting 77 are the ones where the step
    // leaves it alone.
    const double unset = 77.0;  // C0FINAL before the step
    const std::vector<Case> cases = {
        {"one channel, no option", 1, -2, -100, -100, 5.0, -100, -100, 1e10, 5.0, unset},
        {"one channel, local level held", 1, -2, 102, 102.3, 5.0, 102, 102.3, 5.0, 5.0, 5.0},
        {"one channel, option of the regional model", 1, -2, -101, -101, 5.0, -101, -101, 1e10, 5.0, unset},
        {"one channel, regional model, local option", 1, -3, 102, 102, 5.0, 102, 102, 1e10, 5.0, unset},
        {"one channel, no level in the file", 1, -2, 102, 102, 1e10, 102, 102, 1e10, 1e10, unset},
        {"three channels, local model", 3, -2, 95, 95.3, 5.0, 102, 102.3, 0.0, 0.0, 0.0},
        {"three channels, regional model, negative option", 3, -3, -100, -100, 5.0, -101, -101, 0.0, 0.0, 0.0},
    };
    // In the three-channel cases IDCFIX becomes 102 or −101, and C6 moves with it by the same
    // amount: 95.3 becomes 102.3 and −100 becomes −101. C00, C0000 and C0FINAL are all 0 in those
    // cases. With one channel, C0000 keeps the level read from the file, and C00 stays 5 only when
    // the local level is held with option 102.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetupState t;
        auto& s = t.st.s;
        auto& d = t.st.d;
        s.NCH = c.NCH;
        s.ISTYLE = c.ISTYLE;
        s.IDCFIX = c.IDCFIX;
        d.C6 = c.C6;
        d.C00 = c.C00read;
        d.C0FINAL = unset;
        dc_level_option(t.st, t.io);
        EXPECT_EQ(s.IDCFIX, c.IDCFIXafter);
        EXPECT_NEAR(d.C6, c.C6after, 1e-12);
        EXPECT_EQ(d.C00, c.C00);
        EXPECT_EQ(d.C0000, c.C0000);
        EXPECT_EQ(d.C0FINAL, c.C0FINAL);
        // Every case logs exactly one line, holding the final C00.
        EXPECT_EQ(t.logged(), (Lines{freeLine("C00=", c.C00, " data units")}));
    }
}

}  // namespace
}  // namespace kalvor_driver_test
