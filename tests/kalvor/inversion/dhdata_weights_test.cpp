/*
 * Tests how downhole data stations become data cells and proximity weights on in-memory HetModel
 * grids. Each test places stations with stationsAt, calls SET_DHDATA_WTS or find_data_cells, and
 * then checks several results: the mode left in cs.IDHWT, the count cs.NDHDC, whether the
 * LDHDC/KDHDC lists were released, the exact log and console lines, and each parameter's
 * sm.WEIGHT. The expected tapers are rebuilt here as w0 + (1 - w0)·sin³(π/2·d/ROI) for distances d
 * below ROI. A parameter near several data cells takes the smallest of these values.
 */
#include "kalvor/inversion/dhdata_weights.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "common/fortran_io/free_form.hpp"
#include "het_model.hpp"
#include "kalvor/inversion/data_cells.hpp"

namespace {

using namespace kalvor;
using namespace kalvor::inversion;
using common::fio::freeLine;
using fixture::Cell;
using fixture::HetModel;

// π/2 is rounded to float and then widened back to double. The taper expectations use this value
// so that the exact EXPECT_EQ and EXPECT_DOUBLE_EQ comparisons hold.
const double HALF_PI_F = double(1.5707963705062866f);

// Looks for a whole, exact line among the sink's lines, not a substring.
bool has_line(const common::StringSink& s, const std::string& line) {
    const auto lines = s.lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// One column of 30 free cells 5 m thick below 0 m, DL = 20 m.
struct OneColumn : HetModel {
    // DX = DY = 10√2, so the single column spans about 14.14 m in x and y, and its centre sits
    // near (7.07, 7.07).
    OneColumn() : HetModel(1, 1, 10.0 * std::sqrt(2.0), 10.0 * std::sqrt(2.0)) {
        // Sets DL to exactly 20 instead of relying on the rounded sqrt, so the default ROI
        // 2.5·√(DL²) comes out as exactly 50 m.
        cs.DL = 20.0;
        uniform(0.0, 30, 5.0);
        finish();
    }
};

// USER_ROI chooses the mode. A negative value gives the defaults ROI 50 m and w0 0.05. A value of
// 150.05 splits into ROI 150 and w0 0.05. A value in (0,1) selects derivative weights (mode 1) at
// X 199, or mode 0 at X 299.5. A value of 0 turns the weights off. "released" means that the
// LDHDC/KDHDC lists end up empty.
TEST(DownholeDataWeights, ModeFromUserRoi) {
    struct Case {
        double USER_ROI, X;
        int IDHWT;
        bool released;
        std::vector<std::string> logLines;
    } cases[] = {
        {-1.0, 101.0, 2, true,
         {freeLine("Function-based data proximity weights adopted in SET_DHDATA_WTS"),
          freeLine(" Default ROI adopted =", 2.5 * std::sqrt(400.0), " (m)"),
          freeLine(" Default baseline weight adopted =", 0.05)}},
        {100.0, 101.0, 2, true, {freeLine(" User specified ROI =", 100.0, " (m)"),
                                 freeLine(" User specified baseline weight adopted:  w0=", 0.0)}},
        {150.05, 101.0, 2, true, {freeLine(" User specified ROI =", 150.0, " (m)"),
                                  freeLine(" User specified baseline weight adopted:  w0=", 150.05 - 150.0)}},
        {0.5, 199.0, 1, false, {freeLine("Derivative-based data proximity weights selected."),
                                freeLine(" User specified threshold applied to max summed derivative^2 =", 0.5)}},
        {0.5, 299.5, 0, false,
         {freeLine("0 < USER_ROI < 1 in control file: USER_ROI =", 0.5),
          freeLine("Derivative-based data proximity weights incompatible with compact body inversion"),
          freeLine("Apply function-based data proximity weights by setting USER_ROI > 1")}},
        {0.0, 199.0, 0, true, {freeLine("SET_DHDATA_WTS:  ROI =", int32_t(0), " (m)"),
                               freeLine("No proximity weights applied around downhole data if USER_ROI = 0")}},
    };
    // Uses a fresh model for each case because the call changes cs and sm.
    for (const auto& c : cases) {
        OneColumn m;
        m.cs.USER_ROI = c.USER_ROI;
        // This station lies in the column at z = -12, inside cell 3 (-10 to -15).
        m.stationsAt({{1.0, 1.0, -12.0}});
        SET_DHDATA_WTS(m.tables.ICELL_LIX, c.X, m.stations, m.grid, m.units, m.het, m.cs, m.sm, m.ctx);
        EXPECT_EQ(m.cs.IDHWT, c.IDHWT) << c.USER_ROI;
        EXPECT_EQ(m.sm.LDHDC.empty(), c.released) << c.USER_ROI;
        EXPECT_EQ(m.sm.KDHDC.empty(), c.released) << c.USER_ROI;
        for (const auto& l : c.logLines) EXPECT_TRUE(has_line(m.log, l)) << c.USER_ROI << ": " << l;
        // Modes other than 2 print nothing to the console and leave every weight at 1.
        if (c.IDHWT != 2) {
            EXPECT_TRUE(m.console.lines().empty());
            for (int k = 1; k <= m.cs.NPAR; ++k) EXPECT_EQ(m.sm.WEIGHT(k), 1.0);
        }
    }
}

TEST(DownholeDataWeights, DefaultTaperAroundTheDataCell) {
    OneColumn m;
    // A new weight only replaces an old one when it is lower, so this preset value survives.
    m.sm.WEIGHT(m.param(1, 12)) = 0.01;  // already lower than the taper: kept
    m.stationsAt({{1.0, 1.0, -12.0}});   // in cell 3, centre -12.5
    SET_DHDATA_WTS(m.tables.ICELL_LIX, 101.0, m.stations, m.grid, m.units, m.het, m.cs, m.sm, m.ctx);
    // Cell 8 has its centre at -37.5, which is 25 m from -12.5. With d/ROI = 0.5, s = sin(π/4) and
    // the weight is 0.05 + 0.95·s³ ≈ 0.3859.
    const double s = std::sin(HALF_PI_F * 0.5);
    EXPECT_EQ(m.sm.WEIGHT(m.param(1, 3)), 0.05);
    EXPECT_DOUBLE_EQ(m.sm.WEIGHT(m.param(1, 8)), 0.05 + 0.95 * (s * s * s));  // 25 m
    EXPECT_NEAR(m.sm.WEIGHT(m.param(1, 8)), 0.3858757, 1e-7);
    EXPECT_EQ(m.sm.WEIGHT(m.param(1, 12)), 0.01);
    EXPECT_LT(m.sm.WEIGHT(m.param(1, 11)), 1.0);  // 40 m
    // Cell 13's centre is exactly 50 m away. Distances of ROI or more are excluded, so its weight
    // stays at 1.
    EXPECT_EQ(m.sm.WEIGHT(m.param(1, 13)), 1.0);  // 50 m: the radius itself
    EXPECT_EQ(m.sm.WEIGHT(m.param(1, 30)), 1.0);
    EXPECT_TRUE(has_line(m.console, freeLine(" Assigning downhole data weights ...")));
    EXPECT_TRUE(has_line(m.log, freeLine(" Assigning downhole data weights ...")));
    EXPECT_EQ(m.cs.NDHDC, 1);
    EXPECT_TRUE(m.sm.LDHDC.empty());
}

// A USER_ROI of 100 gives ROI 100 and w0 0, so the data cell itself gets weight 0 and cell 13, at
// 50 m, gets s³.
TEST(DownholeDataWeights, ZeroBaselineWithAUserRadius) {
    OneColumn m;
    m.cs.USER_ROI = 100.0;
    m.stationsAt({{1.0, 1.0, -12.0}});
    SET_DHDATA_WTS(m.tables.ICELL_LIX, 101.0, m.stations, m.grid, m.units, m.het, m.cs, m.sm, m.ctx);
    EXPECT_EQ(m.sm.WEIGHT(m.param(1, 3)), 0.0);  // the driver raises it to 1e-4 afterwards
    const double s = std::sin(HALF_PI_F * 0.5);
    EXPECT_DOUBLE_EQ(m.sm.WEIGHT(m.param(1, 13)), s * s * s);  // 50 m of 100
}

// The first two stations fall in the same cell (column 1, cell 3). Three stations therefore give
// two distinct cells, and NDHDC is reduced to 2.
TEST(DownholeDataWeights, RepeatedCellsAreWeightedOnce) {
    OneColumn m;
    m.stationsAt({{1.0, 1.0, -12.0}, {2.0, 3.0, -11.0}, {1.0, 1.0, -40.0}});
    SET_DHDATA_WTS(m.tables.ICELL_LIX, 101.0, m.stations, m.grid, m.units, m.het, m.cs, m.sm, m.ctx);
    EXPECT_TRUE(has_line(m.log, freeLine("No. downhole data: NDHDC=", int32_t(3),
                                         "  No. cells containing data: NNOW=", int32_t(2))));
    EXPECT_TRUE(has_line(m.log, freeLine("Final NDHDC=", int32_t(2))));
    EXPECT_EQ(m.cs.NDHDC, 2);
}

// x = 50 lies past the column's 14.14 m edge and z = 3 lies above its top at 0. Neither station
// finds a cell, so the lists are freed without any message.
TEST(DownholeDataWeights, NoDataCellReleasesTheListsQuietly) {
    OneColumn m;
    m.stationsAt({{50.0, 1.0, -12.0}, {1.0, 1.0, 3.0}});  // outside the column; above its top
    SET_DHDATA_WTS(m.tables.ICELL_LIX, 101.0, m.stations, m.grid, m.units, m.het, m.cs, m.sm, m.ctx);
    EXPECT_EQ(m.cs.IDHWT, 2);
    EXPECT_EQ(m.cs.NDHDC, 0);
    EXPECT_TRUE(m.sm.LDHDC.empty());
    EXPECT_TRUE(m.console.lines().empty());
    EXPECT_FALSE(has_line(m.log, freeLine(" Assigning downhole data weights ...")));
}

// z = -400 lies below the whole column. The warning goes to the console and is also written as the
// last three log lines, and all weights stay at 1.
TEST(DownholeDataWeights, StationInTheBasementIsWarnedAndSkipped) {
    OneColumn m;
    m.stationsAt({{1.0, 1.0, -400.0}});
    SET_DHDATA_WTS(m.tables.ICELL_LIX, 101.0, m.stations, m.grid, m.units, m.het, m.cs, m.sm, m.ctx);
    const std::vector<std::string> warn = {freeLine(" "), freeLine("**** WARNING: data points detected in Basement ****"),
                                           freeLine(" ")};
    EXPECT_EQ(m.console.lines(), warn);
    const auto log = m.log.lines();
    EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()), warn);
    EXPECT_EQ(m.cs.NDHDC, 0);
    for (int k = 1; k <= m.cs.NPAR; ++k) EXPECT_EQ(m.sm.WEIGHT(k), 1.0);
}

