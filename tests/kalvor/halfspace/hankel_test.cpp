// Hankel filter weights, filter passes, kernels and DERFC.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "common/io_context.hpp"
#include "kalvor/halfspace/hankel.hpp"
#include "kalvor/halfspace/hankel_filter.hpp"

namespace kh = kalvor::halfspace;

namespace {

std::string g8(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.8g", double(v));
    return buf;
}

// Full 283-point sum with abscissae from the closed rule y_i = Y116 exp(0.2 (i - 116)).
template <class K>
double full_sum(const float* W, double r, K kernel) {
    double s = 0.0;
    for (int i = 1; i <= kh::NFILTER; ++i) {
        const double lam = kh::Y116 * std::exp(0.2 * (i - 116)) / r;
        s += kernel(lam) * double(W[i - 1]);
    }
    return s / r;
}

}  // namespace

TEST(HankelFilter, TellingRowsAreTheStoredFloats) {
    struct Row {
        int i;
        const char* wj0;
        const char* wj1;
    };
    const Row rows[] = {{1, "2.19691e-11", "-4.2129714e-16"},
                        {116, "0.0089489222", "0.00020021123"},
                        {117, "0.010919448", "0.00029860417"},
                        {142, nullptr, "0.47014633"},
                        {143, "-0.47342634", nullptr},
                        {283, "-1.7064873e-13", "-8.2740939e-11"}};
    for (const Row& r : rows) {
        if (r.wj0) {
            EXPECT_EQ(g8(kh::WJ0(r.i)), r.wj0) << "WJ0 " << r.i;
        }
        if (r.wj1) {
            EXPECT_EQ(g8(kh::WJ1(r.i)), r.wj1) << "WJ1 " << r.i;
        }
    }
    int i0 = 1, i1 = 1;
    for (int i = 1; i <= kh::NFILTER; ++i) {
        if (std::fabs(kh::WJ0(i)) > std::fabs(kh::WJ0(i0))) i0 = i;
        if (std::fabs(kh::WJ1(i)) > std::fabs(kh::WJ1(i1))) i1 = i;
    }
    EXPECT_EQ(i0, 143);
    EXPECT_EQ(i1, 142);
}

TEST(HankelFilter, ReproducesExponentialTransformPairs) {
    for (double r : {0.5, 1.0, 2.0, 5.0, 10.0}) {
        const double j0 = full_sum(kh::WJ0_TABLE, r, [](double lam) { return std::exp(-lam); });
        const double j1 = full_sum(kh::WJ1_TABLE, r, [](double lam) { return std::exp(-lam); });
        const double j0_exact = 1.0 / std::sqrt(1.0 + r * r);
        const double j1_exact = (1.0 - 1.0 / std::sqrt(1.0 + r * r)) / r;
        EXPECT_NEAR(j0 / j0_exact, 1.0, 2e-7) << "r = " << r;
        EXPECT_NEAR(j1 / j1_exact, 1.0, 5e-7) << "r = " << r;
    }
}

TEST(HankelFilterSum, PassesVisitTheirIndicesAndStopEarly) {
    // A kernel that vanishes: each pass stops at its first allowed test, after 6 and 11 terms.
    int first = 0, last = 0, pass1 = 0, pass2 = 0;
    const double res = kh::hankel_filter_sum(2.0, 1e-7, [&](double lam, int i, int pass) {
        EXPECT_NEAR(lam * 2.0 / (kh::Y116 * std::exp(0.2 * (i - 116))), 1.0, 1e-12);
        (pass == 1 ? pass1 : pass2)++;
        if (pass1 == 1 && pass == 1) first = i;
        if (pass == 2) last = i;
        return 0.0;
    });
    EXPECT_EQ(res, 0.0);
    EXPECT_EQ(pass1, 7);
    EXPECT_EQ(pass2, 12);
    EXPECT_EQ(first, 117);
    EXPECT_EQ(last, 105);

    // A kernel that never converges uses every index except 1: 167 + 115 terms.
    pass1 = pass2 = 0;
    kh::hankel_filter_sum(1.0, 1e-7, [&](double, int i, int pass) {
        EXPECT_GE(i, 2);
        (pass == 1 ? pass1 : pass2)++;
        return 1.0;
    });
    EXPECT_EQ(pass1, 167);
    EXPECT_EQ(pass2, 115);
}

TEST(Hankel, EqualDiffusionLengthsGiveZero) {
    double res = -1.0;
    for (int idbdt : {0, 1})
        for (int ihank : {0, 1}) {
            EXPECT_EQ(kh::HANKEL(ihank, 30.0, 10.0, 50.0, 50.0, 0.0, res, idbdt), 0.0);
            EXPECT_EQ(res, 0.0);
        }
}

