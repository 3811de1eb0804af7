// Polygon area/orientation and the two four-vertex approximations of a fixed loop.
#include "pelgrin/geometry/loop_approximation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

using common::Array2;
using namespace pelgrin::geometry;

// A vertex with x, y and z.
struct Pt {
    double x, y, z;
};

// Builds an n-by-3 vertex table with 1-based rows in input order.
Array2<double> verts(const std::vector<Pt>& p) {
    Array2<double> v(std::ptrdiff_t(p.size()), 3);
    for (std::size_t k = 0; k < p.size(); ++k) {
        v(std::ptrdiff_t(k + 1), 1) = p[k].x;
        v(std::ptrdiff_t(k + 1), 2) = p[k].y;
        v(std::ptrdiff_t(k + 1), 3) = p[k].z;
    }
    return v;
}

// Collects normal output as lines and discards the log.
struct Console {
    common::StringSink out;
    common::NullSink log;
    common::IoContext ctx{out, log};
};

// The uneven heights of 10, 20, 40 and 30 show which z each approximation takes.
const std::vector<Pt> kSquare{{0, 0, 10}, {100, 0, 20}, {100, 100, 40}, {0, 100, 30}};
const std::vector<Pt> kDiamond{{50, 0, 0}, {100, 50, 0}, {50, 100, 0}, {0, 50, 0}};
// The shoelace sum here is 225, so the area is 112.5.
const std::vector<Pt> kPentagon{{0, 0, 0}, {10, 0, 0}, {13, 6, 0}, {5, 11, 0}, {-2, 6, 0}};

// The area is positive in either order. The flag is 0 for anticlockwise and -1 for clockwise. A
// single point or collinear points give area 0 with flag 0. The info line appears only when
// reporting is asked for.
TEST(LoopArea, OrientationAndReportLine) {
    struct Case {
        std::vector<Pt> poly;
        bool report;
        double area;
        int flag;
        std::vector<std::string> lines;
    };
    std::vector<Pt> reversed(kSquare.rbegin(), kSquare.rend());
    const std::vector<Case> cases{
        {kSquare, true, 10000, 0, {"  info: Tx loop vertices in TEM file are defined anticlockwise."}},
        {reversed, true, 10000, -1, {"  info: Tx loop vertices in TEM file are defined clockwise."}},
        {reversed, false, 10000, -1, {}},
        {{{5, 5, 0}}, true, 0, 0, {"  info: Tx loop vertices in TEM file are defined anticlockwise."}},
        {{{0, 0, 0}, {1, 1, 0}, {3, 3, 0}}, false, 0, 0, {}},
        {kPentagon, false, 112.5, 0, {}},
    };
    for (const auto& c : cases) {
        Console con;
        double area = -1;
        int flag = 7;
        Array2<double> v = verts(c.poly);
        CALCULATETXAREAMETHOD2(con.ctx, int(c.poly.size()), v, area, c.report, flag);
        EXPECT_DOUBLE_EQ(area, c.area);
        EXPECT_EQ(flag, c.flag);
        EXPECT_EQ(con.out.lines(), c.lines);
    }
}

void expectCorners(const Array2<double>& TXX, const Array2<double>& TXY, const Array2<double>& TXZ, int s,
                   const std::vector<Pt>& corners) {
    for (int c = 1; c <= 4; ++c) {
        EXPECT_EQ(TXX(s, c), corners[c - 1].x) << "corner " << c;
        EXPECT_EQ(TXY(s, c), corners[c - 1].y) << "corner " << c;
        EXPECT_EQ(TXZ(s, c), corners[c - 1].z) << "corner " << c;
    }
}

