#include "kalvor/hybrid/load_zsi.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "hybrid_fixture.hpp"
#include "kalvor/hybrid/init_slices.hpp"

namespace kalvor::hybrid {
namespace {

using testing::HybridModel;

struct LevelCase {
    const char* name;
    std::vector<std::vector<double>> columns;  // cell tops of each column, in slice order
    std::vector<double> levels;
};

// Levels of the columns 1 .. n of a one-row grid, listed in order.
std::vector<double> levels_of(HybridModel& m, int& NZSI) {
    common::Array1<int> IDX(m.cs.NLX);
    int capacity = 0;
    for (int j = 1; j <= m.cs.NLX; ++j) {
        IDX(j) = j;
        capacity += HybridModel::cell_count(m.grid.NC(j));
    }
    LOAD_ZSI(IDX, m.cs.NLX, capacity, NZSI, m.grid, m.hw, m.io);
    std::vector<double> out;
    for (int i = 1; i <= NZSI; ++i) out.push_back(m.hw.ZSI(i));
    return out;
}

TEST(LoadZsi, SortsMergesAndThinsTheCellTops) {
    const std::vector<LevelCase> cases = {
        {"half-tolerance interface merged", {{100.0, 99.995, 90.0}}, {100.0, 90.0}},
        {"spacing 2.0 kept, 1.0 dropped", {{100.0, 99.0, 98.0, 50.0}}, {100.0, 98.0, 50.0}},
        {"lowest level needs only 0.01", {{100.0, 99.0}}, {100.0, 99.0}},
        {"identical neighbours", {{100.0, 80.0, 60.0}, {100.0, 80.0, 60.0}}, {100.0, 80.0, 60.0}},
        {"first column's value survives", {{100.0, 80.0, 60.0}, {100.005, 79.996, 60.0}}, {100.0, 80.0, 60.0}},
        {"only the preceding column is consulted", {{100.0, 60.0}, {80.0}, {59.995}}, {100.0, 80.0, 60.0}},
        {"a repeat removed by thinning", {{100.0, 60.0}, {80.0}, {60.0}}, {100.0, 80.0, 60.0}},
        {"a lone level gives none", {{100.0}, {100.0}}, {}},
    };
    for (const auto& c : cases) {
        HybridModel m(int(c.columns.size()), 1);
        for (std::size_t j = 0; j < c.columns.size(); ++j) m.column(int(j + 1), c.columns[j], {});
        int NZSI = -7;
        EXPECT_EQ(levels_of(m, NZSI), c.levels) << c.name;
        EXPECT_EQ(NZSI, int(c.levels.size())) << c.name;
        for (int i = NZSI + 1; i <= m.hw.ZSI.size(); ++i) EXPECT_EQ(m.hw.ZSI(i), 0.0) << c.name;
    }
}

TEST(LoadZsi, ClearsLevelsOfALongerEarlierSliceAndReadsNegativeCellCounts) {
    HybridModel m(1, 1);
    m.column(1, {100.0, 90.0, 80.0, 70.0, 60.0}, {});
    int NZSI = 0;
    levels_of(m, NZSI);
    ASSERT_EQ(NZSI, 5);
    // NC = -5 stands for 4 cells: the fifth top is not a level.
    m.grid.NC(1) = -5;
    common::Array1<int> IDX(1, 1);
    LOAD_ZSI(IDX, 1, 4, NZSI, m.grid, m.hw, m.io);
    ASSERT_EQ(NZSI, 4);
    EXPECT_EQ(m.hw.ZSI(4), 70.0);
    for (int i = 5; i <= m.hw.ZSI.size(); ++i) EXPECT_EQ(m.hw.ZSI(i), 0.0);
}

// A column without cells still gives its top as a level, more candidates than the
// cells of the slice: the builder sizes the level list for them.
TEST(LoadZsi, ColumnWithoutCellsFitsTheLevelList) {
    HybridModel m(1, 3);
    m.column(1, {100.0}, {});
    m.column(3, {80.0}, {});
    m.grid.NC(2) = 0;
    m.grid.ZL(2, 1) = 90.0;
    m.boundaries({100.0, 80.0});
    common::Array1<SLICE_REC> slices(3);
    int NDOM = -1, NZSI = -1;
    INIT_SLICES(slices, NDOM, NZSI, "YZ", 1, 1, 1, m.grid, m.units, m.het, m.tx, m.cs, m.hw, m.io);
    ASSERT_EQ(NZSI, 3);
    EXPECT_EQ(m.hw.ZSI(1), 100.0);
    EXPECT_EQ(m.hw.ZSI(2), 90.0);
    EXPECT_EQ(m.hw.ZSI(3), 80.0);
    EXPECT_TRUE(slices(2).CELLS.empty());
    EXPECT_EQ(slices(2).LIX, 2);
}

}  // namespace
}  // namespace kalvor::hybrid
