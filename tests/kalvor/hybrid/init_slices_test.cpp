#include "kalvor/hybrid/init_slices.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "hybrid_fixture.hpp"
#include "kalvor/fields/primary_field.hpp"
#include "kalvor/model_file/load_zs.hpp"

namespace kalvor::hybrid {
namespace {

using testing::HybridModel;

struct Built {
    common::Array1<SLICE_REC> slices;
    int NDOM = -1;
    int NZSI = -1;
};

Built build(HybridModel& m, const char* plane, int islice, int size) {
    Built b;
    b.slices.resize(size);
    INIT_SLICES(b.slices, b.NDOM, b.NZSI, plane, islice, 1, 1, m.grid, m.units, m.het, m.tx, m.cs, m.hw, m.io);
    return b;
}

struct Entry {
    int K;
    double FRAC;
    int k;  // slice cell (vertical) or unit (horizontal)
};

// The list entries of an element: vertical layout (NE in CELLS(1).LINK, slice cell of
// entry n in LINK of record n+1) or horizontal (NE in SLAB, unit in LINK).
std::vector<Entry> entries(const SLICE_REC& el, bool horizontal) {
    std::vector<Entry> out;
    const int NE = horizontal ? int(std::lround(el.CELLS(1).SLAB)) : el.CELLS(1).LINK;
    for (int n = 1; n <= NE; ++n)
        out.push_back({el.CELLS(n).K, el.CELLS(n).FRAC, horizontal ? el.CELLS(n).LINK : el.CELLS(n + 1).LINK});
    return out;
}

void expect_entries(const std::vector<Entry>& got, const std::vector<Entry>& want, const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].K, want[i].K) << what << " entry " << i + 1;
        EXPECT_DOUBLE_EQ(got[i].FRAC, want[i].FRAC) << what << " entry " << i + 1;
        EXPECT_EQ(got[i].k, want[i].k) << what << " entry " << i + 1;
    }
}

double field_z(HybridModel& m, double x, double y, double z, int c) {
    fields::Vec3 B{0, 0, 0};
    fields::PRIMARYFIELD(1, 1, {x, y, z}, B, m.tx, m.cs, m.io);
    return B[std::size_t(c - 1)];
}

TEST(VerticalSlices, ModelCellCutByTwoLevelsGivesOneEntryInEach) {
    HybridModel m(1, 2);
    m.column(1, {100.0, 90.0, 50.0}, {1, 2, 1});
    m.column(2, {100.0, 96.0, 90.0, 50.0}, {1, 1, 1, 1});
    m.boundaries({100.0, 96.0, 90.0, 50.0});
    Built b = build(m, "YZ", 1, 2);
    ASSERT_EQ(b.NZSI, 4);
    EXPECT_EQ(b.slices(1).ZLEV, 100.0);
    EXPECT_EQ(b.slices(1).CELLS.size(), 20);
    expect_entries(entries(b.slices(1), false), {{1, 0.4, 1}, {1, 0.6, 2}, {2, 1.0, 3}}, "column 1");
    EXPECT_DOUBLE_EQ(b.slices(1).CELLS(1).PROP, 10.0);
    EXPECT_DOUBLE_EQ(b.slices(1).CELLS(3).PROP, 30.0);
    EXPECT_DOUBLE_EQ(b.slices(1).CELLS(2).SLAB, 6.0);
    // The x component at each slice cell's centre.
    EXPECT_EQ(b.slices(1).CELLS(2).PFLD[0], field_z(m, 50.0, 50.0, 93.0, 1));
    EXPECT_EQ(b.slices(1).CELLS(2).PFLD[1], 0.0);
    EXPECT_EQ(b.NDOM, 0);
}

TEST(VerticalSlices, SliceCellOverTwoModelCellsTakesTheirThicknessWeightedMean) {
    HybridModel m(1, 1);
    m.column(1, {100.0, 99.0, 96.0, 90.0}, {1, 2, 1, 1});
    m.boundaries({100.0, 96.0, 90.0});
    Built b = build(m, "YZ", 1, 1);
    ASSERT_EQ(b.NZSI, 3);
    EXPECT_DOUBLE_EQ(b.slices(1).CELLS(1).PROP, 25.0);
    expect_entries(entries(b.slices(1), false), {{1, 1.0, 1}, {2, 1.0, 1}, {3, 1.0, 2}}, "walk");
}

