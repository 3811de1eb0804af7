// Half-space moment of a loop: closed form and time window, proved against independent results.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "common/io_context.hpp"
#include "kalvor/halfspace/ehs_moment.hpp"
#include "kalvor/halfspace/hankel.hpp"

namespace kh = kalvor::halfspace;

namespace {

constexpr double PI = 3.141592653589793;
constexpr double MU0 = 4e-7 * PI;

struct polygon {
    std::vector<double> x, y, z;
    kh::loop_vertices view() const { return {x.data(), y.data(), z.data(), 1, int(x.size())}; }
    polygon reversed() const {
        polygon r{{x.rbegin(), x.rend()}, {y.rbegin(), y.rend()}, {z.rbegin(), z.rend()}};
        return r;
    }
};

// Regular n-gon of radius a about the origin in z = 0, counter-clockwise.
polygon regular(int n, double a) {
    polygon p;
    for (int k = 0; k < n; ++k) {
        p.x.push_back(a * std::cos(2.0 * PI * k / n));
        p.y.push_back(a * std::sin(2.0 * PI * k / n));
        p.z.push_back(0.0);
    }
    return p;
}

// Square of side s about the origin in z = 0, counter-clockwise.
polygon square(double s) {
    const double h = s / 2.0;
    return {{h, h, -h, -h}, {-h, h, h, -h}, {0.0, 0.0, 0.0, 0.0}};
}

std::array<double, 3> closed(const polygon& loop, double sigma, kh::receiver_point rx) {
    std::array<double, 3> m{};
    kh::EHSMOMENT(m, sigma, loop.view(), rx);
    return m;
}

std::array<double, 3> windowed(const polygon& loop, double sigma, kh::receiver_point rx, kh::time_window w) {
    common::StringSink console, log;
    common::IoContext ctx{console, log};
    std::array<double, 3> m{};
    kh::EHSMOMENT2(m, sigma, loop.view(), rx, w, ctx);
    EXPECT_TRUE(console.lines().empty());
    return m;
}

// Step-off Bz (pT per A) at the centre of a circular loop of radius a on a half-space, t in ms.
double bz_centre(double a, double sigma, double t_ms) {
    const double x = a * std::sqrt(MU0 * sigma / (4.0 * t_ms * 1e-3));
    return 1e12 * MU0 / (2.0 * a) *
           (3.0 * std::exp(-x * x) / (std::sqrt(PI) * x) + (1.0 - 3.0 / (2.0 * x * x)) * std::erf(x));
}

// int_t1^t2 Bz dt (pT.ms/A) by composite Simpson in ln t.
double bz_integral(double a, double sigma, double t1, double t2) {
    const int n = 4000;
    const double u1 = std::log(t1), h = (std::log(t2) - u1) / n;
    double s = 0.0;
    for (int k = 0; k <= n; ++k) {
        const double t = std::exp(u1 + k * h);
        const double w = (k == 0 || k == n) ? 1.0 : (k % 2 ? 4.0 : 2.0);
        s += w * t * bz_centre(a, sigma, t);
    }
    return s * h / 3.0;
}

}  // namespace

TEST(Arctan, GuardedBranch) {
    struct Case {
        double y, x, expected;
    };
    const Case cases[] = {{1.0, 1.0, std::atan2(1.0, 1.0)},
                          {1.0, -2e-4, std::atan2(1.0, -2e-4)},
                          {1.0, 1e-4, PI / 2},
                          {1.0, -1e-4, -PI / 2},  // not the atan2 value near pi
                          {-1.0, 5e-5, -PI / 2},
                          {-1.0, -5e-5, PI / 2},
                          {0.0, 0.0, PI / 2},
                          {-3.0, 0.0, PI / 2}};
    for (const Case& c : cases) EXPECT_EQ(kh::ARCTAN(c.y, c.x), c.expected) << c.y << " " << c.x;
}

TEST(ClosedForm, CentreOfRegularPolygonAndSquare) {
    // Resistive-limit moment at the centre of a circular loop: 20 pi^2 sigma a.
    const auto m = closed(regular(720, 50.0), 0.01, {0.0, 0.0, 0.0});
    EXPECT_NEAR(m[2] / (20.0 * PI * PI * 0.01 * 50.0), 1.0, 2e-5);
    EXPECT_LT(std::fabs(m[0]), 1e-10);
    EXPECT_LT(std::fabs(m[1]), 1e-10);
    // Square of side s: 20 pi sigma s ln(3 + 2 sqrt 2).
    const auto q = closed(square(100.0), 0.01, {0.0, 0.0, 0.0});
    const double exact = 20.0 * PI * 0.01 * 100.0 * std::log(3.0 + 2.0 * std::sqrt(2.0));
    EXPECT_NEAR(q[2] / exact, 1.0, 1e-12);
    EXPECT_NEAR(exact, 110.756671, 1e-6);
}