// Method 1 is the bounding box at mean height: the square gets z = (10+20+40+30)/4 = 25, and the
// pentagon gets 15 × 11 = 165. Method 2 picks the first west-most, south-most, east-most and
// north-most vertices. In the square, (0,0) is both west-most and south-most, which leaves a
// triangle of area 5000. Both methods repeat the corners on every station row.
TEST(LoopApproximation, MethodsOnReferenceLoops) {
    struct Case {
        std::vector<Pt> poly;
        std::vector<Pt> m1;
        double a1;
        std::vector<Pt> m2;
        double a2;
    };
    const std::vector<Case> cases{
        {kSquare, {{0, 0, 25}, {100, 0, 25}, {100, 100, 25}, {0, 100, 25}}, 10000,
         {{0, 0, 10}, {0, 0, 10}, {100, 0, 20}, {100, 100, 40}}, 5000},
        {kDiamond, {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}}, 10000,
         {{0, 50, 0}, {50, 0, 0}, {100, 50, 0}, {50, 100, 0}}, 5000},
        {kPentagon, {{-2, 0, 0}, {13, 0, 0}, {13, 11, 0}, {-2, 11, 0}}, 165,
         {{-2, 6, 0}, {0, 0, 0}, {13, 6, 0}, {5, 11, 0}}, 82.5},
    };
    for (const auto& c : cases) {
        Console con;
        Array2<double> v = verts(c.poly), TXX, TXY, TXZ;
        double a = 0;
        const int n = int(c.poly.size());
        APPROXTXCOORDINATESRECTANGLENSEW(3, TXX, TXY, TXZ, n, v, a);
        EXPECT_DOUBLE_EQ(a, c.a1);
        ASSERT_EQ(TXX.size1(), 3);
        for (int s = 1; s <= 3; ++s) expectCorners(TXX, TXY, TXZ, s, c.m1);
        APPROXTXCOORDINATESPICKVERTICES(con.ctx, 2, TXX, TXY, TXZ, n, v, a);
        EXPECT_DOUBLE_EQ(a, c.a2);
        ASSERT_EQ(TXX.size1(), 2);
        for (int s = 1; s <= 2; ++s) expectCorners(TXX, TXY, TXZ, s, c.m2);
        EXPECT_TRUE(con.out.lines().empty());
    }
}

// A station count of 0 or below gives empty tables, but the area is still returned.
TEST(LoopApproximation, NoStationsAndRepeatedRunsAreDeterministic) {
    Console con;
    Array2<double> v = verts(kPentagon), TXX, TXY, TXZ;
    double a = 0;
    APPROXTXCOORDINATESRECTANGLENSEW(0, TXX, TXY, TXZ, 5, v, a);
    EXPECT_EQ(TXX.size(), 0);
    EXPECT_DOUBLE_EQ(a, 165);
    APPROXTXCOORDINATESPICKVERTICES(con.ctx, -1, TXX, TXY, TXZ, 5, v, a);
    EXPECT_EQ(TXX.size(), 0);
    EXPECT_DOUBLE_EQ(a, 82.5);

    Array2<double> X1, Y1, Z1, X2, Y2, Z2;
    double a1 = 0, a2 = 0;
    APPROXTXCOORDINATESRECTANGLENSEW(4, X1, Y1, Z1, 5, v, a1);
    // The preset contents and the earlier call must not affect the next result, which has to match
    // a fresh run bit for bit.
    X2 = X1;  // tables of another run replaced by the next call
    APPROXTXCOORDINATESPICKVERTICES(con.ctx, 4, X2, Y2, Z2, 5, v, a2);
    APPROXTXCOORDINATESRECTANGLENSEW(4, X2, Y2, Z2, 5, v, a2);
    auto same = [](const Array2<double>& a, const Array2<double>& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), sizeof(double) * std::size_t(a.size())) == 0;
    };
    EXPECT_TRUE(same(X1, X2));
    EXPECT_TRUE(same(Y1, Y2));
    EXPECT_TRUE(same(Z1, Z2));
    EXPECT_EQ(a1, a2);
}

