/*
 * Checks SETDATAMASKS, which keeps, for each present component, only the stations that also occur
 * in every other present component, sets the rest to NaN in place, and builds a 3 by n table of
 * 1-based indexes pairing equal station values, with 0 for absent components. Fixed cases show the
 * pairing, the NaN marking and exact value matching, and a seeded random run compares the table
 * with a plain quadratic reference.
 */
#include "pelgrin/tem_file/station_masks.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

using namespace pelgrin::tem_file;

namespace {

const double NaN = std::nan("");

// Builds a 1-based array from a vector.
common::Array1<double> arr(std::vector<double> v) {
    common::Array1<double> a(std::ptrdiff_t(v.size()));
    for (std::size_t i = 0; i < v.size(); ++i) a(std::ptrdiff_t(i) + 1) = v[i];
    return a;
}

// Turns each column of the table into one triple so whole tables compare in one expectation.
std::vector<std::array<int, 3>> columns(const common::Array2<int>& M) {
    std::vector<std::array<int, 3>> c;
    EXPECT_EQ(M.size1(), 3);
    for (std::ptrdiff_t k = 1; k <= M.size2(); ++k) c.push_back({M(1, k), M(2, k), M(3, k)});
    return c;
}

// NaN-aware comparison of station arrays.
void expect_stations(const common::Array1<double>& a, const std::vector<double>& v) {
    ASSERT_EQ(a.size(), std::ptrdiff_t(v.size()));
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (std::isnan(v[i]))
            EXPECT_TRUE(std::isnan(a(std::ptrdiff_t(i) + 1))) << i;
        else
            EXPECT_EQ(a(std::ptrdiff_t(i) + 1), v[i]) << i;
    }
}

// Plain quadratic reference of the retention and value pairing.
std::vector<std::array<int, 3>> reference(const bool present[3], const std::vector<double> stn[3]) {
    // First pass: a station is kept if it is not NaN and its value occurs somewhere in every other
    // present component.
    std::vector<int> kept[3];
    for (int c = 0; c < 3; ++c) {
        if (!present[c]) continue;
        for (std::size_t i = 0; i < stn[c].size(); ++i) {
            bool keep = !std::isnan(stn[c][i]);
            for (int o = 0; o < 3; ++o) {
                if (o == c || !present[o]) continue;
                bool found = false;
                for (double y : stn[o]) found = found || y == stn[c][i];
                keep = keep && found;
            }
            if (keep) kept[c].push_back(int(i) + 1);
        }
    }
    // Pairing starts from X, or from Y when X is absent; the case with only Z present never gets
    // here, because single components are handled before the reference is called.
    const int first = present[0] ? 0 : 1;
    std::vector<char> used[3];
    // One extra slot so the 1-based indexes can be used directly.
    for (int c = 0; c < 3; ++c) used[c].assign(stn[c].size() + 1, 0);
    std::vector<std::array<int, 3>> cols;
    // Each kept station of the first component takes, in every other present component, the
    // lowest-index unused kept station of equal value; a triple is emitted only if all are found.
    for (int i : kept[first]) {
        std::array<int, 3> col{0, 0, 0};
        col[std::size_t(first)] = i;
        bool ok = true;
        for (int c = 0; c < 3 && ok; ++c) {
            if (c == first || !present[c]) continue;
            ok = false;
            for (int j : kept[c])
                if (!used[c][std::size_t(j)] && stn[c][std::size_t(j) - 1] == stn[first][std::size_t(i) - 1]) {
                    col[std::size_t(c)] = j;
                    ok = true;
                    break;
                }
        }
        if (!ok) continue;
        for (int c = 0; c < 3; ++c)
            if (c != first && present[c]) used[c][std::size_t(col[std::size_t(c)])] = 1;
        cols.push_back(col);
    }
    return cols;
}

}  // namespace

