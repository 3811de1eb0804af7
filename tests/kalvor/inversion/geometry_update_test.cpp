#include "kalvor/inversion/geometry_update.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "common/fortran_io/free_form.hpp"
#include "geo_model.hpp"
#include "kalvor/inversion/interface_slots.hpp"
#include "kalvor/inversion/invert.hpp"

namespace {

using namespace kalvor;
using namespace kalvor::inversion;
using common::fio::freeLine;
using fixture::GeoModel;

constexpr double DEPTH0 = 10.0;

// One column of 10 m x 10 m at record 1.
struct OneColumn : GeoModel {
    OneColumn(const std::vector<double>& z, const std::vector<int>& f, const std::vector<int>& indd = {})
        : GeoModel(1, 1, 10.0, 10.0) {
        column(1, z, f, indd);
        finish({1});
    }
    void update(double PERT = 100.0, double depth0 = DEPTH0) {
        update_contact_geometry(1, SOLN, PERT, depth0, cs, grid, het, sm, ctx);
    }
    std::vector<double> z() const {
        std::vector<double> out;
        for (int K = 1; K <= grid.NC(1); ++K) out.push_back(grid.ZL(1, K));
        return out;
    }
};

TEST(GeometryUpdate, FreeInterfaceMovesByItsRelativeStep) {
    struct Case {
        double soln, weight, pert, want;
    } cases[] = {
        {0.2, 1.0, 0.2, 70.0},    // exactly PERT: the unclipped move (d = 100 - 60 + 10 = 50)
        {0.3, 1.0, 0.2, 70.0},    // above PERT: PERT d upwards
        {-0.3, 1.0, 0.2, 50.0},   // ... and downwards
        {0.3, 0.5, 0.2, 67.5},    // SOLN WEIGHT decides, not SOLN
        {-0.1, 1.0, 0.2, 55.0},
    };
    for (const auto& c : cases) {
        OneColumn m({100, 80, 60, 40}, {2, 0, 2});
        m.SOLN(1) = c.soln;
        m.sm.WEIGHT(1) = c.weight;
        m.update(c.pert);
        EXPECT_DOUBLE_EQ(m.grid.ZL(1, 3), c.want) << c.soln << " " << c.weight;
        EXPECT_EQ(m.grid.ZL(1, 2), 80.0);
        EXPECT_EQ(m.grid.ZL(1, 4), 40.0);
        // The realised move with the new depth: old + SOLN e WEIGHT = new.
        const double e = 100.0 - c.want + DEPTH0;
        EXPECT_NEAR(60.0 + m.SOLN(1) * e * c.weight, c.want, 1e-12);
    }
}

TEST(GeometryUpdate, ClampedAtTheColumnTopAndTheModelBase) {
    OneColumn up({100, 60}, {0});
    up.cs.ZMIN = 0.0;
    up.SOLN(1) = 1.0;  // 60 + 50
    up.update();
    EXPECT_EQ(up.grid.ZL(1, 2), 100.0);
    EXPECT_DOUBLE_EQ(up.SOLN(1), 40.0 / 10.0);  // new depth + DEPTH0 = 10
    OneColumn down({100, 60}, {0});
    down.cs.ZMIN = 0.0;
    down.SOLN(1) = -2.0;
    down.update();
    EXPECT_EQ(down.grid.ZL(1, 2), 0.0);
    // At the top with DEPTH0 = 0 the move is divided by 0.001 DL WEIGHT.
    OneColumn top({100, 60}, {0});
    top.SOLN(1) = 2.0;  // 60 + 2 * 40 * 0.5
    top.sm.WEIGHT(1) = 0.5;
    top.update(100.0, 0.0);
    EXPECT_EQ(top.grid.ZL(1, 2), 100.0);
    EXPECT_DOUBLE_EQ(top.SOLN(1), 40.0 / (0.001 * top.cs.DL * 0.5));
}

TEST(GeometryUpdate, OrderingRepair) {
    {   // A free interface rising past a fixed one above stops at it.
        OneColumn m({100, 80, 60}, {2, 0});
        m.SOLN(1) = 0.6;  // 60 + 0.6 * 50 = 90
        m.update();
        EXPECT_EQ(m.z(), (std::vector<double>{100, 80, 80}));
        EXPECT_EQ(m.SOLN(1), 20.0 / (20.0 + DEPTH0));
    }
    {   // Two crossing free neighbours: the lower one at the upper one's elevation.
        OneColumn m({100, 80, 60}, {0, 0});
        m.SOLN(1) = -10.0 / 30.0;  // 80 -> 70
        m.SOLN(2) = 0.3;           // 60 -> 75
        m.update();
        EXPECT_DOUBLE_EQ(m.grid.ZL(1, 2), 70.0);
        EXPECT_EQ(m.grid.ZL(1, 3), m.grid.ZL(1, 2));
    }
    {   // A fixed interface left above its sinking neighbours lifts them up to interface 2.
        OneColumn m({100, 90, 80, 70, 60}, {0, 0, 0, 2});
        m.SOLN(1) = -35.0 / 20.0;  // 90 -> 55
        m.SOLN(2) = -30.0 / 30.0;  // 80 -> 50
        m.SOLN(3) = -25.0 / 40.0;  // 70 -> 45
        m.update();
        for (int K = 2; K <= 5; ++K) EXPECT_DOUBLE_EQ(m.grid.ZL(1, K), 60.0) << K;
    }
    {   // A free base contact (4) rising through its sub-cell boundary (3) and past the free
        // top contact (2): a neighbour of equal code is no higher, so it is lifted too and
        // the stack collapses at the base's new elevation.
        GeoModel m(1, 1, 10.0, 10.0);
        m.column(1, {100, 50, 45, 40, 20}, {0, -3, 0, 2}, {1, -1, -2, 2});
        m.het.PFLAG.resize(2);
        m.het.PFLAG(1) = m.het.PFLAG(2) = 3.0;
        m.het.DZSC(3) = 5.0;
        m.finish({1});
        m.SOLN(2) = 12.0 / 70.0;  // 40 -> 52
        update_contact_geometry(1, m.SOLN, 100.0, DEPTH0, m.cs, m.grid, m.het, m.sm, m.ctx);
        for (int K = 2; K <= 4; ++K) EXPECT_DOUBLE_EQ(m.grid.ZL(1, K), 52.0) << K;
        EXPECT_EQ(m.grid.ZL(1, 5), 20.0);
        EXPECT_DOUBLE_EQ(m.SOLN(1), 2.0 / 58.0);  // the top contact moved by the lift
        EXPECT_DOUBLE_EQ(m.SOLN(2), 12.0 / 58.0);
        EXPECT_TRUE(m.console.lines().empty());
    }
}

TEST(GeometryUpdate, FixedInterfaceHoldsAgainstARisingStackAndTheOverlapStops) {
    // A free base contact (4) rising through a sub-cell boundary (3) towards a fixed
    // interface (2): the fixed one holds and the boundary is set back to it; the stack
    // rebuild then lays the boundary on the contact, which lies above the fixed interface.
    auto model = [](GeoModel& m) {
        m.column(1, {100, 90, 80, 75}, {2, -3, 0}, {1, 1, -1, 2});
        m.het.PFLAG(1) = 2.0;
        m.het.DZSC(2) = 5.0;
        m.finish({1});
    };
    GeoModel m(1, 1, 10.0, 10.0);
    model(m);
    m.SOLN(1) = 20.0 / 35.0;  // 75 -> 95
    EXPECT_THROW(update_contact_geometry(1, m.SOLN, 100.0, DEPTH0, m.cs, m.grid, m.het, m.sm, m.ctx),
                 common::FatalStop);
    EXPECT_EQ(m.grid.ZL(1, 2), 90.0);
    EXPECT_DOUBLE_EQ(m.grid.ZL(1, 3), 95.0);
    const std::string head = freeLine("**** Interfaces overlap: N=", int32_t(1), "  K=", int32_t(3));
    const std::string stop = freeLine("**** STOP called from subr. INVERT ****");
    EXPECT_EQ(m.console.lines(), (std::vector<std::string>{head, stop}));
    EXPECT_EQ(m.log.lines(),
              (std::vector<std::string>{
                  head, freeLine("EAST=", 5.0, "  NORTH=", 5.0),
                  freeLine("LIX=", int32_t(1), "  EDL=", m.cs.TOLZ, "  KFLAG(K)=", int32_t(-3)),
                  freeLine("ZL(LIX,K)=", m.grid.ZL(1, 3), "  ZL(LIX,K-1)=", 90.0, "  KFLAG(K-1)=", int32_t(1)),
                  stop}));
    // Up to TOLZ above it is accepted.
    GeoModel ok(1, 1, 10.0, 10.0);
    model(ok);
    ok.SOLN(1) = (90.005 - 75.0) / 35.0;
    update_contact_geometry(1, ok.SOLN, 100.0, DEPTH0, ok.cs, ok.grid, ok.het, ok.sm, ok.ctx);
    EXPECT_EQ(ok.grid.ZL(1, 2), 90.0);
    EXPECT_DOUBLE_EQ(ok.grid.ZL(1, 3), 90.005);
    EXPECT_DOUBLE_EQ(ok.grid.ZL(1, 4), 90.005);
    EXPECT_TRUE(ok.console.lines().empty());
}

// A heterogeneous unit (unit 2, cell 2 of the column and its sub-cells) between a free top
// contact (interface 2) and a base contact (interface 6), sub-cell boundaries 3, 4, 5.
struct Stack : GeoModel {
    Stack(double t, int topFlag) : GeoModel(1, 1, 10.0, 10.0) {
        column(1, {100, 80, 70, 60, 50, 40}, {topFlag, -3, -3, -3, 0}, {1, -1, -2, -3, -4, 3});
        het.PFLAG.resize(4, 2.0);
        het.DZSC(2) = t;
        finish({1});
    }
    std::vector<double> z() const {
        std::vector<double> out;
        for (int K = 1; K <= 6; ++K) out.push_back(grid.ZL(1, K));
        return out;
    }
};

TEST(GeometryUpdate, TopContactSinkingThroughItsStack) {
    struct Case {
        double t;
        std::vector<double> want;
    } cases[] = {
        {2.0, {100, 55, 54, 52, 50, 40}},   // spread at t above the first intact boundary
        // Less than t - TOLZ left: laid on the contact; the base side then spreads the next
        // boundary at t below the last one.
        {10.0, {100, 55, 55, 55, 45, 40}},
    };
    for (const auto& c : cases) {
        Stack m(c.t, 0);
        m.SOLN(1) = -25.0 / 30.0;  // 80 -> 55
        update_contact_geometry(1, m.SOLN, 100.0, DEPTH0, m.cs, m.grid, m.het, m.sm, m.ctx);
        const auto z = m.z();
        for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(z[k], c.want[k], 1e-12) << c.t << " K=" << k + 1;
    }
}

TEST(GeometryUpdate, BaseContactRisingIntoItsStack) {
    struct Case {
        double t;
        std::vector<double> want;
    } cases[] = {
        {2.0, {100, 80, 70, 68, 66, 65}},
        {10.0, {100, 80, 70, 65, 65, 65}},
    };
    for (const auto& c : cases) {
        Stack m(c.t, 2);  // a fixed top: only the base is a stack boundary
        m.SOLN(1) = 25.0 / 70.0;  // 40 -> 65
        update_contact_geometry(1, m.SOLN, 100.0, DEPTH0, m.cs, m.grid, m.het, m.sm, m.ctx);
        const auto z = m.z();
        for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(z[k], c.want[k], 1e-12) << c.t << " K=" << k + 1;
    }
}

TEST(GeometryUpdate, StackWithoutAHeterogeneousCellStops) {
    Stack m(2.0, 0);
    m.grid.INDD(1, 2) = 2;
    m.SOLN(1) = -0.5;
    EXPECT_THROW(update_contact_geometry(1, m.SOLN, 100.0, DEPTH0, m.cs, m.grid, m.het, m.sm, m.ctx),
                 common::FatalStop);
    const std::vector<std::string> lines = {
        freeLine(" "), freeLine("**** Contradiction in subr. INVERT: IUNIT=", int32_t(2), " should be negative ****"),
        freeLine("**** STOP called ****")};
    EXPECT_EQ(m.console.lines(), lines);
    EXPECT_EQ(m.log.lines(), lines);
}

TEST(GeometryUpdate, NothingWithoutFreeInterfacesOrRecords) {
    for (int variant = 0; variant < 2; ++variant) {
        OneColumn m({100, 80, 60}, {0, 0});
        m.SOLN(1) = 0.5;
        m.SOLN(2) = -0.5;
        if (variant == 0) m.cs.NFREE = 0;
        update_contact_geometry(variant == 0 ? 1 : 0, m.SOLN, 100.0, DEPTH0, m.cs, m.grid, m.het, m.sm, m.ctx);
        EXPECT_EQ(m.z(), (std::vector<double>{100, 80, 60}));
        EXPECT_EQ(m.SOLN(1), 0.5);
        EXPECT_EQ(m.SOLN(2), -0.5);
    }
}

TEST(GeometryUpdate, InvertAppliesTheOneParameterFitToTheInterfaces) {
    OneColumn m({100, 60}, {0});
    m.cs.ILD = 2;
    m.cs.ND = 2;
    m.cs.NPAR = 1;
    m.sm.A.resize(2);
    m.sm.A(1) = 0.5f;
    m.sm.A(2) = 0.25f;
    common::Array1<double> B(2);
    B(1) = 0.1;
    B(2) = 0.2;
    common::Array2<double> U(2, 3);
    UNIT_TABLE units;
    MODEL_RESPONSE response;
    INVERT_STATE st;
    int ITER = 1;
    double l1 = 0, c0 = 0, l2 = 0, dsoln = 0;
    const ScaleFitFn fit;
    INVERT(ITER, 1.0, m.SOLN, B, 101.0, U, l1, c0, l2, 0, dsoln, 0.8, 1.0, GeometryStep{1, 100.0, DEPTH0}, st, fit,
           m.cs, m.grid, units, m.het, m.tables, m.sm, response, m.stations, nullptr, m.ctx);
    // SOLN = (0.05 + 0.05)/(0.25 + 0.0625) = 0.32 of the depth 50 m: 16 m up.
    EXPECT_DOUBLE_EQ(m.grid.ZL(1, 2), 76.0);
    EXPECT_DOUBLE_EQ(m.SOLN(1), 16.0 / (24.0 + DEPTH0));
}

// Random flag layouts over several columns with placeholders and single-cell columns: each
// free interface moves by its own parameter's share, numbered by counting, and agrees with
// the interface-slot functions.
TEST(GeometryUpdate, EveryFreeInterfaceTakesItsOwnParameter) {
    std::mt19937 rng(3);
    for (int trial = 0; trial < 20; ++trial) {
        GeoModel m(4, 3, 20.0, 20.0);
        std::vector<int> recs;
        for (int L = 1; L <= m.cs.NLP; ++L) {
            const int n = int(rng() % 6) + 1;  // 1 interface: a single-cell column
            std::vector<double> z;
            std::vector<int> f;
            for (int K = 1; K <= n; ++K) z.push_back(500.0 - 50.0 * (K - 1));
            for (int K = 2; K <= n; ++K) f.push_back(rng() % 3 == 0 ? 2 : 0);
            m.column(L, z, f);
            recs.push_back(L);
            if (rng() % 4 == 0) recs.push_back(0);
        }
        std::shuffle(recs.begin(), recs.end(), rng);
        m.finish(recs);
        for (int j = 1; j <= m.cs.NFREE; ++j) m.SOLN(j) = 1e-3 * j;
        update_contact_geometry(m.cs.NP, m.SOLN, 1.0, DEPTH0, m.cs, m.grid, m.het, m.sm, m.ctx);
        int seen = 0;
        for (int L = 1; L <= m.cs.NLP; ++L)
            for (int K = 2; K <= m.grid.NC(L); ++K) {
                const int j = m.param(L, K);
                EXPECT_EQ(interface_parameter(L, K, m.tables.INTF_LIX, m.grid, m.cs), j);
                const double z0 = 500.0 - 50.0 * (K - 1);
                const double want = j == 0 ? z0 : z0 + 1e-3 * j * (500.0 - z0 + DEPTH0);
                EXPECT_NEAR(m.grid.ZL(L, K), want, 1e-9) << trial << " L=" << L << " K=" << K;
                seen += j > 0;
            }
        EXPECT_EQ(seen, m.cs.NFREE);
    }
}

}  // namespace
