/*
 * Tests STEEP_D, the steepest-descent update, against dense references that RowsModel builds from
 * its own entry list. Each case sets switches such as ILD or IDCFIX, builds one row layout
 * (catchment ILD -1, geometry 2 or unit 1), runs a single update through run, and then compares
 * SOLN with a scaled misfit gradient or checks console and log lines. Several tests run two or
 * three models that differ in one input and expect equal or proportionally scaled steps. Where a
 * run rescales A in place, the test copies A or takes the gradient before the run.
 */
#include "kalvor/inversion/steep_d.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/fortran_io/free_form.hpp"
#include "rows_fixture.hpp"

namespace {

using namespace kalvor;
using namespace kalvor::inversion;
using common::fio::freeLine;
using fixture::RowsModel;

// Matches a whole formatted line exactly, for cases where the test knows the full text.
bool has_line(const common::StringSink& s, const std::string& line) {
    const auto lines = s.lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}
// rfind(prefix, 0) only tries position 0, so this is a starts-with test over every line; an empty
// sink gives false.
bool log_has_prefix(const common::StringSink& s, const std::string& prefix) {
    for (const auto& l : s.lines())
        if (l.rfind(prefix, 0) == 0) return true;
    return false;
}

// SOLN receives the step and chi2 is the current misfit; every test passes 0.8 unchanged. ITER is
// taken by value, so any change STEEP_D makes to it is lost; the test of ending the iterations
// calls STEEP_D directly for that reason.
void run(RowsModel& m, double X = 101.0, double FGD_FACT = 1.0, int ITER = 1, int threads = 1,
         common::LineSink* cbn = nullptr) {
    STEEP_D(m.B, X, m.SOLN, m.chi2(), ITER, m.tables.ICELL_LIX, 0.8, FGD_FACT, m.cs, m.grid, m.units, m.het, m.sm,
            m.stations, cbn, m.ctx, threads);
}

// The relative tolerance of 1e-12 has an absolute floor of 1e-12, so references near zero still
// compare; element 0 of want is unused because parameters start at 1.
void expect_soln(const RowsModel& m, const std::vector<double>& want, const char* what) {
    for (int p = 1; p <= m.cs.NPAR; ++p)
        EXPECT_NEAR(m.SOLN(p), want[size_t(p)], 1e-12 * (1 + std::fabs(want[size_t(p)]))) << what << " p=" << p;
}

// For catchment and geometry rows the expected step is f g, where f minimises the linearised
// misfit along the gradient g. For unit rows f is -chi2 / (2 |g|^2) instead, so chi2 2 and |g|^2 4
// give f = -0.25.
TEST(SteepestDescent, MatchesTheDenseReferenceInEveryLayout) {
    {
        RowsModel m;
        // ILD is set before catchmentRows, which neither sets ILD nor fills JA.
        m.cs.ILD = -1;
        m.catchmentRows();
        run(m);
        const auto g = m.gradient();
        const double f = m.best_factor(g);
        std::vector<double> want(g.size());
        for (size_t p = 1; p < g.size(); ++p) want[p] = f * g[p];
        expect_soln(m, want, "catchment");
        // NCOMP is not set by the fixture, so the run is expected to fill it from NCH (2 here).
        EXPECT_EQ(m.cs.NCOMP, 2);
        // The step minimises the linearised misfit: moving it either way raises it.
        auto misfit = [&](double scale) {
            std::vector<double> x(g.size());
            for (size_t p = 1; p < g.size(); ++p) x[p] = scale * m.SOLN(int(p));
            const auto db = m.predicted(x);
            double s = 0;
            for (int d = 1; d <= m.cs.ND; ++d) s += std::pow(m.B(d) - db[size_t(d)], 2);
            return s;
        };
        EXPECT_LT(misfit(1.0), misfit(1.001));
        EXPECT_LT(misfit(1.0), misfit(0.999));
        // Catchment rows log a line beginning " MAXNORM="; the unit case below expects no such
        // line and an "NPRR=" line with MAXNORM 1 instead.
        EXPECT_TRUE(log_has_prefix(m.log, " MAXNORM="));
    }
    {
        RowsModel m;
        m.geometryRows(7);
        run(m);
        const auto g = m.gradient();
        const double f = m.best_factor(g);
        std::vector<double> want(g.size());
        for (size_t p = 1; p < g.size(); ++p) want[p] = f * g[p];
        expect_soln(m, want, "geometry");
        // A geometry run must write nothing at all to the console.
        EXPECT_TRUE(m.console.lines().empty());  // never "No active inversion parameters" for ILD 2
    }
    {
        RowsModel m;
        m.unitRows(3);
        run(m);
        const auto g = m.gradient();
        double g2 = 0;
        for (size_t p = 1; p < g.size(); ++p) g2 += g[p] * g[p];
        const double f = -m.chi2() / (2 * g2);
        std::vector<double> want(g.size());
        for (size_t p = 1; p < g.size(); ++p) want[p] = f * g[p];
        expect_soln(m, want, "unit");
        EXPECT_FALSE(log_has_prefix(m.log, " MAXNORM="));
        EXPECT_TRUE(log_has_prefix(m.log, freeLine("NPRR=", int32_t(3), "  MAXNORM=", 1.0)));
    }
}

// EXPECT_EQ on whole vectors requires bit-identical steps on 1, 2 and 4 threads.
TEST(SteepestDescent, SameResultOnAnyNumberOfThreads) {
    std::vector<double> first;
    for (int threads : {1, 2, 4}) {
        RowsModel m;
        m.cs.ILD = -1;
        m.catchmentRows();
        run(m, 101.0, 1.0, 1, threads);
        if (first.empty()) {
            first.assign(m.SOLN.begin(), m.SOLN.end());
        } else {
            EXPECT_EQ(std::vector<double>(m.SOLN.begin(), m.SOLN.end()), first) << threads;
        }
    }
}

// Scaling A by k scales g by k and the predicted change DB by k^2, so f scales by 1/k^2 and the
// step f g by 1/k. With k = 1024, a step of 0.5 becomes 0.5/1024.
TEST(SteepestDescent, StepIsIndependentOfTheMaxnormBranch) {
    // Scaling A by 1000 moves MAXNORM above 1; the step of the same rows times 1000 is the
    // step of the unscaled rows over 10^6, the direction being 1000 times larger.
    RowsModel a, b;
    a.cs.ILD = b.cs.ILD = -1;
    a.catchmentRows();
    b.catchmentRows();
    // A power of two keeps the float products exact, which the 1e-12 relative tolerance relies on.
    for (int64_t e = 1; e <= b.sm.A.size(); ++e) b.sm.A(e) = b.sm.A(e) * 1024.0f;
    run(a);
    run(b);
    for (int p = 1; p <= a.cs.NPAR; ++p) EXPECT_NEAR(b.SOLN(p) * 1024.0, a.SOLN(p), 1e-12 * std::fabs(a.SOLN(p)));
}

// FGD_FACT 2 on unscaled rows must equal doubled rows bit for bit, and both must be half the
// unscaled step, by the 1/k rule above.
TEST(SteepestDescent, FieldScaleFactorEqualsScaledSensitivities) {
    RowsModel a, b, c;
    for (RowsModel* m : {&a, &b, &c}) {
        m->cs.ILD = -1;
        m->catchmentRows();
    }
    for (int64_t e = 1; e <= b.sm.A.size(); ++e) b.sm.A(e) = b.sm.A(e) * 2.0f;
    run(a, 101.0, 2.0);
    run(b, 101.0, 1.0);
    run(c, 101.0, 1.0);
    for (int p = 1; p <= a.cs.NPAR; ++p) {
        EXPECT_EQ(a.SOLN(p), b.SOLN(p));
        EXPECT_NEAR(a.SOLN(p), c.SOLN(p) / 2, 1e-14 * std::fabs(c.SOLN(p)));
    }
}

// With IGRAV 0 and one component, IDH 2 must give the same step as IDH 0, and IDH -3 exactly half
// of it.
TEST(SteepestDescent, HalvedStepForMagneticDownholeModeThree) {
    // Data type 0: one component per datum, the station count is ND.
    auto soln = [](int IDH) {
        RowsModel m(1);
        m.cs.IGRAV = 0;
        m.cs.IDH = IDH;
        m.cs.ILD = -1;
        m.catchmentRows();
        run(m);
        return std::vector<double>(m.SOLN.begin(), m.SOLN.end());
    };
    const auto two = soln(2), minus3 = soln(-3), zero = soln(0);
    EXPECT_EQ(two, zero);
    for (size_t p = 0; p < two.size(); ++p) EXPECT_EQ(minus3[p], 0.5 * two[p]);
}

// Data type -6 must give a third of the type 0 step, within 1e-14 relative; IDCFIX -1 turns the
// bound test off in both runs.
TEST(SteepestDescent, ThreefoldAccumulationOfDataTypeMinusSix) {
    auto soln = [](int IGRAV) {
        RowsModel m(1);
        m.unitRows(3);
        m.cs.IGRAV = IGRAV;
        m.cs.IDCFIX = -1;
        run(m);
        return std::vector<double>(m.SOLN.begin(), m.SOLN.end());
    };
    const auto one = soln(0), three = soln(-6);
    for (size_t p = 0; p < one.size(); ++p) EXPECT_NEAR(three[p], one[p] / 3, 1e-14 * std::fabs(one[p]));
}

// X from 191 to 209 inclusive switches to increase-only, where each parameter with gradient >= 0
// gets a zero step. At 190 and 210 no parameter may be zeroed.
TEST(SteepestDescent, IncreaseOnlySwitch) {
    struct Case {
        double X;
        bool increaseOnly;
    } cases[] = {{190.0, false}, {191.0, true}, {209.0, true}, {210.0, false}};
    for (const auto& c : cases) {
        RowsModel m;
        m.cs.ILD = -1;
        m.catchmentRows();
        // The gradient is taken before the run, from the rows the run starts with.
        const auto g = m.gradient();
        run(m, c.X);
        int zeroed = 0, kept = 0;
        for (int p = 1; p <= m.cs.NPAR; ++p) {
            if (g[size_t(p)] >= 0 && c.increaseOnly) {
                EXPECT_EQ(m.SOLN(p), 0.0) << c.X << " p=" << p;
                ++zeroed;
            } else if (g[size_t(p)] != 0) {
                EXPECT_NE(m.SOLN(p), 0.0) << c.X << " p=" << p;
                ++kept;
            }
        }
        EXPECT_GT(kept, 0);
        // In the switched cases at least one parameter must have been zeroed, and in the others
        // none.
        EXPECT_EQ(zeroed > 0, c.increaseOnly);
    }
    // The unit kind ignores the rule.
    RowsModel u;
    u.unitRows(3);
    run(u, 200.0);
    for (int p = 1; p <= 3; ++p) EXPECT_NE(u.SOLN(p), 0.0);
}

// A parameter counts as frozen when its step is exactly 0. PHET exactly 0.001 inside the lower
// bound or a weight of 1e-4 freezes it, while 0.0011, 1.1e-4 or IDCFIX -1 leave it active.
TEST(SteepestDescent, BoundsFreezeParameters) {
    struct Case {
        double PHET, WEIGHT;
        int IDCFIX;
        bool active;
    } cases[] = {
        {0.001, 1.0, 0, false},   // exactly 0.001 inside the lower bound
        {0.0011, 1.0, 0, true},   // further inside
        {0.001, 1.0, -1, true},   // bound test off
        {5.0, 1e-4, 0, false},    // weight at the floor
        {5.0, 1.1e-4, 0, true},
    };
    for (const auto& c : cases) {
        RowsModel m;
        m.cs.ILD = -1;
        m.cs.IDCFIX = c.IDCFIX;
        m.catchmentRows();
        const int p = m.param(6, 2);  // a parameter in the catchment of several stations
        ASSERT_GT(p, 0);
        // PHET is indexed by -INDD, so the heterogeneous cell of column 6, layer 2 has a negative
        // INDD.
        m.het.PHET(-m.grid.INDD(6, 2)) = c.PHET;
        m.sm.WEIGHT(p) = c.WEIGHT;
        run(m);
        EXPECT_EQ(m.SOLN(p) != 0.0, c.active) << c.PHET << " " << c.WEIGHT << " " << c.IDCFIX;
    }
}

TEST(SteepestDescent, NoActiveParameterEndsTheIterations) {
    RowsModel m;
    m.cs.ILD = -1;
    m.catchmentRows();
    m.units.DMAX(1) = 0.0;  // every cell outside its bounds
    int ITER = 3;
    STEEP_D(m.B, 101.0, m.SOLN, m.chi2(), ITER, m.tables.ICELL_LIX, 0.8, 1.0, m.cs, m.grid, m.units, m.het, m.sm,
            m.stations, nullptr, m.ctx, 1);
    // With no active parameter, ITER is set to ITMAX (20 in the fixture), and console and log end
    // with the same three lines.
    EXPECT_EQ(ITER, m.cs.ITMAX);
    const std::vector<std::string> msg = {freeLine(" "),
                                          freeLine("**** No active inversion parameters: check whether IDC > 0"),
                                          freeLine("     Resubmitting minimum misfit model to final forward calculation")};
    const auto con = m.console.lines();
    EXPECT_EQ(std::vector<std::string>(con.end() - 3, con.end()), msg);
    const auto log = m.log.lines();
    EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()), msg);
}