TEST(StationMasks, PairsCommonStationsByValue) {
    {
        // 200 is missing from Y, so X's second and Z's third stations become NaN; Y's NaN stays
        // NaN and is never paired.
        auto x = arr({100, 200, 300}), y = arr({100, 300, NaN}), z = arr({300, 100, 200});
        common::Array2<int> M;
        SETDATAMASKS(true, true, true, x, y, z, M);
        EXPECT_EQ(columns(M), (std::vector<std::array<int, 3>>{{1, 1, 2}, {3, 2, 1}}));
        expect_stations(x, {100, NaN, 300});
        expect_stations(y, {100, 300, NaN});
        expect_stations(z, {300, 100, NaN});
    }
    {
        auto x = arr({10, 20, 30}), y = arr({7}), z = arr({20, 30, NaN});
        common::Array2<int> M;
        // Y is absent: its array is left alone and its row of the table holds zeros.
        SETDATAMASKS(true, false, true, x, y, z, M);
        EXPECT_EQ(columns(M), (std::vector<std::array<int, 3>>{{2, 0, 1}, {3, 0, 2}}));
        expect_stations(x, {NaN, 20, 30});
        expect_stations(y, {7});
    }
    {
        auto x = arr({}), y = arr({1, 2, 3, NaN}), z = arr({});
        common::Array2<int> M;
        // With a single component, every station, NaN included, gets a column, and the stale 9 by
        // 5 table is replaced.
        M.resize(3, 9, 5);  // a table from an earlier call is replaced
        SETDATAMASKS(false, true, false, x, y, z, M);
        EXPECT_EQ(columns(M), (std::vector<std::array<int, 3>>{{0, 1, 0}, {0, 2, 0}, {0, 3, 0}, {0, 4, 0}}));
        expect_stations(y, {1, 2, 3, NaN});
    }
    {
        auto x = arr({1, 2}), y = arr({3, 4}), z = arr({});
        common::Array2<int> M;
        // No common stations: the table has no columns and every station becomes NaN.
        SETDATAMASKS(true, true, false, x, y, z, M);
        EXPECT_EQ(M.size2(), 0);
        expect_stations(x, {NaN, NaN});
        expect_stations(y, {NaN, NaN});
    }
    {
        // Arrays of their own lengths; values that differ by one ulp do not match; -0 equals 0.
        auto x = arr({0.0, 1.0, 5.0}), y = arr({1.0, -0.0}), z = arr({std::nextafter(5.0, 6.0), 1.0, 0.0});
        common::Array2<int> M;
        SETDATAMASKS(true, true, true, x, y, z, M);
        EXPECT_EQ(columns(M), (std::vector<std::array<int, 3>>{{1, 2, 3}, {2, 1, 2}}));
        expect_stations(x, {0.0, 1.0, NaN});
    }
}

TEST(StationMasks, AgreesWithQuadraticReferenceOnRandomInput) {
    // A fixed seed keeps the 300 trials the same on every run.
    std::mt19937 rng(12345);
    for (int trial = 0; trial < 300; ++trial) {
        bool present[3];
        do {
            // Each component is present with odd 2/3, redrawn until at least one is present.
            for (bool& p : present) p = rng() % 3 != 0;
        } while (!(present[0] || present[1] || present[2]));
        std::vector<double> stn[3];
        for (auto& s : stn) {
            const int n = int(rng() % 12);
            // Values come from only eight multiples of 25 with about one in seven NaN, so repeats
            // and unmatched stations are common.
            for (int i = 0; i < n; ++i) s.push_back(rng() % 7 == 0 ? NaN : double(rng() % 8) * 25.0);
        }
        auto x = arr(stn[0]), y = arr(stn[1]), z = arr(stn[2]);
        common::Array2<int> M;
        SETDATAMASKS(present[0], present[1], present[2], x, y, z, M);
        const int np = present[0] + present[1] + present[2];
        // For one component, only the column count is checked, against the reference's first-pass
        // rule.
        if (np == 1) {
            const int c = present[0] ? 0 : (present[1] ? 1 : 2);
            EXPECT_EQ(M.size2(), std::ptrdiff_t(stn[c].size()));
            continue;
        }
        const auto got = columns(M);
        EXPECT_EQ(got, reference(present, stn)) << trial;
        const common::Array1<double>* a[3] = {&x, &y, &z};
        // After the call, the present entries of each column must point at equal station values,
        // and absent components must hold 0.
        for (const auto& col : got) {
            double v = NaN;
            for (int c = 0; c < 3; ++c) {
                if (!present[c]) {
                    EXPECT_EQ(col[std::size_t(c)], 0);
                    continue;
                }
                const double s = (*a[c])(col[std::size_t(c)]);
                if (std::isnan(v)) v = s;
                EXPECT_EQ(s, v) << trial;
            }
        }
    }
}
