#include "kalvor/inversion/interface_weights.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "common/fortran_io/free_form.hpp"
#include "geo_model.hpp"
#include "kalvor/inversion/data_cells.hpp"
#include "kalvor/inversion/parameter_walk.hpp"

namespace {

using namespace kalvor;
using namespace kalvor::inversion;
using common::fio::freeLine;
using fixture::GeoModel;

bool has_line(const common::StringSink& s, const std::string& line) {
    const auto lines = s.lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A row of 5 columns 10 m wide, interfaces every 10 m from 0 down to -100, all free unless
// set otherwise.
struct Row : GeoModel {
    explicit Row(int NLX = 5, double DX = 10.0) : GeoModel(NLX, 1, DX, 10.0) {
        cs.ZMIN = -120.0;
        for (int L = 1; L <= cs.NLP; ++L) column(L, interfaces(), std::vector<int>(10, 0));
    }
    static std::vector<double> interfaces() {
        std::vector<double> z;
        for (int K = 1; K <= 11; ++K) z.push_back(-10.0 * (K - 1));
        return z;
    }
    void records() {
        std::vector<int> r;
        for (int L = 1; L <= cs.NLP; ++L) r.push_back(L);
        finish(r);
    }
    void stationsAt(const std::vector<std::array<double, 3>>& xyz) {
        const int n = int(xyz.size());
        cs.NSTAT = cs.ND = n;
        cs.IDH = 1;
        stations.XG.resize(n + 1);
        stations.YG.resize(n + 1);
        stations.ZG.resize(n + 1);
        for (int s = 1; s <= n; ++s) {
            stations.XG(s) = xyz[size_t(s) - 1][0];
            stations.YG(s) = xyz[size_t(s) - 1][1];
            stations.ZG(s) = xyz[size_t(s) - 1][2];
        }
        sm.LDHDC.resize(std::max(n, 1));
        sm.KDHDC.resize(std::max(n, 1));
        cs.NDHDC = 0;
    }
    double& w(int L, int K) { return sm.WEIGHT(param(L, K)); }
    void dhgeom() { SET_DHGEOM_WTS(tables.INTF_LIX, stations, grid, cs, sm, ctx); }
    void pierce() { SET_WTS(tables.INTF_LIX, grid, cs, sm, ctx); }
};

TEST(DownholeGeometryWeights, LinearTaperWithTheFloor) {
    Row m;
    m.records();
    m.w(3, 4) = 0.06;
    m.stationsAt({{25.0, 5.0, -15.0}});  // column 3, cell 2 (lower interface -20), depth 15
    m.dhgeom();
    EXPECT_EQ(m.w(3, 3), 0.05);             // d = 0
    EXPECT_EQ(m.w(3, 2), 1.0 * 10.0 / 15.0);
    EXPECT_EQ(m.w(3, 4), 0.05);             // 0.06 * 10/15 raised to the floor
    EXPECT_EQ(m.w(3, 5), 1.0);              // 20 m: beyond R = 15
    EXPECT_EQ(m.w(2, 3), 1.0 * 10.0 / 15.0);
    EXPECT_EQ(m.w(2, 2), 1.0 * std::sqrt(200.0) / 15.0);
    EXPECT_EQ(m.w(1, 3), 1.0);
    EXPECT_TRUE(m.sm.LDHDC.empty());
    EXPECT_EQ(m.cs.NLYR, m.cs.NUNITS);
    EXPECT_EQ(m.console.lines(),
              (std::vector<std::string>{freeLine(" "), freeLine(" Assigning downhole data weights ...")}));
    const auto log = m.log.lines();
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 2),
              (std::vector<std::string>{freeLine("Default minimum ROI: ", 1.0), freeLine(" ")}));
}

TEST(DownholeGeometryWeights, SineTaperAtAQuarterOfTheRadius) {
    Row m;
    m.records();
    m.cs.USER_ROI = 200.0;
    m.stationsAt({{25.0, 5.0, -15.0}});
    m.dhgeom();
    // R = max(15, 200); the interface at -70 lies 50 m below the cell's lower interface.
    const double s = std::sin(1.5707963268 * 0.5);
    EXPECT_EQ(m.w(3, 8), s * s);
    EXPECT_NEAR(m.w(3, 8), 0.5000000000026, 1e-13);
    EXPECT_TRUE(has_line(m.log, freeLine("User specified minimum ROI (m): ", 200.0)));
}

