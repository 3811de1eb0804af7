// Half-space conductivity searches on windowed moments: apparent conductivity of one station
// and the global damped Newton fit with its best state, step factor and stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fit_fixture.hpp"
#include "kalvor/halfspace/conductivity_search.hpp"

namespace kh = kalvor::halfspace;
using fit_test::fit_state;
using fit_test::value_after;
using fit_test::values;

namespace {

double amplitude(const std::array<double, 3>& m, int nch) {
    double s = 0.0;
    for (int j = 0; j < std::min(nch, 3); ++j) s += m[std::size_t(j)] * m[std::size_t(j)];
    return std::sqrt(s);
}

}  // namespace

TEST(FindSig, StopsAtOnceWithinTheTolerance) {
    // |obs - calc| <= sqrt(2/pi) SD, or no standard deviation at all: one evaluation, SIG kept.
    struct Case {
        double offset_in_sd, SD;
    };
    for (const Case c : {Case{0.79, 2.0}, Case{-0.79, 2.0}, Case{50.0, 0.0}}) {
        fit_state f;
        f.set_window(0.1, 10.0);
        const double amp = amplitude(f.moment(0.03, 2), 3);
        double SIG = 0.03, AMPCAL = -1.0;
        kh::FIND_SIG(amp + c.offset_in_sd * (c.SD == 0.0 ? 1.0 : c.SD), c.SD, 3, 1, 2, AMPCAL, SIG, f.cs, f.tx, f.pts,
                     f.ctx);
        EXPECT_EQ(SIG, 0.03);
        EXPECT_EQ(AMPCAL, amp);
        ASSERT_EQ(f.records("ITER=").size(), 1u);
        EXPECT_EQ(value_after(f.records("ITER=")[0], "ITER="), 0.0);
    }
}

TEST(FindSig, WindowedAmplitudeGivesTheConductivity) {
    // The amplitude over min(NCH, 3) components of the windowed moment at 0.1 S/m, started at
    // 0.05 with SD = 1e-9 of the amplitude.
    for (int nch : {1, 3, 5}) {
        fit_state f;
        f.set_window(0.1, 10.0);
        const double obs = amplitude(f.moment(0.1, 3), nch);
        double SIG = 0.05, AMPCAL = 0.0;
        kh::FIND_SIG(obs, 1e-9 * obs, nch, 1, 3, AMPCAL, SIG, f.cs, f.tx, f.pts, f.ctx);
        EXPECT_NEAR(SIG, 0.1, 1e-6 * 0.1) << nch;
        EXPECT_EQ(AMPCAL, amplitude(f.moment(SIG, 3), nch)) << nch;  // the amplitude at the returned SIG
        const auto recs = f.records("ITER=");
        ASSERT_LE(recs.size(), 11u) << nch;
        for (std::size_t k = 1; k < recs.size(); ++k) {
            const double before = value_after(recs[k - 1], "  SIG="), after = value_after(recs[k], "  SIG=");
            EXPECT_LE(std::fabs(after - before), 0.5 * before * (1.0 + 1e-12)) << nch;
        }
    }
}

TEST(FindSig, NoSlopeNoStep) {
    // At SIG = 0 the moment and its slope vanish: ten zero updates, all records written.
    fit_state f;
    f.set_window(0.1, 10.0);
    double SIG = 0.0, AMPCAL = -1.0;
    kh::FIND_SIG(5.0, 1.0, 3, 1, 1, AMPCAL, SIG, f.cs, f.tx, f.pts, f.ctx);
    EXPECT_EQ(SIG, 0.0);
    EXPECT_EQ(AMPCAL, 0.0);
    EXPECT_EQ(f.records("ITER=").size(), 11u);
}

namespace {

// Windowed data of channels z and x from a half-space at sigma_t plus a cell response;
// BACKG holds the background at 0.05 S/m (component y, which no channel uses, holds 7).
struct nonlin_case {
    fit_state f;
    explicit nonlin_case(double sigma_t) {
        f.set_window(0.1, 10.0);
        f.set_channels({3, 1});
        f.cs.BDEN = 50.0;
        int k = 0;
        for (int n = 1; n <= fit_state::NSTAT; ++n) {
            f.resp.BX(n) = 0.3 * n;
            f.resp.BY(n) = -2.0;
            f.resp.BZ(n) = 1.5 - 0.4 * n;
            const auto b = f.moment(0.05, n), t = f.moment(sigma_t, n);
            for (int c = 1; c <= 3; ++c) f.resp.BACKG(n, c) = c == 2 ? 7.0 : b[std::size_t(c - 1)];
            for (int c : {3, 1}) {
                ++k;
                f.obs.GOBS(k) = cell(n, c) + t[std::size_t(c - 1)];
                f.obs.SD(k) = 0.05 * std::fabs(f.obs.GOBS(k)) + 0.01;
            }
        }
    }
    double cell(int n, int c) const { return c == 1 ? f.resp.BX(n) : c == 2 ? f.resp.BY(n) : f.resp.BZ(n); }
    void run(double& C, double& X2, double& X1, double& MS) {
        kh::EHS_NONLIN(C, X2, X1, MS, f.cs, f.tx, f.pts, f.obs, f.resp, f.ctx);
    }
    // X2 of each evaluation of the last call, and how many of them were worse than the one before.
    int worsenings(std::size_t first_record = 0) const {
        const auto recs = f.records("ITER=");
        int count = 0;
        for (std::size_t k = first_record + 1; k < recs.size(); ++k)
            if (value_after(recs[k], "X2=") > value_after(recs[k - 1], "X2=")) ++count;
        return count;
    }
};

}  // namespace

