// Scale and conductivity fits of the background: exact recovery of synthetic data, the step
// rules, the records they leave in the log, and finite results on degenerate data.
#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <vector>

#include "fit_fixture.hpp"
#include "kalvor/halfspace/scale_fits.hpp"

namespace kh = kalvor::halfspace;
using fit_test::fit_state;
using fit_test::value_after;

namespace {

// Twelve data (four stations, channels 1, 2, 3) made of a background b per unit scale and a
// rest A, with unequal standard deviations.
struct linear_data {
    std::vector<double> b, A;
    explicit linear_data(fit_state& f) {
        f.set_channels({1, 2, 3});
        for (int i = 1; i <= f.cs.ND; ++i) {
            b.push_back(std::sin(0.7 * i) * 40.0 + 5.0);
            A.push_back(std::cos(1.3 * i) * 25.0);
            f.obs.SD(i) = 0.5 + 0.25 * (i % 5);
        }
    }
    // BT = A + C b + DC, GOBS = A + Ct b + DCt.
    void load(fit_state& f, double C, double DC, double Ct, double DCt) const {
        for (int i = 1; i <= f.cs.ND; ++i) {
            f.resp.BT(i) = A[i - 1] + C * b[i - 1] + DC;
            f.obs.GOBS(i) = A[i - 1] + Ct * b[i - 1] + DCt;
        }
    }
};

void ehsdens(fit_state& f, const std::vector<double>& b, double& C, double& DC, double FAC, double& X2, double& X1,
             double& MS) {
    kh::EHSDENS(f.resp.BT, std::span<const double>(b), C, DC, X2, X1, FAC, MS, f.cs, f.obs, f.ctx);
}

// Misfits recomputed from GOBS, BT and SD.
std::array<double, 3> misfits(const fit_state& f) {
    double X2 = 0, X1 = 0, MS = 0;
    for (int i = 1; i <= f.cs.ND; ++i) {
        const double d = f.obs.GOBS(i) - f.resp.BT(i);
        X2 += (d / f.obs.SD(i)) * (d / f.obs.SD(i));
        X1 += std::fabs(d / f.obs.SD(i));
        MS += d * d;
    }
    return {X2 / f.cs.ND, X1 / f.cs.ND, MS / f.cs.ND};
}

}  // namespace

TEST(Ehsdens, RecoversScaleAndShift) {
    // GOBS = A + 2.5 b + 3. Magnitude-100 settings fit both; 200 holds the given DC shift; for
    // IGRAV -1 the background enters scaled by |FAC|.
    struct Case {
        int IDCFIX, IGRAV;
        double FAC, DC_in, C_out, DC_out;
    };
    const Case cases[] = {{-100, 4, 1.0, 0.5, 2.5, 3.0},
                          {100, 4, 1.0, -7.0, 2.5, 3.0},
                          {200, 4, 1.0, 3.0, 2.5, 3.0},
                          {-100, -1, -4.0, 0.5, 2.5, 3.0}};
    for (const Case& c : cases) {
        fit_state f;
        const linear_data data(f);
        f.cs.IDCFIX = c.IDCFIX;
        f.cs.IGRAV = c.IGRAV;
        // For IGRAV -1 the routine multiplies the background it is given by |FAC|.
        std::vector<double> given = data.b;
        for (double& v : given) v /= std::fabs(c.FAC);
        data.load(f, 1.0, c.DC_in, 2.5, 3.0);
        double C = 1.0, DC = c.DC_in, X2 = -1, X1 = -1, MS = -1;
        ehsdens(f, given, C, DC, c.FAC, X2, X1, MS);
        EXPECT_NEAR(C, c.C_out, 1e-12) << c.IDCFIX;
        EXPECT_NEAR(DC, c.DC_out, 1e-12) << c.IDCFIX;
        for (int i = 1; i <= f.cs.ND; ++i) EXPECT_NEAR(f.resp.BT(i), f.obs.GOBS(i), 1e-11);
        EXPECT_LT(X2, 1e-20);
        ASSERT_EQ(f.log_lines().size(), 1u);
        const std::string rec = f.log_lines()[0];
        EXPECT_EQ(rec.rfind(" EHSDENS:  DC shift =", 0), 0u) << rec;
        EXPECT_NEAR(value_after(rec, "DC shift ="), c.DC_out, 1e-12);
        EXPECT_NEAR(value_after(rec, "  C="), c.C_out, 1e-12);
    }
}

