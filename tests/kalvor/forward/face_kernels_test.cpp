// Face kernels against the defining integral, their symmetries, their far forms and their
// derivatives against central differences of the exact kernel.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/io_context.hpp"
#include "kalvor/forward/face_kernels.hpp"
#include "quadrature.hpp"

namespace kalvor::forward {
namespace {

constexpr double kPi = 3.141592653589793;

struct Rect {
    double x1, x2, z, y1, y2;
};

// Rectangles above, below and beside the observer, in both orientations, including the
// straddling and small-sum cases.
const std::vector<Rect> kRects = {
    {-0.3, 0.7, 0.5, -0.2, 0.4},    // straddles the vertical, above
    {-2.0, -1.0, 0.0, 0.0, 1.0},    // in the observer's plane: small-sum branch of the logarithm
    {-0.5, 0.6, 1e-3, -0.4, 0.7},   // straddling, just above
    {-0.5, 0.6, -1e-3, -0.4, 0.7},  // straddling, just below
    {0.2, 1.1, -0.8, 0.3, 0.9},     // below, off to one side
    {1.2, 2.0, 0.3, -0.6, -0.1},    // beside
    {0.7, -0.3, 0.5, -0.2, 0.4},    // x pair reversed
    {0.4, -0.9, -0.25, 0.6, -0.35}, // both pairs reversed, below
    {-3.0, -2.5, 1.5, 2.0, 4.0},    // far off
};

TEST(FaceKernels, MtopMatchesQuadratureOfTheDefiningIntegral) {
    for (const auto& r : kRects) {
        double F[3];
        MTOP(r.x1, r.x2, r.z, r.y1, r.y2, F, 0);
        for (int c = 0; c < 3; ++c) {
            const double ref = testing::sheet_field(r.x1, r.x2, r.z, r.y1, r.y2, c);
            EXPECT_NEAR(F[c], ref, 1e-9) << "rect " << r.x1 << "," << r.x2 << "," << r.z << "," << r.y1 << ","
                                         << r.y2 << " component " << c + 1;
        }
    }
}

TEST(FaceKernels, MtopNamedCases) {
    double F[3];
    MTOP(-0.3, 0.7, 0.5, -0.2, 0.4, F, 0);
    EXPECT_NEAR(F[0], -0.30, 0.005);
    EXPECT_NEAR(F[1], -0.21, 0.005);
    EXPECT_NEAR(F[2], -1.36, 0.005);
    // Corner sums R11 + x1 and R21 + x2 vanish exactly: the limit branch keeps the value finite.
    MTOP(-2.0, -1.0, 0.0, 0.0, 1.0, F, 0);
    EXPECT_NEAR(F[0], 0.40, 0.005);
    EXPECT_NEAR(F[1], -0.13, 0.005);
    EXPECT_EQ(F[2], 0.0);
    // A sheet just above (below) the observer that covers it: half of the full solid angle.
    MTOP(-0.5, 0.6, 1e-3, -0.4, 0.7, F, 0);
    EXPECT_NEAR(F[2], -2.0 * kPi, 0.02);
    MTOP(-0.5, 0.6, -1e-3, -0.4, 0.7, F, 0);
    EXPECT_NEAR(F[2], 2.0 * kPi, 0.02);
}

TEST(FaceKernels, MtopSymmetriesAndNormalOnlyFlag) {
    for (const auto& r : kRects) {
        double F[3], Fx[3], Fy[3], Fb[3];
        MTOP(r.x1, r.x2, r.z, r.y1, r.y2, F, 0);
        MTOP(r.x2, r.x1, r.z, r.y1, r.y2, Fx, 0);
        MTOP(r.x1, r.x2, r.z, r.y2, r.y1, Fy, 0);
        MTOP(r.x2, r.x1, r.z, r.y2, r.y1, Fb, 0);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(Fx[c], -F[c], 1e-12);
            EXPECT_NEAR(Fy[c], -F[c], 1e-12);
            EXPECT_NEAR(Fb[c], F[c], 1e-12);
        }
        double N[3] = {123.0, -456.0, 789.0};
        MTOP(r.x1, r.x2, r.z, r.y1, r.y2, N, 1);
        EXPECT_EQ(N[0], 123.0);
        EXPECT_EQ(N[1], -456.0);
        EXPECT_EQ(N[2], F[2]);
    }
    // In the sheet's own plane the normal component vanishes (both edge terms skipped).
    double F[3];
    MTOP(-0.5, 0.6, 0.0, -0.4, 0.7, F, 0);
    EXPECT_EQ(F[2], 0.0);
}

TEST(FaceKernels, DerivativesMatchCentralDifferencesOfMtop) {
    const double h = 1e-5;
    for (const auto& r : kRects) {
        double D[3], Fp[3], Fm[3];
        DMTOP(r.x1, r.x2, r.z, r.y1, r.y2, D);
        MTOP(r.x1, r.x2, r.z + h, r.y1, r.y2, Fp, 0);
        MTOP(r.x1, r.x2, r.z - h, r.y1, r.y2, Fm, 0);
        for (int c = 0; c < 3; ++c) {
            // In the sheet's plane with the observer on an edge line (z = 0, y1 = 0) the z
            // component's corner terms are singular and the kernel leaves them out.
            if (c == 2 && r.z == 0.0 && (r.y1 == 0.0 || r.y2 == 0.0)) {
                EXPECT_EQ(D[2], 0.0);
                continue;
            }
            // Across the straddled sheet F(3) jumps by 4 pi: no difference quotient there.
            if (c == 2 && std::fabs(r.z) < h) continue;
            const double cd = (Fp[c] - Fm[c]) / (2.0 * h);
            EXPECT_NEAR(D[c], cd, 1e-6 * std::fmax(1.0, std::fabs(cd)))
                << "DMTOP rect z=" << r.z << " component " << c + 1;
        }
        DMSIDE(r.x1, r.x2, r.z, r.y1, D);
        MTOP(r.x1, r.x2, r.z, r.y1 + h, r.y2, Fp, 0);
        MTOP(r.x1, r.x2, r.z, r.y1 - h, r.y2, Fm, 0);
        for (int c = 0; c < 3; ++c) {
            const double cd = (Fp[c] - Fm[c]) / (2.0 * h);
            EXPECT_NEAR(D[c], cd, 1e-6 * std::fmax(1.0, std::fabs(cd)))
                << "DMSIDE rect z=" << r.z << " component " << c + 1;
        }
    }
}

TEST(FaceKernels, FarFormsApproachTheExactKernelAtDistance) {
    common::StringSink log;
    // A unit square 40 units away: point charge and exact sheet agree to (size/distance)^2.
    const Rect r = {39.5, 40.5, 12.0, -20.5, -19.5};
    double E[3], P[3], Q[3];
    MTOP(r.x1, r.x2, r.z, r.y1, r.y2, E, 0);
    MTOPFAR3((r.x1 + r.x2) / 2, r.z, (r.y1 + r.y2) / 2, P, (r.x2 - r.x1) * (r.y2 - r.y1), log);
    MTOPFAR2(r.x1, r.x2, r.z, r.y1, r.y2, Q);
    const double scale = std::sqrt(E[0] * E[0] + E[1] * E[1] + E[2] * E[2]);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(P[c], E[c], 1e-3 * scale);
        EXPECT_NEAR(Q[c], E[c], 1e-3 * scale);
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST(FaceKernels, Mtopfar2ChoosesLineOrPointByElongation) {
    struct Case {
        const char* what;
        Rect r;
        int form;  // 0 zero, 1 line along x, 2 line along y, 3 point
    };
    const std::vector<Case> cases = {
        {"x1 = x2", {3.0, 3.0, 5.0, 1.0, 2.0}, 0},
        {"dx/dy = 4", {6.0, 2.0, 5.0, 2.0, 1.0}, 1},
        {"dx/dy = 0.25", {3.0, 2.0, 5.0, 5.0, 1.0}, 2},
        {"dx/dy = 1", {3.0, 2.0, 5.0, 2.0, 1.0}, 3},
    };
    for (const auto& c : cases) {
        const Rect& r = c.r;
        double F[3] = {9.0, 9.0, 9.0};
        MTOPFAR2(r.x1, r.x2, r.z, r.y1, r.y2, F);
        const double dx = r.x1 - r.x2, dy = r.y1 - r.y2;
        const double xm = (r.x1 + r.x2) / 2, ym = (r.y1 + r.y2) / 2;
        double ref[3] = {0.0, 0.0, 0.0};
        if (c.form == 1) {  // line charge along x with density dy, integrated numerically
            for (int k = 0; k < 3; ++k) {
                auto f = [&](double x) {
                    const double p[3] = {x, ym, r.z};
                    const double q = x * x + ym * ym + r.z * r.z;
                    return -p[k] / (q * std::sqrt(q));
                };
                ref[k] = -dy * testing::integrate(f, r.x1, r.x2, 1e-13);
            }
        } else if (c.form == 2) {
            for (int k = 0; k < 3; ++k) {
                auto f = [&](double y) {
                    const double p[3] = {xm, y, r.z};
                    const double q = xm * xm + y * y + r.z * r.z;
                    return -p[k] / (q * std::sqrt(q));
                };
                ref[k] = -dx * testing::integrate(f, r.y1, r.y2, 1e-13);
            }
        } else if (c.form == 3) {
            const double q = xm * xm + ym * ym + r.z * r.z;
            const double p[3] = {xm, ym, r.z};
            for (int k = 0; k < 3; ++k) ref[k] = -dx * dy * p[k] / (q * std::sqrt(q));
        }
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(F[k], ref[k], 1e-12) << c.what << " component " << k + 1;
    }
}

TEST(FaceKernels, Mtopfar3ReportsAVanishingDistance) {
    common::StringSink log;
    double F[3];
    MTOPFAR3(0.0, 0.0, 0.0, F, 2.0, log);
    EXPECT_EQ(F[0], 0.0);
    EXPECT_EQ(F[1], 0.0);
    EXPECT_EQ(F[2], 0.0);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], " MTOPFAR3: R=   0.00000000000000     ");
    // Small but non-zero: reported, then evaluated as a point charge.
    MTOPFAR3(1e-5, 0.0, 0.0, F, 2.0, log);
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[1], " MTOPFAR3: R=   1.00000000000000E-005");
    EXPECT_NEAR(F[0], -2.0 / 1e-10, 1e-3);
    MTOPFAR3(3.0, 4.0, 0.0, F, 2.0, log);
    EXPECT_EQ(log.lines().size(), 2u);
    EXPECT_NEAR(F[2], -2.0 * 4.0 / 125.0, 1e-15);
}

