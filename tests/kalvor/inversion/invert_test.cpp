/*
 * Tests INVERT and the steps around it: the choice of solver by parameter count, the dense
 * two-parameter descent, the one-parameter fits, the truncation of unit steps, the single-unit
 * scale fit and the updates of units, basement and heterogeneous cells. SolverModel builds one
 * column whose sparse rows (IA, JA, A) list every parameter for every datum, so each solver path
 * can run on the same data. Its a mirror holds the entries, from which a test rebuilds the
 * expected dense step. Expected log text is built with freeLine and matched as whole lines.
 */
#include "kalvor/inversion/invert.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "common/fortran_io/free_form.hpp"
#include "kalvor/inversion/steep_d.hpp"
#include "rows_fixture.hpp"

namespace {

using namespace kalvor;
using namespace kalvor::inversion;
using common::fio::freeLine;
using fixture::Cell;
using fixture::HetModel;
using fixture::RowsModel;

// True only when some line of the sink equals the formatted line exactly, so a line is never
// matched by a substring.
bool has_line(const common::StringSink& s, const std::string& line) {
    const auto lines = s.lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}
// rfind with position 0 is a starts-with test; it detects STEEP_D's per-iteration log line, whose
// numbers vary.
bool has_prefix(const common::StringSink& s, const std::string& prefix) {
    for (const auto& l : s.lines())
        if (l.rfind(prefix, 0) == 0) return true;
    return false;
}

// Accepts any arguments and fails the test if called, so any test passing it asserts that INVERT
// never runs the scale fit.
const ScaleFitFn no_fit = [](auto&&...) { FAIL() << "no scale fit expected"; };

// One column holding NPAR basement-style parameters and ND stations of one datum each
// (data type 0), every station's row listing the NPAR parameters in order (JA too), so that
// steepest descent, the one-parameter fits and the dense descent can all run on it.
struct SolverModel : HetModel {
    // B holds the data INVERT fits, SOLN receives the step, and U gets at least three rows by
    // three columns for the solvers' work values.
    common::Array1<double> B, SOLN;
    common::Array2<double> U;
    // Indexed from 1 in both dimensions, like the Fortran-style arrays, so a[I][K] matches
    // A(IA(I)+K-1).
    std::vector<std::vector<double>> a;  // a[I][K]: entry of datum I, parameter K
    // Carried across calls to INVERT; a fresh model starts from its default values.
    INVERT_STATE state;
    SolverModel(int NPAR, int ND) : HetModel(1, 1, 10.0, 10.0) {
        uniform(0.0, 2, 5.0);
        finish();
        cs.IGRAV = 0;
        cs.ILD = 0;
        cs.ISTYLE = 2;
        cs.IDCFIX = -1;
        cs.NPAR = NPAR;
        cs.ND = ND;
        cs.NSTAT = ND;
        cs.NCATCH = 1;
        cs.ITMAX = 9;
        sm.LXDEL.resize(1);
        sm.LYDEL.resize(1);
        // Column 1 owns parameters 1..NPAR: ICELL_LIX(L) is the first parameter of column L and
        // ICELL_LIX(L+1) is one past its last.
        tables.ICELL_LIX(1) = 1;
        tables.ICELL_LIX(2) = NPAR + 1;
        // Sized at least 1 so NPAR = 0 still yields valid WEIGHT and SOLN arrays.
        sm.WEIGHT.resize(std::max(NPAR, 1), 1.0);
        stations.LIX_STAT.resize(ND + 1, 1);
        std::mt19937 rng(23);
        std::uniform_real_distribution<float> ua(-1.0f, 1.0f);
        B.resize(ND);
        SOLN.resize(std::max(NPAR, 1));
        U.resize(std::max(ND, 3), 3);
        sm.A1.resize(ND, 3);
        sm.IA.resize(ND + 1);
        sm.JANOW.resize(ND + 1);
        sm.A.resize(std::max(ND * NPAR, 1));
        sm.JA.resize(std::max(ND * NPAR, 1));
        a.assign(size_t(ND) + 1, std::vector<double>(size_t(NPAR) + 1, 0.0));
        for (int I = 1; I <= ND; ++I) {
            // Fixed formulas make B and A1 repeatable from run to run without a stored data set.
            B(I) = std::sin(1.7 * I) * 2;
            sm.A1(I, 1) = std::cos(0.9 * I);
            sm.IA(I) = int64_t(I - 1) * NPAR + 1;
            sm.JANOW(I) = NPAR;
            for (int K = 1; K <= NPAR; ++K) {
                const int64_t e = sm.IA(I) + K - 1;
                sm.A(e) = ua(rng);
                sm.JA(e) = K;
                // The float entry is widened here, so expected values carry the same rounding as
                // the solver's input.
                a[size_t(I)][size_t(K)] = double(sm.A(e));
            }
        }
        sm.IA(ND + 1) = int64_t(ND) * NPAR + 1;
    }
    // Runs one iteration with ITER = 1; the misfit outputs l1, c0, l2 and dsoln are not checked by
    // callers.
    void invert(double FGD_FACT = 1.0, const ScaleFitFn& fit = no_fit) {
        int ITER = 1;
        double l1 = 0, c0 = 0, l2 = 0, dsoln = 0;
        INVERT(ITER, 1.0, SOLN, B, 101.0, U, l1, c0, l2, 1, dsoln, 0.8, FGD_FACT, GeometryStep{}, state, fit, cs, grid,
               units, het, tables, sm, response, stations, nullptr, ctx, 1);
    }
};

// From the cases: 3x3, 4x3, 3x5 and 1x1 take STEEP_D, one parameter with four data takes INV1, two
// or zero parameters with four or three data take the dense descent, and ISTYLE = ±3 or ILD = -1
// always take STEEP_D.
TEST(Invert, SolverChosenByTheParameterCount) {
    enum Solver { Steep, Inv1, Dense };
    struct Case {
        int NPAR, ND;
        Solver solver;
        int ISTYLE = 2;  // 3 and -3: a basement-property inversion, whose rows only STEEP_D reads
        int ILD = 0;     // -1: a heterogeneous-cell inversion, whose rows only STEEP_D reads too
    } cases[] = {{3, 3, Steep},       {4, 3, Steep},      {3, 5, Steep},       {1, 4, Inv1},
                 {2, 4, Dense},       {1, 1, Steep},      {0, 3, Dense},       {1, 4, Steep, -3},
                 {2, 4, Steep, 3},    {3, 5, Steep, -3},  {1, 4, Steep, 2, -1}, {2, 4, Steep, 2, -1}};
    for (const auto& c : cases) {
        SolverModel m(c.NPAR, c.ND);
        m.cs.ISTYLE = c.ISTYLE;
        m.cs.ILD = c.ILD;
        // The column's cells beyond the NPAR free ones are fixed, for the cell update.
        if (c.ILD == -1)
            for (int h = c.NPAR + 1; h <= m.het.PFLAG.size(); ++h) m.het.PFLAG(h) = 1.1;
        // Basement values for the column, in case the chosen path updates them.
        m.grid.DENB.resize(2, 5.0);
        // FGD_FACT = 2 divides every step: the INV1 and dense expectations below both end with /
        // 2.0.
        m.invert(2.0);
        EXPECT_EQ(has_prefix(m.log, " STEEP_D:  ITER="), c.solver == Steep) << c.NPAR << " " << c.ND << " " << c.ILD;
        EXPECT_TRUE(has_line(m.log, freeLine("  ND=", int32_t(c.ND), "  NPAR=", int32_t(c.NPAR))));
        if (c.solver == Inv1) {
            double num = 0, den = 0;
            for (int I = 1; I <= c.ND; ++I) {
                num += m.sm.A1(I, 1) * m.B(I);
                den += m.sm.A1(I, 1) * m.sm.A1(I, 1);
            }
            // The least-squares factor of B on A1 column 1, num/den, halved by FGD_FACT.
            EXPECT_DOUBLE_EQ(m.SOLN(1), num / den / 2.0);
        }
        if (c.solver == Dense) {
            double amax = 0;
            for (int I = 1; I <= c.ND; ++I)
                for (int K = 1; K <= c.NPAR; ++K) amax = std::max(amax, std::fabs(m.a[size_t(I)][size_t(K)]));
            // S = ND times the largest |entry|; with it X2 = sum of B^2/S and G(K) = -2 sum a B /
            // S, and the step is -G X2 / (2 G2) divided by FGD_FACT.
            const double S = c.ND * amax;
            std::vector<double> G(size_t(c.NPAR) + 1, 0.0);
            double X2 = 0, G2 = 0;
            for (int I = 1; I <= c.ND; ++I) X2 += m.B(I) * m.B(I) / S;
            for (int K = 1; K <= c.NPAR; ++K) {
                for (int I = 1; I <= c.ND; ++I) G[size_t(K)] -= 2 * m.a[size_t(I)][size_t(K)] * m.B(I) / S;
                G2 += G[size_t(K)] * G[size_t(K)];
            }
            for (int K = 1; K <= c.NPAR; ++K) {
                const double want = -G[size_t(K)] * 0.5 * X2 / G2 / 2.0;
                EXPECT_NEAR(m.SOLN(K), want, 1e-12 * std::max(1.0, std::fabs(want)));
                // The dense path leaves the gradient component of parameter K on the diagonal of
                // U.
                EXPECT_NEAR(m.U(K, K), G[size_t(K)], 1e-14);
            }
            // With no parameters the gradient is empty and SOLN(1) stays at its initial zero.
            if (c.NPAR == 0) {
                EXPECT_EQ(m.SOLN(1), 0.0);
            }
        }
    }
}

// With IGRAV = 4 and three components, station I's six entries fill rows 3I-2..3I of A1; entry n
// lands in row 3I-2 + n%3, column n/3 + 1, so for I = 2, n = 4 the value 24 goes to row 5, column
// 2.
TEST(Invert, DenseDescentFillsTheRowOfEachComponent) {
    SolverModel m(2, 6);
    m.cs.IGRAV = 4;
    m.cs.NSTAT = 2;
    m.cs.NCOMP = 3;
    // Station I lists the three components of parameter 1, then those of parameter 2.
    for (int I = 1; I <= 2; ++I) {
        m.sm.IA(I) = int64_t(I - 1) * 6 + 1;
        for (int n = 0; n < 6; ++n) {
            m.sm.A(m.sm.IA(I) + n) = float(10 * I + n);
            m.sm.JA(m.sm.IA(I) + n) = n / 3 + 1;
        }
    }
    // Closes station 2's row: its entries are 7..12.
    m.sm.IA(3) = 13;
    // A sentinel value, so a cell no entry writes is seen to stay -7.
    m.sm.A1.fill(-7.0);
    dense_two_parameter_descent(m.SOLN, m.B, m.U, 1.0, m.cs, m.sm);
    for (int I = 1; I <= 2; ++I)
        for (int n = 0; n < 6; ++n) EXPECT_EQ(m.sm.A1(3 * I - 2 + n % 3, n / 3 + 1), 10 * I + n) << I << " " << n;
    EXPECT_EQ(m.sm.A1(1, 3), -7.0);  // no entry: unchanged
}

// With every entry zero the gradient is zero, and the test checks that both steps stay exactly 0
// rather than becoming a quotient by zero.
TEST(Invert, DenseDescentWithoutSensitivityTakesNoStep) {
    SolverModel m(2, 4);
    for (int64_t e = 1; e <= m.sm.A.size(); ++e) m.sm.A(e) = 0.0f;
    m.invert();
    EXPECT_EQ(m.SOLN(1), 0.0);
    EXPECT_EQ(m.SOLN(2), 0.0);
}

// INV1 reads a double two-dimensional column, INV1C a float vector; both see 1/3 rounded to float,
// but only INV1C's result equals num/den, whose denominator sums float products widened
// afterwards.
TEST(Invert, OneParameterFitsInDoubleAndSinglePrecision) {
    const int N = 7;
    common::Array1<float> f(N, 1.0f / 3.0f);
    common::Array2<double> D(N, 1, double(1.0f / 3.0f));
    common::Array1<double> Y(N), X1(1), XC(1);
    double num = 0, den = 0;
    for (int i = 1; i <= N; ++i) {
        Y(i) = 0.5 + i;
        num += double(f(i)) * Y(i);
        den += double(f(i) * f(i));
    }
    INV1(N, D, X1, Y);
    INV1C(N, f, XC, Y);
    EXPECT_EQ(XC(1), num / den);
    EXPECT_NE(XC(1), X1(1));
    // The two paths differ in the last bits yet agree to a relative 1e-6.
    EXPECT_NEAR(XC(1), X1(1), 1e-6 * X1(1));
    // Zero denominators give no step.
    common::Array1<float> z(N, 0.0f);
    // An all-zero column makes the denominator zero; the step comes back as 0.
    INV1C(N, z, XC, Y);
    EXPECT_EQ(XC(1), 0.0);
}

// Unit 1 sits 5e-5 below DMAX = 10, so its step 0.3 is dropped; the remaining steps are rescaled
// so their root mean square over all three units is DELD = 0.5, keeping their ratio of -2.
TEST(Invert, UnitBoundTruncation) {
    HetModel m(1, 1, 10, 10);
    m.cs.NPAR = 3;
    m.cs.KFIN = 3;
    m.cs.DELD = 0.5;
    for (int u = 1; u <= 3; ++u) {
        m.units.IDD(u) = u;
        m.units.DMIN(u) = 0.0;
        m.units.DMAX(u) = 10.0;
        m.units.DENS(u) = 5.0;
    }
    m.units.DENS(1) = 10.0 - 5e-5;
    m.units.DENS(2) = 10.0;
    common::Array1<double> SOLN(3);
    SOLN(1) = 0.3;
    SOLN(2) = -0.2;
    SOLN(3) = 0.4;
    truncate_unit_steps(SOLN, m.cs, m.units);
    EXPECT_EQ(SOLN(1), 0.0);
    EXPECT_LT(SOLN(2), 0.0);
    // With SOLN(1) zero this requires SOLN(2)^2 + SOLN(3)^2 = 0.75.
    EXPECT_NEAR(std::sqrt((SOLN(2) * SOLN(2) + SOLN(3) * SOLN(3)) / 3), 0.5, 1e-15);
    EXPECT_NEAR(SOLN(3) / SOLN(2), -2.0, 1e-15);
    // Nothing truncated: untouched.
    SOLN(1) = -0.3;
    SOLN(2) = -0.2;
    SOLN(3) = 0.4;
    truncate_unit_steps(SOLN, m.cs, m.units);
    EXPECT_EQ(SOLN(1), -0.3);
    EXPECT_EQ(SOLN(3), 0.4);
    // Every remaining step zero: the factor 1000 DELD leaves them zero.
    SOLN(1) = 0.3;
    SOLN(2) = 0.0;
    SOLN(3) = 0.0;
    truncate_unit_steps(SOLN, m.cs, m.units);
    EXPECT_EQ(SOLN(1), 0.0);
    EXPECT_EQ(SOLN(3), 0.0);
}

// A single free unit (unit 2 of 3) and three stations.
struct UnitFit : HetModel {
    common::Array1<double> SOLN{1};
    common::Array2<double> U{3, 3};
    INVERT_STATE state;
    double l1 = 0, c0 = 0, l2 = 0;
    std::vector<double> bx0, by0, bz0;
    // Only unit 2 is free (IDD = 1), with property 4; BX, BY, BZ are saved in bx0, by0, bz0 to
    // measure what a fit adds.
    UnitFit() : HetModel(1, 1, 10, 10) {
        cs.NSTAT = 3;
        cs.NUNITS = 3;
        units.IDD.fill(0);
        units.IDD(2) = 1;
        units.DENS(2) = 4.0;
        sm.A1.resize(3, 3);
        response.BX.resize(3);
        response.BY.resize(3);
        response.BZ.resize(3);
        response.BT.resize(9);
        for (int i = 1; i <= 3; ++i) {
            response.BX(i) = 1.0 + i;
            response.BY(i) = -2.0 * i;
            response.BZ(i) = 0.3 * i;
            for (int j = 1; j <= 3; ++j) sm.A1(i, j) = 0.1 * i + 0.7 * j;
        }
        bx0.assign(response.BX.begin(), response.BX.end());
        by0.assign(response.BY.begin(), response.BY.end());
        bz0.assign(response.BZ.begin(), response.BZ.end());
    }
    // The callback scales C by the given factor and writes the markers 7, 8, 9, 10 to C0, R8, R9,
    // R10, so the test can see where each output lands.
    void fit(int ITER, double scale, int* calls = nullptr) {
        const ScaleFitFn f = [&](const auto&, const auto&, const auto&, const auto&, const auto&, double& C, double& C0,
                                 double& R8, double& R9, double& R10, int mode) {
            EXPECT_EQ(mode, 2);
            if (calls) ++*calls;
            C *= scale;
            C0 = 7.0;
            R8 = 8.0;
            R9 = 9.0;
            R10 = 10.0;
        };
        // FGD_FACT = 2.0 reaches U: U(i,2) = DENS times A1(i,2) times 2.
        single_unit_scale_fit(ITER, SOLN, U, l1, c0, l2, 2.0, state, f, cs, units, sm, response, ctx);
    }
};

TEST(Invert, SingleUnitScaleFit) {
    UnitFit m;
    m.fit(1, 1.0);
    // A scale of 1 means no change: the step is zero and the response keeps its baseline.
    EXPECT_EQ(m.SOLN(1), 0.0);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_NEAR(m.response.BX(i), m.bx0[size_t(i) - 1], 1e-14);
        EXPECT_NEAR(m.response.BY(i), m.by0[size_t(i) - 1], 1e-14);
        EXPECT_NEAR(m.response.BZ(i), m.bz0[size_t(i) - 1], 1e-14);
        EXPECT_EQ(m.U(i, 2), 4.0 * m.sm.A1(i, 2) * 2.0);  // DENS A1 FGD_FACT
    }
    // The markers land as c0 = C0, l2 = R8 and l1 = R9.
    EXPECT_EQ(m.c0, 7.0);
    EXPECT_EQ(m.l2, 8.0);
    EXPECT_EQ(m.l1, 9.0);
    EXPECT_TRUE(has_line(m.log, freeLine("LACTIVE=", int32_t(2))));
    // The second iteration finds the scale 1.5: the unit's property changes by half, and
    // the response carries the extra half of the unit's field.
    m.fit(2, 1.5);
    // 1.5 against the previous scale of 1 is a change of one half, so the property of 4 moves by
    // 2.
    EXPECT_DOUBLE_EQ(m.SOLN(1), 0.5 * 4.0);
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(m.response.BX(i), m.bx0[size_t(i) - 1] + 0.5 * m.U(i, 1), 1e-13);
    EXPECT_EQ(m.state.GAMMA_PREV, 1.5);
    EXPECT_TRUE(has_line(m.log, freeLine("GAMMA after: ", 1.5)));
    // No free unit: no fit, no change.
    UnitFit n;
    n.units.IDD(2) = 0;
    int calls = 0;
    n.SOLN(1) = 3.0;
    n.fit(1, 1.5, &calls);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(n.SOLN(1), 0.0);
    EXPECT_EQ(n.response.BX(1), n.bx0[0]);
    // A previous scale of 0 gives no change rather than a division by 0.
    UnitFit z;
    // A previous scale of zero would be a divisor; the step stays zero instead.
    z.state.GAMMA = z.state.GAMMA_PREV = 0.0;
    z.fit(2, 1.5);
    EXPECT_EQ(z.SOLN(1), 0.0);
}