TEST(VerticalSlices, SliceCellInsideTheBottomCellNamesNoModelCell) {
    HybridModel m(1, 1);
    m.column(1, {0.0, -100.0}, {1, 2});
    m.boundaries({0.0, -100.0, -150.0});
    Built b = build(m, "XZ", 1, 1);
    ASSERT_EQ(b.NZSI, 3);  // -150 appended
    EXPECT_EQ(m.hw.ZSI(3), -150.0);
    expect_entries(entries(b.slices(1), false), {{1, 1.0, 1}, {0, 50.0 / 24900.0, 2}}, "bottom");
    EXPECT_DOUBLE_EQ(b.slices(1).CELLS(2).PROP, 30.0);
}

TEST(VerticalSlices, HalfToleranceCases) {
    // A slice cell whose height inside the column is half the tolerance is absent.
    {
        HybridModel m(1, 2);
        m.column(1, {100.0, 96.0, 50.0}, {});
        m.column(2, {96.005, 50.0}, {});
        m.boundaries({100.0, 96.0, 50.0});
        Built b = build(m, "YZ", 1, 2);
        ASSERT_EQ(b.NZSI, 3);
        const CELL_REC& c = b.slices(2).CELLS(1);
        EXPECT_EQ(c.PROP, 0.0);
        EXPECT_EQ(c.SLAB, 0.0);
        EXPECT_EQ(c.PFLD[0], 0.0);
        expect_entries(entries(b.slices(2), false), {{1, 46.0 / 46.005, 2}}, "absent slice cell");
    }
    // A model cell ending half the tolerance below a level ends inside the slice cell
    // above; the next walk starts below it.
    {
        HybridModel m(3, 1);
        m.column(1, {100.0, 96.0, 50.0}, {});
        m.column(2, {100.0, 70.0, 50.0}, {});
        m.column(3, {100.0, 95.995, 50.0}, {});
        m.boundaries({100.0, 96.0, 70.0, 50.0});
        Built b = build(m, "XZ", 1, 3);
        ASSERT_EQ(b.NZSI, 4);
        EXPECT_EQ(m.hw.ZSI(2), 96.0);
        EXPECT_EQ(m.hw.ZSI(3), 70.0);
        expect_entries(entries(b.slices(3), false), {{1, 1.0, 1}, {2, 26.0 / 45.995, 2}, {2, 20.0 / 45.995, 3}},
                       "ending below");
    }
    // A model cell starting half the tolerance above a level adds nothing above it.
    {
        HybridModel m(2, 1);
        m.column(1, {100.0, 97.0, 60.0}, {});
        m.column(2, {100.0, 97.005, 60.0}, {});
        m.boundaries({100.0, 97.0, 60.0});
        Built b = build(m, "XZ", 1, 2);
        ASSERT_EQ(b.NZSI, 3);
        expect_entries(entries(b.slices(2), false), {{1, 1.0, 1}, {2, 37.0 / 37.005, 2}}, "starting above");
    }
}

TEST(VerticalSlices, BaseLevelAppendedOnlyWhenMoreThanTheToleranceAway) {
    for (double base : {50.005, 40.0}) {
        HybridModel m(1, 1);
        m.column(1, {100.0, 50.0}, {});
        m.boundaries({100.0, base});
        Built b = build(m, "YZ", 1, 1);
        EXPECT_EQ(b.NZSI, base == 40.0 ? 3 : 2);
        EXPECT_EQ(m.hw.ZSI(b.NZSI), base == 40.0 ? 40.0 : 50.0);
    }
}