// The exact area is 900. Errors of 60 against 30 choose 2, and an even 50 above and below chooses
// 1. Both at 880 choose 2, an exact method 1 chooses 1, and 800 against 899 chooses 2.
TEST(LoopApproximation, ChoiceRule) {
    struct Case {
        double exact, a1, a2;
        int method;
    };
    for (const Case c : {Case{900, 960, 870, 2}, Case{900, 950, 850, 1}, Case{900, 880, 880, 2},
                         Case{900, 900, 700, 1}, Case{900, 800, 899, 2}})
        EXPECT_EQ(choose_approximation_method(c.exact, c.a1, c.a2), c.method) << c.a1 << " " << c.a2;
}

// Convex polygons with vertices in angle order, random offset and scale: the shoelace
// area against a triangle fan of cross products, its invariances, and the bounds of
// the two approximations.
TEST(LoopArea, PropertiesOverRandomConvexPolygons) {
    // The fixed seed repeats the same polygons on every run.
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> U(0.0, 1.0);
    for (int trial = 0; trial < 200; ++trial) {
        // Each polygon has 3 to 14 vertices.
        const int n = 3 + int(U(rng) * 12);
        std::vector<double> ang(n);
        for (auto& a : ang) a = U(rng) * 2 * M_PI;
        std::sort(ang.begin(), ang.end());
        // Offsets up to 1e6 test the precision of the area at large coordinates.
        const double R = 10 + 1000 * U(rng), ox = 1e5 * U(rng), oy = 1e6 * U(rng);
        std::vector<Pt> p;
        for (double a : ang) p.push_back({ox + R * std::cos(a), oy + R * std::sin(a), 100 * U(rng)});
        Console con;
        Array2<double> v = verts(p);
        double area = 0;
        int flag = 9;
        CALCULATETXAREAMETHOD2(con.ctx, n, v, area, false, flag);
        double fan = 0;
        // The fan of triangles from vertex 0 gives an independent area for a convex polygon listed
        // in angle order.
        for (int k = 1; k + 1 < n; ++k) {
            const double ax = p[k].x - p[0].x, ay = p[k].y - p[0].y;
            const double bx = p[k + 1].x - p[0].x, by = p[k + 1].y - p[0].y;
            fan += 0.5 * (ax * by - ay * bx);
        }
        EXPECT_NEAR(area, fan, 1e-9 * fan + 1e-9);
        EXPECT_EQ(flag, 0);

        std::vector<Pt> moved = p, scaled = p, rev(p.rbegin(), p.rend());
        for (auto& q : moved) { q.x -= ox; q.y -= oy; }
        const double k = 0.5 + 3 * U(rng);
        for (auto& q : scaled) { q.x *= k; q.y *= k; }
        double am = 0, as = 0, ar = 0;
        int fm = 0, fs = 0, fr = 0;
        Array2<double> vm = verts(moved), vs = verts(scaled), vr = verts(rev);
        CALCULATETXAREAMETHOD2(con.ctx, n, vm, am, false, fm);
        CALCULATETXAREAMETHOD2(con.ctx, n, vs, as, false, fs);
        CALCULATETXAREAMETHOD2(con.ctx, n, vr, ar, false, fr);
        // Moving the polygon keeps its area, scaling by k multiplies it by k², and reversing it
        // keeps the area but flips the flag to -1.
        EXPECT_NEAR(am, area, 1e-12 * area * 1e3);
        EXPECT_NEAR(as, k * k * area, 1e-12 * as * 1e3);
        EXPECT_NEAR(ar, area, 1e-12 * area * 1e3);
        EXPECT_EQ(fr, -1);

        Array2<double> TXX, TXY, TXZ;
        double a1 = 0, a2 = 0;
        // The bounding box can never be smaller than the polygon. The four picked vertices lie on
        // a convex polygon, so their area cannot exceed it.
        APPROXTXCOORDINATESRECTANGLENSEW(1, TXX, TXY, TXZ, n, v, a1);
        APPROXTXCOORDINATESPICKVERTICES(con.ctx, 1, TXX, TXY, TXZ, n, v, a2);
        EXPECT_GE(a1, area * (1 - 1e-12));
        EXPECT_LE(a2, area * (1 + 1e-12));
    }
}

}  // namespace