TEST(Invert, UnitUpdateWithSeveralUnits) {
    HetModel m(1, 1, 10, 10);
    m.cs.KFIN = 3;
    m.cs.DELD = 1.0;
    for (int u = 1; u <= 3; ++u) {
        m.units.IDD(u) = u;
        m.units.DENS(u) = 5.0;
        m.units.DMIN(u) = 0.0;
        m.units.DMAX(u) = 10.0;
    }
    // Bounds given in reverse: the property ends at DMIN, 8, and SOLN(3) reports the move of 3
    // from 5.
    m.units.DMIN(3) = 8.0;  // DMIN > DMAX: ends at DMIN
    m.units.DMAX(3) = 6.0;
    common::Array1<double> SOLN(3);
    SOLN(1) = 3.0;
    SOLN(2) = -1.0;
    SOLN(3) = 0.0;
    int ITER = 1;
    double DSOLN = 0;
    update_units(3, ITER, SOLN, DSOLN, INVERT_STATE{}, m.cs, m.units, m.het, m.tables, m.ctx);
    // The step 3 is limited to DELD = 1, so the property goes from 5 to 6.
    EXPECT_EQ(SOLN(1), 1.0);
    EXPECT_DOUBLE_EQ(SOLN(2), -2.0 / 3.0);
    EXPECT_EQ(m.units.DENS(1), 6.0);
    EXPECT_EQ(m.units.DENS(3), 8.0);
    EXPECT_EQ(SOLN(3), 3.0);
    EXPECT_TRUE(has_line(m.log, freeLine("DELD=", 1.0)));
    EXPECT_TRUE(has_line(m.log, freeLine("Unit #", int32_t(1), "  Final perturbation =", 1.0)));
    // No free unit: nothing changes, DELD still logged.
    HetModel n(1, 1, 10, 10);
    n.cs.KFIN = 3;
    n.units.IDD.fill(0);
    update_units(3, ITER, SOLN, DSOLN, INVERT_STATE{}, n.cs, n.units, n.het, n.tables, n.ctx);
    // DELD defaults to 0 here and is still logged when no unit is free.
    EXPECT_EQ(n.log.lines(), (std::vector<std::string>{freeLine("DELD=", 0.0)}));
}

