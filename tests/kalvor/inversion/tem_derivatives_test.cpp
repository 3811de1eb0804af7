// Sensitivity rows of the property kinds, with kernels of traceable values: which stations and
// columns a pass visits, where each value goes, and how it is scaled.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "common/fortran_io/fio.hpp"
#include "deriv_rig.hpp"
#include "kalvor/inversion/tem_derivatives.hpp"

namespace kalvor::inversion {
namespace {

using fixture::Cell;
using fixture::FakeKernels;
using fixture::HetModel;
using fixture::PassData;
using fixture::trace;

constexpr double PI = 3.141592653589793;

void pass(HetModel& m, PassData& d, const DerivativeKernels& k, int ILD, int ILOOP = 1, int NTXG = 1, int ITX = 1,
          int IAEM = 0, int threads = 1) {
    COMPUTE_TEM_DERIVATIVES(d.IPROP, m.tables.INTF_LIX, 0, m.tables.ICELL_LIX, m.cs.NP, ILD, ILOOP, NTXG, ITX, IAEM,
                            m.cs, m.grid, m.units, m.het, m.cells, m.stations, d.obs, d.resp, d.tx, m.sm, m.ctx,
                            threads, k);
}

// A grid of uniform columns of n free cells, its cell fields, and stations.
void uniform_model(HetModel& m, PassData& d, int n, const std::vector<std::array<double, 3>>& xyz,
                   const std::vector<int>& codes = {1, 3}) {
    m.uniform(100.0, n, 10.0);
    m.finish();
    fixture::set_cell_fields(m.cells, m.cs.LDH_SIZE);
    fixture::set_data(m, d, xyz, codes);
}

std::vector<int> columns_called(const FakeKernels& f) {
    std::vector<int> cols;
    for (const auto& c : f.calls)
        if (cols.empty() || cols.back() != c.L) cols.push_back(c.L);
    return cols;
}

TEST(TemDerivatives, NothingChangesWhenNoIterationIsLeft) {
    struct Case {
        int ITMAX, ITER_COUNT;
        bool runs;
    };
    for (const Case c : {Case{0, 0, false}, Case{3, 4, false}, Case{3, 3, true}}) {
        HetModel m(3, 3, 10.0, 12.0);
        PassData d;
        uniform_model(m, d, 2, {{15.0, 18.0, 120.0}});
        fixture::set_blocks(m, 100);
        m.cs.ITMAX = c.ITMAX;
        m.cs.ITER_COUNT = c.ITER_COUNT;
        m.sm.JANOW.resize(1, 7);
        m.sm.A(1) = 3.5f;
        FakeKernels f(m.grid, m.cs, m.stations);
        pass(m, d, f.k, -1);
        EXPECT_EQ(!f.calls.empty(), c.runs) << c.ITMAX << " " << c.ITER_COUNT;
        EXPECT_EQ(d.IPROP, c.runs ? 1 : -7);
        if (!c.runs) {
            EXPECT_EQ(m.sm.JANOW.size(), 1);
            EXPECT_EQ(m.sm.JANOW(1), 7);
            EXPECT_EQ(m.sm.A(1), 3.5f);
        }
    }
}

TEST(TemDerivatives, EachLoopTakesItsOwnStations) {
    HetModel m(4, 3, 10.0, 12.0);
    PassData d;
    std::vector<std::array<double, 3>> xyz;
    for (int s = 1; s <= 9; ++s) xyz.push_back({4.0 * s, 3.0 * s, 150.0});
    uniform_model(m, d, 2, xyz);
    fixture::set_blocks(m, 1000);
    d.tx.LNGS.resize(3);
    d.tx.LNGS(1) = 1;
    d.tx.LNGS(2) = 6;
    d.tx.LNGS(3) = 10;
    for (int loop = 1; loop <= 2; ++loop) {
        FakeKernels f(m.grid, m.cs, m.stations);
        pass(m, d, f.k, -1, loop, 2);
        std::set<int> seen;
        for (const auto& c : f.calls) seen.insert(c.I);
        EXPECT_EQ(seen, loop == 1 ? std::set<int>({1, 2, 3, 4, 5}) : std::set<int>({6, 7, 8, 9}));
    }
    // The counters of the pass were made by its first loop and count both loops' stations.
    for (int s = 1; s <= 9; ++s) EXPECT_EQ(m.sm.JANOW(s), 12 * 2 * 2) << s;
}

TEST(TemDerivatives, SmallTransmitterWorksItsWindowRowByRow) {
    HetModel m(10, 4, 10.0, 12.0);
    PassData d;
    uniform_model(m, d, 1, {{35.0, 20.0, 150.0}});
    fixture::set_blocks(m, 1000);
    m.cs.LIX_FIRST = 12;
    m.cs.LIX_ROWEND = 15;
    m.cs.LIX_LAST = 35;
    FakeKernels f(m.grid, m.cs, m.stations);
    pass(m, d, f.k, -1, 1, 1, 2);
    EXPECT_EQ(columns_called(f), std::vector<int>({12, 13, 14, 15, 22, 23, 24, 25, 32, 33, 34, 35}));
}

TEST(TemDerivatives, ProgressLinesAtEveryTenthOfTheColumnsOfASingleLoop) {
    struct Case {
        int NPACT, NTXG;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {30, 1, {"  10%", "  20%", "  30%", "  40%", "  50%", "  60%", "  70%", "  80%", "  90%", " 100%"}},
        {40, 1, {"  10%", "  20%", "  30%", "  40%", "  50%", "  60%", "  70%"}},  // 30 of 40 columns
        {30, 2, {}},
    };
    for (const Case& c : cases) {
        HetModel m(10, 3, 10.0, 12.0);
        PassData d;
        uniform_model(m, d, 1, {{35.0, 20.0, 150.0}});
        fixture::set_blocks(m, 1000);
        m.cs.NPACT = c.NPACT;
        if (c.NTXG == 2) {
            d.tx.LNGS.resize(3);
            d.tx.LNGS(1) = 1;
            d.tx.LNGS(2) = 2;
            d.tx.LNGS(3) = 2;
        }
        FakeKernels f(m.grid, m.cs, m.stations);
        pass(m, d, f.k, -1, 1, c.NTXG);
        EXPECT_EQ(m.console.lines(), c.lines) << c.NPACT << " " << c.NTXG;
    }
}

// Unit rows: NPAR groups of NCH values, JA naming the unit's parameter; a unit met in two
// columns sums in single precision.
TEST(TemDerivatives, UnitRowsFillDenseBlocksInParameterOrder) {
    HetModel m(2, 1, 10.0, 12.0);
    m.column(1, 100.0, {10.0, 10.0}, {Cell::Free, Cell::Homog});
    m.column(2, 100.0, {10.0, 10.0}, {Cell::Free, Cell::Homog});
    m.finish();
    fixture::set_cell_fields(m.cells, m.cs.LDH_SIZE);
    PassData d;
    fixture::set_data(m, d, {{5.0, 6.0, 150.0}, {15.0, 6.0, 150.0}}, {1, 2, 3});
    m.units.IDD(2) = 2;  // the homogeneous unit is the second parameter
    m.cs.NPAR = 2;
    m.cs.KFIN = 2;
    fixture::set_blocks(m, 6);
    m.sm.A.fill(9.0f);  // cleared by the first loop
    FakeKernels f(m.grid, m.cs, m.stations);
    pass(m, d, f.k, 1);
    EXPECT_EQ(d.IPROP, 1);
    const double GOG = m.cs.FG;
    for (int I = 1; I <= 2; ++I) {
        for (int p = 1; p <= 2; ++p) {
            for (int ch = 1; ch <= 3; ++ch) {
                const int64_t e = m.sm.IA(I) + (p - 1) * 3 + ch - 1;
                const double SD = d.obs.SD((I - 1) * 3 + ch);
                float want = 0.0f;
                for (int L = 1; L <= 2; ++L) want = float(double(want) + GOG * (trace(L, p, ch, I) / SD));
                EXPECT_EQ(m.sm.JA(e), p) << e;
                EXPECT_EQ(m.sm.A(e), want) << "station " << I << " parameter " << p << " channel " << ch;
            }
        }
        // The update reads each station's entry count: its whole block.
        EXPECT_EQ(m.sm.JANOW(I), 2 * 3) << I;
    }

    // One parameter: the unscaled field derivatives go to A1, A stays clear.
    m.units.IDD(2) = 0;
    m.cs.NPAR = 1;
    m.cs.KFIN = 1;
    m.sm.A1.fill(0.0);
    FakeKernels g(m.grid, m.cs, m.stations);
    pass(m, d, g.k, 1);
    for (int64_t e = 1; e <= m.sm.A.size(); ++e) EXPECT_EQ(m.sm.A(e), 0.0f);
    for (int I = 1; I <= 2; ++I)
        for (int c = 1; c <= 3; ++c) {
            const double want = (0.0 + GOG * trace(1, 1, c, I)) + GOG * trace(2, 1, c, I);
            EXPECT_EQ(m.sm.A1(I, c), want);
        }
    for (int I = 1; I <= 2; ++I) EXPECT_EQ(m.sm.JANOW(I), 0) << I;
}

// Cell rows: free cells top down, each the next parameter of its column; fixed cells, cells of
// a unit without a parameter and homogeneous cells take no number; values times the weight.
TEST(TemDerivatives, CellRowsFollowTheParameterWalk) {
    for (const int IAEM : {0, 1}) {
        HetModel m(2, 1, 10.0, 12.0);
        m.column(1, 100.0, {5.0, 5.0, 5.0, 5.0, 5.0, 5.0},
                 {Cell::Free, Cell::FrozenUnit, Cell::FrozenUnit, Cell::Homog, Cell::Fixed, Cell::Free});
        m.column(2, 100.0, {5.0}, {Cell::Free});
        m.finish();
        m.units.IDD(3) = 1;        // unit 3 free: its cell of flag 0 is a parameter,
        m.het.PFLAG(3) = 3.1;      // its cell of flag 1 is not
        m.tables.ICELL_LIX(1) = 1;  // cells 1, 2 and 6 of column 1
        m.tables.ICELL_LIX(2) = 4;
        m.tables.ICELL_LIX(3) = 5;
        m.cs.NPAR = 4;
        m.sm.WEIGHT.resize(4);
        const double W[] = {0.5, 0.25, 0.75, 2.0};
        for (int p = 1; p <= 4; ++p) m.sm.WEIGHT(p) = W[p - 1];
        fixture::set_cell_fields(m.cells, m.cs.LDH_SIZE);
        PassData d;
        fixture::set_data(m, d, {{5.0, 6.0, 150.0}}, {3, 1});
        fixture::set_blocks(m, 10);
        FakeKernels f(m.grid, m.cs, m.stations);
        pass(m, d, f.k, -1, 1, 1, 1, IAEM);
        EXPECT_EQ(m.sm.JANOW(1), 8);
        const int walk[4][2] = {{1, 1}, {1, 2}, {1, 6}, {2, 1}};  // (column, cell) of parameters 1 .. 4
        const double GOG = m.cs.FG;
        for (int p = 1; p <= 4; ++p)
            for (int ch = 1; ch <= 2; ++ch) {
                const int code = d.obs.IDCH(ch);
                double D = trace(walk[p - 1][0], walk[p - 1][1], code, 1);
                if (IAEM == 1) D /= PI;
                const float want = float(GOG * W[p - 1] * (D / d.obs.SD(ch)));
                EXPECT_EQ(m.sm.A(2 * (p - 1) + ch), want) << "IAEM " << IAEM << " parameter " << p;
            }
        EXPECT_EQ(m.sm.A(9), 0.0f);
    }
}

// On the catchment's rim (within 0.01 DL of DISTMAX) the stencil decides; off it the distance.
TEST(TemDerivatives, StencilDecidesOnTheRimOnly) {
    struct Case {
        int MAXI0;                      // largest column offset of the stencil's own row
        std::vector<int> withRows;      // columns 2 .. 5 that give rows
    };
    for (const Case& c : {Case{1, {2}}, Case{8, {2, 3, 4}}}) {
        HetModel m(9, 1, 10.0, 10.0);
        m.uniform(100.0, 1, 10.0);
        m.finish();
        m.cs.DL = 10.0;
        const double offsets[] = {39.8, 40.0, 40.05, 40.2};  // 3.98, 4.0, 4.005, 4.02 DL from column 1
        for (int L = 2; L <= 5; ++L) m.grid.XP(L) = m.grid.XP(1) + offsets[L - 2];
        for (int L = 6; L <= 9; ++L) m.grid.XP(L) = 1000.0;
        fixture::set_cell_fields(m.cells, m.cs.LDH_SIZE);
        PassData d;
        fixture::set_data(m, d, {{5.0, 5.0, 150.0}}, {3});
        m.cs.DISTMAX = 4.0;
        m.cs.DISTMAX2 = 16.0;
        m.sm.MAXI.resize(1, c.MAXI0);
        m.sm.MAXJ.resize(9, 0);
        fixture::set_blocks(m, 100);
        FakeKernels f(m.grid, m.cs, m.stations);
        pass(m, d, f.k, -1);
        std::vector<int> want = {1};
        want.insert(want.end(), c.withRows.begin(), c.withRows.end());
        EXPECT_EQ(columns_called(f), want) << c.MAXI0;
        EXPECT_EQ(m.sm.JANOW(1), int64_t(want.size()));
    }
}

TEST(TemDerivatives, FarFieldKernelsBeyondSevenPointOneDiagonals) {
    struct Case {
        int ISTYLE;
        double r;  // distance from the column centre in DL units
        int far;
    };
    const Case cases[] = {{2, 7.1, 0}, {2, std::nextafter(7.1, 8.0), 1}, {-2, 14.2, 0},
                          {-2, std::nextafter(14.2, 15.0), 1}, {-2, 7.2, 0}};
    for (const Case& c : cases) {
        HetModel m(1, 1, 1.0, 1.0);
        m.uniform(100.0, 1, 10.0);
        m.finish();
        m.cs.DL = 1.0;
        m.grid.XP(1) = 0.0;
        m.grid.YP(1) = 0.0;
        fixture::set_cell_fields(m.cells, m.cs.LDH_SIZE);
        PassData d;
        fixture::set_data(m, d, {{c.r, 0.0, 150.0}}, {3});
        m.stations.LIX_STAT(1) = 1;
        m.cs.ISTYLE = c.ISTYLE;
        m.units.IDD(1) = 1;
        m.cs.NPAR = 1;
        fixture::set_blocks(m, 100);
        FakeKernels f(m.grid, m.cs, m.stations);
        pass(m, d, f.k, 1);
        ASSERT_EQ(f.calls.size(), 1u);
        EXPECT_EQ(f.calls[0].far, c.far) << c.ISTYLE << " " << c.r;
    }
}

// A downhole station inside a column is moved off the column's faces and just below an
// interface it touches, and the kernel is told which layer (and cell) holds it.
TEST(TemDerivatives, DownholeStationsMoveOffFacesAndInterfaces) {
    HetModel m(3, 1, 10.0, 12.0);
    m.uniform(100.0, 3, 10.0);  // interfaces 100, 90, 80, 70 (basement top), base ZMIN
    m.finish();
    fixture::set_cell_fields(m.cells, m.cs.LDH_SIZE);
    PassData d;
    const double T = m.cs.TOLZ;
    const double xc = m.grid.XP(2), yc = m.grid.YP(2);
    struct Case {
        double x, y, z;            // station
        double xs, ys, zs;         // where the kernel sees it
        int KST;
    };
    const Case cases[] = {
        {xc + 1, yc, 90.0 - 0.001 * T, xc + 1, yc, 90.0 - T, -2},  // just below interface 2
        {xc + 1, yc, 80.0, xc + 1, yc, 80.0 - T, -3},               // on interface 3
        {xc + 1, yc, 85.0, xc + 1, yc, 85.0, -2},                   // inside layer 2
        {xc + 5, yc + 2, 95.0, xc + 5 - T, yc + 2, 95.0, -1},       // on the east face
        {xc - 5, yc - 6, 95.0, xc - 5 + T, yc - 6 + T, 95.0, -1},   // on the south-west edge
        {xc + 1, yc, 20.0, xc + 1, yc, 20.0, -4},                   // in the basement
        {xc + 1, yc, 101.0, xc + 1, yc, 101.0, 0},                  // above the top
    };
    std::vector<std::array<double, 3>> xyz;
    for (const Case& c : cases) xyz.push_back({c.x, c.y, c.z});
    fixture::set_data(m, d, xyz, {3});
    m.cs.IDH = 1;
    m.units.IDD(1) = 1;
    m.cs.NPAR = 1;
    fixture::set_blocks(m, 100);
    FakeKernels f(m.grid, m.cs, m.stations);
    pass(m, d, f.k, 1);
    std::vector<fixture::KernelCall> col2;
    for (const auto& c : f.calls)
        if (c.L == 2) col2.push_back(c);
    ASSERT_EQ(col2.size(), std::size(cases));
    for (std::size_t i = 0; i < col2.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(col2[i].xs, c.xs) << i;
        EXPECT_EQ(col2[i].ys, c.ys) << i;
        EXPECT_EQ(col2[i].zs, c.zs) << i;
        EXPECT_EQ(col2[i].KST, c.KST) << i;
        EXPECT_EQ(col2[i].ICST, m.grid.IC(2) - c.KST) << i;
    }
    // Not downhole data: the station stays where it is.
    m.cs.IDH = 0;
    FakeKernels g(m.grid, m.cs, m.stations);
    pass(m, d, g.k, 1);
    for (const auto& c : g.calls) EXPECT_EQ(c.KST, 0);
}

// Code 4: the derivative of the component along JIM (IDH -4, -5), else of the field
// magnitude (BX, BY, BZ) / BT, 0 when BT is 0.
TEST(TemDerivatives, TotalComponentChannels) {
    struct Case {
        int IDH;
        double BT;
    };
    for (const Case c : {Case{-4, 3.0}, Case{-5, 3.0}, Case{0, 3.0}, Case{0, 0.0}}) {
        HetModel m(1, 1, 10.0, 12.0);
        PassData d;
        uniform_model(m, d, 1, {{5.0, 6.0, 150.0}}, {4, 3});
        m.cs.IDH = c.IDH;
        m.cs.JIM(1) = 0.6;
        m.cs.JIM(2) = 0.0;
        m.cs.JIM(3) = -0.8;
        d.resp.BT(1) = c.BT;
        fixture::set_blocks(m, 10);
        FakeKernels f(m.grid, m.cs, m.stations);
        pass(m, d, f.k, -1);
        const double D1 = trace(1, 1, 1, 1), D2 = trace(1, 1, 2, 1), D3 = trace(1, 1, 3, 1);
        double v = 0.0;
        if (c.IDH != 0)
            v = (0.6 * D1 + 0.0 * D2 + -0.8 * D3) / d.obs.SD(1);
        else if (c.BT != 0.0)
            v = (d.resp.BX(1) * D1 + d.resp.BY(1) * D2 + d.resp.BZ(1) * D3) / (c.BT * d.obs.SD(1));
        EXPECT_EQ(m.sm.A(1), float(m.cs.FG * 1.0 * v)) << c.IDH << " " << c.BT;
        EXPECT_EQ(m.sm.A(2), float(m.cs.FG * 1.0 * (D3 / d.obs.SD(2))));
    }
}

TEST(TemDerivatives, KindsWithoutLayerDerivativesCallNoKernel) {
    HetModel m(3, 3, 10.0, 12.0);
    PassData d;
    uniform_model(m, d, 2, {{15.0, 18.0, 120.0}});
    fixture::set_blocks(m, 100);
    FakeKernels f(m.grid, m.cs, m.stations);
    pass(m, d, f.k, -2);
    EXPECT_TRUE(f.calls.empty());
    EXPECT_EQ(m.sm.JANOW(1), 0);
    EXPECT_EQ(d.IPROP, 1);
}

// Basement rows (model styles 3 and -3): one parameter per column that carries its own
// basement property (ICELL_LIX), the channel values of the deepest layer divided by SD like
// the residuals (code 4 the derivative of the field magnitude); a column without its own
// property gets no kernel call; with IDCFIX >= 1 a basement at its bounds keeps its place in
// the row with zeros, so that the values of later columns stay with their parameters.
TEST(TemDerivatives, BasementRowsOfColumnsWithTheirOwnProperty) {
    for (const int ISTYLE : {-3, 3}) {
        HetModel m(3, 1, 10.0, 12.0);
        PassData d;
        uniform_model(m, d, 2, {{5.0, 6.0, 150.0}}, {3, 4});
        m.cs.ISTYLE = ISTYLE;
        m.cs.IDCFIX = 1;
        m.units.DMIN(4) = 1.0;
        m.units.DMAX(4) = 9.0;
        m.grid.DENB.resize(m.cs.NLP + 1);
        m.grid.DENB(1) = 5.0;
        m.grid.DENB(2) = 5.0;
        m.grid.DENB(3) = 9.0 - 1e-7;  // at its bound
        // Columns 1 and 3 carry their own basement property: parameters 1 and 2.
        m.tables.ICELL_LIX(1) = 1;
        m.tables.ICELL_LIX(2) = 2;
        m.tables.ICELL_LIX(3) = 2;
        m.tables.ICELL_LIX(4) = 3;
        fixture::set_blocks(m, 10);
        m.sm.A.fill(-1.0f);
        FakeKernels f(m.grid, m.cs, m.stations);
        pass(m, d, f.k, 0);
        EXPECT_EQ(columns_called(f), std::vector<int>({1, 3})) << ISTYLE;
        EXPECT_EQ(m.sm.JANOW(1), 4) << ISTYLE;
        const double GOG = m.cs.FG;
        const double t1 = trace(1, 3, 1, 1), t2 = trace(1, 3, 2, 1), t3 = trace(1, 3, 3, 1);
        EXPECT_EQ(m.sm.A(1), float(GOG * (t3 / d.obs.SD(1)))) << ISTYLE;
        const double magnitude = (d.resp.BX(1) * t1 + d.resp.BY(1) * t2 + d.resp.BZ(1) * t3) / (d.resp.BT(2) * d.obs.SD(2));
        EXPECT_EQ(m.sm.A(2), float(GOG * magnitude)) << ISTYLE;
        EXPECT_EQ(m.sm.A(3), 0.0f) << ISTYLE;
        EXPECT_EQ(m.sm.A(4), 0.0f) << ISTYLE;
        EXPECT_EQ(m.sm.A(5), -1.0f) << ISTYLE;  // nothing past the station's values
    }
}

// A pass over more layers than one set-up block holds (40 000 columns of 8 layers) is worked in
// several blocks, its rows in column order as ever.
TEST(TemDerivatives, ALargeModelIsWorkedInSeveralBlocks) {
    HetModel m(200, 200, 10.0, 12.0);
    PassData d;
    uniform_model(m, d, 7, {{5.0, 6.0, 150.0}, {1995.0, 2394.0, 150.0}}, {3});
    fixture::set_blocks(m, 7 * int64_t(m.cs.NLP));
    FakeKernels f(m.grid, m.cs, m.stations);
    pass(m, d, f.k, -1, 1, 1, 1, 0, 2);
    const double GOG = m.cs.FG;
    int wrong = 0;
    for (int I = 1; I <= 2; ++I) {
        EXPECT_EQ(m.sm.JANOW(I), 7 * int64_t(m.cs.NLP));
        int64_t e = m.sm.IA(I);
        for (int L = 1; L <= m.cs.NLP; ++L)
            for (int K = 1; K <= 7; ++K, ++e) wrong += m.sm.A(e) != float(GOG * 1.0 * (trace(L, K, 3, I) / d.obs.SD(I)));
    }
    EXPECT_EQ(wrong, 0);
}

// A station whose values do not fit its row block stops the run; nothing is written past it.
TEST(TemDerivatives, RowBlockOverrunStops) {
    for (const int ILD : {-1, 1}) {
        HetModel m(2, 1, 10.0, 12.0);
        PassData d;
        uniform_model(m, d, 2, {{5.0, 6.0, 150.0}});
        // ILD -1: four parameters of two values; ILD 1: unit 1 is parameter 2 of 2, whose values
        // start at entry 3. Both blocks are one entry short.
        m.cs.NPAR = ILD == -1 ? 4 : 2;
        m.units.IDD(1) = ILD == -1 ? 1 : 2;
        const int64_t size = ILD == -1 ? 7 : 3;
        fixture::set_blocks(m, size);
        m.sm.A.resize(size + 1, 0.0f);
        m.sm.A(size + 1) = 42.0f;
        FakeKernels f(m.grid, m.cs, m.stations);
        EXPECT_THROW(pass(m, d, f.k, ILD), common::FatalStop);
        const std::vector<std::string> lines = {
            "  ",
            common::fio::freeLine("**** Sensitivity values of station", 1, " overrun its row block of", size,
                                  " entries"),
            " **** STOP called from subr. COMPUTE_TEM_DERIVATIVES ****"};
        auto console = m.console.lines();
        ASSERT_GE(console.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(console.end() - 3, console.end()), lines);
        EXPECT_EQ(m.log.lines(), lines);
        EXPECT_EQ(m.sm.A(size + 1), 42.0f) << ILD;
        EXPECT_NE(m.sm.A(size), 0.0f) << ILD;  // the block itself is filled up to its end
    }
}

}  // namespace
}  // namespace kalvor::inversion