TEST(EhsNonlin, FitsTheConductivityAndLeavesTheBestState) {
    nonlin_case p(0.1);
    double C = 1.0, X2, X1, MS;
    p.run(C, X2, X1, MS);
    const double SIGNEW = p.f.cs.BDEN / 1000.0;
    EXPECT_NEAR(p.f.cs.BDEN, 100.0, 1.0);
    EXPECT_EQ(p.f.cs.BDEN_MOD, p.f.cs.BDEN);
    EXPECT_EQ(C, 1.0);
    const auto lines = p.f.log_lines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "  ");
    EXPECT_EQ(lines[1], " EHS_NONLIN optimisations (Half Space)....");
    EXPECT_EQ(lines[2], "  ");
    const auto leaving = p.f.records("Leaving EHS_NONLIN:  SIGNEW=");
    ASSERT_EQ(leaving.size(), 1u);
    EXPECT_EQ(leaving[0], lines.back());
    EXPECT_NEAR(value_after(leaving[0], "SIGNEW="), SIGNEW, 1e-14);
    EXPECT_EQ(value_after(leaving[0], "  CNEW="), 1.0);

    int k = 0;
    for (int n = 1; n <= fit_state::NSTAT; ++n) {
        const auto m = p.f.moment(SIGNEW, n);
        EXPECT_NEAR(p.f.resp.BACKG(n, 1), m[0], 1e-12 * std::fabs(m[0]));
        EXPECT_NEAR(p.f.resp.BACKG(n, 3), m[2], 1e-12 * std::fabs(m[2]));
        EXPECT_EQ(p.f.resp.BACKG(n, 2), 7.0);  // no channel uses y
        for (int c : {3, 1}) EXPECT_EQ(p.f.resp.BT(++k), p.cell(n, c) + p.f.resp.BACKG(n, c));
    }
    double x2 = 0.0;
    for (int i = 1; i <= p.f.cs.ND; ++i) x2 += std::pow((p.f.obs.GOBS(i) - p.f.resp.BT(i)) / p.f.obs.SD(i), 2);
    EXPECT_NEAR(X2, x2 / p.f.cs.ND, 1e-12 * X2);
    EXPECT_EQ(p.f.cs.EHS_STEP, double(0.9f));  // no step made it worse
}

TEST(EhsNonlin, WorseStepsHalveTheStepFactorForTheRestOfTheRun) {
    // Data that no half-space fits (z from 0.1 S/m, x from 0.01 S/m): the steps towards X2 = 0
    // overshoot near the best fit and each worse X2 halves EHS_STEP. The first call runs to its
    // twelfth evaluation; the second starts at the best state with the halved factor and stalls.
    nonlin_case p(0.1);
    int k = 0;
    for (int n = 1; n <= fit_state::NSTAT; ++n) {
        const auto low = p.f.moment(0.01, n);
        k += 2;
        p.f.obs.GOBS(k) = p.cell(n, 1) + low[0];
    }
    double C = 1.0, X2, X1, MS;
    p.run(C, X2, X1, MS);
    const int first = p.worsenings();
    auto recs = p.f.records("ITER=");
    const std::size_t n_first = recs.size();
    ASSERT_EQ(n_first, 12u);
    EXPECT_EQ(value_after(recs.back(), "ITER="), 11.0);
    EXPECT_GE(first, 2);
    EXPECT_EQ(p.f.cs.EHS_STEP, double(0.9f) * std::pow(0.5, first));
    // The best evaluation is returned, not the last.
    double best = 1e300, best_sig = 0.0;
    for (const auto& r : recs)
        if (value_after(r, "X2=") < best) {
            best = value_after(r, "X2=");
            best_sig = value_after(r, "  SIG=");
        }
    EXPECT_NEAR(X2, best, 1e-12 * best);
    EXPECT_NEAR(p.f.cs.BDEN, 1000.0 * best_sig, 1e-9);

    p.run(C, X2, X1, MS);
    recs = p.f.records("ITER=");
    EXPECT_EQ(p.f.cs.EHS_STEP, double(0.9f) * std::pow(0.5, first + p.worsenings(n_first)));
    EXPECT_LT(value_after(recs.back(), "ITER="), 11.0);
    EXPECT_EQ(value_after(recs.back(), "ISTALL="), 1.0);
    const double last = value_after(recs.back(), "X2="), before = value_after(recs[recs.size() - 2], "X2=");
    EXPECT_LT(std::fabs(before / last - 1.0), 0.01);
}

