// Collar look-up and the spare geometry helpers.
#include "pelgrin/geometry/collar_geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "../support/console_fixture.hpp"

namespace {

using namespace pelgrin::geometry;
using pelgrin_test::Console;
using pelgrin_test::temvals;
using pelgrin_test::withStop;

// Either spelling supplies a coordinate, and 0 is accepted. A missing key, a non-numeric value or
// an empty value leaves the NaN that C was filled with. No case prints anything.
TEST(Collars, EachCoordinateFromEitherSpelling) {
    const double N = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::vector<std::string> pairs;
        double x, y, z;
    };
    const std::vector<Case> cases{
        {{"COLLARX:500", "COLLARY:7000", "COLLARZ:300"}, 500, 7000, 300},
        {{"XCOLLAR:500", "YCOLLAR:7000", "ZCOLLAR:300"}, 500, 7000, 300},
        {{"COLLARX:500", "COLLARY:7000", "COLLARZ:0"}, 500, 7000, 0},
        {{"COLLARY:7000", "COLLARZ:-20"}, N, 7000, -20},
        {{"COLLARX:ABC", "COLLARY:7000", "ZCOLLAR:300"}, N, 7000, 300},
        {{"XCOLLAR:1", "COLLARX:"}, 1, N, N},
        {{}, N, N, N},
    };
    for (const auto& c : cases) {
        Console con;
        common::Array1<double> C(3, N);
        GETCOLLARS(con.ctx, temvals(c.pairs), C);
        const double want[3] = {c.x, c.y, c.z};
        for (int k = 1; k <= 3; ++k) {
            if (std::isnan(want[k - 1])) EXPECT_TRUE(std::isnan(C(k))) << k;
            else EXPECT_EQ(C(k), want[k - 1]) << k;
        }
        EXPECT_TRUE(con.lines().empty());
    }
    // A second X under the other spelling stops the run, even with an equal value. The earlier
    // case, whose COLLARX value is empty, does not stop.
    EXPECT_EQ(pelgrin_test::expectStop([](common::IoContext& ctx) {
                  common::Array1<double> C(3, 0.0);
                  GETCOLLARS(ctx, temvals({"COLLARX:1", "COLLARY:2", "COLLARZ:3", "XCOLLAR:1"}), C);
              }),
              withStop({"", " >>>>> ERROR (getCollars@m_TemFile)",
                        "       Could not find valid Collar coordinates in header", "", " Leaving now...\n\n", ""}));
}

// The unit square in counter-clockwise order gives area 1 and cw false. Swapping vertices 2 and 4
// reverses the order and sets cw true. Only the first call, with reporting on, prints the info
// line.
TEST(SpareGeometry, AreaMethodOneLineDirectionAndRotation) {
    Console con;
    common::Array2<double> V(4, 3, 0.0);
    const double sq[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 1; k <= 4; ++k) { V(k, 1) = sq[k - 1][0]; V(k, 2) = sq[k - 1][1]; }
    double area = 0;
    bool cw = true;
    CALCULATETXAREAMETHOD1(con.ctx, 4, V, area, true, cw);
    EXPECT_EQ(area, 1.0);
    EXPECT_FALSE(cw);
    std::swap(V(2, 1), V(4, 1));
    std::swap(V(2, 2), V(4, 2));
    CALCULATETXAREAMETHOD1(con.ctx, 4, V, area, false, cw);
    EXPECT_EQ(area, 1.0);
    EXPECT_TRUE(cw);
    EXPECT_EQ(con.lines(), std::vector<std::string>{"  info: Tx loop vertices in TEM file are defined anticlockwise."});

    // Fills 1-based X, Y and Z arrays sized to the given points.
    auto pts = [](std::vector<std::array<double, 3>> p, common::Array1<double>& X, common::Array1<double>& Y,
                  common::Array1<double>& Z) {
        X.resize(std::ptrdiff_t(p.size())); Y.resize(X.size()); Z.resize(X.size());
        for (std::size_t i = 0; i < p.size(); ++i) {
            X(std::ptrdiff_t(i + 1)) = p[i][0]; Y(std::ptrdiff_t(i + 1)) = p[i][1]; Z(std::ptrdiff_t(i + 1)) = p[i][2];
        }
    };
    common::Array1<double> X, Y, Z;
    std::string dir;
    pts({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}}, X, Y, Z);
    // The direction names the coordinate that varies along the points: X for a run east, Z for a
    // run downward. A single point has no variation and stops.
    GETLINEDIRECTION(con.ctx, 3, X, Y, Z, dir);
    EXPECT_EQ(dir, "X");
    pts({{0, 0, 0}, {0, 0, -10}, {0, 0, -20}}, X, Y, Z);
    GETLINEDIRECTION(con.ctx, 3, X, Y, Z, dir);
    EXPECT_EQ(dir, "Z");
    pts({{0, 0, 0}}, X, Y, Z);
    EXPECT_EQ(pelgrin_test::expectStop([&](common::IoContext& ctx) { GETLINEDIRECTION(ctx, 1, X, Y, Z, dir); }),
              withStop({"", " >>>>> ERROR in Subroutine s_GetLineDirection (getLineDirection\"m_TemFile):",
                        "       Problem detecting most active coordinate", "", " Leaving now...\n\n", ""}));

    // Angle 0 only moves every point by the centre of the first loop; a quarter turn is clockwise.
    common::Array2<double> TX(1, 4), TY(1, 4);
    // This square has its centre at (10,20). Angle 0 only subtracts it, so (12,22) becomes (2,2)
    // and the receiver (10,25) becomes (0,5). The second call finds the shifted loop centred at
    // (0,0), so only the turn acts, taking (0,5) to (5,0).
    const double cx[4] = {12, 8, 8, 12}, cy[4] = {22, 22, 18, 18};
    for (int k = 1; k <= 4; ++k) { TX(1, k) = cx[k - 1]; TY(1, k) = cy[k - 1]; }
    common::Array1<double> RX(1, 10.0), RY(1, 25.0);
    COORDINATEROTATION(0.0, TX, TY, RX, RY);
    EXPECT_EQ(TX(1, 1), 2.0);
    EXPECT_EQ(TY(1, 1), 2.0);
    EXPECT_EQ(RX(1), 0.0);
    EXPECT_EQ(RY(1), 5.0);
    COORDINATEROTATION(M_PI / 2, TX, TY, RX, RY);
    EXPECT_NEAR(RX(1), 5.0, 1e-12);
    EXPECT_NEAR(RY(1), 0.0, 1e-12);
}

}  // namespace
