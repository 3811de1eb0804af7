// Direction cosines of a declination and an inclination.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "kalvor/model_file/dircos.hpp"

namespace kalvor::model_file {
namespace {

TEST(Dircos, AxisDirections) {
    struct Case {
        double dec, inc;
        double x, y, z;
    };
    // The degree factor is 0.017453293, not pi/180: a right angle misses by about 4e-8.
    const Case cases[] = {
        {0, 0, 0, 1, 0},     // north, horizontal
        {90, 0, 1, 0, 0},    // east
        {0, 90, 0, 0, -1},   // straight down
        {180, 0, 0, -1, 0},  // south
        {-90, 45, -std::sqrt(0.5), 0, -std::sqrt(0.5)},
    };
    for (const auto& c : cases) {
        const auto v = DIRCOS(c.dec, c.inc);
        EXPECT_NEAR(v[0], c.x, 1e-7) << c.dec << " " << c.inc;
        EXPECT_NEAR(v[1], c.y, 1e-7) << c.dec << " " << c.inc;
        EXPECT_NEAR(v[2], c.z, 1e-7) << c.dec << " " << c.inc;
    }
    const auto north = DIRCOS(0, 0);
    EXPECT_EQ(north[0], 0.0);
    EXPECT_EQ(north[1], 1.0);
    EXPECT_EQ(north[2], -0.0);
}

TEST(Dircos, FactorIsTheRoundedDegree) {
    // sin(90 * 0.017453293) differs from 1 in the 16th digit, while cos differs from 0
    // by the factor's own error times 90: proof that the factor is not pi/180.
    const auto v = DIRCOS(90, 0);
    EXPECT_NEAR(v[1], std::cos(90 * 0.017453293), 1e-18);
    EXPECT_GT(std::fabs(v[1]), 1e-8);
}

TEST(Dircos, RandomAnglesGiveUnitVectors) {
    std::mt19937 gen(12345);
    std::uniform_real_distribution<double> dec(-360, 360), inc(-90, 90);
    for (int i = 0; i < 200; ++i) {
        const double d = dec(gen), n = inc(gen);
        const auto v = DIRCOS(d, n);
        EXPECT_NEAR(v[0] * v[0] + v[1] * v[1] + v[2] * v[2], 1.0, 1e-14);
        // Horizontal part points along the declination, clockwise from north.
        const double a = d * DIRCOS_DEG;
        EXPECT_NEAR(v[0] * std::cos(a) - v[1] * std::sin(a), 0.0, 1e-14);
    }
    common::Array1<double> V(3);
    DIRCOS(30, 60, V);
    const auto w = DIRCOS(30, 60);
    EXPECT_EQ(V(1), w[0]);
    EXPECT_EQ(V(2), w[1]);
    EXPECT_EQ(V(3), w[2]);
}

}  // namespace
}  // namespace kalvor::model_file
