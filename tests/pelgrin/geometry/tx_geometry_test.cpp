// Loop corners of every station for moving, Slingram, fixed-loop and downhole surveys.
#include "pelgrin/geometry/tx_geometry.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "../support/console_fixture.hpp"
#include "pelgrin/geometry/loop_approximation.hpp"

namespace {

using namespace pelgrin::geometry;
using pelgrin_test::Console;
using pelgrin_test::temvals;

// Builds one receiver station per list entry in the 1-based RXX, RXY and RXZ arrays, so list entry
// 0 becomes station 1. The line direction flag is stored as given, and every other field keeps its
// default.
TX_GEOMETRY stations(std::vector<std::array<double, 3>> st, const std::string& dir) {
    TX_GEOMETRY g;
    const auto n = std::ptrdiff_t(st.size());
    g.RXX.resize(n);
    g.RXY.resize(n);
    g.RXZ.resize(n);
    for (std::ptrdiff_t i = 1; i <= n; ++i) {
        g.RXX(i) = st[std::size_t(i - 1)][0];
        g.RXY(i) = st[std::size_t(i - 1)][1];
        g.RXZ(i) = st[std::size_t(i - 1)][2];
    }
    g.LINEDIRECTIONFLAG = dir;
    return g;
}

using Corners = std::vector<std::array<double, 2>>;

// Corners must match exactly and in order 1 to 4, with c[k-1] holding the x and y of corner k.
// Every corner's height must equal z.
void expectCorners(const TX_GEOMETRY& g, int s, const Corners& c, double z) {
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(g.TXX(s, k), c[std::size_t(k - 1)][0]) << "corner " << k;
        EXPECT_EQ(g.TXY(s, k), c[std::size_t(k - 1)][1]) << "corner " << k;
        EXPECT_EQ(g.TXZ(s, k), z);
    }
}

TEST(SetTxCoordinates, MovingLoopAndSlingram) {
    struct Case {
        std::string config, dir;
        std::array<float, 2> sep;
        Corners corners;
        double lside, across, rxx, rxy;
    };
    const std::vector<Case> cases{
        {"INLOOP", "EW", {0, 0}, {{120, 210}, {80, 210}, {80, 190}, {120, 190}}, 40, 20, 100, 200},
        {"INLOOP", "??", {0, 0}, {{120, 210}, {80, 210}, {80, 190}, {120, 190}}, 40, 20, 100, 200},
        {"INLOOP", "NS", {0, 0}, {{110, 220}, {90, 220}, {90, 180}, {110, 180}}, 20, 40, 100, 200},
        {"SLINGRAM", "EW", {60, 0}, {{150, 210}, {110, 210}, {110, 190}, {150, 190}}, 40, 20, 70, 200},
        {"SLINGRAM", "EW", {-60, 0}, {{90, 210}, {50, 210}, {50, 190}, {90, 190}}, 40, 20, 130, 200},
    };
    for (const auto& c : cases) {
        Console con;
        TX_GEOMETRY g = stations({{100, 200, 10}}, c.dir);
        g.TxRxSeparationAlong = c.sep;
        SETTXCOORDINATES(con.ctx, temvals({"CONFIG:" + c.config, "LSIDE:40", "LSIDEACROSS:20"}), g);
        EXPECT_EQ(g.TXCONFIG, c.config == "INLOOP" ? "ML" : "SL");
        expectCorners(g, 1, c.corners, 10);
        EXPECT_EQ(g.LSIDE, c.lside);
        EXPECT_EQ(g.LSIDEACROSS, c.across);
        EXPECT_EQ(g.LOOPAREA, 800);
        EXPECT_EQ(g.RXX(1), c.rxx);
        EXPECT_EQ(g.RXY(1), c.rxy);
        EXPECT_TRUE(con.lines().empty());
    }
}

