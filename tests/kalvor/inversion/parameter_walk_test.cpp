#include "kalvor/inversion/parameter_walk.hpp"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "het_model.hpp"

namespace {

using namespace kalvor;
using namespace kalvor::inversion;
using fixture::Cell;
using fixture::HetModel;

TEST(ParameterWalk, NumbersOnlyFreeHeterogeneousCellsColumnByColumn) {
    HetModel m(3, 2, 10.0, 10.0);
    const std::vector<double> dz(6, 5.0);
    m.column(1, 100, dz, {Cell::Free, Cell::Homog, Cell::Fixed, Cell::Free, Cell::FrozenUnit, Cell::Free});
    m.column(2, 100, dz, {Cell::Homog, Cell::Homog, Cell::Homog, Cell::Homog, Cell::Homog, Cell::Homog});
    m.column(3, 100, dz, {Cell::Flag2, Cell::Free, Cell::Free, Cell::Fixed, Cell::Free, Cell::Free});
    m.column(4, 100, dz, std::vector<Cell>(6, Cell::Free));
    m.column(5, 100, dz, std::vector<Cell>(6, Cell::Fixed));
    m.column(6, 100, dz, std::vector<Cell>(6, Cell::Free));
    m.finish();
    // Column 6 stored with NC = -5: only cells 1..3 are candidates (n = 4). Its
    // parameters are then three, and the numbering is made for that.
    m.grid.NC(6) = -5;
    m.tables.ICELL_LIX(7) = m.tables.ICELL_LIX(6) + 3;

    std::vector<int> seen;
    for (int L = 1; L <= m.cs.NLP; ++L) {
        for_each_parameter(L, m.tables.ICELL_LIX, m.grid, m.units, m.het, [&](int k, int K, int h, int u) {
            seen.push_back(k);
            EXPECT_EQ(u, 1);
            EXPECT_EQ(m.grid.INDD(L, K), -h);
            if (L != 6) {
                EXPECT_EQ(m.param(L, K), k) << "L=" << L << " K=" << K;
            } else {
                EXPECT_LE(K, 3);
            }
        });
    }
    // Indices 1 .. NPAR, each once, in increasing order.
    ASSERT_EQ(int(seen.size()), m.tables.ICELL_LIX(7) - 1);
    for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], int(i) + 1);
}

TEST(ParameterWalk, ColumnWithoutParameterRangeIsSkippedWhole) {
    HetModel m(2, 1, 10.0, 10.0);
    m.uniform(50.0, 4, 5.0);
    m.finish();
    // The loader found no station within reach of column 1: its range is empty even
    // though its cells are free.
    m.tables.ICELL_LIX(1) = 1;
    m.tables.ICELL_LIX(2) = 1;
    m.tables.ICELL_LIX(3) = 5;
    int calls = 0;
    for_each_parameter(1, m.tables.ICELL_LIX, m.grid, m.units, m.het, [&](int, int, int, int) { ++calls; });
    EXPECT_EQ(calls, 0);
    std::vector<int> ks;
    for_each_parameter(2, m.tables.ICELL_LIX, m.grid, m.units, m.het, [&](int k, int, int, int) { ks.push_back(k); });
    EXPECT_EQ(ks, (std::vector<int>{1, 2, 3, 4}));
}

TEST(ColumnWindow, RowAndPositionOfAColumn) {
    EXPECT_EQ(grid_row(1, 5), 1);
    EXPECT_EQ(grid_position(1, 5), 1);
    EXPECT_EQ(grid_row(5, 5), 1);
    EXPECT_EQ(grid_position(5, 5), 5);
    EXPECT_EQ(grid_row(6, 5), 2);
    EXPECT_EQ(grid_position(6, 5), 1);
    EXPECT_EQ(grid_separation(13, 1, 5), 2);
    EXPECT_EQ(grid_separation(7, 1, 5), 1);
}

TEST(ColumnWindow, CutAtTheGridEdgeWithoutWrapping) {
    CONTROL_SETTINGS cs;
    cs.NLX = 5;
    cs.NLY = 4;
    cs.DX = 10.0;
    cs.DY = 20.0;
    struct Case {
        int L0;
        double R;
        int r1, r2, p1, p2;
    } cases[] = {
        {5, 10.0, 1, 1, 4, 5},    // last position of row 1: reach 1 in x, 0 in y
        {5, 25.0, 1, 2, 3, 5},    // reach 2 in x, 1 in y
        {13, 25.0, 2, 4, 1, 5},   // interior, cut on both sides in x
        {1, 1e12, 1, 4, 1, 5},    // a huge radius covers the grid
        {8, 9.0, 2, 2, 3, 3},     // reach 0 both ways: the column alone
    };
    for (const auto& c : cases) {
        const ColumnWindow w = clamped_window(c.L0, c.R, WINDOW_PAD_SINGLE, cs);
        EXPECT_EQ(w.r1, c.r1) << c.L0 << " " << c.R;
        EXPECT_EQ(w.r2, c.r2) << c.L0 << " " << c.R;
        EXPECT_EQ(w.p1, c.p1) << c.L0 << " " << c.R;
        EXPECT_EQ(w.p2, c.p2) << c.L0 << " " << c.R;
    }
    // Visiting order: rows ascending, positions ascending; every column once.
    std::vector<int> Ls;
    for_each_window_column(clamped_window(5, 25.0, WINDOW_PAD_SINGLE, cs), cs.NLX, [&](int L) { Ls.push_back(L); });
    EXPECT_EQ(Ls, (std::vector<int>{3, 4, 5, 8, 9, 10}));
}

TEST(ColumnWindow, SingleAndDoublePadDifferAtAColumnBoundary) {
    CONTROL_SETTINGS cs;
    cs.NLX = 9;
    cs.NLY = 1;
    cs.DX = 1.0;
    cs.DY = 1.0;
    // 0.9900000001 + 0.01 reaches one column; + 0.009999999776 stays short of it.
    const double R = 0.9900000001;
    EXPECT_EQ(clamped_window(5, R, WINDOW_PAD_DOUBLE, cs).p2, 6);
    EXPECT_EQ(clamped_window(5, R, WINDOW_PAD_SINGLE, cs).p2, 5);
}

}  // namespace