TEST(Ehsdens, HeldShiftIsWeightedLeastSquaresAndLogScales) {
    fit_state f;
    const linear_data data(f);
    f.cs.IDCFIX = 200;
    f.cs.IGRAV = 1;  // logged DC, X1, X2 scaled by FAC, FAC, FAC^2
    data.load(f, 1.0, 0.0, 2.5, 3.0);
    double C = 1.0, DC = 0.0, X2, X1, MS;
    ehsdens(f, data.b, C, DC, 2.0, X2, X1, MS);
    // Independent: C = sum (GOBS - A) b / SD^2 / sum b^2 / SD^2.
    double num = 0, den = 0;
    for (int i = 1; i <= f.cs.ND; ++i) {
        const double w = 1.0 / (f.obs.SD(i) * f.obs.SD(i));
        num += (f.obs.GOBS(i) - data.A[i - 1]) * data.b[i - 1] * w;
        den += data.b[i - 1] * data.b[i - 1] * w;
    }
    EXPECT_NEAR(C, num / den, 1e-13 * (num / den));
    EXPECT_EQ(DC, 0.0);
    for (int i = 1; i <= f.cs.ND; ++i) EXPECT_NEAR(f.resp.BT(i), data.A[i - 1] + C * data.b[i - 1], 1e-12);
    const auto m = misfits(f);
    EXPECT_NEAR(X2, m[0], 1e-12 * m[0]);
    EXPECT_NEAR(X1, m[1], 1e-12 * m[1]);
    EXPECT_NEAR(MS, m[2], 1e-12 * m[2]);
    const std::string rec = f.log_lines().at(0);
    EXPECT_EQ(value_after(rec, "DC shift ="), 0.0);
    EXPECT_NEAR(value_after(rec, "  X1="), 2.0 * X1, 1e-13 * X1);
    EXPECT_NEAR(value_after(rec, "  X2="), 4.0 * X2, 1e-13 * X2);
}

TEST(Ehsdens, FittedShiftUsesPlainMeansAndWeightedScale) {
    // Noisy data with unequal SDs: the fitted C and DC leave residuals r = GOBS - BT whose
    // plain sum is zero (DC = MEANR - MEANB C, plain means) and that are orthogonal to the
    // background in the 1/SD^2 weighting (the scale equation). A fit with weighted means,
    // or an unweighted scale, breaks one of the two.
    fit_state f;
    const linear_data data(f);
    f.cs.IDCFIX = -100;
    data.load(f, 1.0, 0.0, 2.5, 3.0);
    for (int i = 1; i <= f.cs.ND; ++i) f.obs.GOBS(i) += 4.0 * std::sin(2.9 * i + 0.4);
    double C = 1.0, DC = 0.0, X2, X1, MS;
    ehsdens(f, data.b, C, DC, 1.0, X2, X1, MS);
    double plain = 0.0, weighted = 0.0, scale = 0.0, unweighted_sd = 0.0;
    for (int i = 1; i <= f.cs.ND; ++i) {
        const double r = f.obs.GOBS(i) - f.resp.BT(i), sd2 = f.obs.SD(i) * f.obs.SD(i);
        plain += r;
        weighted += r / sd2;
        scale += r * data.b[i - 1] / sd2;
        unweighted_sd += std::fabs(r * data.b[i - 1] / sd2);
    }
    EXPECT_NEAR(plain, 0.0, 1e-11);
    EXPECT_NEAR(scale, 0.0, 1e-12 * unweighted_sd);
    EXPECT_GT(std::fabs(weighted), 1e-3);  // the weighted sum is not what is zeroed
    EXPECT_GT(std::fabs(C - 2.5), 1e-3);    // the noise moved the fit
}

