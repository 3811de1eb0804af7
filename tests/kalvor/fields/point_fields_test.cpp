// Primary fields of single transmitters at points, proved against Biot-Savart
// quadrature, closed forms, the exact circular-loop field, the far-field dipole and
// symmetries.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "common/io_context.hpp"
#include "field_reference.hpp"
#include "fields_test_util.hpp"
#include "kalvor/fields/point_fields.hpp"
#include "kalvor/fields/primary_field.hpp"
#include "kalvor/fields/side_term.hpp"
#include "kalvor/fields/vector_ops.hpp"

namespace kalvor::fields {
namespace {

using namespace testutil;
namespace ref = testref;

const std::vector<V3> kRect{{0, 0, 0}, {100, 0, 0}, {100, 50, 0}, {0, 50, 0}};

struct Io {
    common::StringSink console, log;
    common::IoContext ctx{console, log};
};

// Closed and open loops against the quadrature of their wires (and leads), and against
// the tabulated values.
TEST(PointFieldsTest, LoopsMatchBiotSavartQuadrature) {
    const V3 down{0, 0, -1};
    // The open rectangle: three sides, a lead carrying the current down from vertex 4
    // and one bringing it up into vertex 1 (leads run away from a point above).
    auto open_rect_ref = [&](const V3& P, const V3& leadPoint) {
        V3 B = ref::polygon(kRect, P, false);
        B = ref::add(B, ref::lead(kRect[3], down, +1.0, leadPoint));
        return ref::add(B, ref::lead(kRect[0], down, -1.0, leadPoint));
    };
    const double A = 50, Bh = 25, h = 30;
    const double closedForm =
        4e5 * A * Bh / std::sqrt(A * A + Bh * Bh + h * h) * (1 / (A * A + h * h) + 1 / (Bh * Bh + h * h));
    const std::vector<V3> rotRect = turned(kRect, 0.6, 50, 25);
    const std::vector<V3> poly{{0, 0, 0}, {120, 10, 5}, {90, 80, -3}, {-10, 60, 2}, {-20, 30, 0}};

    struct Case {
        const char* name;
        std::vector<V3> loop;
        bool open;
        bool regular;  // also through the closed-form rectangle routine
        V3 P;
        V3 reference;  // quadrature
        V3 tabulated;
    };
    const std::vector<Case> cases{
        {"rectangle", kRect, false, true, {50, 25, -30}, ref::polygon(kRect, {50, 25, -30}, true),
         {0, 0, 7485.908873}},
        {"turned rectangle", rotRect, false, true, {50, 25, -30}, ref::polygon(rotRect, {50, 25, -30}, true),
         {0, 0, closedForm}},
        {"3-D polygon", poly, false, false, {30, 20, -40}, ref::polygon(poly, {30, 20, -40}, true),
         {663.4206723, 1902.519262, 4769.471293}},
        {"open rectangle above", kRect, true, true, {30, 10, 5}, open_rect_ref({30, 10, 5}, {30, 10, 5}),
         {-2220.025700, -5796.883923, 19903.244768}},
        // Below the plane the leads take the values of the mirror point above it.
        {"open rectangle below", kRect, true, true, {50, 25, -30}, open_rect_ref({50, 25, -30}, {50, 25, 30}),
         {-1538.805545, 0, 6326.922982}},
    };
    EXPECT_NEAR(closedForm, 7485.908873, 1e-6);
    Io io;
    CONTROL_SETTINGS cs;
    cs.FTYPE = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // N + 1 vertex slots: the polygon routine; exactly 4 slots: the rectangle routine.
        for (int slots : {int(c.loop.size()) + 1, 4}) {
            if (slots == 4 && !c.regular) continue;
            const TX_LOOPS tx = one_loop(c.loop, slots);
            V3 B{};
            PRIMARYFIELD(c.open ? -1 : 1, 2, c.P, B, tx, cs, io.ctx);
            EXPECT_TRUE(close3(B, c.reference, 1e-9)) << slots << " slots";
            EXPECT_TRUE(close3(B, c.tabulated, 1e-9)) << slots << " slots";
        }
    }
    EXPECT_TRUE(io.console.lines().empty());
    EXPECT_TRUE(io.log.lines().empty());
}

// The closed-form rectangle routines always give counter-clockwise circulation; the
// polygon routines follow the vertex order. The open rectangle's z component is the
// same at mirror points above and below its plane.
TEST(PointFieldsTest, VertexOrderAndMirrorSymmetry) {
    Io io;
    const PlainLoop ccw = plain_loop(kRect), cw = plain_loop(reversed(kRect));
    for (const V3& P : {V3{50, 25, -30}, V3{30, 10, 5}, V3{140, -20, 12}}) {
        V3 a{}, b{};
        REGULARLOOP(ccw.view(), P, a, io.ctx);
        REGULARLOOP(cw.view(), P, b, io.ctx);
        EXPECT_TRUE(close3(b, a, 1e-12));
        REGULARDIP(ccw.view(), P, a, io.ctx);
        REGULARDIP(cw.view(), P, b, io.ctx);
        EXPECT_TRUE(close3(b, a, 1e-12));
        GENERALLOOP(ccw.view(), P, a);
        GENERALLOOP(cw.view(), P, b);
        EXPECT_TRUE(close3(b, neg(a), 1e-12));
        GENERALDIP(ccw.view(), P, a);
        GENERALDIP(cw.view(), P, b);
        EXPECT_TRUE(close3(b, neg(a), 1e-12));
    }
    for (auto dip : {GENERALDIP}) {
        V3 up{}, down{};
        dip(ccw.view(), {30, 10, 5}, up);
        dip(ccw.view(), {30, 10, -5}, down);
        EXPECT_NEAR(down[2], up[2], 1e-9 * std::fabs(up[2]));
        REGULARDIP(ccw.view(), {30, 10, 5}, up, io.ctx);
        REGULARDIP(ccw.view(), {30, 10, -5}, down, io.ctx);
        EXPECT_NEAR(down[2], up[2], 1e-9 * std::fabs(up[2]));
    }
}

TEST(PointFieldsTest, IsRegularLoop) {
    const double d895 = 89.5 * M_PI / 180, d89 = 89.0 * M_PI / 180;
    // Parallelogram with the angle `a` at vertex 1: sides 100 and 50.
    auto parallelogram = [](double a) {
        const V3 s{50 * std::cos(a), 50 * std::sin(a), 0};
        return std::vector<V3>{{0, 0, 0}, {100, 0, 0}, {100 + s[0], s[1], 0}, {s[0], s[1], 0}};
    };
    std::vector<V3> raised = kRect;
    raised[2][2] = 0.02;
    std::vector<V3> longer = kRect;  // right angles at vertices 1 and 2, side 2-3 longer by 0.2
    longer[2][1] = 50.2;
    struct Case {
        const char* name;
        std::vector<V3> v;
        int slots;
        bool expected;
    };
    const std::vector<Case> cases{
        {"rectangle", kRect, 4, true},
        {"5 slots", kRect, 5, false},
        {"vertex 3 raised by 0.02", raised, 4, false},
        {"corner of 89.5 degrees", parallelogram(d895), 4, true},
        {"corner of 89 degrees", parallelogram(d89), 4, false},
        {"side 2-3 longer by 0.2", longer, 4, false},
        {"turned by 0.6 rad", turned(kRect, 0.6, 50, 25), 4, true},
        {"clockwise", reversed(kRect), 4, true},
    };
    for (const Case& c : cases) EXPECT_EQ(ISREGULARLOOP(plain_loop(c.v, c.slots).view()), c.expected) << c.name;
}

TEST(PointFieldsTest, VectorHelpers) {
    EXPECT_EQ(NORM(std::vector<double>{3, 4}), 0.0);
    EXPECT_EQ(NORM(std::vector<double>{1, 2, 2, 0}), 0.0);
    EXPECT_EQ(NORM(std::vector<double>{2, -3, 6}), 7.0);
    const std::vector<double> ex{1, 0, 0}, ey{0, 1, 0}, v2{1, 2};
    EXPECT_EQ(CROSSPRODUCT(ex, ey), (V3{0, 0, 1}));
    EXPECT_EQ(CROSSPRODUCT(ey, ex), (V3{0, 0, -1}));
    EXPECT_EQ(CROSSPRODUCT(std::vector<double>{1, 2, 3}, std::vector<double>{4, 5, 6}), (V3{-3, 6, -3}));
    EXPECT_EQ(CROSSPRODUCT(ex, v2), (V3{0, 0, 0}));
    // One side term under four names; the unfloored form differs only near the wire.
    for (auto f : {HZX, HYX, HZY, HXY}) EXPECT_EQ(f(3, 4, 1), 3 / std::sqrt(26.0) * 4 / 17);
    EXPECT_EQ(HZX(1, 0.005, 0), 1 / std::sqrt(1.000025) * 0.005 / 1e-4);
    EXPECT_EQ(HXZ(1, 0.005, 0), 1 / std::sqrt(1.000025) * 0.005 / 0.000025);
    EXPECT_EQ(HYZ(3, 4, 1), HZX(3, 4, 1));
    EXPECT_EQ(HXZ(5, 0, 0), 0.0);
}

// Segment frames are right-handed and orthonormal, for flat and steep sides.
TEST(PointFieldsTest, SegmentFrame) {
    for (const V3& T : {V3{3, 4, 0}, V3{1, 2, 30}, V3{0, 0, -7}, V3{-2, 1, 1}}) {
        SegmentFrame f;
        ASSERT_TRUE(segment_frame({1, 1, 1}, {1 + T[0], 1 + T[1], 1 + T[2]}, f));
        EXPECT_NEAR(f.L, NORM(T), 1e-12);
        const V3 uxv = CROSSPRODUCT(f.u, f.v);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(uxv[i], f.w[i], 1e-12);
        EXPECT_NEAR(NORM(f.v), 1.0, 1e-15);
        EXPECT_NEAR(f.u[0] * f.v[0] + f.u[1] * f.v[1] + f.u[2] * f.v[2], 0.0, 1e-15);
    }
    SegmentFrame f;
    EXPECT_FALSE(segment_frame({1, 2, 3}, {1, 2, 3}, f));
}

TEST(PointFieldsTest, CircularLoopMatchesEllipticIntegrals) {
    const PlainLoop loop = plain_loop({{0, 0, 0}});
    struct Case {
        V3 P, expected;
    };
    const std::vector<Case> cases{
        {{0, 0, 0}, {0, 0, 1000}},
        {{0, 0, 25}, {0, 0, 715.541753}},
        {{10, 5, 3}, {19.618047, 9.809024, 1032.851083}},
        {{80, 20, 10}, {84.262572, 21.065643, -158.114590}},
        {{30, 0, -20}, {-361.933901, 0, 806.801472}},
        {{0.01, 0.02, -40}, {0, 0, 0}},  // near-axis branch off the axis
        {{35, -35, 60}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        V3 B{};
        CIRCULARLOOP(loop.view(), 50.0, c.P, B);
        const V3 exact = ref::circular_exact({0, 0, 0}, 50.0, c.P);
        EXPECT_TRUE(close3(B, exact, 1e-5)) << c.P[0] << "," << c.P[1] << "," << c.P[2];
        if (c.expected[2] != 0) {  // the tabulated values are the exact field
            EXPECT_TRUE(close3(exact, c.expected, 1e-8));
            EXPECT_TRUE(close3(B, c.expected, 1e-5));
        }
    }
    // The centre moves with slot 1 and the radius scales the field as 1/a.
    const PlainLoop moved = plain_loop({{200, -100, 30}});
    V3 a{}, b{};
    CIRCULARLOOP(moved.view(), 25.0, {205, -97.5, 31.5}, a);
    CIRCULARLOOP(loop.view(), 50.0, {10, 5, 3}, b);
    EXPECT_TRUE(close3(a, {2 * b[0], 2 * b[1], 2 * b[2]}, 1e-12));
    // Near the wire m is clamped: bounded, no longer exact.
    CIRCULARLOOP(loop.view(), 50.0, {49, 0, 0.5}, a);
    EXPECT_TRUE(finite3(a));
}

// A 3600-sided polygon inscribed in the circle carries nearly the field of the circle,
// 4*pi times CIRCULARLOOP's scale.
TEST(PointFieldsTest, CircularLoopMatchesManySidedPolygon) {
    std::vector<V3> v;
    const int n = 3600;
    for (int k = 0; k < n; ++k) v.push_back({50 * std::cos(2 * M_PI * k / n), 50 * std::sin(2 * M_PI * k / n), 0});
    const PlainLoop poly = plain_loop(v), circle = plain_loop({{0, 0, 0}});
    for (const V3& P : {V3{0, 0, 0}, V3{10, 5, 3}, V3{80, 20, 10}, V3{30, 0, -20}}) {
        V3 p{}, c{};
        GENERALLOOP(poly.view(), P, p);
        CIRCULARLOOP(circle.view(), 50.0, P, c);
        EXPECT_TRUE(close3(p, {4 * M_PI * c[0], 4 * M_PI * c[1], 4 * M_PI * c[2]}, 1e-5));
    }
}

// VMD in closed form, and a 1 m square loop (moment 1 A*m^2 for 1 A) far away.
TEST(PointFieldsTest, DipoleAndFarFieldLimit) {
    const PlainLoop dip = plain_loop({{10, 20, 5}});
    V3 B{};
    VMD(dip.view(), 1000.0, {10, 20, -95}, B);
    EXPECT_TRUE(close3(B, {0, 0, 200}, 1e-14));
    VMD(dip.view(), 1000.0, {110, 20, 5}, B);
    EXPECT_TRUE(close3(B, {0, 0, -100}, 1e-14));
    const PlainLoop square = plain_loop({{9.5, 19.5, 5}, {10.5, 19.5, 5}, {10.5, 20.5, 5}, {9.5, 20.5, 5}});
    for (const V3& P : {V3{10, 20, -195}, V3{210, 20, 5}, V3{130, -60, -90}, V3{-60, 100, 150}}) {
        V3 loop{}, vmd{};
        GENERALLOOP(square.view(), P, loop);
        VMD(dip.view(), 1.0, P, vmd);
        EXPECT_TRUE(close3(loop, vmd, 1e-4));
    }
}

// Degenerate geometry adds nothing from the element concerned; the rest is unchanged.
TEST(PointFieldsTest, DegenerateGeometryGivesSumOfOtherElements) {
    Io io;
    const V3 down{0, 0, -1};
    const PlainLoop rect = plain_loop(kRect), open = plain_loop(kRect);
    V3 B{}, R{};

    // Repeated vertex: the zero-length side is skipped, bit for bit.
    const PlainLoop rep = plain_loop({kRect[0], kRect[1], kRect[1], kRect[2], kRect[3]});
    for (const V3& P : {V3{50, 25, -30}, V3{30, 10, 5}}) {
        GENERALLOOP(rep.view(), P, B);
        GENERALLOOP(rect.view(), P, R);
        EXPECT_EQ(B, R);
        GENERALDIP(rep.view(), P, B);
        GENERALDIP(rect.view(), P, R);
        EXPECT_EQ(B, R);
    }
    // One vertex, or a closing side of zero length: nothing at all.
    GENERALLOOP(plain_loop({{1, 2, 3}}).view(), {0, 0, 0}, B);
    EXPECT_EQ(B, (V3{0, 0, 0}));
    GENERALDIP(plain_loop({{1, 2, 3}}).view(), {0, 0, 0}, B);
    EXPECT_EQ(B, (V3{0, 0, 0}));

    // Point on vertex 1: only sides 2->3 and 3->4 remain.
    const V3 on1 = kRect[0];
    const V3 sides23_34 = ref::add(ref::wire(kRect[1], kRect[2], on1), ref::wire(kRect[2], kRect[3], on1));
    GENERALLOOP(rect.view(), on1, B);
    EXPECT_TRUE(finite3(B));
    EXPECT_TRUE(close3(B, sides23_34, 1e-9));
    REGULARLOOP(rect.view(), on1, R, io.ctx);
    EXPECT_TRUE(close3(R, sides23_34, 1e-9));
    // Open loop at vertex 1: the same two sides and the lead at vertex 4.
    const V3 openOn1 = ref::add(sides23_34, ref::lead(kRect[3], down, +1.0, on1));
    GENERALDIP(open.view(), on1, B);
    EXPECT_TRUE(close3(B, openOn1, 1e-9));
    REGULARDIP(open.view(), on1, R, io.ctx);
    EXPECT_TRUE(close3(R, openOn1, 1e-9));

    // Point on the line of the lead at vertex 1, below the plane: three sides plus the
    // lead at vertex 4 (taken at the mirror point).
    const V3 P{0, 0, -20};
    const V3 expect = ref::add(ref::polygon(kRect, P, false), ref::lead(kRect[3], down, +1.0, {0, 0, 20}));
    GENERALDIP(open.view(), P, B);
    EXPECT_TRUE(close3(B, expect, 1e-9));
    REGULARDIP(open.view(), P, R, io.ctx);
    EXPECT_TRUE(close3(R, expect, 1e-9));

    // At the dipole itself.
    VMD(plain_loop({{1, 2, 3}}).view(), 1000.0, {1, 2, 3}, B);
    EXPECT_EQ(B, (V3{0, 0, 0}));
}

// Short rectangle sides are reported and the field is still returned.
TEST(PointFieldsTest, ShortSideDiagnostics) {
    {
        Io io;
        const PlainLoop loop = plain_loop({{10, 20, 0}, {10.5, 20, 0}, {10.5, 70, 0}, {10, 70, 0}});
        V3 B{}, G{};
        REGULARLOOP(loop.view(3), {10.25, 45, -10}, B, io.ctx);
        GENERALLOOP(loop.view(3), {10.25, 45, -10}, G);
        EXPECT_TRUE(close3(B, G, 1e-9));
        ASSERT_EQ(io.log.lines().size(), 1u);
        EXPECT_EQ(io.console.lines(), io.log.lines());
        const auto w = words(io.log.lines()[0]);
        ASSERT_EQ(w.size(), 8u);
        EXPECT_EQ(w[0], "dx=");
        EXPECT_EQ(std::stod(w[1]), 0.5);
        EXPECT_EQ(std::stod(w[2]), 0.0);
        EXPECT_EQ(std::stod(w[3]), 0.0);
        EXPECT_EQ(w[4], "txx(ng,2)=");
        EXPECT_EQ(std::stod(w[5]), 10.5);
        EXPECT_EQ(w[6], "txy(ng,2)=");
        EXPECT_EQ(std::stod(w[7]), 20.0);
    }
    {
        Io io;
        const PlainLoop loop = plain_loop({{0, 0, 0}, {0.8, 0, 0}, {0.8, 50, 0}, {0, 50, 0}});
        V3 B{}, G{};
        REGULARDIP(loop.view(7), {0.4, 25, 10}, B, io.ctx);
        GENERALDIP(loop.view(7), {0.4, 25, 10}, G);
        EXPECT_TRUE(close3(B, G, 1e-9));
        const auto log = io.log.lines();
        ASSERT_EQ(log.size(), 3u);
        EXPECT_EQ(log[0], " ");
        EXPECT_EQ(log[1], " **** WARNING: Tx loop x-dimension very small:");
        const auto w = words(log[2]);
        ASSERT_EQ(w.size(), 8u);
        EXPECT_EQ(w[0], "ng=");
        EXPECT_EQ(std::stoi(w[1]), 7);
        EXPECT_EQ(w[2], "length=");
        EXPECT_EQ(std::stod(w[3]), 0.8);
        EXPECT_EQ(w[4], "delX=");
        EXPECT_EQ(std::stod(w[5]), 0.8);
        EXPECT_EQ(w[6], "delY=");
        EXPECT_EQ(std::stod(w[7]), 0.0);
        EXPECT_EQ(io.console.lines(),
                  std::vector<std::string>{" **** WARNING: Tx loop x-dimension very small: see LOG file"});
    }
    {  // y side short as well
        Io io;
        const PlainLoop loop = plain_loop({{0, 0, 0}, {0.8, 0, 0}, {0.8, 0.6, 0}, {0, 0.6, 0}});
        V3 B{};
        REGULARDIP(loop.view(), {0.4, 0.3, 10}, B, io.ctx);
        EXPECT_TRUE(finite3(B));
        ASSERT_EQ(io.log.lines().size(), 6u);
        EXPECT_EQ(io.log.lines()[4], " **** WARNING: Tx loop y-dimension very small:");
        EXPECT_EQ(std::stod(words(io.log.lines()[5])[3]), 0.6);
        EXPECT_EQ(io.console.lines().size(), 2u);
    }
}

}  // namespace
}  // namespace kalvor::fields
