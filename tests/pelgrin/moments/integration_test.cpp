// List integration, the parabola and spline rules, and the uncalled rules of the
// quadrature and interpolation modules.
#include "pelgrin/moments/integration.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "../support/console_fixture.hpp"
#include "pelgrin/moments/interpolation.hpp"

namespace {

using namespace pelgrin::moments;
using pelgrin_test::Console;
using pelgrin_test::expectStop;
using pelgrin_test::withStop;

// Copies a vector into a 1-based Array1, with element 0 going to index 1.
Array1<double> arr(std::vector<double> v) {
    Array1<double> a(std::ptrdiff_t(v.size()));
    for (std::size_t i = 0; i < v.size(); ++i) a(std::ptrdiff_t(i + 1)) = v[i];
    return a;
}

TEST(ListIntegrate, PlainSumAndLengthCheck) {
    Console con;
    double I = 9, e = 9;
    // For every method, empty lists give an integral of 0 and an error estimate of −1.
    for (int method : {0, 1, 2}) {
        S_LISTINTEGRATE(con.ctx, 1, method, 1, Array1<double>(), Array1<double>(), I, e);
        EXPECT_EQ(I, 0.0);
        EXPECT_EQ(e, -1.0);
    }
    const auto x = arr({0.5, 2.0, 3.0}), z = arr({4.0, 1.0, 1e-3});
    // Method 0 is a plain sum of x^p · z, with p the fourth argument: p 0 sums z, p 1 weights by
    // x, and p −1 divides by x. The expected values keep the loop's order starting from 0.0, so
    // the sums must be bit-equal.
    S_LISTINTEGRATE(con.ctx, 1, 0, 0, x, z, I, e);
    EXPECT_EQ(I, (0.0 + 4.0) + 1.0 + 1e-3);
    S_LISTINTEGRATE(con.ctx, 1, 0, 1, x, z, I, e);
    EXPECT_EQ(I, ((0.0 + 0.5 * 4.0) + 2.0 * 1.0) + 3.0 * 1e-3);
    S_LISTINTEGRATE(con.ctx, 1, 0, -1, x, z, I, e);
    EXPECT_EQ(I, ((0.0 + 4.0 / 0.5) + 1.0 / 2.0) + 1e-3 / 3.0);
    EXPECT_TRUE(con.lines().empty());

    // Unequal lengths stop the run, and the sizes are printed as three zero-padded digits.
    EXPECT_EQ(expectStop([](common::IoContext& ctx) {
                  double a = 0, b = 0;
                  S_LISTINTEGRATE(ctx, 1, 0, 1, Array1<double>(12), Array1<double>(11), a, b);
              }),
              withStop({" ", "  ERROR (s_ListIntegrate@m_Integration): ",
                        "  Number of abscissas (xt) do not match number of ordinates (zt) with:",
                        "  size(xt) = 012 and size(zt)= 011"}));
    // The old variant prints 1000, which does not fit the three-digit field, as asterisks. Only
    // its fourth line is compared.
    EXPECT_EQ(expectStop([](common::IoContext& ctx) {
                  double a = 0, b = 0;
                  S_LISTINTEGRATE_XXXXX_OLD(ctx, 1, 0, 1, Array1<double>(1000), Array1<double>(5), a, b);
              }).at(3),
              "  size(xt) = *** and size(zt)= 005");
}

// On (0,0), (1,1), (2,0) the parabola 2x − x² integrates to 4/3 over [0, 2]. The random trials,
// seeded with 3, use ten increasing abscissas at least 0.05 apart, with limits inside the first
// and last intervals.
TEST(Qavint, QuadraticsAreExact) {
    Console con;
    EXPECT_DOUBLE_EQ(QAVINT(con.ctx, arr({0, 1, 2}), arr({0, 1, 0}), 0, 2), 4.0 / 3.0);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> U(-2, 2);
    for (int t = 0; t < 50; ++t) {
        const double a = U(rng), b = U(rng), c = U(rng);
        std::vector<double> xs{0.1};
        for (int k = 0; k < 9; ++k) xs.push_back(xs.back() + 0.05 + std::fabs(U(rng)));
        std::vector<double> ys;
        for (double x : xs) ys.push_back(a * x * x + b * x + c);
        const double lo = xs[0] + 0.3 * (xs[1] - xs[0]), hi = xs[9] - 0.2 * (xs[9] - xs[8]);
        auto F = [&](double x) { return a * x * x * x / 3 + b * x * x / 2 + c * x; };
        EXPECT_NEAR(QAVINT(con.ctx, arr(xs), arr(ys), lo, hi), F(hi) - F(lo), 1e-9 * (1 + std::fabs(F(hi))));
    }
    // Equal limits: 0 for any table of equal lengths, checks skipped.
    EXPECT_EQ(QAVINT(con.ctx, arr({5, 1}), arr({1, 1}), 3, 3), 0.0);
    EXPECT_TRUE(con.lines().empty());
}

// The same three points give 1.25 under the spline rule. On y = 2x + 1 the spline result is exact,
// and swapping the limits negates it.
TEST(Qsplint, LinesExactHandValueAndSymmetry) {
    Console con;
    EXPECT_DOUBLE_EQ(QSPLINT(con.ctx, arr({0, 1, 2}), arr({0, 1, 0}), 0, 2), 1.25);
    const auto x = arr({0.0, 0.3, 1.1, 1.5, 2.8}), y = arr({1.0, 1.6, 3.2, 4.0, 6.6});  // y = 2x + 1
    auto F = [](double t) { return t * t + t; };
    EXPECT_NEAR(QSPLINT(con.ctx, x, y, 0.2, 2.5), F(2.5) - F(0.2), 1e-12);
    EXPECT_NEAR(QSPLINT(con.ctx, x, y, 2.5, 0.2), -(F(2.5) - F(0.2)), 1e-12);
    // Above the table: the tangent line at the last abscissa (the same line here).
    EXPECT_NEAR(QSPLINT(con.ctx, x, y, 0.0, 3.5), F(3.5), 1e-12);
    // Below the first abscissa the line is also continued exactly.
    EXPECT_NEAR(QSPLINT(con.ctx, x, y, -1.0, 0.0), F(0.0) - F(-1.0), 1e-12);
}

// Qavint reports each fault on one line: unequal lengths; abscissas that decrease, repeat or start
// negative; two points or fewer; or fewer than three tabulated points between the limits. That
// last check also catches limits given in reverse. Qsplint prints a five-line block for too few
// points and for the same order faults.
TEST(QuadratureRules, MessageTable) {
    using Lines = std::vector<std::string>;
    struct Case {
        std::vector<double> x, y;
        double a, b;
        bool spline;
        Lines lines;
    };
    const Lines order{" Whoops ... something's wrong!", " Abscissas must be in increasing order.", " Leaving now...",
                      " (Qsplint)"};
    const std::vector<Case> cases{
        {{0, 1, 2}, {0, 1}, 0, 2, false,
         {" ERROR(Qavint): Number of tabulated abscissas not equal number of tabulated ordinates."}},
        {{0, 2, 1}, {0, 1, 0}, 0, 2, false, {" ERROR(Qavint): Abscissas must be in increasing order."}},
        {{0, 1, 1, 2}, {0, 1, 1, 0}, 0, 2, false, {" ERROR(Qavint): Abscissas must be in increasing order."}},
        {{-1, 1, 2}, {0, 1, 0}, 0, 2, false, {" ERROR(Qavint): Abscissas must be in increasing order."}},
        {{0, 1}, {0, 1}, 0, 1, false, {" ERROR(Qavint): Number of data points must be > 2 but is:           2"}},
        {{0, 1, 2, 3}, {0, 1, 0, 1}, 1.5, 3, false,
         {" ERROR(Qavint): There were less than 3 function values between the limits of integration."}},
        {{0, 1, 2, 3, 4}, {0, 1, 0, 1, 0}, 0, 1.5, false,
         {" ERROR(Qavint): There were less than 3 function values between the limits of integration."}},
        {{0, 1, 2}, {0, 1, 0}, 2, 0, false,
         {" ERROR(Qavint): There were less than 3 function values between the limits of integration."}},
        {{0, 1}, {0, 1}, 0, 1, true,
         {" Whoops ... something's wrong!", " At least three points are required for spline integration.",
          " Number of points given for input are:            2", " Leaving now...", " (Qsplint)"}},
        {{0, 2, 1}, {0, 1, 0}, 0, 2, true, order},
        {{0, 1, 1}, {0, 1, 0}, 0, 2, true, order},
        {{-1, 1, 2}, {0, 1, 0}, 0, 2, true, order},
    };
    for (const auto& c : cases) {
        const auto x = arr(c.x), y = arr(c.y);
        EXPECT_EQ(expectStop([&](common::IoContext& ctx) {
                      if (c.spline) QSPLINT(ctx, x, y, c.a, c.b);
                      else QAVINT(ctx, x, y, c.a, c.b);
                  }),
                  withStop(c.lines));
    }
}

// S_QCUB takes start and end indices. 1 to 6 covers the whole table, 5 to 2 integrates from x(2)
// to x(5) with the sign reversed, and equal indices give 0.
TEST(UncalledRules, CubicRuleSplineAndPolynomial) {
    Console con;
    // A cubic on an uneven grid: the four-point rule is exact, end intervals included.
    std::vector<double> xs{0.0, 0.4, 1.0, 1.3, 2.2, 3.0}, ys;
    auto f = [](double x) { return 2 * x * x * x - x * x + 3; };
    auto F = [](double x) { return x * x * x * x / 2 - x * x * x / 3 + 3 * x; };
    for (double x : xs) ys.push_back(f(x));
    double I = 0, e = 0;
    S_QCUB(con.ctx, 1, arr(xs), arr(ys), 1, 6, e, I);
    EXPECT_NEAR(I, F(3.0) - F(0.0), 1e-12);
    S_QCUB(con.ctx, 1, arr(xs), arr(ys), 5, 2, e, I);
    EXPECT_NEAR(I, -(F(2.2) - F(0.4)), 1e-12);
    S_QCUB(con.ctx, 1, arr({1}), arr({1}), 3, 3, e, I);
    EXPECT_EQ(I, 0.0);
    // With method 0 and power 0, the old variant returns the cubic's integral rather than a plain
    // sum, with a non-negative error estimate.
    S_LISTINTEGRATE_XXXXX_OLD(con.ctx, 1, 0, 0, arr(xs), arr(ys), I, e);
    EXPECT_NEAR(I, F(3.0) - F(0.0), 1e-12);
    EXPECT_GE(e, 0.0);

    // QTAB on a natural spline of a straight line: exact; n-1 = 5 points resampled to 9.
    const auto lx = arr(xs);
    // ly = 4x − 1, whose integral over [0, 3] is 2 · 9 − 3 = 15.
    Array1<double> ly(6);
    for (int i = 1; i <= 6; ++i) ly(i) = 4 * lx(i) - 1;
    EXPECT_NEAR(QTAB(con.ctx, lx, ly, 0.0, 3.0), 2 * 9.0 - 3.0, 1e-12);

    // Natural spline ends; SPLINT reproduces the table.
    Array1<double> y2(6);
    // End slopes of 1e30 give a natural spline, with second derivatives of 0 at both ends.
    S_SPLINE(con.ctx, lx, arr(ys), 1e30, 1e30, y2);
    EXPECT_EQ(y2(1), 0.0);
    EXPECT_EQ(y2(6), 0.0);
    for (int i = 1; i <= 6; ++i) EXPECT_NEAR(SPLINT(con.ctx, lx, arr(ys), y2, lx(i)), ys[std::size_t(i - 1)], 1e-12);

    double y = 0, dy = 0;
    // Six points fix a polynomial of degree five, so the cubic is reproduced at 1.7.
    S_POLINT(con.ctx, 1.7, lx, arr(ys), y, dy);
    EXPECT_NEAR(y, f(1.7), 1e-11);
    EXPECT_TRUE(con.lines().empty());

    // Three points are too few for the cubic rule. The 42 passed as the second argument is echoed
    // in the debug line.
    EXPECT_EQ(expectStop([](common::IoContext& ctx) {
                  double a = 0, b = 0;
                  S_QCUB(ctx, 42, arr({0, 1, 2}), arr({0, 1, 2}), 1, 3, a, b);
              }),
              withStop({" ERROR(s_Qcub ): Number of points must be at least 4, but is           3",
                        " DEBUG> m_integration 164 CountRecsArrayIndex = >>>>          42"}));
    // Two equal abscissas make the interpolation fail.
    EXPECT_EQ(expectStop([](common::IoContext& ctx) {
                  double y0 = 0, d0 = 0;
                  S_POLINT(ctx, 0.5, arr({1, 1}), arr({0, 1}), y0, d0);
              }),
              withStop({" s_cnrpolint: calculation failure"}));
    // This system stops at stage 1 with a single message line.
    EXPECT_EQ(expectStop([](common::IoContext& ctx) {
                  Array1<double> out(3);
                  S_TRIDIAG(ctx, arr({1, 1}), arr({0, 1, 1}), arr({1, 1}), arr({1, 1, 1}), out);
              }),
              withStop({" \"s_nrtridag_ser\": error at code stage 1"}));
}

}  // namespace