TEST(VerticalSlices, DomainsOnlyWithAFreeUnitOrInGeometryInversion) {
    for (int ILD : {2, 1}) {
        HybridModel m(1, 2);
        m.cs.ILD = ILD;
        m.column(1, {100.0, 90.0, 50.0}, {1, 3, 1});
        m.column(2, {100.0, 90.0, 50.0}, {1, 1, 1});
        m.boundaries({100.0, 90.0, 50.0});
        Built b = build(m, "YZ", 1, 2);
        if (ILD == 2) {
            EXPECT_EQ(b.NDOM, 2);
            EXPECT_EQ(std::string(b.slices(1).CELLS(2).FACEID.view()), "ABSN  ");
        } else {
            EXPECT_EQ(b.NDOM, 0);
            EXPECT_TRUE(b.slices(1).CELLS(2).FACEID.blank());
            EXPECT_EQ(b.slices(1).CELLS(2).ID, 0);
        }
    }
    // A free unit anywhere in the slice is enough.
    HybridModel m(1, 2);
    m.cs.ILD = 1;
    m.units.IDD(2) = 1;
    m.column(1, {100.0, 90.0, 50.0}, {1, 3, 1});
    m.column(2, {100.0, 90.0, 50.0}, {2, 1, 1});
    m.boundaries({100.0, 90.0, 50.0});
    EXPECT_EQ(build(m, "YZ", 1, 2).NDOM, 2);
}

TEST(VerticalSlices, ColumnTopBelowTheUpperLevels) {
    HybridModel m(1, 2);
    m.column(1, {100.0, 80.0, 60.0}, {});
    m.column(2, {80.0, 60.0}, {3, 1});
    m.boundaries({100.0, 80.0, 60.0});
    Built b = build(m, "YZ", 1, 2);
    ASSERT_EQ(b.NZSI, 3);
    const CELL_REC& above = b.slices(2).CELLS(1);
    EXPECT_EQ(above.PROP, 0.0);
    EXPECT_EQ(above.SLAB, 0.0);
    EXPECT_EQ(above.PFLD[0], 0.0);
    expect_entries(entries(b.slices(2), false), {{1, 1.0, 2}}, "lower column");
    EXPECT_DOUBLE_EQ(b.slices(2).CELLS(2).PROP, 2000.0);
}

TEST(VerticalSlices, NoListOfAnEarlierCallSurvives) {
    HybridModel m(2, 3);
    for (int L = 1; L <= 6; ++L) m.column(L, {100.0, 60.0}, {});
    m.boundaries({100.0, 60.0});
    Built b = build(m, "YZ", 2, 3);
    ASSERT_EQ(b.slices(3).LIX, 6);
    INIT_SLICES(b.slices, b.NDOM, b.NZSI, "XZ", 1, 1, 1, m.grid, m.units, m.het, m.tx, m.cs, m.hw, m.io);
    EXPECT_EQ(b.slices(1).LIX, 1);
    EXPECT_EQ(b.slices(2).LIX, 2);
    EXPECT_EQ(b.slices(3).LIX, -1);
    EXPECT_TRUE(b.slices(3).CELLS.empty());
}

// Many thin model cells inside one level interval need more list records than the
// 5 per level that the list starts with: the list grows and keeps every entry.
TEST(VerticalSlices, ListGrowsForManyThinCells) {
    HybridModel m(1, 1);
    std::vector<double> tops;
    std::vector<int> units;
    for (int k = 0; k < 30; ++k) {
        tops.push_back(100.0 - 0.05 * k);
        units.push_back(k % 2 ? 2 : 1);
    }
    tops.push_back(98.5);
    units.push_back(1);
    m.column(1, tops, units);
    m.boundaries({100.0, 50.0});
    common::Array1<SLICE_REC> slices(1);
    slices(1).CELLS.resize(3);  // storage kept from an earlier slice
    int NDOM = 0, NZSI = 0;
    INIT_SLICES(slices, NDOM, NZSI, "YZ", 1, 1, 1, m.grid, m.units, m.het, m.tx, m.cs, m.hw, m.io);
    ASSERT_EQ(NZSI, 3);
    EXPECT_EQ(m.hw.ZSI(2), 98.5);
    EXPECT_EQ(m.hw.ZSI(3), 50.0);
    const auto e = entries(slices(1), false);
    ASSERT_EQ(e.size(), 31u);
    EXPECT_EQ(slices(1).CELLS.size(), 32);
    for (int n = 0; n < 30; ++n) {
        EXPECT_EQ(e[std::size_t(n)].K, n + 1);
        EXPECT_EQ(e[std::size_t(n)].k, 1);
    }
    EXPECT_EQ(e[30].K, 0);
    EXPECT_EQ(e[30].k, 2);
    EXPECT_NEAR(slices(1).CELLS(1).PROP, 20.0, 1e-9);  // 15 cells of 10, 15 of 30
}