// Under the cell-property rule, stations on an interface take the cell below it, and a station on
// the shared edge x = 10 takes the west column.
TEST(DataCells, EdgesInterfacesAndTheBasement) {
    // Two columns of 10 m x 10 m, four 5 m cells below 0 m, then the basement.
    HetModel m(2, 1, 10.0, 10.0);
    m.uniform(0.0, 4, 5.0);
    m.finish();
    m.cs.IDH = 1;
    m.stationsAt({
        {10.0, 5.0, -7.0},     // on the shared edge: the west column, cell 2
        {10.001, 5.0, -7.0},   // just east of it: column 2
        {20.0, 5.0, -10.0},    // east edge of column 2, on interface 3: cell 3
        {3.0, 5.0, 0.0},       // on the top interface: cell 1
        {3.0, 10.0, -1.0},     // on the north edge of column 1
        {3.0, 5.0, -50.0},     // below the deepest interface
        {3.0, 5.0, 0.5},       // above the column
        {3.0, 10.02, -1.0},    // north of the grid
    });
    find_data_cells(DataCellRule::CellProperties, m.stations, m.grid, m.cs, m.sm, m.ctx);
    // Five of the eight stations map to cells. The basement station, the station above the column
    // and the station north of the grid are dropped.
    ASSERT_EQ(m.cs.NDHDC, 5);
    // Entries are grouped by column and keep station order within a column: stations 1, 4 and 5
    // for column 1, then 2 and 3. Cell (1,1) appears twice because duplicates are not removed
    // here.
    const int wantL[] = {1, 1, 1, 2, 2}, wantK[] = {2, 1, 1, 2, 3};
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(m.sm.LDHDC(i), wantL[i - 1]) << i;
        EXPECT_EQ(m.sm.KDHDC(i), wantK[i - 1]) << i;
    }
    // The three lines are a blank line, the warning and another blank line.
    EXPECT_EQ(m.console.lines().size(), 3u);  // one basement warning

    // Geometry rule: the station below the deepest interface takes cell n (5), silently.
    m.console.clear();
    // The geometry rule keeps the basement station as entry 4, with cell K = 5, and prints no
    // warning.
    find_data_cells(DataCellRule::Geometry, m.stations, m.grid, m.cs, m.sm, m.ctx);
    ASSERT_EQ(m.cs.NDHDC, 6);
    EXPECT_EQ(m.sm.LDHDC(4), 1);
    EXPECT_EQ(m.sm.KDHDC(4), 5);
    EXPECT_TRUE(m.console.lines().empty());
    // Geometry rule without downhole data mode: nothing.
    m.cs.IDH = 0;
    find_data_cells(DataCellRule::Geometry, m.stations, m.grid, m.cs, m.sm, m.ctx);
    EXPECT_EQ(m.cs.NDHDC, 0);
}

