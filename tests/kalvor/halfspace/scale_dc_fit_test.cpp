// Scale and DC-shift fit of the background or of one unit: the linear fit for TEM moments, the
// damped Newton search of the other data types, and the response it leaves in BT.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fit_fixture.hpp"
#include "kalvor/halfspace/scale_dc_fit.hpp"

namespace kh = kalvor::halfspace;
using fit_test::fit_state;
using fit_test::value_after;
using fit_test::values;

namespace {

struct susc_case {
    fit_state f;
    common::Array2<double> E{fit_state::NSTAT, 3};
    void run(double& C, double& DC, double& X2, double& X1, double& MS, int kind) {
        kh::EHSSUSC(f.resp.BT, f.resp.BX, f.resp.BY, f.resp.BZ, E, C, DC, X2, X1, MS, kind, f.cs, f.obs, f.ctx);
    }
    // X, V, W of station n at scale C.
    std::array<double, 3> response(int n, double C) const {
        return {E(n, 1) * C + f.resp.BX(n), E(n, 2) * C + f.resp.BY(n), E(n, 3) * C + f.resp.BZ(n)};
    }
};

// TEM moments: E and the rest of the response vary by station.
void tem_case(susc_case& s, const std::vector<int>& codes) {
    s.f.set_channels(codes);
    for (int n = 1; n <= fit_state::NSTAT; ++n) {
        s.E(n, 1) = 3.0 + n;
        s.E(n, 2) = -2.0 * n;
        s.E(n, 3) = 10.0 - n * n;
        s.f.resp.BX(n) = 0.5 * n;
        s.f.resp.BY(n) = 1.0 - n;
        s.f.resp.BZ(n) = 2.0;
    }
}

// Another data type with one datum per station: T = |C| (E = z, nothing else), GOBS = g.
void scalar_case(susc_case& s, double g, double SD) {
    s.f.cs.IGRAV = 1;
    s.f.cs.IDCFIX = 200;
    s.f.set_channels({3});
    for (int n = 1; n <= fit_state::NSTAT; ++n) {
        s.E(n, 1) = s.E(n, 2) = 0.0;
        s.E(n, 3) = 1.0;
        s.f.obs.GOBS(n) = g;
        s.f.obs.SD(n) = SD;
    }
}

}  // namespace

TEST(Ehssusc, TemMomentsAreFittedLinearlyOnce) {
    // GOBS = rest + Ct E + DCt: kind 1 with the DC shift fitted (one channel, so the shift is
    // also estimated before the fit), kind 2 with the shift held; a code-4 channel is fitted by
    // magnitude but rebuilt as the projection on JIM when IDH is -4.
    struct Case {
        int kind;
        std::vector<int> codes;
        int IDCFIX, IDH;
        double DC_in, Ct, DCt;
        bool exact;
    };
    const Case cases[] = {{1, {3}, -100, 0, 0.0, 2.0, 0.5, true},
                          {2, {2, 3}, 200, 0, 0.3, 1.5, 0.3, true},
                          {2, {1, 4}, 200, -4, 0.3, 1.5, 0.3, false}};
    for (const Case& c : cases) {
        susc_case s;
        tem_case(s, c.codes);
        s.f.cs.IDCFIX = c.IDCFIX;
        s.f.cs.IDH = c.IDH;
        int i = 0;
        for (int n = 1; n <= fit_state::NSTAT; ++n) {
            const auto t = s.response(n, c.Ct);
            for (int code : c.codes) {
                ++i;
                s.f.obs.GOBS(i) = (code == 4 ? std::hypot(t[0], t[1], t[2]) : t[std::size_t(code - 1)]) + c.DCt;
                s.f.obs.SD(i) = 0.5 + 0.1 * i;
            }
        }
        const std::vector<double> e0 = values(s.E);
        double C = 1.0, DC = c.DC_in, X2, X1, MS;
        s.run(C, DC, X2, X1, MS, c.kind);

        EXPECT_EQ(values(s.E), e0);
        EXPECT_EQ(s.f.records("EHSDENS:  DC shift =").size(), 1u) << c.kind;
        EXPECT_TRUE(s.f.records("DC SHIFT").empty());
        const auto lines = s.f.log_lines();
        ASSERT_EQ(lines.size(), 6u);
        EXPECT_EQ(lines[0], "  ");
        EXPECT_EQ(lines[1], c.kind == 1 ? " EHSSUSC optimisations (Half Space)...."
                                        : " EHSSUSC optimisations (Single Hmgs Unit)....");
        EXPECT_EQ(lines[2], "  ");
        const std::string final_prefix =
            c.kind == 1 ? " Background conductivity optimisation: Final C = " : " Single unit optimisation: Final C = ";
        EXPECT_EQ(lines[4].rfind(final_prefix, 0), 0u) << lines[4];
        EXPECT_NEAR(value_after(lines[4], "Final C = "), C, 1e-13 * std::fabs(C));
        EXPECT_NEAR(value_after(lines[4], "  Final C0 ="), DC, 1e-13 * std::fabs(DC));
        EXPECT_EQ(lines[5], "  ");
        EXPECT_TRUE(s.f.console.lines().empty());
        if (c.exact) {
            EXPECT_NEAR(C, c.Ct, 1e-12);
            EXPECT_NEAR(DC, c.DCt, 1e-12);
            EXPECT_LT(X2, 1e-20);
            for (int k = 1; k <= s.f.cs.ND; ++k) EXPECT_NEAR(s.f.resp.BT(k), s.f.obs.GOBS(k), 1e-11);
        } else {
            EXPECT_EQ(DC, 0.3);
            for (int n = 1; n <= fit_state::NSTAT; ++n) {
                const auto t = s.response(n, C);
                EXPECT_EQ(s.f.resp.BT(2 * n - 1), t[0] + DC);
                EXPECT_NEAR(s.f.resp.BT(2 * n), 0.6 * t[0] + 0.8 * t[2] + DC, 1e-12);
            }
        }
    }
}