// When the single unit would pass a bound, ITER is set to ITMAX (12), which ends the inversion,
// and DSOLN is recomputed from GAMMA and the step.
TEST(Invert, SingleUnitReachingABoundEndsTheInversion) {
    struct Case {
        double gamma, step;
        bool bound;
        double dsoln;
    } cases[] = {
        {2.0, 2.0, true, 2.0 * 5.0 * (2.0 - 1.0) / (2.0 + 5.0)},
        {1e-5, 2.0, true, -6.0},
        {2.0, 1.0, false, 0.25},  // exactly at DMAX: no message, DSOLN as on entry
    };
    // Each case moves the property from 5 toward DMAX = 6; steps of 2 are clipped to 1, so SOLN(1)
    // ends at 1 in every case.
    for (const auto& c : cases) {
        HetModel m(1, 1, 10, 10);
        m.cs.KFIN = 1;
        m.cs.ITMAX = 12;
        m.units.IDD(1) = 1;
        m.units.DENS(1) = 5.0;
        m.units.DMIN(1) = 0.0;
        m.units.DMAX(1) = 6.0;
        common::Array1<double> SOLN(1, c.step);
        int ITER = 3;
        double DSOLN = 0.25;
        INVERT_STATE st;
        st.GAMMA = c.gamma;
        update_units(1, ITER, SOLN, DSOLN, st, m.cs, m.units, m.het, m.tables, m.ctx);
        EXPECT_EQ(ITER, c.bound ? 12 : 3);
        EXPECT_DOUBLE_EQ(DSOLN, c.dsoln);
        EXPECT_EQ(m.units.DENS(1), 6.0);
        EXPECT_EQ(SOLN(1), 1.0);
        EXPECT_EQ(has_line(m.log, freeLine(">>>>> Hmgs unit inversion terminated: upper bound attained <<<<<")), c.bound);
    }
    // Lower bound.
    HetModel m(1, 1, 10, 10);
    m.cs.KFIN = 1;
    m.cs.ITMAX = 12;
    m.units.IDD(1) = 1;
    m.units.DENS(1) = 5.0;
    // A step of -3 from 5 gives 2, below DMIN = 4: the property is clipped to 4, SOLN becomes -1,
    // and DSOLN = 5 (-3+1)/(-3+5) = -5.
    m.units.DMIN(1) = 4.0;
    m.units.DMAX(1) = 6.0;
    common::Array1<double> SOLN(1, -3.0);
    int ITER = 3;
    double DSOLN = 0;
    update_units(1, ITER, SOLN, DSOLN, INVERT_STATE{}, m.cs, m.units, m.het, m.tables, m.ctx);
    EXPECT_EQ(ITER, 12);
    EXPECT_EQ(m.units.DENS(1), 4.0);
    EXPECT_EQ(m.log.lines(), (std::vector<std::string>{
                                 freeLine("K1=", int32_t(1), "    Before truncation SOLN(K1)=", -3.0), freeLine(" "),
                                 freeLine(">>>>> Hmgs unit inversion terminated: lower bound attained <<<<<"),
                                 freeLine(" "), freeLine("DSOLN=", 1.0 * 5.0 * (-3.0 + 1.0) / (-3.0 + 5.0),
                                                         "  After truncation:  SOLN(K1)=", -1.0)}));
    // S0 + DENS = 0: no correction instead of a division by zero.
    HetModel z(1, 1, 10, 10);
    z.cs.KFIN = 1;
    z.units.IDD(1) = 1;
    z.units.DENS(1) = 5.0;
    z.units.DMIN(1) = 4.0;
    z.units.DMAX(1) = 6.0;
    // A step of -5 makes S0 + DENS zero; DSOLN comes back 0 rather than the result of that
    // division.
    common::Array1<double> S5(1, -5.0);
    update_units(1, ITER, S5, DSOLN, INVERT_STATE{}, z.cs, z.units, z.het, z.tables, z.ctx);
    EXPECT_EQ(DSOLN, 0.0);
}