TEST(FaceKernels, UncalledFamilyMembersMatchTheirDefinitions) {
    // DMTOPFAR: point dipole, compared with a central difference of the point-charge form.
    common::StringSink log;
    const Rect r = {9.5, 10.5, 3.0, -4.5, -3.5};
    double D[3], Fp[3], Fm[3];
    DMTOPFAR(r.x1, r.x2, r.z, r.y1, r.y2, D);
    const double A = (r.x1 - r.x2) * (r.y1 - r.y2), h = 1e-5;
    MTOPFAR3(10.0, r.z + h, -4.0, Fp, A, log);
    MTOPFAR3(10.0, r.z - h, -4.0, Fm, A, log);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(D[c], (Fp[c] - Fm[c]) / (2 * h), 1e-9);
    // DIDZ, DIDY and BZTOP are the corner and edge terms that DMTOP, DMSIDE and MTOP use.
    bool ok;
    EXPECT_NEAR(DIDZ(0.4, 0.3, 0.5, ok), 0.4 * (0.3 * std::sqrt(0.5) + 0.25) / ((std::sqrt(0.5) - 0.3) * std::sqrt(0.5) * 0.34), 1e-14);
    EXPECT_TRUE(ok);
    EXPECT_EQ(DIDZ(0.4, 0.0, 0.0, ok), 0.0);
    EXPECT_FALSE(ok);
    EXPECT_NEAR(DIDY(0.4, 0.3, 0.5, ok), -0.4 * 0.5 / (0.34 * std::sqrt(0.5)), 1e-14);
    EXPECT_TRUE(ok);
    EXPECT_EQ(DIDY(0.4, 0.0, 0.0, ok), 0.0);
    EXPECT_FALSE(ok);
    double F[3];
    MTOP(-0.3, 0.7, 0.5, -0.2, 0.4, F, 0);
    EXPECT_EQ(BZTOP(-0.3, -0.2, 0.4, 0.5, 1.0) + BZTOP(0.7, -0.2, 0.4, 0.5, -1.0), F[2]);
}

}  // namespace
}  // namespace kalvor::forward