TEST(EhsNonlin, WithoutABestStateReturnsTheStart) {
    // Data of the wrong sign with tiny standard deviations: X2 never falls below 1e10, so the
    // start is returned: its conductivity, the background on entry and the first misfits.
    nonlin_case p(0.1);
    for (int i = 1; i <= p.f.cs.ND; ++i) {
        p.f.obs.GOBS(i) = -p.f.obs.GOBS(i);
        p.f.obs.SD(i) = 1e-7 * std::fabs(p.f.obs.GOBS(i));
    }
    const common::Array2<double> entry = p.f.resp.BACKG;
    double C = 1.0, X2, X1, MS;
    p.run(C, X2, X1, MS);
    EXPECT_EQ(p.f.cs.BDEN, 50.0);
    EXPECT_EQ(values(p.f.resp.BACKG), values(entry));
    const auto recs = p.f.records("ITER=");
    EXPECT_NEAR(X2, value_after(recs[0], "X2="), 1e-13 * X2);
    EXPECT_GT(X2, 1e10);
    EXPECT_EQ(value_after(recs.back(), "X2MIN="), 1e10);
    int k = 0;
    for (int n = 1; n <= fit_state::NSTAT; ++n)
        for (int c : {3, 1}) EXPECT_EQ(p.f.resp.BT(++k), p.cell(n, c) + entry(n, c));
    // The misfits of the start, recomputed from that response.
    double x2 = 0.0, ms = 0.0;
    for (int i = 1; i <= p.f.cs.ND; ++i) {
        const double d = p.f.obs.GOBS(i) - p.f.resp.BT(i);
        x2 += std::pow(d / p.f.obs.SD(i), 2) / p.f.cs.ND;
        ms += d * d / p.f.cs.ND;
    }
    EXPECT_NEAR(X2, x2, 1e-12 * x2);
    EXPECT_NEAR(MS, ms, 1e-12 * ms);
}

TEST(EhsNonlin, TotalComponentChannelStopsBeforeAnythingChanges) {
    nonlin_case p(0.1);
    p.f.obs.IDCH(2) = 4;
    const common::Array2<double> backg = p.f.resp.BACKG;
    const std::vector<double> bt = p.f.resp.BT.vec();
    double C = 1.0, X2 = -1, X1 = -1, MS = -1;
    EXPECT_THROW(p.run(C, X2, X1, MS), common::FatalStop);
    const std::vector<std::string> lines = {
        " **** Time-window background fit (EHS_NONLIN) needs component codes 1 to 3: a channel has code 4 ****",
        " **** STOP called from subroutine EHS_NONLIN ****"};
    EXPECT_EQ(p.f.console.lines(), lines);
    EXPECT_EQ(p.f.log.lines(), lines);
    EXPECT_EQ(values(p.f.resp.BACKG), values(backg));
    EXPECT_EQ(p.f.resp.BT.vec(), bt);
    EXPECT_EQ(p.f.cs.BDEN, 50.0);
    EXPECT_EQ(p.f.cs.BDEN_MOD, 0.0);
    EXPECT_EQ(p.f.cs.EHS_STEP, double(0.9f));
    EXPECT_EQ(C, 1.0);
}

TEST(EhsNonlin, DegenerateDataGiveFiniteResults) {
    // All SD = 0, a zero background (BDEN = 0, BACKG = 0), a zero cell response.
    for (int scenario = 0; scenario < 3; ++scenario) {
        nonlin_case p(0.1);
        if (scenario == 0)
            for (int i = 1; i <= p.f.cs.ND; ++i) p.f.obs.SD(i) = 0.0;
        if (scenario == 1) {
            p.f.cs.BDEN = 0.0;
            p.f.resp.BACKG.fill(0.0);
        }
        if (scenario == 2) {
            p.f.resp.BX.fill(0.0);
            p.f.resp.BY.fill(0.0);
            p.f.resp.BZ.fill(0.0);
        }
        double C = 1.0, X2, X1, MS;
        p.run(C, X2, X1, MS);
        for (double v : {C, X2, X1, MS, p.f.cs.BDEN}) EXPECT_TRUE(std::isfinite(v)) << scenario;
        for (double v : p.f.resp.BT) EXPECT_TRUE(std::isfinite(v)) << scenario;
        for (double v : values(p.f.resp.BACKG)) EXPECT_TRUE(std::isfinite(v)) << scenario;
        if (scenario == 0) {
            EXPECT_EQ(X2, 0.0);
        }
        if (scenario == 1) {
            EXPECT_EQ(p.f.cs.BDEN, 0.0);
        }
    }
}