TEST(Ehsdens, DegenerateDataKeepTheScale) {
    // All SD = 0 (no weighted data), a zero background (no denominator): C is kept, the DC shift
    // is MEANR - MEANB C, everything finite. A datum with SD = 0 adds nothing to X2 and X1.
    for (int scenario = 0; scenario < 3; ++scenario) {
        fit_state f;
        linear_data data(f);
        if (scenario == 0)
            for (int i = 1; i <= f.cs.ND; ++i) f.obs.SD(i) = 0.0;
        if (scenario == 1)
            for (double& v : data.b) v = 0.0;
        if (scenario == 2)
            for (double& v : data.A) v = 0.0;  // zero rest of the response
        data.load(f, 1.5, 0.0, 2.5, 3.0);
        double C = 1.5, DC = 0.0, X2, X1, MS;
        ehsdens(f, data.b, C, DC, 1.0, X2, X1, MS);
        for (double v : {C, DC, X2, X1, MS}) EXPECT_TRUE(std::isfinite(v)) << scenario;
        for (int i = 1; i <= f.cs.ND; ++i) EXPECT_TRUE(std::isfinite(f.resp.BT(i))) << scenario;
        if (scenario < 2) {
            EXPECT_EQ(C, 1.5) << scenario;
            double meanb = 0, meanr = 0;
            for (int i = 1; i <= f.cs.ND; ++i) {
                meanb += data.b[i - 1];
                meanr += f.obs.GOBS(i) - data.A[i - 1];
            }
            EXPECT_NEAR(DC, meanr / f.cs.ND - meanb / f.cs.ND * 1.5, 1e-12) << scenario;
        } else {
            EXPECT_NEAR(C, 2.5, 1e-12);
        }
        if (scenario == 0) {
            EXPECT_EQ(X2, 0.0);
            EXPECT_EQ(X1, 0.0);
            EXPECT_GT(MS, 0.0);  // MS counts every datum
        }
    }
}

namespace {

// IDH -4: one datum per station, the moment projected on JIM. BACKG(n, 1) = b(n), BT = A + C b
// + DC and GOBS = A + the projected moment at sigma_t + DC.
struct projected_case {
    fit_state f;
    std::vector<double> A;
    projected_case(double C, double sigma_b, double sigma_t, double DC, bool with_rest) {
        f.cs.IDH = -4;
        f.set_channels({4});
        for (int n = 1; n <= fit_state::NSTAT; ++n) {
            A.push_back(with_rest ? 1.5 * n - 2.0 : 0.0);
            const double b = f.projected(sigma_b, n);
            f.resp.BACKG(n, 1) = b;
            f.resp.BACKG(n, 2) = 7.0;
            f.resp.BACKG(n, 3) = 9.0;
            f.resp.BT(n) = A[n - 1] + C * b + DC;
            f.obs.GOBS(n) = A[n - 1] + f.projected(sigma_t, n) + DC;
            f.obs.SD(n) = 0.05 * std::fabs(f.obs.GOBS(n)) + 0.1 * n;
        }
    }
    void run(double& C, double DC, double SIG0, double& X2, double& X1, double& MS) {
        kh::EHSDENS2(f.resp.BT, f.resp.BACKG, C, DC, X2, X1, MS, 1, SIG0, f.cs, f.tx, f.pts, f.obs, f.ctx);
    }
};

}  // namespace