TEST(ClosedForm, SignsAndSymmetries) {
    const polygon loop = {{0.0, 120.0, 90.0, -20.0}, {0.0, 10.0, 100.0, 80.0}, {5.0, 3.0, 4.0, 6.0}};
    const kh::receiver_point receivers[] = {{30.0, 40.0, -20.0}, {200.0, -50.0, 0.0}, {50.0, 60.0, 30.0}};
    for (const auto& rx : receivers) {
        const auto m = closed(loop, 0.02, rx);
        const auto neg = closed(loop, -0.02, rx);
        const auto rev = closed(loop.reversed(), 0.02, rx);
        const auto zero = closed(loop, 0.0, rx);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(neg[k], -m[k]);
            EXPECT_NEAR(rev[k], -m[k], 1e-12 * std::fabs(m[2]));
            EXPECT_EQ(zero[k], 0.0);
            EXPECT_TRUE(std::isfinite(m[k]));
        }
    }
}

TEST(ClosedForm, ReceiverOnTheLineOfASideIsContinuous) {
    // p = 0 takes the +-pi/2 branch for every angle of that side; the moment is the limit of
    // receivers just off the line: below and above the loop plane beside the wire and beyond its
    // end, and in the plane before the side's start.
    const polygon loop = square(100.0);
    const kh::receiver_point points[] = {{50.0, -20.0, -25.0}, {50.0, 80.0, -25.0}, {50.0, -20.0, 25.0},
                                         {50.0, 80.0, 25.0},   {50.0, -80.0, 0.0},
                                         {50.0, 80.0, 0.0}};
    for (const auto& p : points) {
            const double y = p.y, z = p.z;
            const auto on = closed(loop, 0.01, {50.0, y, z});
            for (double off : {1e-7, -1e-7}) {
                const auto near = closed(loop, 0.01, {50.0 + off, y, z});
                for (int k = 0; k < 3; ++k) EXPECT_NEAR(on[k], near[k], 1e-5 * std::fabs(on[2]) + 1e-6);
            }
        }
}

TEST(ClosedForm, ReceiverOnAWireInTheLoopPlaneTakesTheLimit) {
    // In the plane on a side's line the side takes its finite limit: MOMZ = 0 and
    // MOMH = b ln|b| - a ln|a| (0 ln 0 = 0), on the wire, at its ends and beyond them.
    EXPECT_EQ(kh::MOMZ(0.0, -20.0, 80.0, 0.0), 0.0);
    EXPECT_DOUBLE_EQ(kh::MOMH(0.0, -20.0, 80.0, 0.0), 80.0 * std::log(80.0) + 20.0 * std::log(20.0));
    EXPECT_EQ(kh::MOMZ(0.0, -120.0, -20.0, 0.0), 0.0);
    EXPECT_DOUBLE_EQ(kh::MOMH(0.0, -120.0, -20.0, 0.0), -20.0 * std::log(20.0) + 120.0 * std::log(120.0));
    EXPECT_DOUBLE_EQ(kh::MOMH(0.0, 0.0, 100.0, 0.0), 100.0 * std::log(100.0));
    EXPECT_DOUBLE_EQ(kh::MOMH(0.0, -100.0, 0.0, 0.0), 100.0 * std::log(100.0));

    // The whole moment is continuous across the wire: on the wire (mid-side and off-centre), at a
    // vertex and 1 um off either way in the plane agree. Mid-side of a 100 m square at
    // 0.01 S/m: My = -54.413 (the value just off the wire).
    const polygon loop = square(100.0);
    struct Case {
        kh::receiver_point on;
        double dx, dy;  // direction of the offsets
    };
    const Case cases[] = {{{0.0, -50.0, 0.0}, 0.0, 1.0},   {{50.0, 10.0, 0.0}, 1.0, 0.0},
                          {{50.0, 50.0, 0.0}, 1.0, 1.0},   {{50.0, 50.0, 0.0}, 1.0, -1.0},
                          {{-50.0, -50.0, 0.0}, 0.0, 1.0}, {{50.0, 90.0, 0.0}, 1.0, 0.0}};
    for (const Case& c : cases) {
        const auto on = closed(loop, 0.01, c.on);
        const double scale = std::max({std::fabs(on[0]), std::fabs(on[1]), std::fabs(on[2])});
        for (double off : {1e-6, -1e-6}) {
            const auto near = closed(loop, 0.01, {c.on.x + off * c.dx, c.on.y + off * c.dy, 0.0});
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(on[k], near[k], 1e-6 * scale) << c.on.x << " " << c.on.y << " " << off << " " << k;
        }
    }
    EXPECT_NEAR(closed(loop, 0.01, {0.0, -50.0, 0.0})[1], -54.413, 1e-3);
    // Almost on the line (rounding of coordinates), in the plane: the same value.
    const auto m = closed(loop, 0.01, {50.0 + 1e-13, 90.0, 0.0});
    const auto exact = closed(loop, 0.01, {50.0, 90.0, 0.0});
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(m[k], exact[k], 1e-9 * std::fabs(exact[2]));
}

