// Column centres: anchored at the west edge in x, centred on the middle northing in y.
#include <gtest/gtest.h>

#include "kalvor/model_file/assign_xpyp.hpp"

namespace kalvor::model_file {
namespace {

TEST(AssignXpyp, GridOfThreeByTwo) {
    struct Case {
        double XPMAX, YPMAX;
        double x[3], y[2];
    };
    // XPMIN = YPMIN = 0, DX = DY = 100: a y extent of 240 still holds two rows, centred on
    // 120; an x extent of 340 keeps the columns anchored at the west edge.
    const Case cases[] = {{300, 200, {50, 150, 250}, {50, 150}},
                          {300, 240, {50, 150, 250}, {70, 170}},
                          {340, 200, {50, 150, 250}, {50, 150}}};
    for (const auto& c : cases) {
        common::Array1<double> XP(7), YP(7);
        ASSIGN_XPYP((0 + c.YPMAX) / 2, 0 + 100 / 2.0, 3, 2, 100, 100, XP, YP);
        for (int r = 0; r < 2; ++r)
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(XP(i + 3 * r + 1), c.x[i]) << c.XPMAX << " " << c.YPMAX;
                EXPECT_EQ(YP(i + 3 * r + 1), c.y[r]) << c.XPMAX << " " << c.YPMAX;
            }
    }
}

TEST(AssignXpyp, OddRowCountHasItsMiddleRowOnTheCentre) {
    common::Array1<double> XP(4), YP(4);
    ASSIGN_XPYP(1000, 5, 1, 3, 10, 20, XP, YP);
    EXPECT_EQ(YP(1), 980);
    EXPECT_EQ(YP(2), 1000);
    EXPECT_EQ(YP(3), 1020);
}

}  // namespace
}  // namespace kalvor::model_file
