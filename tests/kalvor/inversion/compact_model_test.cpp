#include "kalvor/inversion/compact_model.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "common/fortran_io/edit_format.hpp"
#include "common/fortran_io/free_form.hpp"
#include "kalvor/inversion/steep_d.hpp"
#include "rows_fixture.hpp"

namespace {

using namespace kalvor;
using namespace kalvor::inversion;
using common::fio::freeLine;

TEST(CompactModel, CellsKeptPerIteration) {
    EXPECT_EQ(compact_nkeep(10, 10), 1000);
    EXPECT_EQ(compact_nkeep(20, 20), 125);
    EXPECT_EQ(compact_nkeep(50, 50), 125);
    EXPECT_EQ(compact_nkeep(10, 20), 500);
    EXPECT_EQ(compact_nkeep(1e-4, 1e-4), INT_MAX);
}

// A 5 x 5 grid with 5 parameters per column: column L holds 5L - 4 .. 5L.
struct EdgeGrid {
    CONTROL_SETTINGS cs;
    common::Array1<int> ICELL_LIX;
    EdgeGrid(int NLX, int NLY) {
        cs.NLX = NLX;
        cs.NLY = NLY;
        cs.NLP = NLX * NLY;
        ICELL_LIX.resize(cs.NLP + 1);
        for (int L = 1; L <= cs.NLP + 1; ++L) ICELL_LIX(L) = 5 * L - 4;
    }
    int edge(int p) const {
        int IEDGE = 0;
        CHECK_EDGE(p, ICELL_LIX, IEDGE, cs);
        return IEDGE;
    }
    int first(int L) const { return 5 * L - 4; }
};

TEST(CompactModel, BoundaryClassOfACell) {
    const EdgeGrid g(5, 5);
    for (int L = 1; L <= 5; ++L)
        for (int k = 0; k < 5; ++k) EXPECT_EQ(g.edge(g.first(L) + k), 1) << "first row " << L;
    for (int L : {7, 8, 9}) {
        EXPECT_EQ(g.edge(g.first(L)), 1) << L;
        EXPECT_EQ(g.edge(g.first(L) + 4), 1) << L;
        for (int k = 1; k <= 3; ++k) EXPECT_EQ(g.edge(g.first(L) + k), 2) << L;
    }
    for (int L : {6, 10, 11, 15, 16, 20, 21, 25})  // outer ring
        for (int k = 0; k < 5; ++k) EXPECT_EQ(g.edge(g.first(L) + k), 1) << "ring " << L;
    const int F = g.first(13), N = g.first(14);
    EXPECT_EQ(g.edge(F), 1);
    EXPECT_EQ(g.edge(F + 1), 2);
    EXPECT_EQ(g.edge(F + 2), 0);
    EXPECT_EQ(g.edge(N - 2), 2);
    EXPECT_EQ(g.edge(N - 1), 1);
    // Two columns per row: only the first and the last row are examined.
    const EdgeGrid narrow(2, 4);
    EXPECT_EQ(narrow.edge(narrow.first(1) + 2), 1);
    EXPECT_EQ(narrow.edge(narrow.first(8) + 2), 1);
    EXPECT_EQ(narrow.edge(narrow.first(3)), 0);
    EXPECT_EQ(narrow.edge(narrow.first(5) + 4), 0);
}

// Selection on given SOLN and BSUM_ over a 5 x 5 grid of 5 parameters per column; the
// candidates are put in the interior column 13 (class 0) unless stated.
struct Selection {
    EdgeGrid g{5, 5};
    common::Array1<double> SOLN, BSUM_;
    common::StringSink console, log;
    common::IoContext ctx{console, log};
    int NKEEP = 125, IEDGE = -1, NOPT = -1;
    Selection() : SOLN(125), BSUM_(125, 1.0) {}
    void select(double frac, int ND = 1) { compact_select(SOLN, BSUM_, 125, ND, frac, g.ICELL_LIX, g.cs, NKEEP, IEDGE, NOPT, ctx); }
};

TEST(CompactModel, CandidatesAndTheBestCell) {
    Selection s;
    const int F = s.g.first(13);
    // f = SOLN/BSUM_ (ND = 1), v = -SOLN 1e6 f: reductions 4e6 SOLN^2 / BSUM_.
    s.SOLN(F + 2) = 2.0;   // the best: v = -4e6
    s.SOLN(F + 1) = 1.9;   // v = -3.61e6: kept at 0.8 (threshold -3.2e6)
    s.SOLN(F + 3) = 1.0;   // v = -1e6: rejected
    s.SOLN(F + 4) = -3.0;  // f < 0: never a candidate
    s.SOLN(1) = 5.0;       // no derivative sum
    s.BSUM_(1) = 1e-9;
    s.select(0.8);
    EXPECT_EQ(s.NOPT, F + 2);
    EXPECT_EQ(s.IEDGE, 0);
    EXPECT_EQ(s.NKEEP, 125);
    EXPECT_EQ(s.SOLN(F + 2), -4.0);
    EXPECT_EQ(s.SOLN(F + 1), -3.8);
    EXPECT_EQ(s.SOLN(F + 3), 0.0);
    EXPECT_EQ(s.SOLN(F + 4), 0.0);
    EXPECT_EQ(s.SOLN(1), 0.0);
    const auto lines = s.log.lines();
    EXPECT_EQ(lines[0], freeLine("Final DCHI2_OPT =", -4e6, "  Final NOPT =", int32_t(F + 2), "  NBSUM=", int32_t(124)));
    EXPECT_EQ(lines[1], freeLine("Number of active parameters for this iteration  =", int32_t(2), "  NPAR=", int32_t(125)));
}

TEST(CompactModel, FractionOneKeepsOnlyTiesWithTheBest) {
    Selection s;
    const int F = s.g.first(13);
    s.SOLN(F + 2) = 2.0;
    s.SOLN(F + 1) = 1.0;
    s.BSUM_(F + 1) = 0.25;  // the same reduction, 4e6
    s.SOLN(F + 3) = 1.999;
    s.select(1.0);
    EXPECT_EQ(s.NOPT, F + 1);  // ties go to the lowest parameter
    EXPECT_EQ(s.SOLN(F + 1), -2.0);
    EXPECT_EQ(s.SOLN(F + 2), -4.0);
    EXPECT_EQ(s.SOLN(F + 3), 0.0);
}

TEST(CompactModel, TrimmedToTheLargestReductionsWithTiesInParameterOrder) {
    Selection s;
    // 30 equal candidates in the second ring (column 8, class 2 for the best one): 27 stay.
    for (int L : {12, 13, 14, 17, 18, 19}) {
        for (int k = 0; k < 5; ++k) s.SOLN(s.g.first(L) + k) = 1.0;
    }
    s.SOLN(s.g.first(8) + 2) = 1.5;  // the best, in the second row away from its column's ends
    s.select(0.1);
    EXPECT_EQ(s.IEDGE, 2);
    EXPECT_EQ(s.NKEEP, 27);
    int kept = 0;
    for (int p = 1; p <= 125; ++p) kept += s.SOLN(p) != 0.0;
    EXPECT_EQ(kept, 27);
    EXPECT_EQ(s.SOLN(s.g.first(8) + 2), -3.0);
    // The best, then the first 26 of the equal ones in parameter order.
    int seen = 0;
    for (int L : {12, 13, 14, 17, 18, 19})
        for (int k = 0; k < 5; ++k) {
            ++seen;
            EXPECT_EQ(s.SOLN(s.g.first(L) + k), seen <= 26 ? -2.0 : 0.0) << L << " " << k;
        }
    // A best cell on the outer surface keeps only itself.
    Selection t;
    for (int k = 0; k < 5; ++k) t.SOLN(t.g.first(13) + k) = 1.0;
    t.SOLN(t.g.first(13)) = 2.0;  // the top cell of an interior column
    t.select(0.1);
    EXPECT_EQ(t.IEDGE, 1);
    EXPECT_EQ(t.NKEEP, 1);
    for (int p = 1; p <= 125; ++p) EXPECT_EQ(t.SOLN(p) != 0.0, p == t.g.first(13)) << p;
}

TEST(CompactModel, NoCandidate) {
    Selection s;
    for (int p = 1; p <= 125; ++p) s.SOLN(p) = -1.0;
    s.select(0.8);
    EXPECT_EQ(s.NOPT, 0);
    for (int p = 1; p <= 125; ++p) EXPECT_EQ(s.SOLN(p), 0.0);
}

TEST(CompactModel, RecordOfOneIteration) {
    EXPECT_EQ(cbn_record(1234, 456789.125, 7654321.5, 125, 2),
              "        1234    456789.12   7654321.50     125  2");
    EXPECT_EQ(cbn_record(7, 12345678901.0, -5.0, 1, 1), "           7*************        -5.00       1  1");
}

TEST(CompactModel, SteepestDescentRunWritesOneRecordAndKeepsTheDerivativeSums) {
    fixture::RowsModel m;
    m.cs.ILD = -1;
    m.cs.X0 = 1000.0;
    m.cs.Y0 = 2000.0;
    m.catchmentRows();
    common::StringSink cbn;
    int ITER = 1;
    STEEP_D(m.B, 299.5, m.SOLN, m.chi2(), ITER, m.tables.ICELL_LIX, 0.5, 1.0, m.cs, m.grid, m.units, m.het, m.sm,
            m.stations, &cbn, m.ctx, 1);
    ASSERT_EQ(cbn.lines().size(), 1u);
    ASSERT_EQ(m.sm.BSUM_.size(), m.SOLN.size());
    // The sums are those of the first iteration: sum (1000 A)^2 in single precision.
    std::vector<double> sum(size_t(m.cs.NPAR) + 1, 0.0);
    for (const auto& en : m.entries) {
        const double v = double(m.sm.A(en.e) * 1000.0f);
        sum[size_t(en.p)] += v * v;
    }
    for (int p = 1; p <= m.cs.NPAR; ++p) EXPECT_EQ(m.sm.BSUM_(p), sum[size_t(p)]);
    // The best cell's column and its survey coordinates.
    int NOPT = 0;
    for (const auto& l : m.log.lines())
        if (l.rfind(" Final DCHI2_OPT =", 0) == 0) NOPT = std::stoi(l.substr(l.find("NOPT =") + 6));
    ASSERT_GT(NOPT, 0);
    int L = 0;
    for (int l = 1; l <= m.cs.NLP && L == 0; ++l)
        if (m.tables.ICELL_LIX(l) <= NOPT && NOPT < m.tables.ICELL_LIX(l + 1)) L = l;
    EXPECT_EQ(cbn.lines()[0].substr(0, 38),
              common::fio::formatLine("(I12,2F13.2)", int32_t(L), m.grid.XP(L) + 1000.0, m.grid.YP(L) + 2000.0));
    EXPECT_NE(m.SOLN(NOPT), 0.0);
    // A later iteration keeps the sums, scaled by the square of the field-scale factor.
    ITER = 2;
    STEEP_D(m.B, 299.5, m.SOLN, m.chi2(), ITER, m.tables.ICELL_LIX, 0.5, 2.0, m.cs, m.grid, m.units, m.het, m.sm,
            m.stations, &cbn, m.ctx, 1);
    for (int p = 1; p <= m.cs.NPAR; ++p) EXPECT_EQ(m.sm.BSUM_(p), 4.0 * sum[size_t(p)]);
    EXPECT_EQ(cbn.lines().size(), 2u);
}

}  // namespace