TEST(ClosedForm, ZeroLengthSideIsSkipped) {
    polygon loop = square(100.0);
    polygon doubled = loop;
    doubled.x.insert(doubled.x.begin() + 2, loop.x[1]);
    doubled.y.insert(doubled.y.begin() + 2, loop.y[1]);
    doubled.z.insert(doubled.z.begin() + 2, loop.z[1]);
    const kh::receiver_point rx{20.0, 10.0, -30.0};
    const auto a = closed(loop, 0.01, rx), b = closed(doubled, 0.01, rx);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], 1e-12 * std::fabs(a[2]));
    const auto w1 = windowed(loop, 0.01, rx, {0.1, 1.0, 0});
    const auto w2 = windowed(doubled, 0.01, rx, {0.1, 1.0, 0});
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(w1[k], w2[k], 1e-12 * std::fabs(w1[2]));
}

TEST(Windowed, CentreOfCircularLoopMatchesStepOffIntegral) {
    // int Bz dt for B-field data, int t (-dBz/dt) dt = t1 Bz(t1) - t2 Bz(t2) + int Bz dt for dB/dt.
    const double a = 50.0, sigma = 0.01;
    const polygon loop = regular(360, a);
    struct Case {
        int idbdt;
        double t1, t2, check;
    };
    const Case cases[] = {{0, 0.1, 1.0, 11.20332}, {0, 1.0, 10.0, 3.59352}, {0, 0.01, 0.1, 30.96069},
                          {1, 0.1, 1.0, 16.62892}, {1, 1.0, 10.0, 5.38458}};
    for (const Case& c : cases) {
        double ref = bz_integral(a, sigma, c.t1, c.t2);
        if (c.idbdt == 1) ref += c.t1 * bz_centre(a, sigma, c.t1) - c.t2 * bz_centre(a, sigma, c.t2);
        EXPECT_NEAR(ref, c.check, 1e-5);  // the reference itself
        const auto m = windowed(loop, sigma, {0.0, 0.0, 0.0}, {c.t1, c.t2, c.idbdt});
        EXPECT_NEAR(m[2] / ref, 1.0, 3e-4) << c.idbdt << " [" << c.t1 << ", " << c.t2 << "]";
    }
}

TEST(Windowed, WideWindowMatchesClosedForm) {
    const polygon loop = square(100.0);
    const kh::receiver_point receivers[] = {
        {0.0, 0.0, 0.0}, {20.0, 10.0, -30.0}, {80.0, 30.0, -10.0}, {10.0, -20.0, 15.0}};
    for (int idbdt : {0, 1})
        for (const auto& rx : receivers) {
            const auto cf = closed(loop, 0.01, rx);
            const auto w = windowed(loop, 0.01, rx, {1e-5, 1e5, idbdt});
            int dom = 0;
            for (int k = 1; k < 3; ++k)
                if (std::fabs(cf[k]) > std::fabs(cf[dom])) dom = k;
            for (int k = 0; k < 3; ++k) {
                const double tol = k == dom ? 0.005 * std::fabs(cf[k])
                                            : 0.02 * std::fabs(cf[k]) + 1e-9 * std::fabs(cf[dom]);
                EXPECT_NEAR(w[k], cf[k], tol) << "IDBDT " << idbdt << " rx (" << rx.x << "," << rx.y << "," << rx.z
                                              << ") component " << k + 1;
            }
        }
}

TEST(Windowed, DoublingConductivityAndTimesDoublesExactly) {
    const polygon loop = square(100.0);
    for (int idbdt : {0, 1}) {
        const kh::receiver_point rx{80.0, 30.0, -10.0};
        const auto m = windowed(loop, 0.01, rx, {0.2, 3.0, idbdt});
        const auto d = windowed(loop, 0.02, rx, {0.4, 6.0, idbdt});
        for (int k = 0; k < 3; ++k) EXPECT_EQ(d[k], 2.0 * m[k]);
    }
}