TEST(Invert, HeterogeneousUnitInvertedAsOneUnitResetsItsCells) {
    HetModel m(1, 1, 10, 10);
    m.cs.KFIN = 3;
    m.cs.NHETU = 2;
    m.cs.DELD = 10.0;
    // LHET lists unit 3 (with a negative sign), holding 2 cells, then unit 2, holding 3; unit 2 is
    // free and its step of 0.5 gives 4.5.
    m.tables.LHET(1) = -3;
    m.tables.LHET(2) = 2;
    m.tables.CELLSPERHU(3) = 2;
    m.tables.CELLSPERHU(2) = 3;
    m.het.PHET.resize(5, 1.0);
    m.units.IDD.fill(0);
    m.units.IDD(2) = 1;
    m.units.DENS(2) = 4.0;
    m.units.DMAX(2) = 10.0;
    common::Array1<double> SOLN(1, 0.5);
    int ITER = 1;
    double DSOLN = 0;
    update_units(1, ITER, SOLN, DSOLN, INVERT_STATE{}, m.cs, m.units, m.het, m.tables, m.ctx);
    // Only the three cells after unit 3's two take the new property of unit 2.
    EXPECT_EQ(std::vector<double>(m.het.PHET.begin(), m.het.PHET.end()),
              (std::vector<double>{1.0, 1.0, 4.5, 4.5, 4.5}));
    // No heterogeneous unit listed: nothing reset.
    m.cs.NHETU = 0;
    m.het.PHET.fill(1.0);
    update_units(1, ITER, SOLN, DSOLN, INVERT_STATE{}, m.cs, m.units, m.het, m.tables, m.ctx);
    EXPECT_EQ(m.het.PHET(3), 1.0);
}