// Every parameter of the model against every data cell, without windows: the windowed
// weighting must agree, and the order of the stations must not matter.
TEST(DownholeDataWeights, WindowedTaperEqualsTheWholeModelScanAndIgnoresStationOrder) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> ux(0.0, 40.0), uy(0.0, 36.0), uz(-58.0, 0.0);
    std::vector<std::array<double, 3>> st;
    for (int i = 0; i < 12; ++i) st.push_back({ux(rng), uy(rng), uz(rng)});

    // Each column has 12 cells of 5 m. Cell L%5+1 is made homogeneous and cell L%7+1 fixed, and
    // fixed wins when the two coincide. A USER_ROI of 22.3 means ROI 22 and w0 0.3.
    auto build = [](HetModel& m) {
        for (int L = 1; L <= m.cs.NLP; ++L) {
            std::vector<double> dz(12, 5.0);
            std::vector<Cell> k(12, Cell::Free);
            k[size_t(L % 5)] = Cell::Homog;
            k[size_t(L % 7)] = Cell::Fixed;
            m.column(L, 0.0, dz, k);
        }
        m.finish();
        m.cs.USER_ROI = 22.3;
    };
    HetModel ref(5, 4, 8.0, 9.0);
    build(ref);
    ref.stationsAt(st);
    find_data_cells(DataCellRule::CellProperties, ref.stations, ref.grid, ref.cs, ref.sm, ref.ctx);
    // The reference is a brute-force scan of every free cell against every data cell, keeping the
    // minimum taper. Index 0 is unused.
    std::vector<double> want(size_t(ref.cs.NPAR) + 1, 1.0);
    const double ROI = 22.0, w0 = 22.3 - 22.0;
    for (int t = 1; t <= ref.cs.NDHDC; ++t) {
        const int L0 = ref.sm.LDHDC(t), K0 = ref.sm.KDHDC(t);
        for (int L = 1; L <= ref.cs.NLP; ++L)
            for (int K = 1; K <= 12; ++K) {
                const int k = ref.param(L, K);
                // Cells that are not free parameters have no weight to set.
                if (k == 0) continue;
                const double dx = ref.grid.XP(L) - ref.grid.XP(L0), dy = ref.grid.YP(L) - ref.grid.YP(L0);
                const double dz = ref.centre(L, K) - ref.centre(L0, K0);
                const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
                if (d >= ROI) continue;
                const double s = std::sin(HALF_PI_F * d / ROI);
                want[size_t(k)] = std::min(want[size_t(k)], w0 + (1 - w0) * (s * s * s));
            }
    }
    int changed = 0;
    // Pass 1 reverses the station order. Both passes must match the reference exactly, so the
    // result cannot depend on the order in which stations are visited.
    for (int pass = 0; pass < 2; ++pass) {
        HetModel m(5, 4, 8.0, 9.0);
        build(m);
        if (pass == 1) std::reverse(st.begin(), st.end());
        m.stationsAt(st);
        SET_DHDATA_WTS(m.tables.ICELL_LIX, 101.0, m.stations, m.grid, m.units, m.het, m.cs, m.sm, m.ctx);
        for (int k = 1; k <= m.cs.NPAR; ++k) {
            EXPECT_EQ(m.sm.WEIGHT(k), want[size_t(k)]) << "pass " << pass << " k=" << k;
            changed += want[size_t(k)] < 1.0;
        }
    }
    // Requires enough weights below 1 across both passes so that the comparison is not satisfied
    // trivially.
    EXPECT_GT(changed, 20);
}

}  // namespace