TEST(Ehsdens2, StartThatAlreadyFits) {
    // C = 2 on a background per unit scale at 0.005 S/m: the start 0.01 S/m already fits.
    projected_case p(2.0, 0.005, 0.01, 0.25, true);
    const std::vector<double> bt(p.f.resp.BT.begin(), p.f.resp.BT.end());
    std::vector<double> b;
    for (int n = 1; n <= 4; ++n) b.push_back(p.f.resp.BACKG(n, 1));
    double C = 2.0, X2, X1, MS;
    p.run(C, 0.25, 0.01, X2, X1, MS);
    EXPECT_EQ(p.f.records("ITR=").size(), 1u);
    EXPECT_NEAR(C, 2.0, 1e-14);
    for (int n = 1; n <= 4; ++n) {
        EXPECT_NEAR(p.f.resp.BT(n), bt[n - 1], 1e-12 * std::fabs(bt[n - 1]));
        EXPECT_NEAR(p.f.resp.BACKG(n, 1), b[n - 1], 1e-14 * std::fabs(b[n - 1]));
        // The closed form is linear in sigma: d/dsigma of C b at 0.01, over C, is b/0.01.
        EXPECT_NEAR(p.f.resp.BACKG(n, 2), b[n - 1] / 0.01, 1e-9 * std::fabs(b[n - 1] / 0.01));
        EXPECT_EQ(p.f.resp.BACKG(n, 3), 9.0);
    }
    EXPECT_LT(X2, 1e-20);
    const auto recs = p.f.records("EHSDENS2:  DC shift =");
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(value_after(recs[0], "DC shift ="), 0.25);
    EXPECT_NEAR(value_after(recs[0], "  C="), 2.0, 1e-13);
}

TEST(Ehsdens2, LargeStepsAreCutAndTheScaleCarriesTheConductivity) {
    // Closed form, data from 0.1 S/m, start 0.01: the first step (0.09) is cut to 0.9 SIG.
    projected_case p(1.0, 0.01, 0.1, 0.0, true);
    double C = 1.0, X2, X1, MS;
    p.run(C, 0.0, 0.01, X2, X1, MS);
    const auto itr = p.f.records("ITR=");
    ASSERT_GE(itr.size(), 3u);
    EXPECT_NEAR(value_after(itr[0], "DSIG="), 0.09, 1e-9);
    EXPECT_NEAR(value_after(itr[1], "SIG="), 0.019, 1e-12);
    EXPECT_NEAR(C * 0.01, 0.1, 1e-7);
    for (int n = 1; n <= 4; ++n) {
        EXPECT_NEAR(p.f.resp.BT(n), p.f.obs.GOBS(n), 1e-6 * std::fabs(p.f.obs.GOBS(n)));
        // Column 1 per unit of the new scale: the response at 0.01 S/m again.
        EXPECT_NEAR(p.f.resp.BACKG(n, 1), p.f.projected(0.01, n), 1e-6 * std::fabs(p.f.projected(0.01, n)));
    }
    const auto m = misfits(p.f);
    EXPECT_NEAR(X2, m[0], 1e-12 + 1e-9 * m[0]);
}

TEST(Ehsdens2, AtMostTenSteps) {
    // Data of the wrong sign pull the conductivity down without end: every step is cut, the
    // conductivity stays positive and the log shows ITR = 0 to 10.
    projected_case p(1.0, 0.01, 0.1, 0.0, false);
    for (int n = 1; n <= 4; ++n) p.f.obs.GOBS(n) = -p.f.obs.GOBS(n);
    double C = 1.0, X2, X1, MS;
    p.run(C, 0.0, 0.01, X2, X1, MS);
    const auto itr = p.f.records("ITR=");
    ASSERT_EQ(itr.size(), 11u);
    for (int k = 0; k <= 10; ++k) EXPECT_EQ(value_after(itr[std::size_t(k)], "ITR="), k);
    EXPECT_GT(C, 0.0);
    EXPECT_NEAR(C, std::pow(0.1, 10), 1e-12 * std::pow(0.1, 10));
    for (double v : {X2, X1, MS}) EXPECT_TRUE(std::isfinite(v));
}