TEST(DownholeGeometryWeights, OnlyDataCellsTwoOrMoreColumnsAwayShrinkTheRadius) {
    struct Case {
        double otherX;   // the second station's column centre
        double userRoi;
        double R;        // expected radius of the first data cell
    } cases[] = {{15.0, -1.0, 95.0}, {25.0, -1.0, 20.0}, {25.0, 30.0, 30.0}};
    for (const auto& c : cases) {
        Row m;
        m.records();
        m.cs.USER_ROI = c.userRoi;
        m.stationsAt({{5.0, 5.0, -95.0}, {c.otherX, 5.0, -95.0}});  // both in cell 10 (-90 .. -100)
        m.dhgeom();
        // The interface at -80 lies 20 m above the first cell's lower interface.
        const bool changed = 20.0 < c.R;
        EXPECT_EQ(m.w(1, 9) < 1.0, changed) << c.otherX << " " << c.userRoi;
    }
    // With the neighbour in the adjacent column both cells reach the interfaces of column 1:
    // the linear factors multiply, the first data cell's first, and the floor follows each.
    Row m;
    m.records();
    m.stationsAt({{5.0, 5.0, -95.0}, {15.0, 5.0, -95.0}});
    m.dhgeom();
    EXPECT_EQ(m.w(1, 8), 1.0 * 30.0 / 95.0 * std::sqrt(1000.0) / 95.0);
    EXPECT_EQ(m.w(1, 9), 0.05);  // 20/95 * sqrt(500)/95 = 0.0496
}

TEST(DownholeGeometryWeights, RepeatsAndNoDataCell) {
    Row m;
    m.records();
    m.stationsAt({{25.0, 5.0, -15.0}, {22.0, 3.0, -12.0}});
    m.dhgeom();
    EXPECT_TRUE(has_line(m.log, freeLine("No. downhole data: NDHDC=", int32_t(2), "  No. cells containing data: NNOW=",
                                         int32_t(1))));
    EXPECT_TRUE(has_line(m.log, freeLine("Final NDHDC=", int32_t(1))));
    EXPECT_EQ(m.w(3, 2), 10.0 / 15.0);  // weighted once

    Row n;
    n.records();
    n.stationsAt({{25.0, 5.0, 3.0}});  // above the columns
    n.dhgeom();
    EXPECT_TRUE(n.console.lines().empty());
    EXPECT_TRUE(n.sm.LDHDC.empty());
    EXPECT_TRUE(n.sm.KDHDC.empty());
    for (int j = 1; j <= n.cs.NFREE; ++j) EXPECT_EQ(n.sm.WEIGHT(j), 1.0);
}

TEST(DownholeGeometryWeights, StationBelowTheDeepestInterfaceMeasuresFromTheColumnBase) {
    Row m;
    m.records();
    m.stationsAt({{25.0, 5.0, -110.0}});  // below -100: the last cell, down to ZMIN = -120
    m.dhgeom();
    // Centre -110, radius 110; distances from -120.
    EXPECT_EQ(m.w(3, 11), 20.0 / 110.0);
    EXPECT_EQ(m.w(3, 2), 1.0);  // -10: 110 m away
    for (int j = 1; j <= m.cs.NFREE; ++j) EXPECT_TRUE(std::isfinite(m.sm.WEIGHT(j)));
}

TEST(PiercePointWeights, NoPiercePointLeavesTheWeights) {
    Row m;
    m.records();
    m.pierce();
    for (int j = 1; j <= m.cs.NFREE; ++j) EXPECT_EQ(m.sm.WEIGHT(j), 1.0);
    EXPECT_EQ(m.log.lines(), (std::vector<std::string>{freeLine("Default minimum ROI: ", 1.0), freeLine(" ")}));
}

TEST(PiercePointWeights, LinearTaperWithoutAFloor) {
    Row m;
    std::vector<double> z = Row::interfaces();
    z[6] = -50.0;  // interface 7 on the pierce point (interface 6)
    std::vector<int> f(10, 0);
    f[4] = 1;  // interface 6 is a pierce point
    m.column(3, z, f);
    m.records();
    m.pierce();
    EXPECT_EQ(m.w(3, 7), 0.0);               // d = 0
    EXPECT_EQ(m.w(3, 5), 1.0 * 10.0 / 50.0);  // R = 50 (its depth)
    EXPECT_EQ(m.w(3, 11), 1.0);              // 50 m below
    EXPECT_EQ(m.w(5, 6), 1.0 * 20.0 / 50.0);
}

