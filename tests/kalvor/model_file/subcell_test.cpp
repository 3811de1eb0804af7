// Sub-cell boundaries: uniform and growing division, the evening out of the last pair,
// and the limit on the number of sub-cells.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "kalvor/model_file/subcell.hpp"

namespace kalvor::model_file {
namespace {

TEST(SubcellBoundaries, Table) {
    struct Case {
        double T, S;
        std::vector<double> boundaries;
    };
    // Checked by hand from the series D, D r, D r^2 ... with its last pair evened out or
    // merged; every division ends exactly at the cell thickness.
    const Case cases[] = {
        {100, 25.0, {25, 50, 75, 100}},
        {50, 10.2, {10, 22, 36, 50}},
        {14, 10.2, {7, 14}},
        {100, 10.2, {10, 22, 36.4, 53.68, 74.416, 100}},
        {200, 20.5, {20, 50, 95, 147.5, 200}},
        {30, 50.0, {30}},  // thinner than one sub-cell: left whole
        {-2, 10.2, {-2}},  // crossing interfaces: never divided
    };
    for (const auto& c : cases) {
        const auto got = subcell_boundaries(c.T, c.S, 350);
        ASSERT_TRUE(got) << c.T << " " << c.S;
        ASSERT_EQ(got->size(), c.boundaries.size()) << c.T << " " << c.S;
        for (std::size_t k = 0; k < got->size(); ++k)
            EXPECT_NEAR((*got)[k], c.boundaries[k], 1e-9) << c.T << " " << c.S << " boundary " << k + 1;
        EXPECT_EQ(got->back(), c.T);
    }
}

TEST(SubcellBoundaries, LimitOnTheNumberOfSubCells) {
    EXPECT_FALSE(subcell_boundaries(1000, 2.0, 349));  // 500 uniform sub-cells
    EXPECT_TRUE(subcell_boundaries(1000, 2.0, 500));
    EXPECT_FALSE(subcell_boundaries(1e12, 1.0, 350));  // no 32-bit count
    // A growing series of 7 boundaries that the merge of the last pair brings to 6.
    EXPECT_EQ(subcell_boundaries(100, 10.2, 6)->size(), 6u);
    EXPECT_FALSE(subcell_boundaries(100, 10.2, 5));
    EXPECT_FALSE(subcell_boundaries(1e9, 1.0011, 350));  // a long series stops early
}

}  // namespace
}  // namespace kalvor::model_file