// Parameter steps are scaled by FACTOR = 0.5, taken with PMAX = 4 as the largest |SOLN| over all
// four entries, then limited to ±DELD and clipped to the unit's bounds.
TEST(Invert, BasementUpdate) {
    HetModel m(2, 2, 10, 10);
    m.cs.NUNITS = 4;
    m.cs.DELD = 1.0;
    m.cs.NPAR = 2;  // NLP - 2
    m.units.DMIN(4) = 0.0;
    m.units.DMAX(4) = 10.0;
    m.grid.DENB.resize(5, 5.0);
    m.grid.DENB(2) = 9.8;
    // Columns 1 and 2 hold parameters 1 and 2; columns 3 and 4 none.
    m.tables.ICELL_LIX(1) = 1;
    m.tables.ICELL_LIX(2) = 2;
    m.tables.ICELL_LIX(3) = 3;
    m.tables.ICELL_LIX(4) = 3;
    m.tables.ICELL_LIX(5) = 3;
    common::Array1<double> SOLN(4);
    SOLN(1) = -4.0;  // PMAX 4: FACTOR 0.5, step -2 capped to -1
    SOLN(2) = 1.0;   // 0.5, clipped at DMAX
    SOLN(3) = 0.5;   // beyond NPAR: still in the scan of the largest step, then zeroed
    SOLN(4) = 0.5;
    update_basement(SOLN, 1, m.tables.ICELL_LIX, m.cs, m.units, m.grid, m.ctx);
    // -4 times 0.5 is -2, capped at -1: 5 becomes 4.
    EXPECT_EQ(m.grid.DENB(1), 4.0);
    EXPECT_EQ(m.grid.DENB(2), 10.0);
    EXPECT_EQ(SOLN(1), -1.0);
    // 1 times 0.5 would take 9.8 past DMAX, so SOLN records the move actually made, 0.2.
    EXPECT_EQ(SOLN(2), 10.0 - 9.8);
    EXPECT_EQ(SOLN(3), 0.0);
    EXPECT_EQ(SOLN(4), 0.0);
    EXPECT_EQ(m.log.lines(), (std::vector<std::string>{freeLine("FACTOR =", 0.5, "  PMAX =", 4.0)}));
    common::Array1<double> shortSOLN(3);
    // A SOLN shorter than the four columns, and a start offset of 2, both raise InternalError.
    EXPECT_THROW(update_basement(shortSOLN, 1, m.tables.ICELL_LIX, m.cs, m.units, m.grid, m.ctx), InternalError);
    common::Array1<double> offset(4);
    EXPECT_THROW(update_basement(offset, 2, m.tables.ICELL_LIX, m.cs, m.units, m.grid, m.ctx), InternalError);
}

