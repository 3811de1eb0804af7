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

// Truncation toward zero (never floor) up to the ends of each integer's range: every value
// that passes the range test truncates to one the integer holds.
TEST(Conversions, TruncationTowardZeroToTheRangeEnds) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case32 {
        double x;
        std::optional<int32_t> want;
    } cases32[] = {
        {0.9, 0}, {-0.9, 0}, {-1e-300, 0}, {-3.999999, -3}, {3.999999, 3},
        {-2147483648.9990001, -2147483647 - 1}, {-2147483649.0, std::nullopt}, {2147483647.999, 2147483647},
        {inf, std::nullopt}, {-inf, std::nullopt}, {-std::nan(""), std::nullopt},
    };
    for (const auto& c : cases32) EXPECT_EQ(int_checked(c.x), c.want) << c.x;
    struct Case64 {
        double x;
        std::optional<int64_t> want;
    } cases64[] = {
        {-7.5, -7}, {7.5, 7}, {-0.5, 0},
        {9223372036854774784.0, int64_t(9223372036854774784LL)},  // the largest double below 2^63
        {9223372036854775808.0, std::nullopt},
        {-9223372036854775808.0, std::numeric_limits<int64_t>::min()},
        {-9223372036854777856.0, std::nullopt},  // the next double below -2^63
        {std::nan(""), std::nullopt}, {-inf, std::nullopt},
    };
    for (const auto& c : cases64) EXPECT_EQ(int64_checked(c.x), c.want) << c.x;
}

// Values that read without error but must not be used: NaN fails every check (a plain
// comparison such as "x < lo" would let it through), so do the infinities the parser
// makes of overflowing text; bounds are inclusive or exclusive as named.
TEST(Conversions, ValueChecks) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    struct Case {
        const char* what;
        Status got, want;
    } cases[] = {
        {"finite", require_finite(0.0, -1e308, 5e-324), Ok},
        {"finite NaN", require_finite(1.0, nan), BadValue},
        {"finite -Inf", require_finite(-inf), BadValue},
        {"finite float", require_finite(3.4e38f, 1.0), Ok},
        {"range low end", require_in_range(0.0, 0.0, 100.0), Ok},
        {"range high end", require_in_range(100.0, 0.0, 100.0), Ok},
        {"range above", require_in_range(100.5, 0.0, 100.0), BadValue},
        {"range NaN", require_in_range(nan, 0.0, 100.0), BadValue},
        {"at least equal", require_at_least(1.0, 1.0), Ok},
        {"at least below", require_at_least(0.999, 1.0), BadValue},
        {"at least +Inf", require_at_least(inf, 0.0), BadValue},
        {"above tiny", require_above(1e-300, 0.0), Ok},
        {"above zero", require_above(0.0, 0.0), BadValue},
        {"above -0", require_above(-0.0, 0.0), BadValue},
        {"above NaN", require_above(nan, 0.0), BadValue},
        {"count zero", require_count(0, 99), Ok},
        {"count limit", require_count(99, 99), Ok},
        {"count over", require_count(100, 99), BadValue},
        {"count negative", require_count(-5, 99), BadValue},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;

    const double row[] = {1.0, 2.0, inf};
    EXPECT_EQ(require_finite(std::span<const double>(row, 2)), Ok);
    EXPECT_EQ(require_finite(std::span<const double>(row)), BadValue);
    EXPECT_EQ(require_finite(std::span<const double>()), Ok);

    // Text that reads without error into a non-finite value: the check is what refuses it.
    for (const char* text : {"NaN", "-Infinity", "1e309", "1D+400"}) {
        double v = 0.0;
        ASSERT_EQ(listRead(std::string_view(text), v), Ok) << text;
        EXPECT_EQ(require_finite(v), BadValue) << text;
    }
    float f = 0.0f;  // finite as a double, beyond the single-precision range
    ASSERT_EQ(listRead(std::string_view("4e38"), f), Ok);
    EXPECT_EQ(require_finite(f), BadValue);
    const float times[] = {0.1f, f};
    EXPECT_EQ(require_finite(std::span<const float>(times)), BadValue);
}
