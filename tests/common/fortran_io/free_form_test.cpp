#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/fortran_io/fio.hpp"

using namespace common::fio;

// The layout of free-form lines (blanks, field widths, the exponent slot).
TEST(FreeForm, Lines) {
    EXPECT_EQ(freeLine("ITR=", 3), " ITR=           3");
    EXPECT_EQ(freeLine(3, "x"), "           3 x");
    EXPECT_EQ(freeLine("SIG=", 1.5), " SIG=   1.50000000000000     ");
    EXPECT_EQ(freeLine(0.01), "   1.00000000000000E-002");
    EXPECT_EQ(freeLine("R=", 1.0 / 3, 2.0 / 3 * 1e-5), " R=  0.333333333333333        6.66666666666667E-006");
    EXPECT_EQ(freeLine(1e14, 1e15), "   100000000000000.        1.00000000000000E+015");
    EXPECT_EQ(freeLine(0.0, -0.0), "   0.00000000000000       -0.00000000000000     ");
    EXPECT_EQ(freeLine(-2.5e-300), "  -2.50000000000000E-300");
    EXPECT_EQ(freeLine(0.1f), "  0.10000000    ");
    EXPECT_EQ(freeLine(1e-5f), "   9.9999997E-06");
    EXPECT_EQ(freeLine(ReadBack{0.1}), "  0.10000000000000001     ");
    EXPECT_EQ(freeLine(), "");
    EXPECT_EQ(freeLine(" "), "  ");
    EXPECT_EQ(freeLine("a ", "b"), " a b");
    EXPECT_EQ(freeLine(-12345678901LL), " -12345678901");
    EXPECT_EQ(freeLine(std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity()),
              "                     NaN               -Infinity");
    std::vector<int> v{1, 2};
    EXPECT_EQ(freeLine("N", v), " N           1           2");
}

// Free-form numbers are compared by value: the written text reads back to the value
// rounded to 15 (double) or 8 (float) digits, and exactly with the 17-digit form.
TEST(FreeForm, ValuesReadBack) {
    const double xs[] = {1.0 / 3, -2.0 / 7 * 1e-9, 6.02214076e23, 123456.789, 0.1, 99999999999999.99, 1e-1,
                         0.099999999999999999, 1e300, -4.9e-324};
    for (double x : xs) {
        double back = 0;
        ASSERT_EQ(listRead(freeLine(x), back), Ok);
        char want[64];
        std::snprintf(want, sizeof want, "%.14e", x);
        EXPECT_EQ(back, std::strtod(want, nullptr)) << x;
        ASSERT_EQ(listRead(freeLine(ReadBack{x}), back), Ok);
        EXPECT_EQ(back, x);
        EXPECT_EQ(freeLine(ReadBack{x}).size(), 26u) << freeLine(ReadBack{x});
        EXPECT_EQ(freeLine(x).size(), 24u) << freeLine(x);
    }
    float f = 0;
    ASSERT_EQ(listRead(freeLine(1.0f / 3), f), Ok);
    EXPECT_EQ(f, 1.0f / 3);
}

// Writing into a kept buffer gives the same line and replaces what the buffer held.
TEST(FreeForm, LineIntoBufferReplacesItsContent) {
    std::string out(200, 'x');
    freeLineInto(out, 7, 2, ReadBack{0.1}, ReadBack{-1e-300});
    EXPECT_EQ(out, freeLine(7, 2, ReadBack{0.1}, ReadBack{-1e-300}));
    freeLineInto(out, "NG LCOUNT");
    EXPECT_EQ(out, " NG LCOUNT");
    freeLineInto(out);
    EXPECT_EQ(out, "");
}
