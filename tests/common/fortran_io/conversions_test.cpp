#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/fortran_io/fio.hpp"

using namespace common::fio;

TEST(Conversions, NintChecked) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double x;
        std::optional<int32_t> want;
    } cases[] = {
        {2.5, 3}, {-2.5, -3}, {0.49999999999999994, 0}, {-0.5, -1}, {1.4999999999999998, 1},
        {2147483647.4, 2147483647}, {2147483647.5, std::nullopt}, {-2147483648.4, -2147483647 - 1},
        {-2147483648.5, std::nullopt}, {3e9, std::nullopt}, {-3e9, std::nullopt},
        {std::nan(""), std::nullopt}, {inf, std::nullopt}, {-inf, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(nint_checked(c.x), c.want) << c.x;
}

TEST(Conversions, TruncationAnd64Bit) {
    EXPECT_EQ(int_checked(2.7), 2);
    EXPECT_EQ(int_checked(-2.7), -2);
    EXPECT_EQ(int_checked(2147483647.9), 2147483647);
    EXPECT_EQ(int_checked(2147483648.0), std::nullopt);
    EXPECT_EQ(int_checked(-2147483648.9), -2147483647 - 1);
    EXPECT_EQ(int_checked(std::nan("")), std::nullopt);
    EXPECT_EQ(nint64_checked(3e9), int64_t(3000000000));
    EXPECT_EQ(nint64_checked(-2.5), -3);
    EXPECT_EQ(nint64_checked(9.3e18), std::nullopt);
    EXPECT_EQ(int64_checked(-9.2e18), int64_t(-9200000000000000000LL));
    EXPECT_EQ(int64_checked(std::numeric_limits<double>::infinity()), std::nullopt);
    // ANINT rounds halves away from zero; MOD truncates, MODULO follows the divisor.
    EXPECT_EQ(std::round(-2.5), -3.0);
    EXPECT_EQ(-7 % 2, -1);
    EXPECT_EQ(modulo(-7, 2), 1);
    EXPECT_EQ(modulo(7, -2), -1);
}