// Each change is SOLN times WEIGHT (0.5), capped at DELD = 2 and clipped to [0, 11]; SOLN is then
// rewritten as the applied change divided by the weight: 10 gives 5, capped to 2, clipped to 1, so
// SOLN(2) = 2.
TEST(Invert, HeterogeneousCellUpdate) {
    HetModel m(2, 1, 10, 10);
    m.column(1, 0.0, {5, 5, 5, 5}, {Cell::Free, Cell::Fixed, Cell::Free, Cell::Free});
    m.column(2, 0.0, {5, 5, 5, 5}, {Cell::Free, Cell::Free, Cell::Free, Cell::Free});
    m.finish();
    // NC = -4 with the table below leaves column 2 only two parameters, its first two cells, so
    // NPAR = 3 + 2 = 5.
    m.grid.NC(2) = -4;  // two candidate cells only: 1 and 2
    m.tables.ICELL_LIX(3) = m.tables.ICELL_LIX(2) + 2;
    m.cs.NPAR = m.tables.ICELL_LIX(3) - 1;
    m.cs.DELD = 2.0;
    m.units.DMIN(1) = 0.0;
    m.units.DMAX(1) = 11.0;
    for (int k = 1; k <= m.cs.NPAR; ++k) m.sm.WEIGHT(k) = 0.5;
    common::Array1<double> SOLN(m.cs.NPAR);
    SOLN(1) = 1.0;   // change 0.5
    SOLN(2) = 10.0;  // change 5: capped at 2, clipped at 11
    SOLN(3) = -6.0;  // change -3: capped at -2
    SOLN(4) = 0.2;
    SOLN(5) = 0.4;
    update_het_cells(SOLN, m.tables.ICELL_LIX, m.cs, m.grid, m.units, m.het, m.sm);
    auto phet = [&](int L, int K) { return m.het.PHET(-m.grid.INDD(L, K)); };
    EXPECT_EQ(phet(1, 1), 10.5);
    EXPECT_EQ(phet(1, 2), 10.0);  // fixed (PFLAG 1.1): not a parameter
    EXPECT_EQ(phet(1, 3), 11.0);
    EXPECT_EQ(phet(1, 4), 8.0);
    EXPECT_EQ(phet(2, 3), 10.0);  // beyond the candidates of NC = -4
    EXPECT_EQ(SOLN(1), 1.0);
    EXPECT_EQ(SOLN(2), 2.0);
    // -6 gives -3, capped to -2 (10 becomes 8), stored as -2 / 0.5 = -4.
    EXPECT_EQ(SOLN(3), -4.0);
    EXPECT_NEAR(SOLN(4), 0.2, 1e-14);
}