// Elements whose column has no cells hold no list; the cells beside them carry the
// face letter towards them, and the flood never enters them.
TEST(VerticalSlices, ElementsWithoutCells) {
    HybridModel m(1, 5);
    m.column(1, {100.0, 60.0}, {});
    m.grid.NC(1) = -1;
    m.column(2, {100.0, 80.0, 60.0}, {1, 3, 1});
    m.column(3, {100.0, 80.0, 60.0}, {});
    m.grid.NC(3) = -1;
    m.column(4, {100.0, 80.0, 60.0}, {3, 3, 1});
    m.column(5, {100.0, 80.0, 60.0}, {1, 1, 1});
    m.boundaries({100.0, 80.0, 60.0});
    Built b = build(m, "YZ", 1, 5);
    ASSERT_EQ(b.NZSI, 3);
    EXPECT_TRUE(b.slices(1).CELLS.empty());
    EXPECT_TRUE(b.slices(3).CELLS.empty());
    EXPECT_EQ(b.slices(3).LIX, 3);
    EXPECT_EQ(std::string(b.slices(2).CELLS(2).FACEID.view()), "ABSN  ");
    EXPECT_EQ(std::string(b.slices(4).CELLS(1).FACEID.view()), "ASN   ");
    EXPECT_EQ(std::string(b.slices(4).CELLS(2).FACEID.view()), "BSN   ");
    // Element 2: 1 resistive, 2 conductive; element 4: two conductive cells, one domain;
    // element 5 resistive.
    EXPECT_EQ(b.slices(2).CELLS(1).ID, 1);
    EXPECT_EQ(b.slices(2).CELLS(2).ID, 2);
    EXPECT_EQ(b.slices(4).CELLS(1).ID, 3);
    EXPECT_EQ(b.slices(4).CELLS(2).ID, 3);
    EXPECT_EQ(b.slices(5).CELLS(1).ID, 4);
    EXPECT_EQ(b.NDOM, 4);
}

TEST(HorizontalSlices, WalkDownContinuesFromLayerToLayer) {
    HybridModel m(1, 1);
    m.units.IDD(2) = 1;
    m.column(1, {100.0, 90.0, 85.0, 75.0, 60.0}, {1, 1, 1, 2, 1});
    m.boundaries({100.0, 90.0, 85.0, 80.0, 78.0, 75.0, 60.0});
    m.hw.LASTK.resize(1, 0);
    common::Array1<SLICE_REC> slices(1);
    int NDOM = 0, NZSI = -1;
    for (int s = 1; s <= 3; ++s)
        INIT_SLICES(slices, NDOM, NZSI, "XY", s, 1, 1, m.grid, m.units, m.het, m.tx, m.cs, m.hw, m.io);
    EXPECT_EQ(m.hw.LASTK(1), 3);
    INIT_SLICES(slices, NDOM, NZSI, "XY", 4, 1, 1, m.grid, m.units, m.het, m.tx, m.cs, m.hw, m.io);
    EXPECT_EQ(NZSI, 0);
    expect_entries(entries(slices(1), true), {{3, 0.2, 1}}, "80..78");
    EXPECT_EQ(m.hw.LASTK(1), 3);
    EXPECT_EQ(slices(1).ZLEV, 79.0);
    EXPECT_EQ(slices(1).CELLS.size(), 20);
    INIT_SLICES(slices, NDOM, NZSI, "XY", 5, 1, 1, m.grid, m.units, m.het, m.tx, m.cs, m.hw, m.io);
    expect_entries(entries(slices(1), true), {{3, 0.3, 1}, {4, 0.0, 2}}, "78..75");
    EXPECT_EQ(m.hw.LASTK(1), 4);
    EXPECT_EQ(slices(1).CELLS(1).SLAB, 2.0);
    EXPECT_EQ(slices(1).CELLS(1).PFLD[2], field_z(m, 50.0, 50.0, 76.5, 3));
}