// The separation is halved in single precision before it is widened, so the receiver lands on
// −double(0.1f / 2.0f) and not on the double −0.05.
TEST(SetTxCoordinates, SlingramHalvesAreSinglePrecision) {
    Console con;
    TX_GEOMETRY g = stations({{0.0, 0.0, 0.0}}, "EW");
    g.TxRxSeparationAlong = {0.1f, 0.0f};
    SETTXCOORDINATES(con.ctx, temvals({"CONFIG:SLINGRAM", "LSIDE:40"}), g);
    EXPECT_EQ(g.RXX(1), -double(0.1f / 2.0f));
    EXPECT_NE(g.RXX(1), -0.05);
}

// Fifty trials seeded with 7 alternate NS and EW and put two stations anywhere in ±1e5; t a
// multiple of 3 gives Slingram, the rest moving loop. The four corners of each station must
// enclose a × b to a relative 1e-6, and the area routine must reset the flag from 3 to 0.
TEST(SetTxCoordinates, CornersOfAnyStationSpanTheLoopArea) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> U(-1e5, 1e5), S(1, 500);
    for (int t = 0; t < 50; ++t) {
        Console con;
        const double a = S(rng), b = S(rng);
        TX_GEOMETRY g = stations({{U(rng), U(rng), 1}, {U(rng), U(rng), 2}}, t % 2 ? "NS" : "EW");
        g.TxRxSeparationAlong = {float(S(rng)), 0.0f};
        char pa[64], pb[64];
        // %.17g prints enough digits for the side to read back as the same double.
        std::snprintf(pa, sizeof pa, "LSIDE:%.17g", a);
        std::snprintf(pb, sizeof pb, "LSIDEACROSS:%.17g", b);
        SETTXCOORDINATES(con.ctx, temvals({t % 3 ? "CONFIG:INLOOP" : "CONFIG:SLINGRAM", pa, pb}), g);
        for (int s = 1; s <= 2; ++s) {
            // Only the x and y columns are filled, because the area is taken in plan view.
            common::Array2<double> V(4, 3);
            for (int k = 1; k <= 4; ++k) {
                V(k, 1) = g.TXX(s, k);
                V(k, 2) = g.TXY(s, k);
            }
            double area = 0;
            int flag = 3;
            CALCULATETXAREAMETHOD2(con.ctx, 4, V, area, false, flag);
            EXPECT_NEAR(area, a * b, 1e-6 * a * b);
            EXPECT_EQ(flag, 0);
        }
    }
}

// kRect walks (0,0), (0,200), (300,200), (300,0): up, then right. That order is clockwise around a
// 300 × 200 rectangle of area 60000.
const std::vector<std::string> kRect{"LV1X:0", "LV1Y:0", "LV1Z:0", "LV2X:0", "LV2Y:200", "LV2Z:0",
                                     "LV3X:300", "LV3Y:200", "LV3Z:0", "LV4X:300", "LV4Y:0", "LV4Z:0"};
// kDiamond walks a square turned on its corner with diagonals of 100, anticlockwise; its area is
// 100 × 100 / 2 = 5000.
const std::vector<std::string> kDiamond{"LV1X:50", "LV1Y:0", "LV1Z:0", "LV2X:100", "LV2Y:50", "LV2Z:0",
                                        "LV3X:50", "LV3Y:100", "LV3Z:0", "LV4X:0", "LV4Y:50", "LV4Z:0"};

// The number after the text of a console line.
double valueAfter(const std::string& line, const std::string& text) {
    // A wrong prefix fails the test, but parsing still goes ahead. strtod gives 0 when no number
    // follows.
    EXPECT_EQ(line.substr(0, text.size()), text);
    return std::strtod(line.c_str() + text.size(), nullptr);
}

// With KALV2 output the fixed loop keeps its polygon. No per-station corners are built, the exact
// area 60000 and the vertex count are stored, and the clockwise order sets CLOCKWISEFLAG to −1.
// The second console line, which holds the exact area, is not compared.
TEST(SetTxCoordinates, FixedLoopPolygonForm) {
    Console con;
    TX_GEOMETRY g = stations({{1, 2, 3}}, "EW");
    g.OUTPUTFORMAT = "KALV2";
    std::vector<std::string> pairs{"CONFIG:FIXED"};
    pairs.insert(pairs.end(), kRect.begin(), kRect.end());
    SETTXCOORDINATES(con.ctx, temvals(pairs), g);
    EXPECT_EQ(g.TXX.size(), 0);
    EXPECT_EQ(g.LOOPAREA, 60000);
    EXPECT_EQ(g.NRVERTICES, 4);
    EXPECT_EQ(g.CLOCKWISEFLAG, -1);
    const auto l = con.lines();
    ASSERT_EQ(l.size(), 5u);
    EXPECT_EQ(l[0], "  info: Tx loop vertices in TEM file are defined clockwise.");
    EXPECT_EQ(std::vector<std::string>(l.begin() + 2, l.end()),
              (std::vector<std::string>{"", " output FL as KALV2 format", ""}));
}