TEST(HankelKernels, StayFiniteAtLargeLambdaZ) {
    // lambda z = 1e4: FY/GY take their asymptotic branch; FZ/GZ/BZ use the scaled erfc.
    const double lam = 100.0, z = 100.0, delta = 10.0;
    for (int pass : {1, 2}) {
        EXPECT_TRUE(std::isfinite(kh::FY(lam, z, delta, 0.0, pass)));
        EXPECT_TRUE(std::isfinite(kh::GY(lam, z, delta, 0.0, pass)));
    }
    EXPECT_TRUE(std::isfinite(kh::FZ(lam, z, delta, 0.0)));
    EXPECT_TRUE(std::isfinite(kh::GZ(lam, z, delta, 0.0)));
    EXPECT_TRUE(std::isfinite(kh::BZ(lam, z, delta, 0.0)));
    // A deep receiver through a whole transform: finite where the plain product gives NaN.
    double res = 0.0;
    for (int idbdt : {0, 1}) {
        EXPECT_TRUE(std::isfinite(kh::HANKEL(1, 0.5, 400.0, 20.0, 200.0, 0.0, res, idbdt)));
        EXPECT_TRUE(std::isfinite(kh::HANKEL(0, 0.5, 400.0, 20.0, 200.0, 0.0, res, idbdt)));
    }
}

TEST(HankelKernels, ProductFormsMatchExtendedPrecision) {
    // exp(lambda z) erfc(l+) just past the switch at lambda z = 700 (value near e^-700 when
    // lambda delta = z/(2 delta)), against long double.
    for (double lz : {700.5, 703.0}) {
        const double lam = 2.0, z = lz / lam, delta = std::sqrt(z / (2.0 * lam));
        const kh::detail::kernel_terms k(lam, z, delta);
        const long double ref = std::exp((long double)lz) * std::erfc((long double)k.lp);
        EXPECT_NEAR(kh::detail::product_z(lam, z, k, kh::detail::shared_exps(lam, z, 0.0)) / double(ref), 1.0, 1e-12) << lz;
    }
    // The asymptotic form of FY/GY just past its switch (l+ > 7, lambda z > 70).
    const double lam = 1.0, z = 70.01, delta = 10.0, g = 3.0;
    const kh::detail::kernel_terms k(lam, z, delta);
    const long double ref = g * std::exp((long double)(lam * z)) * std::erfc((long double)k.lp);
    EXPECT_NEAR(kh::detail::product_y(g, lam, z, k, kh::detail::shared_exps(lam, z, 0.0)) / double(ref), 1.0, 1e-6);
}

TEST(Derfc, ClampsAndMatchesKnownValues) {
    EXPECT_EQ(kh::DERFC(-9.5), 2.0);
    EXPECT_EQ(kh::DERFC(50.5), 0.0);
    EXPECT_NEAR(kh::DERFC(1.0), 0.15729920705028513, 1e-16);
    EXPECT_NEAR(kh::DERFC(-0.5) + kh::DERFC(0.5), 2.0, 1e-15);
}

TEST(Dcsevl, ChebyshevSeriesWithHalvedFirstCoefficient) {
    // 2/2 T0 + 0 T1 + 1 T2 = 2x^2; 4/2 - 1 T1 + 0.5 T2 + 0.25 T3.
    const double cs1[] = {2.0, 0.0, 1.0};
    const double cs2[] = {4.0, -1.0, 0.5, 0.25};
    for (double x : {-0.9, -0.3, 0.0, 0.4, 1.0}) {
        EXPECT_NEAR(kh::DCSEVL(x, cs1, 3), 2.0 * x * x, 1e-15);
        const double t3 = 4.0 * x * x * x - 3.0 * x;
        EXPECT_NEAR(kh::DCSEVL(x, cs2, 4), 2.0 - x + 0.5 * (2.0 * x * x - 1.0) + 0.25 * t3, 1e-15);
    }
}

TEST(DirectSum, WarnsPerPassAndKeepsThePartialSum) {
    // diff = 1/lambda makes every step of pass 1 add 1 - e^-0.2 and every step of pass 2 add
    // e^0.2 - 1: neither pass converges.
    common::StringSink console, log;
    common::IoContext ctx{console, log};
    const double res = kh::direct_sum(3.0, [](double lam, int) { return 1.0 / lam; }, ctx);
    EXPECT_NEAR(res, 167.0 * (1.0 - kh::E_MINUS_02) + 115.0 * (kh::E_PLUS_02 - 1.0), 1e-10);
    const std::vector<std::string> expected = {" Tolerance not achieved in Direct when IHANK=1",
                                               " Tolerance not achieved in Direct when IHANK=2"};
    EXPECT_EQ(console.lines(), expected);

    // A convergent kernel (e^-lambda integrates to 1) is quiet.
    console.clear();
    const double one = kh::direct_sum(0.5, [](double lam, int) { return std::exp(-lam); }, ctx);
    EXPECT_GT(one, 0.85);  // a right-point rule on a ratio-1.22 grid: coarse by design
    EXPECT_LT(one, 1.0);
    EXPECT_TRUE(console.lines().empty());
}