TEST(HorizontalSlices, LayerInsideTheBottomCell) {
    HybridModel m(1, 1);
    m.column(1, {0.0, -100.0}, {1, 2});
    m.boundaries({0.0, -100.0, -120.0, -140.0});
    m.hw.LASTK.resize(1, 0);
    common::Array1<SLICE_REC> slices(1);
    int NDOM = 0, NZSI = 0;
    for (int s = 1; s <= 3; ++s)
        INIT_SLICES(slices, NDOM, NZSI, "XY", s, 1, 1, m.grid, m.units, m.het, m.tx, m.cs, m.hw, m.io);
    expect_entries(entries(slices(1), true), {{2, 20.0 / 24900.0, 2}}, "-120..-140");
    EXPECT_DOUBLE_EQ(slices(1).CELLS(1).PROP, 30.0);
}

TEST(HorizontalSlices, ColumnsBelowTheLayerAndOneCellColumns) {
    HybridModel m(2, 1);
    m.column(1, {100.0, 50.0, 20.0}, {1, 1, 1});
    m.column(2, {50.0}, {3});
    m.boundaries({100.0, 75.0, 50.0, 20.0});
    m.hw.LASTK.resize(2, 0);
    common::Array1<SLICE_REC> slices(2);
    int NDOM = 0, NZSI = 0;
    for (int s = 1; s <= 2; ++s) {
        INIT_SLICES(slices, NDOM, NZSI, "XY", s, 1, 1, m.grid, m.units, m.het, m.tx, m.cs, m.hw, m.io);
        EXPECT_EQ(m.hw.LASTK(2), 0);
        EXPECT_EQ(slices(2).CELLS(1).PROP, 0.0);
        EXPECT_EQ(slices(2).CELLS(1).SLAB, 0.0);
        EXPECT_EQ(slices(2).CELLS(1).PFLD[2], 0.0);
        EXPECT_EQ(slices(2).CELLS(1).K, 0);
    }
    INIT_SLICES(slices, NDOM, NZSI, "XY", 3, 1, 1, m.grid, m.units, m.het, m.tx, m.cs, m.hw, m.io);
    EXPECT_EQ(m.hw.LASTK(2), 1);
    // One cell: no entry, PROP 0, but the field at the layer's centre inside the column.
    EXPECT_EQ(slices(2).CELLS(1).PROP, 0.0);
    EXPECT_EQ(slices(2).CELLS(1).SLAB, 0.0);
    EXPECT_EQ(slices(2).CELLS(1).PFLD[2], field_z(m, 150.0, 50.0, 35.0, 3));
    EXPECT_NE(slices(2).CELLS(1).PFLD[2], 0.0);
}