// All-zero sensitivities must give a zero step for both kinds. Only the catchment case checks the
// warning, as the first four console lines.
TEST(SteepestDescent, ZeroPredictedChangeWarnsAndTakesNoStep) {
    for (int ILD : {-1, 1}) {
        RowsModel m;
        if (ILD == -1) {
            m.cs.ILD = -1;
            m.catchmentRows();
        } else {
            m.unitRows(3);
        }
        for (int64_t e = 1; e <= m.sm.A.size(); ++e) m.sm.A(e) = 0.0f;
        run(m);
        for (int p = 1; p <= m.cs.NPAR; ++p) EXPECT_EQ(m.SOLN(p), 0.0) << ILD;
        const std::vector<std::string> warn = {
            freeLine(" "), freeLine("**** WARNING: "), freeLine("**** Pathological case encountered during inversion ****"),
            freeLine("**** Expected change in data residuals is (virtually) zero ****")};
        if (ILD == -1) {
            const auto con = m.console.lines();
            ASSERT_GE(con.size(), 4u);
            EXPECT_EQ(std::vector<std::string>(con.begin(), con.begin() + 4), warn);
            EXPECT_TRUE(has_line(m.log, freeLine("**** Pathological case encountered during inversion ****")));
        }
    }
}

// The reference takes, per parameter, the sum of (1000 A)^2 and the smallest running sum seen at
// each station's last component, times 0.99. DNOM is 0.5 sqrt of the largest such sum. A parameter
// above that threshold gets weight min(1, DNOM/sqrt(sum)); for example, sum 400 and DNOM 10 give
// 0.5. That weight goes into WEIGHT and multiplies its A entries.
TEST(SteepestDescent, DerivativeBasedWeightsRescaleWeightAndSensitivities) {
    RowsModel m;
    m.cs.ILD = -1;
    m.cs.IDH = 1;
    m.cs.IDHWT = 1;
    m.cs.USER_ROI = 0.5;
    m.catchmentRows();
    // Reference: sums of (1000 A)^2 in single precision, the smallest partial sum, the
    // weights min(1, DNOM/sqrt(sum)).
    std::vector<double> sum(size_t(m.cs.NPAR) + 1, 0.0);
    double smin = 1e10, smax = -1e10;
    const int NCOMP = m.cs.NCH;
    for (const auto& en : m.entries) {
        // The product is formed in float, as the run is expected to do, and only then widened.
        const double v = double(m.sm.A(en.e) * 1000.0f);
        sum[size_t(en.p)] += v * v;
        if ((en.d - 1) % NCOMP + 1 == NCOMP) {
            smin = std::min(smin, sum[size_t(en.p)]);
            smax = std::max(smax, sum[size_t(en.p)]);
        }
    }
    smin *= 0.99;
    const double dnom = std::sqrt(smax) * 0.5;
    // A sum not above the threshold (a parameter outside every catchment) keeps its sum and
    // its weight.
    std::vector<double> bs(sum.size(), 0.0), w(sum.size(), 1.0);
    int below = 0;
    for (int p = 1; p <= m.cs.NPAR; ++p) {
        bs[size_t(p)] = sum[size_t(p)];
        if (sum[size_t(p)] > smin) w[size_t(p)] = bs[size_t(p)] = std::min(1.0, dnom / std::sqrt(sum[size_t(p)]));
        below += bs[size_t(p)] < 1.0;
    }
    // A is copied first because the run rescales it in place.
    std::vector<float> a0(m.sm.A.begin(), m.sm.A.end());
    run(m);
    for (int p = 1; p <= m.cs.NPAR; ++p) EXPECT_EQ(m.sm.WEIGHT(p), w[size_t(p)]) << p;
    for (const auto& en : m.entries)
        EXPECT_EQ(m.sm.A(en.e), float(double(a0[size_t(en.e) - 1]) * bs[size_t(en.p)])) << en.e;
    EXPECT_GT(below, 0);
    EXPECT_TRUE(has_line(m.log, freeLine("Number of cells with derivative-based weight < 1 =", int32_t(below),
                                         "  Number of active cells =", int32_t(m.cs.NPAR))));
    // The run must leave BSUM_ empty.
    EXPECT_TRUE(m.sm.BSUM_.empty());
}