TEST(Ehssusc, FirstNewtonStepIsCutByTheShrunkLimit) {
    // C = 1, every datum 8 SD below the model: X2 = 64 and dX2/dC = 16, a Newton step of -2.
    // The misfit improves, so Z = 0.4 * 0.95 = 0.38 before the limit cuts the step to -0.38.
    susc_case s;
    scalar_case(s, 0.5, 0.0625);
    double C = 1.0, DC = 0.0, X2, X1, MS;
    s.run(C, DC, X2, X1, MS, 1);
    const auto recs = s.f.records("DC SHIFT");
    ASSERT_GE(recs.size(), 2u);
    EXPECT_EQ(value_after(recs[0], "X2="), 64.0);
    EXPECT_EQ(value_after(recs[0], "DX2DC"), 16.0);
    EXPECT_NEAR(value_after(recs[0], "  DC="), -0.38, 1e-15);
    EXPECT_NEAR(value_after(recs[1], " C="), 0.62, 1e-15);
    EXPECT_NEAR(C, 0.5, 1e-3);  // the search then reaches the data
}

TEST(Ehssusc, SearchThatNeverStallsEndsAfter51Iterations) {
    // Each Newton step covers a quarter of the distance (X2 falls by 7/16 each time): no stall.
    susc_case s;
    scalar_case(s, 3.0, 1.0);
    double C = 1.0, DC = 0.0, X2, X1, MS;
    s.run(C, DC, X2, X1, MS, 2);
    EXPECT_EQ(s.f.records("DC SHIFT").size(), 51u);
    EXPECT_NEAR(C, 3.0 - 2.0 * std::pow(0.75, 50), 1e-12);
    for (int n = 1; n <= fit_state::NSTAT; ++n) EXPECT_EQ(s.f.resp.BT(n), C + DC);
    EXPECT_EQ(s.f.records("Single unit optimisation: Final C = ").size(), 1u);
}

TEST(Ehssusc, SearchEstimatesTheShiftAndLimitsTheScale) {
    // |IDCFIX| = 100 with one datum per station: each iteration estimates the DC shift as the
    // mean of (GOBS - T)/SD, and C is held within -100..100.
    susc_case s;
    scalar_case(s, 3.0, 1.0);
    s.f.cs.IDCFIX = -100;
    for (int n = 1; n <= fit_state::NSTAT; ++n) {
        s.f.obs.GOBS(n) = 400.0 + n;
        s.f.obs.SD(n) = 0.5 * n;
    }
    double C = 300.0, DC = 7.0, X2, X1, MS;
    s.run(C, DC, X2, X1, MS, 1);
    const auto recs = s.f.records("DC SHIFT");
    double dc = 0.0;
    for (int n = 1; n <= fit_state::NSTAT; ++n) dc += (400.0 + n - 300.0) / (fit_state::NSTAT * 0.5 * n);
    EXPECT_NEAR(value_after(recs[0], "DC SHIFT"), dc, 1e-12 * dc);  // the best shift of iteration 1
    for (std::size_t k = 1; k < recs.size(); ++k) EXPECT_LE(std::fabs(value_after(recs[k], " C=")), 100.0);
    // It ends on the best scale and shift seen.
    EXPECT_EQ(C, value_after(recs.back(), "Best C="));
    EXPECT_NEAR(DC, value_after(recs.back(), "DC SHIFT"), 1e-13 * std::fabs(DC));
}

TEST(Ehssusc, DegenerateDataGiveFiniteResults) {
    // TEM moments and another data type, each with all SD = 0, a zero E, a zero rest of the
    // response, and C = 0.
    for (int type : {4, 1}) {
        for (int scenario = 0; scenario < 4; ++scenario) {
            susc_case s;
            if (type == 4)
                tem_case(s, {1, 3});
            else
                scalar_case(s, 3.0, 1.0);
            if (type == 4)
                for (int i = 1; i <= s.f.cs.ND; ++i) s.f.obs.GOBS(i) = 5.0 + i;
            if (scenario == 0)
                for (int i = 1; i <= s.f.cs.ND; ++i) s.f.obs.SD(i) = 0.0;
            if (scenario == 1) s.E.fill(0.0);
            if (scenario == 2) {
                s.f.resp.BX.fill(0.0);
                s.f.resp.BY.fill(0.0);
                s.f.resp.BZ.fill(0.0);
            }
            double C = scenario == 3 ? 0.0 : 1.0, DC = 0.0, X2, X1, MS;
            s.run(C, DC, X2, X1, MS, 1);
            for (double v : {C, DC, X2, X1, MS}) EXPECT_TRUE(std::isfinite(v)) << type << " " << scenario;
            for (double v : s.f.resp.BT) EXPECT_TRUE(std::isfinite(v)) << type << " " << scenario;
        }
    }
}