// Independent check on random models: a slice cell's PROP times its height is the
// integral of the property over the part of the column it covers, and the fractions of
// every model cell above the bottom cell add up to 1 over the slices of one orientation.
// Elevations lie on a 0.5 m grid, so no tolerance-sized sliver arises, while the 2 m
// thinning of the levels still puts several model cells into one slice cell. The bottom
// cell counts only where the slice cell lies wholly inside it (its part below the last
// level of the cell above is not listed), and one-cell columns have PROP 0 in "XY".
TEST(SliceProperties, ThicknessWeightedMeansAndFractionsTileEveryColumn) {
    HybridModel m(4, 3);
    std::mt19937 rng(23);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    m.het.PHET.resize(60);
    m.het.PFLAG.resize(60);
    int nhet = 0;
    for (int L = 1; L <= m.cs.NLP; ++L) {
        const int n = pick(1, 12);
        std::vector<double> tops{100.0 - 0.5 * pick(0, 20)};
        std::vector<int> unit{pick(1, 4)};
        for (int k = 2; k <= n; ++k) {
            tops.push_back(tops.back() - 0.5 * pick(1, 8));
            unit.push_back(pick(1, 4));
        }
        m.column(L, tops, unit);
        for (int k = 1; k <= n; ++k)
            if (pick(0, 3) == 0) {  // a heterogeneous cell with a property of its own
                ++nhet;
                m.het.PHET(nhet) = 0.5 * pick(1, 9000);
                m.het.PFLAG(nhet) = m.grid.INDD(L, k);
                m.grid.INDD(L, k) = -nhet;
            }
    }
    model_file::LOAD_ZS(0, m.cs, m.grid, m.hw, m.io);
    ASSERT_GT(m.cs.NBDY, 5);

    auto prop = [&](int L, int K) {
        const int u = m.grid.INDD(L, K);
        return u > 0 ? m.units.DENS(u) : m.het.PHET(-u);
    };
    // The expected PROP * H of a slice cell [lo, hi] of column L.
    auto integral = [&](int L, double lo, double hi, bool xy) {
        const int n = HybridModel::cell_count(m.grid.NC(L));
        double s = 0.0;
        for (int K = 1; K <= n - 1; ++K) {
            const double a = std::max(lo, m.grid.ZL(L, K + 1)), b = std::min(hi, m.grid.ZL(L, K));
            if (b > a) s += prop(L, K) * (b - a);
        }
        if (m.grid.ZL(L, n) >= hi && !(xy && n == 1)) s += prop(L, n) * (hi - lo);
        return s;
    };
    using Fractions = std::map<std::pair<int, int>, double>;
    auto check = [&](const char* plane, int L, const SLICE_REC& el, int k, double lo, double top) {
        const double hi = std::min(top, m.grid.ZL(L, 1));
        const CELL_REC& c = el.CELLS(k);
        if (hi - lo <= SLICE_TOL) {
            EXPECT_EQ(c.PROP, 0.0) << plane << " L=" << L << " k=" << k;
            return;
        }
        const double want = integral(L, lo, hi, plane[1] == 'Y');
        EXPECT_NEAR(c.PROP * (hi - lo), want, 1e-9 * (1.0 + std::fabs(want))) << plane << " L=" << L << " k=" << k;
    };
    auto add_fractions = [&](bool xy, int L, const SLICE_REC& el, Fractions& frac) {
        for (const Entry& e : entries(el, xy))
            if (e.K > 0) frac[{L, e.K}] += e.FRAC;
    };
    auto expect_tiling = [&](const char* plane, const Fractions& frac) {
        for (int L = 1; L <= m.cs.NLP; ++L)
            for (int K = 1; K <= HybridModel::cell_count(m.grid.NC(L)) - 1; ++K) {
                const auto it = frac.find({L, K});
                EXPECT_NEAR(it == frac.end() ? 0.0 : it->second, 1.0, 1e-12) << plane << " L=" << L << " K=" << K;
            }
    };

    for (const char* plane : {"YZ", "XZ"}) {
        Fractions frac;
        const bool yz = plane[0] == 'Y';
        const int count = yz ? m.cs.NLX : m.cs.NLY, size = yz ? m.cs.NLY : m.cs.NLX;
        for (int s = 1; s <= count; ++s) {
            Built b = build(m, plane, s, size);
            ASSERT_GE(b.NZSI, 2);
            for (int j = 1; j <= size; ++j) {
                const int L = b.slices(j).LIX;
                for (int k = 1; k <= b.NZSI - 1; ++k) check(plane, L, b.slices(j), k, m.hw.ZSI(k + 1), m.hw.ZSI(k));
                add_fractions(false, L, b.slices(j), frac);
            }
        }
        expect_tiling(plane, frac);
    }

    Fractions frac;
    m.hw.LASTK.resize(m.cs.NPACT, 0);
    for (int s = 1; s <= m.cs.NBDY - 1; ++s) {
        Built b = build(m, "XY", s, m.cs.NPACT);
        for (int L = 1; L <= m.cs.NPACT; ++L) {
            check("XY", L, b.slices(L), 1, m.hw.ZSF(s + 1), m.hw.ZSF(s));
            add_fractions(true, L, b.slices(L), frac);
        }
    }
    expect_tiling("XY", frac);
}

}  // namespace
}  // namespace kalvor::hybrid