// With no output format set, the messages name KALV and the polygon is reduced to four corners per
// station. For the rectangle, method 1 gives 60000 and method 2 gives 30000. For the diamond,
// method 1 gives its 100 × 100 bounding box, 10000, and method 2 gives 5000. Each time the final
// area is the one equal to the exact area, so the ratio prints as 1.
TEST(SetTxCoordinates, FourVertexFormPicksTheCloserApproximation) {
    struct Case {
        std::string config;
        std::vector<std::string> verts;
        std::vector<double> firstCorner;  // x, y
        double a1, a2, final_, exact;
        std::string orientation;
    };
    const std::vector<Case> cases{
        {"FIXEDLOOP", kRect, {0, 0}, 60000, 30000, 60000, 60000, "clockwise"},
        {"DOWNHOLE", kDiamond, {0, 50}, 10000, 5000, 5000, 5000, "anticlockwise"},
    };
    for (const auto& c : cases) {
        Console con;
        TX_GEOMETRY g = stations({{1, 2, 3}, {4, 5, 6}}, "EW");
        std::vector<std::string> pairs{"CONFIG:" + c.config};
        pairs.insert(pairs.end(), c.verts.begin(), c.verts.end());
        SETTXCOORDINATES(con.ctx, temvals(pairs), g);
        ASSERT_EQ(g.TXX.size1(), 2);
        // Station 2 is checked. The rectangle's first corner is (0, 0); the diamond's is (0, 50),
        // its vertex with the least x.
        EXPECT_EQ(g.TXX(2, 1), c.firstCorner[0]);
        EXPECT_EQ(g.TXY(2, 1), c.firstCorner[1]);
        EXPECT_EQ(g.LOOPAREA, c.exact);
        const auto l = con.lines();
        ASSERT_EQ(l.size(), 10u);
        EXPECT_EQ(l[0], "  info: Tx loop vertices in TEM file are defined " + c.orientation + ".");
        EXPECT_EQ(valueAfter(l[1], "  info: Tx loop area {exact}    "), c.exact);
        const std::string code = c.config == "DOWNHOLE" ? "DH" : "FL";
        EXPECT_EQ(l[2], "");
        EXPECT_EQ(l[3], " output " + code + " as KALV format");
        EXPECT_EQ(l[5], "  info: 4 vertex Tx is required for #KALV output format.");
        EXPECT_EQ(valueAfter(l[6], "  info: Tx loop approx area by method1 "), c.a1);
        EXPECT_EQ(valueAfter(l[7], "  info: Tx loop approx area by method2 "), c.a2);
        EXPECT_EQ(valueAfter(l[8], "  info: Tx loop approx area FINAL = "), c.final_);
        EXPECT_EQ(valueAfter(l[9], "  info: final ratio approx/exact  = "), 1.0);
    }
}

// Two vertices on one line enclose no area, so the last line reads "undefined" instead of a ratio
// over a zero exact area.
TEST(SetTxCoordinates, ZeroAreaLoopHasNoRatio) {
    Console con;
    TX_GEOMETRY g = stations({{0, 0, 0}}, "EW");
    SETTXCOORDINATES(con.ctx,
                     temvals({"CONFIG:FIXED", "LV1X:0", "LV1Y:0", "LV1Z:0", "LV2X:10", "LV2Y:10", "LV2Z:0"}), g);
    EXPECT_EQ(con.lines().back(), "  info: final ratio approx/exact  = undefined");
    EXPECT_EQ(g.LOOPAREA, 0.0);
}

}  // namespace