TEST(PiercePointWeights, RadiusAndWindow) {
    // Pierce point at -100 in column 5 of 9 columns 30 m wide: R = 100, reach int(100.01/30) = 3.
    Row m(9, 30.0);
    std::vector<int> f(10, 0);
    f[9] = 1;  // interface 11 (-100)
    m.column(5, Row::interfaces(), f);
    m.records();
    m.pierce();
    EXPECT_EQ(m.w(2, 11), 90.0 / 100.0);
    EXPECT_EQ(m.w(8, 11), 90.0 / 100.0);
    EXPECT_EQ(m.w(1, 11), 1.0);
    EXPECT_EQ(m.w(9, 11), 1.0);

    // Another pierce point one column away does not shorten the radius; one two columns
    // away at 40 m does. Columns 20 m wide; interface 7 of column 5 lies 40 m above its
    // pierce point, interface 8 30 m.
    for (int other : {4, 3}) {
        Row n(9, 20.0);
        n.column(5, Row::interfaces(), f);
        n.column(other, Row::interfaces(), f);
        n.records();
        n.pierce();
        if (other == 4) {
            // R = 100 for both; column 4's pierce point comes first in record order.
            EXPECT_EQ(n.w(5, 7), 1.0 * std::sqrt(2000.0) / 100.0 * 40.0 / 100.0);
        } else {
            // R = 40 for both; column 3's pierce point lies more than 40 m from both.
            EXPECT_EQ(n.w(5, 7), 1.0);
            EXPECT_EQ(n.w(5, 8), 1.0 * 30.0 / 40.0);
        }
    }
}

TEST(PiercePointWeights, BrokenSlotBookkeepingStops) {
    Row m;
    std::vector<int> f(10, 0);
    f[3] = 1;
    m.column(2, Row::interfaces(), f);
    m.records();
    m.tables.INTF_LIX(3) += 1;
    EXPECT_THROW(m.pierce(), common::FatalStop);
    EXPECT_EQ(m.console.lines(), (std::vector<std::string>{freeLine("Indexing problem: subr. SET_WTS")}));
    const auto log = m.log.lines();
    EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
              (std::vector<std::string>{freeLine("Indexing problem: subr. SET_WTS"),
                                        freeLine("N=", int32_t(3), "  LIX=", int32_t(3)),
                                        freeLine("INTF_LIX(LIX)=", int32_t(22), "  INTJMP+1=", int32_t(21))}));
}

// The weights of every free interface by a scan of the whole model (no windows, no
// buckets), numbered by counting: the routines must agree bit for bit.
void taper(double& W, double d, double R, bool sine) {
    if (sine) {
        const double s = std::sin(1.5707963268 * std::sqrt(d / R));
        W = std::min(W, s * s);
    } else {
        W = W * d / R;
    }
}

struct Source {
    int L;
    double z;       // elevation the distances to the interfaces are measured from
    double zc;      // elevation the separation is measured from
    double depth;   // below the column top, the radius before the floor
};

std::vector<double> scan(const GeoModel& m, const std::vector<Source>& src, const std::vector<std::array<double, 2>>& others,
                         bool floor) {
    // others[i] = (column, elevation) of every source, for the separation.
    const bool sine = m.cs.USER_ROI > 1;
    const double ROI = sine ? m.cs.USER_ROI : 1.0;
    std::vector<double> W(size_t(m.cs.NFREE) + 1, 1.0);
    for (std::size_t i = 0; i < src.size(); ++i) {
        const auto& s = src[i];
        const double D = std::max(s.depth, ROI);
        double dmin = 1e10;
        for (std::size_t k = 0; k < others.size(); ++k) {
            const int L = int(others[k][0]);
            if (grid_separation(L, s.L, m.cs.NLX) < 2) continue;
            const double dx = m.grid.XP(L) - m.grid.XP(s.L), dy = m.grid.YP(L) - m.grid.YP(s.L);
            const double dz = others[k][1] - s.zc;
            dmin = std::min(dmin, std::sqrt(dx * dx + dy * dy + dz * dz));
        }
        const double R = std::min(D, std::max(dmin, ROI));
        for (int L = 1; L <= m.cs.NLP; ++L)
            for (int K = 2; K <= std::abs(m.grid.NC(L)); ++K) {
                const int j = m.param(L, K);
                if (j == 0) continue;
                const double dx = m.grid.XP(L) - m.grid.XP(s.L), dy = m.grid.YP(L) - m.grid.YP(s.L);
                const double dz = m.grid.ZL(L, K) - s.z;
                const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
                if (!(d < R)) continue;
                taper(W[size_t(j)], d, R, sine);
                if (floor) W[size_t(j)] = std::max(W[size_t(j)], 0.05);
            }
    }
    return W;
}