// On the first iteration, a weight w is recorded as PFLAG = 1 + (1 - w)/10, so 0.3 gives 1.07. A
// weight of 1e-5 is recorded as if it were 1e-4.
TEST(SteepestDescent, RuntimeWeightsAreRecordedInTheCellFlags) {
    RowsModel m;
    m.cs.ILD = -1;
    m.cs.ROI_RUNTIME = 1;
    m.cs.IWTSET = 1;
    m.catchmentRows();
    const int p1 = m.param(6, 2), p2 = m.param(7, 2);
    m.sm.WEIGHT(p1) = 0.3;
    m.sm.WEIGHT(p2) = 1e-5;
    run(m);
    EXPECT_EQ(m.het.PFLAG(-m.grid.INDD(6, 2)), 1.0 + (1.0 - 0.3) / 10);
    EXPECT_EQ(m.het.PFLAG(-m.grid.INDD(7, 2)), 1.0 + 0.9999 / 10);
    // Not on a later iteration.
    RowsModel n;
    n.cs.ILD = -1;
    n.cs.ROI_RUNTIME = 1;
    n.cs.IWTSET = 1;
    n.catchmentRows();
    n.sm.WEIGHT(p1) = 0.3;
    // ITER 2: the same weight must leave PFLAG at 1.0.
    run(n, 101.0, 1.0, 2);
    EXPECT_EQ(n.het.PFLAG(-n.grid.INDD(6, 2)), 1.0);
}

// X 291 sets ICOMPACT and ITIC to 1 and X 290 to 0; both lines are matched in full, along with the
// other values logged.
TEST(SteepestDescent, SwitchesAreLogged) {
    for (double X : {290.0, 291.0}) {
        RowsModel m;
        m.cs.ILD = -1;
        m.catchmentRows();
        run(m, X);
        const int compact = X > 290 ? 1 : 0;
        EXPECT_TRUE(has_line(m.log, freeLine("STEEP_D:  ITER=", int32_t(1), "  ICOMPACT=", int32_t(compact), "  IDH=",
                                             int32_t(0), "  IBACKG0=", int32_t(0))))
            << X;
        EXPECT_TRUE(has_line(m.log, freeLine("          FGD_FACT=", 1.0, "  ITIC=", int64_t(compact), "  IDBW=",
                                             int64_t(0))))
            << X;
    }
}

}  // namespace