TEST(Windowed, ElementCount) {
    struct Case {
        double L, a, b, p, z;
        int n;
    };
    const Case cases[] = {
        {100.0, -50.0, 50.0, 500.0, 0.0, 2},     // middle nearest, exactly 500 m: q = 50
        {100.0, 500.0, 600.0, 0.0, 0.0, 2},      // start nearest, exactly 500 m
        {100.0, 400.0, 500.0, 0.0, 300.0, 2},    // start at 500 m through the depth
        {0.4, -0.2, 0.2, 200.0, 0.0, 1},         // L/q < 0.5 still gives one element
        {100.0, -50.0, 50.0, 5.0, 0.0, 100},     // q never below 1 m
        {100.0, -50.0, 50.0, 25.0, 0.0, 40},     // q = 2.5
        {100.0, -50.0, 50.0, 40.0, 0.0, 25},     // q = 4
        {90.0, -50.0, 40.0, 60.0, 0.0, 15},      // L/q = 15
        {15.0, 100.0, 115.0, 0.0, 0.0, 2},       // L/q = 1.5: halves away from zero
    };
    for (const Case& c : cases) EXPECT_EQ(kh::element_count(c.L, c.a, c.b, c.p, c.z), c.n) << c.L << " " << c.p;
}

TEST(Windowed, ReceiverAboveThePlaneAndBelowAWire) {
    // Above the loop plane the receiver is evaluated at depth 0 with its height in the kernels:
    // the moment decreases with height and stays below the moment in the plane.
    const polygon loop = square(100.0);
    const auto in_plane = windowed(loop, 0.01, {10.0, -20.0, 0.0}, {0.1, 1.0, 0});
    const auto above = windowed(loop, 0.01, {10.0, -20.0, 15.0}, {0.1, 1.0, 0});
    const auto higher = windowed(loop, 0.01, {10.0, -20.0, 30.0}, {0.1, 1.0, 0});
    EXPECT_GT(in_plane[2], above[2]);
    EXPECT_GT(above[2], higher[2]);
    EXPECT_GT(higher[2], 0.0);
    // Directly below a wire, 5 m deep: 1 m elements, the one centred 0.2 m from the receiver takes
    // DIRECT for its horizontal part and adds no vertical part. The moment is close to that of
    // receivers 0.4 m off the wire, where every element takes the transform (DIRECT's end-point
    // rule on the e^0.2 grid is coarser than the filter, hence the 3 %).
    for (int idbdt : {0, 1}) {
        const auto below = windowed(loop, 0.01, {50.0, 0.3, -5.0}, {0.1, 1.0, idbdt});
        const auto east = windowed(loop, 0.01, {50.4, 0.3, -5.0}, {0.1, 1.0, idbdt});
        const auto west = windowed(loop, 0.01, {49.6, 0.3, -5.0}, {0.1, 1.0, idbdt});
        for (int k = 0; k < 3; ++k) EXPECT_TRUE(std::isfinite(below[k]));
        EXPECT_NEAR(below[0], (east[0] + west[0]) / 2.0, 0.03 * std::fabs(below[0]));
        EXPECT_NEAR(below[2], (east[2] + west[2]) / 2.0, 0.03 * std::fabs(below[2]));
    }
}

TEST(VerticalOnlyVariant, GivesTheStepOffFieldAtT1) {
    // With BZ at the first diffusion length and the factor 50000, the variant is the step-off
    // Bz (pT/A) at T1 for B-field data: checked at the centre of a circular loop.
    const polygon loop = regular(360, 50.0);
    for (double sigma : {0.01, 0.1})
        for (double t1 : {0.01, 0.1, 1.0}) {
            std::array<double, 3> m{};
            kh::EHSMOMENT3(m, sigma, loop.view(), {0.0, 0.0, 0.0}, {t1, 10.0 * t1, 0});
            EXPECT_EQ(m[0], 0.0);
            EXPECT_EQ(m[1], 0.0);
            EXPECT_NEAR(m[2] / bz_centre(50.0, sigma, t1), 1.0, 2e-4) << sigma << " " << t1;
        }
    // For dB/dt data the variant transform is the ordinary one.
    double r3 = 0.0, r = 0.0;
    for (int ihank : {0, 1}) {
        kh::HANKEL3(ihank, 40.0, 5.0, 30.0, 90.0, 0.0, r3, 1);
        kh::HANKEL(ihank, 40.0, 5.0, 30.0, 90.0, 0.0, r, 1);
        EXPECT_EQ(r3, r);
    }
}