// Random layouts: tops, interface spacings, flags (free, pierce point, fixed, sub-cell
// boundary), single-cell columns and placeholder records.
void random_layout(GeoModel& m, std::mt19937& rng) {
    std::uniform_real_distribution<double> top(-15.0, 15.0), dz(3.0, 25.0);
    std::vector<int> recs;
    for (int L = 1; L <= m.cs.NLP; ++L) {
        const int n = int(rng() % 9) + 1;
        std::vector<double> z{top(rng)};
        std::vector<int> f;
        for (int K = 2; K <= n; ++K) {
            z.push_back(z.back() - dz(rng));
            const unsigned r = rng() % 10;
            f.push_back(r == 0 ? 1 : r == 1 ? 2 : r == 2 ? -3 : 0);
        }
        m.column(L, z, f);
        recs.push_back(L);
        if (rng() % 5 == 0) recs.push_back(0);
    }
    std::shuffle(recs.begin(), recs.end(), rng);
    m.finish(recs);
}

TEST(PiercePointWeights, WindowedWeightsEqualTheWholeModelScan) {
    std::mt19937 rng(8);
    int lowered = 0;
    for (int trial = 0; trial < 12; ++trial) {
        GeoModel m(7, 6, 12.0, 9.0);
        random_layout(m, rng);
        m.cs.USER_ROI = trial % 2 ? 25.0 : -1.0;
        std::vector<Source> src;
        std::vector<std::array<double, 2>> all;
        for (int R : m.records) {
            if (R <= 0) continue;
            for (int K = 2; K <= m.grid.NC(R); ++K)
                if (m.flags[size_t(R)][size_t(K)] == 1) {
                    src.push_back({R, m.grid.ZL(R, K), m.grid.ZL(R, K), m.grid.ZL(R, 1) - m.grid.ZL(R, K)});
                    all.push_back({double(R), m.grid.ZL(R, K)});
                }
        }
        const auto want = scan(m, src, all, false);
        SET_WTS(m.tables.INTF_LIX, m.grid, m.cs, m.sm, m.ctx);
        for (int j = 1; j <= m.cs.NFREE; ++j) {
            ASSERT_EQ(m.sm.WEIGHT(j), want[size_t(j)]) << trial << " j=" << j;
            lowered += want[size_t(j)] < 1.0;
        }
    }
    EXPECT_GT(lowered, 100);
}

TEST(DownholeGeometryWeights, WindowedWeightsEqualTheWholeModelScan) {
    std::mt19937 rng(9);
    int lowered = 0;
    for (int trial = 0; trial < 12; ++trial) {
        GeoModel m(7, 6, 12.0, 9.0);
        random_layout(m, rng);
        m.cs.USER_ROI = trial % 2 ? 25.0 : -1.0;
        m.cs.IDH = 1;
        m.cs.NPACT = m.cs.NPFILE;
        std::uniform_real_distribution<double> ux(0.0, 84.0), uy(0.0, 54.0), uz(-120.0, 10.0);
        const int ns = 15;
        m.cs.NSTAT = m.cs.ND = ns;
        m.stations.XG.resize(ns + 1);
        m.stations.YG.resize(ns + 1);
        m.stations.ZG.resize(ns + 1);
        for (int s = 1; s <= ns; ++s) {
            m.stations.XG(s) = ux(rng);
            m.stations.YG(s) = uy(rng);
            m.stations.ZG(s) = uz(rng);
        }
        // The data cells as the shared search finds them, repeats removed.
        common::StringSink c2, l2;
        common::IoContext ctx2{c2, l2};
        m.sm.LDHDC.resize(ns);
        m.sm.KDHDC.resize(ns);
        find_data_cells(DataCellRule::Geometry, m.stations, m.grid, m.cs, m.sm, ctx2);
        remove_repeated_cells(m.cs, m.sm, ctx2);
        std::vector<Source> src;
        std::vector<std::array<double, 2>> all;
        for (int t = 1; t <= m.cs.NDHDC; ++t) {
            const int L = m.sm.LDHDC(t), K = m.sm.KDHDC(t);
            const double zb = cell_bottom(L, K, m.grid, m.cs);
            const double zc = (m.grid.ZL(L, K) + zb) / 2;
            src.push_back({L, zb, zc, m.grid.ZL(L, 1) - zc});
            all.push_back({double(L), zc});
        }
        const auto want = scan(m, src, all, true);
        m.sm.LDHDC.resize(ns);
        m.sm.KDHDC.resize(ns);
        m.cs.NDHDC = 0;
        SET_DHGEOM_WTS(m.tables.INTF_LIX, m.stations, m.grid, m.cs, m.sm, m.ctx);
        for (int j = 1; j <= m.cs.NFREE; ++j) {
            ASSERT_EQ(m.sm.WEIGHT(j), want[size_t(j)]) << trial << " j=" << j;
            lowered += want[size_t(j)] < 1.0;
        }
    }
    EXPECT_GT(lowered, 50);
}

}  // namespace
