// Field-scale factor fit: which factors change, what BT becomes, the log records, and that the
// background vector lives only during the call.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fit_fixture.hpp"
#include "kalvor/halfspace/field_scale_fit.hpp"

namespace kh = kalvor::halfspace;
using fit_test::fit_state;
using fit_test::value_after;

// Each case loads exact data built from known factors, calls OPT_FG once, then checks C, FG_FACT,
// FG, BT, the rescaled cell responses and both log records. Cases with IFIT 1 fit the background
// factor C as well; the others touch only FG_FACT.
TEST(OptFg, FactorsResponsesAndRecords) {
    // Channels x and z at four stations. The data are GOBS = ta t + tc b with t the cells'
    // response and b = C_in BACKG the background of the datum. BT is expected as
    // bt_t t + bt_b BACKG, or untouched (marker) when nothing is loaded.
    struct Case {
        const char* name;
        int ITER, IBACKG, IFIT;
        double C_in, ta, tc;
        bool zero_cells, zero_backg, singular;
        // Expected results. BT should equal bt_t times the cell response plus bt_b times BACKG,
        // and BX and BZ should come back multiplied by bxyz. For example, "twice the cells" (ta =
        // 2) expects FG_FACT 2.0, FG 3.0 * 2 = 6.0 and cells doubled.
        double C_out, FG_FACT_out, FG_out, bt_t, bt_b, bxyz;
        bool untouched;
        const char* second;
    };
    // Only fills bt_t and bt_b in the untouched case, where the BT check compares against the 99.0
    // marker and never reads them.
    const double u = 0.0;  // unused
    const Case cases[] = {
        {"initial factor", 0, 2, 0, 1.5, 2.0, 1.0, false, false, false, 1.5, 1.25, 3.75, u, u, 1.0, true,
         "Initial FG_FACT ="},
        {"iteration 0, IBACKG 1", 0, 1, 0, 1.5, 2.0, 1.0, false, false, false, 1.5, 2.0, 6.0, 2.0, 1.5, 2.0, false,
         "OPT_FG:  FG_FACT="},
        {"twice the cells", 3, 0, 0, 1.5, 2.0, 1.0, false, false, false, 1.5, 2.0, 6.0, 2.0, 1.5, 2.0, false,
         "OPT_FG:  FG_FACT="},
        {"negative factor", 3, 0, 0, 1.5, -2.0, 1.0, false, false, false, 1.5, 1.25, 3.0, 1.0, 0.0, 1.0, false,
         "OPT_FG:  FG_FACT="},
        {"both, positive", 3, 0, 1, 1.5, 2.0, 0.5, false, false, false, 0.75, 2.0, 6.0, 2.0, 0.75 * 1.5, 2.0,
         false, "CFACT="},
        {"both, zero cells", 3, 0, 1, 1.5, 0.0, 3.0, true, false, false, 4.5, 1.25, 3.0, 0.0, 4.5 * 1.5, 1.0, false,
         "CFACT="},
        {"both, negative factor", 3, 0, 1, 1.5, -2.0, 0.5, false, false, false, 0.75, -2.0, 3.0, 1.0, 0.0, 1.0,
         false, "CFACT="},
        {"both, no background", 3, 0, 1, 1.5, 0.0, 1.0, true, true, false, 1.5, 1.25, 3.0, 0.0, 0.0, 1.0, false,
         "CFACT="},
        {"both, singular", 3, 0, 1, 1.0, 2.0, 1.0, false, false, true, 1.0, 1.25, 3.0, 1.0, 0.0, 1.0, false,
         "CFACT="},
    };
    for (const Case& c : cases) {
        fit_state f;
        f.set_channels({1, 3});
        f.cs.FG = 3.0;
        f.cs.FG0 = 1.5;
        f.cs.FG_FACT = 1.25;
        for (int n = 1; n <= fit_state::NSTAT; ++n) {
            // BY is filled but never enters a datum, because only channels 1 and 3 are loaded.
            f.resp.BX(n) = c.zero_cells ? 0.0 : 1.0 + n;
            f.resp.BY(n) = c.zero_cells ? 0.0 : -1.0 * n;
            f.resp.BZ(n) = c.zero_cells ? 0.0 : 2.0 * n - 7.0;
            f.resp.BACKG(n, 1) = c.zero_backg ? 0.0 : 0.5 * n + 3.0;
            f.resp.BACKG(n, 2) = c.zero_backg ? 0.0 : 9.0;
            f.resp.BACKG(n, 3) = c.zero_backg ? 0.0 : -0.75 * (n + 1);
            // With the background proportional to the cells, the two factors cannot be told apart.
            // The expected result keeps C and FG_FACT, and BT drops the background term.
            if (c.singular) {  // the background twice the cells' response
                f.resp.BACKG(n, 1) = 2.0 * f.resp.BX(n);
                f.resp.BACKG(n, 3) = 2.0 * f.resp.BZ(n);
            }
        }
        // Copies taken before the call, because OPT_FG may rescale BX and BZ in place and the
        // checks compare against the originals.
        const std::vector<double> bx(f.resp.BX.begin(), f.resp.BX.end()), bz(f.resp.BZ.begin(), f.resp.BZ.end());
        std::vector<double> t, b;
        int i = 0;
        for (int n = 1; n <= fit_state::NSTAT; ++n) {
            // Data run station by station, x before z, matching set_channels({1, 3}). That gives i
            // = 1..8 and lets t and b share the index k - 1 with BT(k).
            for (int comp : {1, 3}) {
                ++i;
                t.push_back(comp == 1 ? bx[n - 1] : bz[n - 1]);
                b.push_back(f.resp.BACKG(n, comp));
                f.obs.GOBS(i) = c.ta * t.back() + c.tc * c.C_in * b.back();
                // Cycles 0.5, 0.75, 0.25 (i = 1, 2, 3). The data are exact, so the expected
                // factors hold under any weighting.
                f.obs.SD(i) = 0.25 * (1 + i % 3);
                // The marker shows whether OPT_FG wrote BT at all.
                f.resp.BT(i) = 99.0;
            }
        }

        double C = c.C_in;
        kh::OPT_FG(c.ITER, c.IBACKG, C, c.IFIT, f.cs, f.obs, f.resp, f.ctx);
        EXPECT_NEAR(C, c.C_out, 1e-13) << c.name;
        EXPECT_NEAR(f.cs.FG_FACT, c.FG_FACT_out, 1e-13) << c.name;
        EXPECT_NEAR(f.cs.FG, c.FG_out, 1e-13) << c.name;
        for (int k = 1; k <= f.cs.ND; ++k) {
            // In "both, positive" (ta 2, tc 0.5, C_in 1.5), C becomes 0.75 and BT = 2 t + 1.125 b.
            const double want = c.untouched ? 99.0 : c.bt_t * t[std::size_t(k - 1)] + c.bt_b * b[std::size_t(k - 1)];
            EXPECT_NEAR(f.resp.BT(k), want, 1e-12) << c.name << " " << k;
        }
        for (int n = 1; n <= fit_state::NSTAT; ++n) {
            EXPECT_NEAR(f.resp.BX(n), c.bxyz * bx[n - 1], 1e-12) << c.name;
            EXPECT_NEAR(f.resp.BZ(n), c.bxyz * bz[n - 1], 1e-12) << c.name;
        }
        // The background vector must be released again before OPT_FG returns.
        EXPECT_TRUE(f.resp.BCK.empty()) << c.name;

        const auto lines = f.log_lines();
        ASSERT_EQ(lines.size(), 2u) << c.name;
        // The first record shows the factors from before the call (FG_FACT 1.25, FG 3.0), whatever
        // the case changes.
        EXPECT_EQ(lines[0].rfind(" ITER=", 0), 0u);
        EXPECT_EQ(value_after(lines[0], "ITER="), c.ITER);
        EXPECT_EQ(value_after(lines[0], "  IBACKG="), c.IBACKG);
        EXPECT_EQ(value_after(lines[0], "  FG_FACT="), 1.25);
        EXPECT_EQ(value_after(lines[0], "  FG="), 3.0);
        EXPECT_EQ(lines[1].rfind(std::string(" ") + c.second, 0), 0u) << c.name << ": " << lines[1];
        if (!c.untouched) {
            EXPECT_NEAR(value_after(lines[1], "  New FG="), c.FG_out, 1e-13) << c.name;
            // FGF is the new FG over FG0, which is 1.5 here.
            EXPECT_NEAR(value_after(lines[1], "  FGF="), c.FG_out / 1.5, 1e-13) << c.name;
        }
        // Only the two-factor fit writes CFACT and the fitted FG_FACT into the second record.
        if (c.IFIT != 0) {
            EXPECT_NEAR(value_after(lines[1], "CFACT="), c.C_out, 1e-13) << c.name;
            EXPECT_NEAR(value_after(lines[1], "  FG_FACT="), c.FG_FACT_out, 1e-13) << c.name;
        }
    }
}

