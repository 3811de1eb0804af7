#include "kalvor/inversion/loop_weights.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "het_model.hpp"

namespace {

using namespace kalvor;
using namespace kalvor::inversion;
using fixture::Cell;
using fixture::HetModel;

// Columns of 3 m x 4 m (DL = 5 m) whose cells are 5 m thick, so that V = |B|^2.
struct LoopModel : HetModel {
    LoopModel() : HetModel(2, 1, 3.0, 4.0) {
        column(1, 0.0, {5, 5, 5, 5}, {Cell::Free, Cell::Fixed, Cell::Free, Cell::Homog});
        column(2, 0.0, {5, 0, 5, 5}, {Cell::Free, Cell::Free, Cell::FrozenUnit, Cell::Free});
        finish();
        cs.NTXG = 1;
        tx.TXPERIMETER.resize(2, 4000.0);
    }
    int cellOf(int L, int K) const { return grid.IC(L) + K; }
};

// A fake primary field: per loop, a B0Z value per (column, cell); counts its calls and
// checks that the arrays were zeroed before each call.
struct FakeField {
    std::map<int, std::map<int, double>> bz;  // loop -> cell index -> field
    int calls = 0;
    bool zeroedOnEntry = true;
    PrimaryFieldFn fn() {
        return [this](int, int NG, TX_LOOPS&, const COLUMN_GRID&, const CONTROL_SETTINGS&, CELL_FIELDS& c) {
            ++calls;
            for (int i = 1; i <= c.B0Z.size(); ++i)
                if (c.B0X(i) != 0 || c.B0Y(i) != 0 || c.B0Z(i) != 0) zeroedOnEntry = false;
            for (const auto& [cell, v] : bz[NG]) c.B0Z(cell) += v;
        };
    }
};

TEST(LoopWeights, OneLoopBelowTheStartingNormaliser) {
    LoopModel m;
    FakeField f;
    f.bz[1][m.cellOf(1, 1)] = 500.0;  // V = 250000 < (4e6/4000)^2 = 1e6
    f.bz[1][m.cellOf(2, 1)] = 0.0;
    f.bz[1][m.cellOf(1, 2)] = 1e6;    // a fixed cell: never a parameter, never the normaliser
    f.bz[1][m.cellOf(2, 3)] = 1e6;    // a cell of a fixed unit
    f.bz[1][m.cellOf(2, 2)] = 900.0;  // zero thickness: V = 0
    int IB0SET = 0;
    SET_LOOP_WTS(m.tables.ICELL_LIX, 1, IB0SET, m.tx, m.grid, m.units, m.het, m.cs, m.cells, m.sm, f.fn());
    EXPECT_EQ(f.calls, 1);
    EXPECT_EQ(IB0SET, 1);
    EXPECT_DOUBLE_EQ(m.sm.WEIGHT(m.param(1, 1)), 1.0 - 500.0 / (1000.0 + 0.1));
    EXPECT_NEAR(m.sm.WEIGHT(m.param(1, 1)), 0.500049995, 1e-9);
    EXPECT_EQ(m.sm.WEIGHT(m.param(1, 3)), 1.0);
    EXPECT_EQ(m.sm.WEIGHT(m.param(2, 1)), 1.0);
    EXPECT_EQ(m.sm.WEIGHT(m.param(2, 2)), 1.0);
    EXPECT_EQ(m.sm.WEIGHT(m.param(2, 4)), 1.0);
}

TEST(LoopWeights, StrongestCellSetsTheNormaliserAndMeetsTheFloor) {
    LoopModel m;
    FakeField f;
    f.bz[1][m.cellOf(1, 1)] = 4000.0;  // V = 1.6e7 above the start value: 0.1/4000.1 < 1e-4
    f.bz[1][m.cellOf(1, 3)] = 2000.0;
    f.bz[1][m.cellOf(2, 1)] = 300.0;
    int IB0SET = 0;
    SET_LOOP_WTS(m.tables.ICELL_LIX, 1, IB0SET, m.tx, m.grid, m.units, m.het, m.cs, m.cells, m.sm, f.fn());
    EXPECT_EQ(m.sm.WEIGHT(m.param(1, 1)), 1e-4);
    EXPECT_DOUBLE_EQ(m.sm.WEIGHT(m.param(1, 3)), 1.0 - 2000.0 / (4000.0 + 0.1));
    EXPECT_DOUBLE_EQ(m.sm.WEIGHT(m.param(2, 1)), 1.0 - 300.0 / (4000.0 + 0.1));
    // Just above the floor: the factor itself.
    LoopModel m2;
    FakeField g;
    g.bz[1][m2.cellOf(1, 1)] = 300.0;  // V = 9e4; normaliser start 1e6 at perimeter 4000 m
    m2.tx.TXPERIMETER(1) = 4e6 / 299.0;  // start value 299^2: the cell is the strongest
    IB0SET = 0;
    SET_LOOP_WTS(m2.tables.ICELL_LIX, 1, IB0SET, m2.tx, m2.grid, m2.units, m2.het, m2.cs, m2.cells, m2.sm, g.fn());
    EXPECT_DOUBLE_EQ(m2.sm.WEIGHT(m2.param(1, 1)), 1.0 - 300.0 / (300.0 + 0.1));
    EXPECT_NEAR(m2.sm.WEIGHT(m2.param(1, 1)), 0.1 / (300.0 + 0.1), 1e-15);
}

TEST(LoopWeights, TwoLoopsKeepTheLargerEnergyButTheLastNormaliser) {
    LoopModel m;
    m.cs.NTXG = 2;
    m.tx.TXPERIMETER(1) = 4000.0;
    m.tx.TXPERIMETER(2) = 4e6;  // start value 1
    FakeField f;
    f.bz[1][m.cellOf(1, 1)] = 100.0;  // strong under loop 1 only
    f.bz[2][m.cellOf(1, 3)] = 10.0;   // the strongest under loop 2
    f.bz[1][m.cellOf(2, 1)] = 3.0;    // 3 under loop 1, 4 under loop 2: keeps 4
    f.bz[2][m.cellOf(2, 1)] = 4.0;
    int IB0SET = 1;  // ignored with two loops
    SET_LOOP_WTS(m.tables.ICELL_LIX, 1, IB0SET, m.tx, m.grid, m.units, m.het, m.cs, m.cells, m.sm, f.fn());
    EXPECT_EQ(f.calls, 2);
    EXPECT_TRUE(f.zeroedOnEntry);
    EXPECT_EQ(m.sm.WEIGHT(m.param(1, 1)), 1e-4);
    EXPECT_DOUBLE_EQ(m.sm.WEIGHT(m.param(1, 3)), 1.0 - 10.0 / 10.1);
    EXPECT_DOUBLE_EQ(m.sm.WEIGHT(m.param(2, 1)), 1.0 - 4.0 / 10.1);
    // The cell fields hold the last loop's field.
    EXPECT_EQ(m.cells.B0Z(m.cellOf(1, 1)), 0.0);
    EXPECT_EQ(m.cells.B0Z(m.cellOf(1, 3)), 10.0);
}

TEST(LoopWeights, OneLoopWithItsFieldAlreadyInPlaceIsNotRecomputed) {
    LoopModel m;
    FakeField f;
    f.bz[1][m.cellOf(1, 1)] = 999.0;
    m.cells.B0Z(m.cellOf(1, 1)) = 500.0;  // what the driver left
    int IB0SET = 1;
    SET_LOOP_WTS(m.tables.ICELL_LIX, 1, IB0SET, m.tx, m.grid, m.units, m.het, m.cs, m.cells, m.sm, f.fn());
    EXPECT_EQ(f.calls, 0);
    EXPECT_EQ(IB0SET, 1);
    EXPECT_DOUBLE_EQ(m.sm.WEIGHT(m.param(1, 1)), 1.0 - 500.0 / 1000.1);
}

TEST(LoopWeights, LinearModeTakesTheComponentAlongTheUnitDirection) {
    struct Case {
        int ILINEAR;
        double Q;
        double E;  // expected energy of B = (300, 0, 400) with JMAG = (1, 0, 0)
    } cases[] = {{1, -1.0, 90000.0}, {1, -0.5, 250000.0}, {0, -1.0, 250000.0}};
    for (const auto& c : cases) {
        LoopModel m;
        m.cs.ILINEAR = c.ILINEAR;
        m.units.Q(1) = c.Q;
        m.units.JMAG(1, 1) = 1.0;
        m.cells.B0X(m.cellOf(1, 1)) = 300.0;
        m.cells.B0Z(m.cellOf(1, 1)) = 400.0;
        int IB0SET = 1;
        SET_LOOP_WTS(m.tables.ICELL_LIX, 1, IB0SET, m.tx, m.grid, m.units, m.het, m.cs, m.cells, m.sm,
                     FakeField().fn());
        EXPECT_DOUBLE_EQ(m.sm.WEIGHT(m.param(1, 1)), 1.0 - std::sqrt(c.E) / 1000.1) << c.ILINEAR << " " << c.Q;
    }
}

TEST(LoopWeights, NoLoopLeavesEverythingAlone) {
    LoopModel m;
    m.cs.NTXG = 0;
    m.sm.WEIGHT(1) = 0.7;
    FakeField f;
    int IB0SET = 0;
    SET_LOOP_WTS(m.tables.ICELL_LIX, 1, IB0SET, m.tx, m.grid, m.units, m.het, m.cs, m.cells, m.sm, f.fn());
    EXPECT_EQ(f.calls, 0);
    EXPECT_EQ(IB0SET, 0);
    EXPECT_EQ(m.sm.WEIGHT(1), 0.7);
}

}  // namespace