TEST(Ehsdens2, ChannelsByComponentCode) {
    // Without the projection each datum takes its channel's component: channels z and x.
    fit_state f;
    f.set_channels({3, 1});
    f.resp.BACKG.resize(f.cs.NDBT, 2, 0.0);
    int k = 0;
    for (int n = 1; n <= fit_state::NSTAT; ++n) {
        const auto b = f.moment(0.02, n), t = f.moment(0.05, n);
        for (int c : {3, 1}) {
            ++k;
            f.resp.BACKG(k, 1) = b[std::size_t(c - 1)];
            f.resp.BT(k) = b[std::size_t(c - 1)];
            f.obs.GOBS(k) = t[std::size_t(c - 1)];
        }
    }
    double C = 1.0, X2, X1, MS;
    kh::EHSDENS2(f.resp.BT, f.resp.BACKG, C, 0.0, X2, X1, MS, 1, 0.02, f.cs, f.tx, f.pts, f.obs, f.ctx);
    EXPECT_NEAR(C, 2.5, 1e-7);
    EXPECT_LT(X2, 1e-10);
}

TEST(Ehsdens2, WindowedDataRecoverTheConductivity) {
    // Windowed moments from a half-space at 0.02 S/m, nothing else in the response, started
    // at 0.01 S/m with C = 1.
    fit_state f;
    f.set_window(0.1, 10.0);
    f.cs.IDH = -4;
    f.set_channels({4});
    for (int n = 1; n <= fit_state::NSTAT; ++n) {
        f.resp.BACKG(n, 1) = f.projected(0.01, n);
        f.resp.BT(n) = f.resp.BACKG(n, 1);
        f.obs.GOBS(n) = f.projected(0.02, n);
        f.obs.SD(n) = 0.02 * std::fabs(f.obs.GOBS(n));
    }
    double C = 1.0, X2, X1, MS;
    kh::EHSDENS2(f.resp.BT, f.resp.BACKG, C, 0.0, X2, X1, MS, 1, 0.01, f.cs, f.tx, f.pts, f.obs, f.ctx);
    EXPECT_NEAR(C * 0.01, 0.02, 1e-3 * 0.02);
    EXPECT_LE(f.records("ITR=").size(), 11u);
    EXPECT_TRUE(f.console.lines().empty());
}

TEST(Ehsdens2, DegenerateDataGiveFiniteResults) {
    // All SD = 0, a zero background, a zero rest of the response, and a zero start (C = 0).
    for (int scenario = 0; scenario < 4; ++scenario) {
        projected_case p(scenario == 3 ? 0.0 : 1.0, 0.01, 0.03, 0.5, scenario != 2);
        if (scenario == 0)
            for (int n = 1; n <= 4; ++n) p.f.obs.SD(n) = 0.0;
        if (scenario == 1)
            for (int n = 1; n <= 4; ++n) p.f.resp.BACKG(n, 1) = 0.0;
        double C = scenario == 3 ? 0.0 : 1.0, X2, X1, MS;
        p.run(C, 0.5, scenario == 3 ? 0.0 : 0.01, X2, X1, MS);
        for (double v : {C, X2, X1, MS}) EXPECT_TRUE(std::isfinite(v)) << scenario;
        for (int n = 1; n <= 4; ++n) {
            EXPECT_TRUE(std::isfinite(p.f.resp.BT(n))) << scenario;
            EXPECT_TRUE(std::isfinite(p.f.resp.BACKG(n, 1))) << scenario;
            EXPECT_TRUE(std::isfinite(p.f.resp.BACKG(n, 2))) << scenario;
        }
        if (scenario != 2) {  // no step was possible
            EXPECT_EQ(C, scenario == 3 ? 0.0 : 1.0) << scenario;
        }
        if (scenario == 0) {
            EXPECT_EQ(X2, 0.0);
        }
    }
}
