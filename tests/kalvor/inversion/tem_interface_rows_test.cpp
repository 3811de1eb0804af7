// Sensitivity rows of contact-geometry inversion, with an interface kernel of traceable values:
// parameter numbering around pinned interfaces, the depth factor, the catchment, borehole
// stations and the total-component channels.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "deriv_rig.hpp"
#include "kalvor/inversion/tem_derivatives.hpp"
#include "kalvor/state/encodings.hpp"

namespace kalvor::inversion {
namespace {

using fixture::FakeKernels;
using fixture::GeoModel;
using fixture::PassData;
using fixture::trace;

constexpr double PI = 3.141592653589793;

// Cells numbered column by column, their fields, units 1 .. 3 with properties, the data.
void prepare(GeoModel& m, PassData& d, const std::vector<std::array<double, 3>>& xyz, const std::vector<int>& codes) {
    m.grid.IC.resize(m.cs.NLP + 1);
    int cells = 0;
    for (int L = 1; L <= m.cs.NLP; ++L) {
        m.grid.IC(L) = cells;
        cells += cell_count(m.grid.NC(L));
    }
    m.cs.LDH_SIZE = cells;
    fixture::set_cell_fields(d.cells, cells);
    d.units.DENS(1) = 3.0;
    d.units.DENS(2) = 0.5;
    d.units.DENS(3) = 1.25;
    fixture::set_data(m, d, xyz, codes);
    m.cs.NPAR = m.cs.NFREE;
    for (int j = 1; j <= m.cs.NPAR; ++j) m.sm.WEIGHT(j) = 0.5 + 0.25 * j;
    fixture::set_blocks(m, 200);
}

void pass(GeoModel& m, PassData& d, const DerivativeKernels& k, int MINROI = 5, int IAEM = 0) {
    COMPUTE_TEM_DERIVATIVES(d.IPROP, m.tables.INTF_LIX, MINROI, m.tables.ICELL_LIX, m.cs.NP, 2, 1, 1, 1, IAEM, m.cs,
                            m.grid, d.units, m.het, d.cells, m.stations, d.obs, d.resp, d.tx, m.sm, m.ctx, 1, k);
}

// Column 1: three free interfaces (slots 1-3); column 2: six interfaces whose slots 5 and 7
// are pinned (IS = {5, 7}); column 3: its top alone.
struct ThreeColumns {
    GeoModel m{3, 1, 10.0, 10.0};
    PassData d;
    ThreeColumns(const std::vector<std::array<double, 3>>& xyz, const std::vector<int>& codes) {
        m.column(1, {100.0, 95.0, 90.0, 85.0}, {0, 0, 0});
        m.column(2, {100.0, 90.0, 80.0, 70.0, 60.0, 50.0}, {0, 1, 0, 1, 0});
        m.column(3, {100.0}, {});
        m.finish({1, 2, 3});
        prepare(m, d, xyz, codes);
    }
};

TEST(TemInterfaceRows, FreeInterfacesAreNumberedAroundThePinnedOnes) {
    ThreeColumns t({{15.0, 5.0, 150.0}}, {3, 1});
    GeoModel& m = t.m;
    ASSERT_EQ(m.tables.INTF_LIX(2), 4);
    ASSERT_EQ(m.cs.NFIXED, 2);
    ASSERT_EQ(m.grid.IS(1), 5);
    ASSERT_EQ(m.grid.IS(2), 7);
    FakeKernels f(m.grid, m.cs, m.stations);
    pass(m, t.d, f.k);
    EXPECT_EQ(t.d.IPROP, 0);

    // Column 1: interfaces 2, 3, 4 are parameters 1, 2, 3; column 2: interfaces 2, 4, 6 are
    // 4, 5, 6; column 3 has none.
    const int groups[6][3] = {{1, 2, 1}, {1, 3, 2}, {1, 4, 3}, {2, 2, 4}, {2, 4, 5}, {2, 6, 6}};  // L, K, j
    ASSERT_EQ(f.calls.size(), 6u);
    EXPECT_EQ(m.sm.JANOW(1), 12);
    const double GOG = m.cs.FG, DL = m.cs.DL;
    for (int g = 0; g < 6; ++g) {
        const int L = groups[g][0], K = groups[g][1], j = groups[g][2];
        EXPECT_EQ(f.calls[std::size_t(g)].L, L);
        EXPECT_EQ(f.calls[std::size_t(g)].K, K);
        const double depth = std::max((m.grid.ZL(L, 1) - m.grid.ZL(L, K) + 5) / DL, 0.001);
        const double s = GOG * m.sm.WEIGHT(j) * depth;
        for (int ch = 1; ch <= 2; ++ch) {
            const int64_t e = 1 + 2 * g + ch - 1;
            EXPECT_EQ(m.sm.JA(e), j) << g;
            EXPECT_EQ(m.sm.A(e), float(trace(L, K, t.d.obs.IDCH(ch), 1) * s / t.d.obs.SD(ch))) << g << " " << ch;
        }
    }
    EXPECT_EQ(m.sm.A(13), 0.0f);
}

TEST(TemInterfaceRows, DepthFactorNeverBelowOneThousandth) {
    GeoModel m(1, 1, 10.0, 10.0);
    m.column(1, {100.0, 100.0, 90.0}, {0, 0});  // interface 2 at the top
    m.finish({1});
    PassData d;
    prepare(m, d, {{5.0, 5.0, 150.0}}, {3});
    for (const int IAEM : {0, 1}) {
        FakeKernels f(m.grid, m.cs, m.stations);
        pass(m, d, f.k, 0, IAEM);
        const double D = IAEM == 1 ? trace(1, 2, 3, 1) / PI : trace(1, 2, 3, 1);
        EXPECT_EQ(m.sm.A(1), float(D * (m.cs.FG * m.sm.WEIGHT(1) * 0.001) / d.obs.SD(1))) << IAEM;
        EXPECT_EQ(m.sm.A(2), float((IAEM == 1 ? trace(1, 3, 3, 1) / PI : trace(1, 3, 3, 1)) *
                                   (m.cs.FG * m.sm.WEIGHT(2) * (10.0 / m.cs.DL)) / d.obs.SD(1)));
    }
}

// The catchment includes its boundary; the far-field kernels start beyond 7.1 DL.
TEST(TemInterfaceRows, CatchmentBoundaryAndFarField) {
    GeoModel m(1, 1, 10.0, 10.0);
    m.column(1, {100.0, 90.0}, {0});
    m.finish({1});
    m.cs.DL = 1.0;
    m.grid.XP(1) = 0.0;
    m.grid.YP(1) = 0.0;
    PassData d;
    const double onRim = 8.0, next = std::nextafter(8.0, 9.0);
    prepare(m, d, {{7.1, 0.0, 150.0}, {std::nextafter(7.1, 8.0), 0.0, 150.0}, {onRim, 0.0, 150.0}, {next, 0.0, 150.0}},
            {3});
    m.cs.DISTMAX2 = 64.0;
    FakeKernels f(m.grid, m.cs, m.stations);
    pass(m, d, f.k);
    ASSERT_EQ(f.calls.size(), 3u);
    EXPECT_EQ(f.calls[0].far, 0);
    EXPECT_EQ(f.calls[1].far, 1);
    EXPECT_EQ(f.calls[2].I, 3);
    EXPECT_EQ(m.sm.JANOW(3), 1);
    EXPECT_EQ(m.sm.JANOW(4), 0);
}

// A borehole station in a layer that touches the interface gets zeros (its rows still take
// their places); one exactly on an interface counts as TOLZ below it.
TEST(TemInterfaceRows, BoreholeStationsNextToTheInterfaceGetZeros) {
    GeoModel m(2, 1, 10.0, 10.0);
    m.column(1, {100.0, 90.0, 80.0, 70.0, 60.0}, {0, 0, 0, 0});
    m.column(2, {100.0, 90.0}, {0});
    m.finish({1, 2});
    PassData d;
    // In layer 2 (between 90 and 80); on interface 3 (80); beside the column at 85.
    prepare(m, d, {{5.0, 5.0, 85.0}, {4.0, 6.0, 80.0}, {15.0, 5.0, 85.0}}, {3});
    m.cs.IDH = 1;
    FakeKernels f(m.grid, m.cs, m.stations);
    pass(m, d, f.k);
    // Interfaces 2..5 of column 1 for stations 1 and 2: the kernel runs only where the
    // station's layer does not touch the interface (station 2 counts as below interface 3 for
    // that interface alone).
    std::vector<std::pair<int, int>> called;  // (interface, station)
    for (const auto& c : f.calls)
        if (c.L == 1 && c.I <= 2) called.push_back({c.K, c.I});
    EXPECT_EQ(called, (std::vector<std::pair<int, int>>{{2, 2}, {4, 1}, {4, 2}, {5, 1}, {5, 2}}));
    // Station 1: interfaces 2, 3 zero; 4, 5 from the kernel; then column 2's interface.
    EXPECT_EQ(m.sm.JANOW(1), 5);
    EXPECT_EQ(m.sm.A(m.sm.IA(1)), 0.0f);
    EXPECT_EQ(m.sm.A(m.sm.IA(1) + 1), 0.0f);
    EXPECT_NE(m.sm.A(m.sm.IA(1) + 2), 0.0f);
    EXPECT_EQ(m.sm.JA(m.sm.IA(1) + 1), 2);
    // Station 2: interface 3 zero.
    EXPECT_EQ(m.sm.JANOW(2), 5);
    EXPECT_NE(m.sm.A(m.sm.IA(2)), 0.0f);
    EXPECT_EQ(m.sm.A(m.sm.IA(2) + 1), 0.0f);
    EXPECT_NE(m.sm.A(m.sm.IA(2) + 2), 0.0f);
    // Beside the column: every interface from the kernel.
    EXPECT_EQ(m.sm.JANOW(3), 5);
    for (int64_t e = m.sm.IA(3); e < m.sm.IA(3) + 4; ++e) EXPECT_NE(m.sm.A(e), 0.0f);
}

// Code 4 of station 3 with two components reads datum 4 + c: the magnitude derivative
// (BX, BY, BZ) . D / BT, or the projection on JIM for IDH -4 and -5.
TEST(TemInterfaceRows, TotalComponentOfAStationReadsItsOwnDatum) {
    for (const int IDH : {0, -5}) {
        GeoModel m(1, 1, 10.0, 10.0);
        m.column(1, {100.0, 90.0}, {0});
        m.finish({1});
        PassData d;
        prepare(m, d, {{1.0, 1.0, 150.0}, {2.0, 2.0, 150.0}, {3.0, 3.0, 150.0}}, {3, 4});
        m.cs.IDH = IDH;
        m.cs.JIM(1) = 0.0;
        m.cs.JIM(2) = 0.6;
        m.cs.JIM(3) = 0.8;
        FakeKernels f(m.grid, m.cs, m.stations);
        pass(m, d, f.k);
        const double s = m.cs.FG * m.sm.WEIGHT(1) * ((100.0 - 90.0 + 5) / m.cs.DL);
        const double D1 = trace(1, 2, 1, 3), D2 = trace(1, 2, 2, 3), D3 = trace(1, 2, 3, 3);
        const double want = IDH == -5 ? (0.0 * D1 + 0.6 * D2 + 0.8 * D3) * s / d.obs.SD(6)
                                      : (d.resp.BX(3) * D1 + d.resp.BY(3) * D2 + d.resp.BZ(3) * D3) * s /
                                            (d.resp.BT(6) * d.obs.SD(6));
        EXPECT_EQ(m.sm.A(m.sm.IA(3) + 1), float(want)) << IDH;
        EXPECT_EQ(m.sm.A(m.sm.IA(3)), float(D3 * s / d.obs.SD(5)));
    }
}

TEST(TemInterfaceRows, ProgressShowsOnlyTheTenthsThatAColumnHits) {
    struct Case {
        int NP, NTXG;
        std::vector<std::string> lines;
    };
    const Case cases[] = {{3, 1, {" 100%"}},  // 33, 66, 100
                          {6, 1, {"  50%"}},  // 16, 33, 50
                          {6, 2, {}}};
    for (const Case& c : cases) {
        ThreeColumns t({{15.0, 5.0, 150.0}}, {3});
        t.m.cs.NP = c.NP;
        if (c.NTXG == 2) {
            t.d.tx.LNGS.resize(3);
            t.d.tx.LNGS(1) = 1;
            t.d.tx.LNGS(2) = 2;
            t.d.tx.LNGS(3) = 2;
        }
        FakeKernels f(t.m.grid, t.m.cs, t.m.stations);
        COMPUTE_TEM_DERIVATIVES(t.d.IPROP, t.m.tables.INTF_LIX, 0, t.m.tables.ICELL_LIX, t.m.cs.NP, 2, 1, c.NTXG, 1, 0,
                                t.m.cs, t.m.grid, t.d.units, t.m.het, t.d.cells, t.m.stations, t.d.obs, t.d.resp,
                                t.d.tx, t.m.sm, t.m.ctx, 1, f.k);
        EXPECT_EQ(t.m.console.lines(), c.lines) << c.NP;
    }
}

TEST(TemInterfaceRows, RowBlockOverrunStops) {
    ThreeColumns t({{15.0, 5.0, 150.0}}, {3, 1});
    fixture::set_blocks(t.m, 11);  // twelve values
    t.m.sm.A.resize(12, 0.0f);
    t.m.sm.A(12) = 42.0f;
    FakeKernels f(t.m.grid, t.m.cs, t.m.stations);
    EXPECT_THROW(pass(t.m, t.d, f.k), common::FatalStop);
    EXPECT_EQ(t.m.sm.A(12), 42.0f);
    EXPECT_EQ(t.m.log.lines().back(), " **** STOP called from subr. COMPUTE_TEM_DERIVATIVES ****");
}

}  // namespace
}  // namespace kalvor::inversion