TEST(OptFg, NoStandardDeviationsGiveFiniteResults) {
    // All SD = 0: every sum is 0, so no factor changes and nothing becomes NaN.
    for (int IFIT : {0, 1}) {
        fit_state f;
        f.set_channels({1, 3});
        f.cs.FG = 3.0;
        f.cs.FG0 = 1.5;
        f.cs.FG_FACT = 1.25;
        for (int n = 1; n <= fit_state::NSTAT; ++n) {
            f.resp.BX(n) = 1.0 + n;
            f.resp.BZ(n) = -2.0;
            f.resp.BACKG(n, 1) = f.resp.BACKG(n, 3) = 4.0;
        }
        // Zero SDs leave every weighted sum at zero. The call must then keep C, FG_FACT and FG and
        // produce no NaN in BT, with or without the background fit.
        for (int i = 1; i <= f.cs.ND; ++i) {
            f.obs.GOBS(i) = 10.0;
            f.obs.SD(i) = 0.0;
        }
        double C = 1.5;
        kh::OPT_FG(2, 0, C, IFIT, f.cs, f.obs, f.resp, f.ctx);
        EXPECT_EQ(C, 1.5);
        EXPECT_EQ(f.cs.FG_FACT, 1.25);
        EXPECT_EQ(f.cs.FG, 3.0);
        for (double v : f.resp.BT) EXPECT_TRUE(std::isfinite(v));
    }
}
