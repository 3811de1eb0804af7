// Decoding of cell counts, positions, packed flag values, PFLAG and datum order.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "kalvor/state/encodings.hpp"

namespace kalvor {
namespace {

TEST(KalvorEncodings, CellCount) {
    struct Case {
        int NC, cells;
    };
    const Case cases[] = {{5, 5}, {-5, 4}, {1, 1}, {-1, 0}, {0, 0}, {INT_MIN, INT_MAX}};
    for (const auto& c : cases) EXPECT_EQ(cell_count(c.NC), c.cells) << c.NC;
}

TEST(KalvorEncodings, FlagValues) {
    struct Case {
        double F;
        int flag, unit;
    };
    // The values as the writer packs them: f + u/100, or f - u/100 for negative flags.
    const Case cases[] = {{1.05, 1, 5},   {0.12, 0, 12},  {-3.07, -3, 7}, {2.05, 2, 5},
                          {-1.5, -1, 50}, {0.99, 0, 99},  {2.0, 2, 0},    {-0.05, 0, 5}};
    for (const auto& c : cases) {
        const auto v = decode_flag_value(c.F);
        ASSERT_TRUE(v) << c.F;
        EXPECT_EQ(v->flag, c.flag) << c.F;
        EXPECT_EQ(v->unit, c.unit) << c.F;
    }
    EXPECT_FALSE(decode_flag_value(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(decode_flag_value(1e30));
}

TEST(KalvorEncodings, Pflag) {
    struct Case {
        double PFLAG;
        int unit, digit;
    };
    const Case cases[] = {{7.1, 7, 1}, {7.0, 7, 0}, {7.05, 7, 0}, {12.1, 12, 1}, {99.1, 99, 1}};
    for (const auto& c : cases) {
        const auto v = decode_pflag(c.PFLAG);
        ASSERT_TRUE(v) << c.PFLAG;
        EXPECT_EQ(v->unit, c.unit) << c.PFLAG;
        EXPECT_EQ(v->digit, c.digit) << c.PFLAG;
    }
    // 7.1 is held just below 7.1: without the offset its digit would be 0 (a free cell).
    EXPECT_EQ(int(10 * (7.1 - 7)), 0);
    EXPECT_FALSE(decode_pflag(std::numeric_limits<double>::infinity()));
}

TEST(KalvorEncodings, ColumnOfPosition) {
    CONTROL_SETTINGS s;
    s.X0 = 1000;
    s.Y0 = 5000;
    s.XPMIN = 0;
    s.YPMIN = 200;  // the grid starts 200 m north of the origin
    s.DX = 100;
    s.DY = 50;
    s.NLX = 10;
    s.NLY = 4;
    struct Case {
        double E, N;
        bool inside;
        int IX, IY;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {1050, 5225, true, 1, 1},     // centre of the first column
        {1250, 5275, true, 3, 2},     // centre of column (3, 2)
        {1100, 5225, true, 2, 1},     // half-way between two centres: halves away from zero
        {1000.001, 5200.001, true, 1, 1},
        {1950, 5375, true, 10, 4},    // last column
        {1000, 5225, false, 0, 0},    // half a column west of the first centre
        {2000, 5225, false, 0, 0},    // half a column east of the last centre
        {1050, 5200, false, 0, 0},    // half a row south
        {1050, 5400, false, 0, 0},    // half a row north
        {nan, 5225, false, 0, 0},
        {1050, std::numeric_limits<double>::infinity(), false, 0, 0},
        {1e300, 5225, false, 0, 0},
    };
    for (const auto& c : cases) {
        const auto col = column_of_position(c.E, c.N, s);
        ASSERT_EQ(bool(col), c.inside) << c.E << " " << c.N;
        if (!col) continue;
        EXPECT_EQ(col->IX, c.IX) << c.E << " " << c.N;
        EXPECT_EQ(col->IY, c.IY) << c.E << " " << c.N;
        EXPECT_EQ(col->LIX, c.IX + (c.IY - 1) * s.NLX);
    }
}

TEST(KalvorEncodings, DatumIndex) {
    // Station 1 channels 1..3, then station 2: consecutive data per station.
    EXPECT_EQ(datum_index(1, 1, 3), 1);
    EXPECT_EQ(datum_index(1, 3, 3), 3);
    EXPECT_EQ(datum_index(2, 1, 3), 4);
    EXPECT_EQ(datum_index(5, 2, 4), 18);
}

}  // namespace
}  // namespace kalvor
