// Vector and clock utilities.
#include <gtest/gtest.h>

#include <numbers>
#include <vector>

#include "kalvor/utilities/utilities.hpp"

namespace kalvor::utilities {
namespace {

TEST(Utilities, NormAndCrossProduct) {
    // The norm of an empty vector is 0; for (3, 4, 12) it is the square root of 9 + 16 + 144 =
    // 169, that is 13.
    EXPECT_EQ(NORM({}), 0.0);
    const std::vector<double> v = {3, 4, 12};
    EXPECT_EQ(NORM(v), 13.0);
    // Only the first three components count, so 99 and 77 are ignored: (2*6 - 3*5, 3*4 - 1*6, 1*5
    // - 2*4) = (-3, 6, -3); a two-component vector throws instead.
    const std::vector<double> a = {1, 2, 3, 99}, b = {4, 5, 6, 77};
    EXPECT_EQ(CROSSPRODUCT(a, b), (std::array<double, 3>{-3, 6, -3}));
    EXPECT_THROW(CROSSPRODUCT(std::vector<double>{1, 2}, b), std::invalid_argument);
}

TEST(Utilities, RotateXY) {
    double x = 1, y = 0;
    // A positive angle turns the point clockwise: (1, 0) goes to (cos 45°, -sin 45°).
    ROTATEXY(std::numbers::pi / 4, x, y);
    EXPECT_DOUBLE_EQ(x, 0.7071067811865476);
    EXPECT_DOUBLE_EQ(y, -0.7071067811865475);
    // Angles that round to a multiple of 90 degrees leave the point where it is.
    for (double deg : {0.0, 89.6, 90.0, 270.2, -180.0}) {
        double px = 2, py = 3;
        ROTATEXY(deg * std::numbers::pi / 180, px, py);
        EXPECT_EQ(px, 2) << deg;
        EXPECT_EQ(py, 3) << deg;
    }
    double px = 2, py = 3;
    ROTATEXY(std::numbers::pi / 2 + 0.01, px, py);  // 90.6 degrees rounds to 91
    // A true quarter turn clockwise takes (2, 3) to (3, -2); the tolerance leaves room for the
    // extra fraction of a degree.
    EXPECT_NEAR(px, 3, 0.05);
    EXPECT_NEAR(py, -2, 0.05);
}

TEST(Utilities, WallTimeCountsFromMidnight) {
    // Only the last four fields (hour, minute, second, millisecond) count: 0, 0, 3, 250 gives
    // 3.25, and 23*3600 + 59*60 + 59.999 gives 86399.999; the first four fields, a negative fourth
    // included, change nothing.
    EXPECT_EQ(WALLTIME({2024, 6, 11, 120, 0, 0, 3, 250}), 3.25);
    EXPECT_EQ(WALLTIME({1999, 12, 31, -300, 23, 59, 59, 999}), 86399.999);
    // With no argument the clock is read, so only the range of a day can be checked.
    const double now = WALLTIME();
    EXPECT_GE(now, 0.0);
    EXPECT_LT(now, 86400.0);
}

TEST(Utilities, PrintKinds) {
    common::StringSink console, log;
    common::IoContext ctx{console, log};
    PRINT_KINDS(ctx);
    const auto l = console.lines();
    // Six lines, blank first and last; the kinds print their byte size last, 16 for r128 and 4 for
    // r32.
    ASSERT_EQ(l.size(), 6u);
    EXPECT_EQ(l[0], "");
    EXPECT_EQ(l[1], "   KIND = r128   1.00000000000000               16");
    EXPECT_EQ(l[3], "   KIND = r32    1.0000000               4");
    EXPECT_EQ(l[5], "");
    EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace kalvor::utilities