// ref runs STEEP_D alone on an identical model with no DELD set to get the raw step; INVERT with
// DELD = 0.01 must return that step cut to ±0.01.
TEST(Invert, CellInversionReturnsTheAppliedChange) {
    RowsModel m;
    m.cs.ILD = -1;
    m.cs.DELD = 0.01;
    m.catchmentRows();
    RowsModel ref;
    ref.cs.ILD = -1;
    ref.catchmentRows();
    int ITER = 1;
    STEEP_D(ref.B, 101.0, ref.SOLN, ref.chi2(), ITER, ref.tables.ICELL_LIX, 0.8, 1.0, ref.cs, ref.grid, ref.units,
            ref.het, ref.sm, ref.stations, nullptr, ref.ctx, 1);
    common::Array2<double> U(3, 3);
    double l1 = 0, c0 = 0, l2 = 0, dsoln = 0;
    INVERT_STATE st;
    INVERT(ITER, m.chi2(), m.SOLN, m.B, 101.0, U, l1, c0, l2, 1, dsoln, 0.8, 1.0, GeometryStep{}, st, no_fit, m.cs,
           m.grid, m.units, m.het, m.tables, m.sm, m.response, m.stations, nullptr, m.ctx, 1);
    int capped = 0;
    for (int L = 1; L <= m.cs.NLP; ++L)
        for (int K = 1; K <= int(m.kinds[size_t(L)].size()); ++K) {
            const int p = m.param(L, K);
            if (p == 0) continue;
            const double want = std::fabs(ref.SOLN(p)) > 0.01 ? std::copysign(0.01, ref.SOLN(p)) : ref.SOLN(p);
            EXPECT_NEAR(m.SOLN(p), want, 1e-15) << p;
            // Every cell starts at 10, so its property minus 10 must equal the step INVERT
            // reports.
            EXPECT_EQ(m.het.PHET(-m.grid.INDD(L, K)) - 10.0, m.SOLN(p));
            capped += std::fabs(ref.SOLN(p)) > 0.01;
        }
    // At least one step must have been cut, or the cap would be left untested.
    EXPECT_GT(capped, 0);
}

}  // namespace
