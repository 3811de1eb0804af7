// Transmitter fields at cell centres: the polygon routines against the per-point
// routines at every centre, the cell and window bookkeeping, the dipole and circular
// loop in the processed column window, and the independence of the thread count.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <vector>

#include "fields_test_util.hpp"
#include "kalvor/fields/cell_primary_fields.hpp"
#include "kalvor/fields/primary_field.hpp"
#include "kalvor/state/cell_fields.hpp"
#include "kalvor/state/column_grid.hpp"
#include "kalvor/state/control_settings.hpp"
#include "kalvor/state/tx_loops.hpp"

namespace kalvor::fields {
namespace {

using namespace testutil;

struct Column {
    double xp, yp;
    int nc, ic;
    std::vector<double> zl;  // interface elevations from the top
};

struct Model {
    COLUMN_GRID grid;
    CONTROL_SETTINGS cs;
    CELL_FIELDS cells;
};

Model make_model(const std::vector<Column>& cols, int nlx, int ldh) {
    Model m;
    const int nlp = int(cols.size());
    m.cs.NLP = nlp;
    m.cs.NLX = nlx;
    m.cs.NLY = nlp / nlx;
    m.cs.LDH_SIZE = ldh;
    m.cs.FTYPE = 2;
    std::size_t nlyr = 2;
    for (const Column& c : cols) nlyr = std::max(nlyr, c.zl.size() + 1);
    m.grid.XP.resize(nlp + 1);
    m.grid.YP.resize(nlp + 1);
    m.grid.NC.resize(nlp);
    m.grid.IC.resize(nlp);
    m.grid.ZL.resize(nlp + 1, std::ptrdiff_t(nlyr), 12345.0);  // beyond n: values never to be read
    for (int I = 1; I <= nlp; ++I) {
        const Column& c = cols[std::size_t(I - 1)];
        m.grid.XP(I) = c.xp;
        m.grid.YP(I) = c.yp;
        m.grid.NC(I) = c.nc;
        m.grid.IC(I) = c.ic;
        for (std::size_t k = 0; k < c.zl.size(); ++k) m.grid.ZL(I, std::ptrdiff_t(k) + 1) = c.zl[k];
    }
    for (auto* a : {&m.cells.B0X, &m.cells.B0Y, &m.cells.B0Z, &m.cells.DHX, &m.cells.DHY, &m.cells.DHZ})
        a->resize(ldh, 0.0);
    return m;
}

// Columns 1..6 of a 3 x 2 grid: 3 cells; NC = -5 (four cells, the bottom one topped at
// -400); no model record (IC = -1, NC = 1); NC = 0; NC = -1; 2 cells. Element 10 of
// the cell arrays belongs to no cell.
Model mixed_model() {
    return make_model({{20, 10, 3, 0, {0, -50, -120}},
                       {60, 15, -5, 3, {10, -20, -60, -400}},
                       {140, 5, 1, -1, {0}},
                       {25, 70, 0, 7, {}},
                       {70, 60, -1, 7, {}},
                       {130, 40, 2, 7, {5, -35}}},
                      3, 10);
}

struct Cell {
    int K;
    V3 centre;
};

// Cells of the mixed model with the centres the polygon routines use (bottom at ZL/2).
const std::vector<Cell> kMixedCells{
    {1, {20, 10, -25}},   {2, {20, 10, -85}},  {3, {20, 10, -60}},  {4, {60, 15, -5}},
    {5, {60, 15, -40}},   {6, {60, 15, -230}}, {7, {60, 15, -200}}, {8, {130, 40, -15}},
    {9, {130, 40, -17.5}}};

const std::vector<V3> kRect{{0, 0, 0}, {100, 0, 0}, {100, 50, 0}, {0, 50, 0}};
const std::vector<V3> kPoly{{0, 0, 0}, {120, 10, 5}, {90, 80, -3}, {-10, 60, 2}, {-20, 30, 0}};

// Every cell gets exactly what the per-point polygon routine gives at its centre; the
// skipped column, the empty columns and the unowned element stay untouched.
TEST(CellFieldsTest, PolygonCellsEqualPointFieldAtCentres) {
    struct Case {
        const char* name;
        int itx;
        std::vector<V3> loop;
        double zmin;
    };
    const std::vector<Case> cases{{"closed rectangle", 1, kRect, -1000},
                                  {"clockwise rectangle", 1, reversed(kRect), 0},
                                  {"3-D polygon", 1, kPoly, -500},
                                  {"open polygon, kind 4", 4, kPoly, -500},
                                  {"open rectangle, kind -1", -1, kRect, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model m = mixed_model();
        m.cs.ZMIN = c.zmin;  // the bottom cell does not depend on it
        TX_LOOPS tx = one_loop(c.loop, int(c.loop.size()) + 3);
        PRIMARYFIELD2(c.itx, 2, tx, m.grid, m.cs, m.cells);
        const LoopVertices loop = loop_vertices(tx, 2, m.cs.FTYPE);
        for (const Cell& cell : kMixedCells) {
            V3 B{};
            (c.itx == 1 ? GENERALLOOP : GENERALDIP)(loop, cell.centre, B);
            EXPECT_EQ((V3{m.cells.B0X(cell.K), m.cells.B0Y(cell.K), m.cells.B0Z(cell.K)}), B) << cell.K;
        }
        EXPECT_EQ(m.cells.B0X(10), 0.0);
        EXPECT_EQ(m.cells.B0Z(10), 0.0);
        // The closing copy of slot 1 after the last vertex.
        const int N = int(c.loop.size());
        EXPECT_EQ(tx.TXX(2, N + 1), tx.TXX(2, 1));
        EXPECT_EQ(tx.TXY(2, N + 1), tx.TXY(2, 1));
        EXPECT_EQ(tx.TXZ(2, N + 1), tx.TXZ(2, 1));
        EXPECT_EQ(tx.TXX(2, N + 2), -999.0);
    }
}

// Kinds -1 and 4 agree; kinds 2, 3 and unknown kinds leave the arrays alone; earlier
// content is scaled with the rest; FTYPE = 1 takes four vertices whatever JVERT says.
TEST(CellFieldsTest, DispatchScalingAndVertexCount) {
    auto run = [](int itx, double prefill, int ftype, int jvert) {
        Model m = mixed_model();
        m.cs.FTYPE = ftype;
        for (auto* a : {&m.cells.B0X, &m.cells.B0Y, &m.cells.B0Z}) a->fill(prefill);
        TX_LOOPS tx = one_loop(kPoly, 8, jvert);
        PRIMARYFIELD2(itx, 2, tx, m.grid, m.cs, m.cells);
        return std::make_pair(m, tx);
    };
    const auto [open4, tx4] = run(4, 0.0, 2, 5);
    const auto [openm1, txm1] = run(-1, 0.0, 2, 5);
    EXPECT_EQ(open4.cells.B0X.vec(), openm1.cells.B0X.vec());
    EXPECT_EQ(open4.cells.B0Z.vec(), openm1.cells.B0Z.vec());
    for (int itx : {2, 3, 0, 5, -2}) {
        const auto [m, tx] = run(itx, 1.25, 2, 5);
        EXPECT_EQ(m.cells.B0Y.vec(), std::vector<double>(10, 1.25)) << itx;
        EXPECT_EQ(tx.TXX(2, 6), -999.0) << itx;  // no closing copy either
    }
    const auto [fresh, txf] = run(1, 0.0, 2, 5);
    const auto [prefilled, txp] = run(1, 2.0, 2, 5);
    for (int K = 1; K <= 10; ++K)
        EXPECT_NEAR(prefilled.cells.B0Z(K), fresh.cells.B0Z(K) + 2e5, 1e-12 * (fresh.cells.B0Z(K) + 2e5));
    EXPECT_EQ(prefilled.cells.B0Z(10), 2e5);

    // FTYPE = 1 with JVERT = 7: vertices 1 to 4 only, closing copy in slot 5.
    const auto [four, tx1] = run(1, 0.0, 1, 7);
    EXPECT_EQ(tx1.TXX(2, 5), 0.0);
    EXPECT_EQ(tx1.TXY(2, 5), 0.0);
    EXPECT_EQ(tx1.TXX(2, 6), -999.0);
    const PlainLoop quad = plain_loop({kPoly[0], kPoly[1], kPoly[2], kPoly[3]});
    V3 B{};
    GENERALLOOP(quad.view(), kMixedCells[0].centre, B);
    EXPECT_EQ(four.cells.B0X(1), B[0]);
    EXPECT_EQ(four.cells.B0Z(1), B[2]);
}

// Sides are summed in one fixed order per cell, so the arrays do not depend on the
// number of threads.
TEST(CellFieldsTest, ResultsIndependentOfThreadCount) {
    std::vector<Column> cols;
    const int nlx = 60, nly = 40;
    for (int iy = 1; iy <= nly; ++iy)
        for (int ix = 1; ix <= nlx; ++ix) {
            const int I = (iy - 1) * nlx + ix;
            cols.push_back({-100 + 5.0 * ix, -80 + 5.0 * iy, 3, 3 * (I - 1), {2, -20, -45 - 0.1 * ix}});
        }
    std::vector<V3> oct;
    for (int k = 0; k < 8; ++k)
        oct.push_back({70 * std::cos(0.3 + k * M_PI / 4), 40 * std::sin(0.3 + k * M_PI / 4), 3.0 * (k % 3)});
    // The team is the routine's own argument: the program's loops do not take the count of
    // omp_set_num_threads.
    std::vector<std::vector<double>> results;
    for (int itx : {1, 4})
        for (int threads : {1, 8, 3}) {
            Model m = make_model(cols, nlx, 3 * nlx * nly);
            TX_LOOPS tx = one_loop(oct, 9);
            primary_field_cells(itx, 2, tx, m.grid, m.cs, m.cells, threads);
            std::vector<double> all = m.cells.B0X.vec();
            all.insert(all.end(), m.cells.B0Y.begin(), m.cells.B0Y.end());
            all.insert(all.end(), m.cells.B0Z.begin(), m.cells.B0Z.end());
            if (threads != 1) {
                EXPECT_EQ(all, results.back()) << "kind " << itx << ", " << threads << " threads";
            } else {
                results.push_back(all);
            }
        }
    EXPECT_NE(results[0], results[1]);
}

// Degenerate loops: a repeated vertex is skipped, a cell centre on a vertex or on a
// lead line takes nothing from those elements; everything stays finite.
TEST(CellFieldsTest, DegenerateGeometryStaysFinite) {
    // Cell centres at vertex 1 (0, 0, 0) and on the lead line below it.
    Model m = make_model({{0, 0, 2, 0, {10, -10}}, {0, 0, 1, 2, {-40}}}, 1, 3);
    for (int itx : {1, 4}) {
        for (auto* a : {&m.cells.B0X, &m.cells.B0Y, &m.cells.B0Z}) a->fill(0.0);
        TX_LOOPS tx = one_loop({kRect[0], kRect[1], kRect[1], kRect[2], kRect[3]}, 7);
        PRIMARYFIELD2(itx, 2, tx, m.grid, m.cs, m.cells);
        const PlainLoop plain = plain_loop(kRect);
        for (const Cell& c : {Cell{1, {0, 0, 0}}, Cell{2, {0, 0, -5}}, Cell{3, {0, 0, -20}}}) {
            V3 B{};
            (itx == 1 ? GENERALLOOP : GENERALDIP)(plain.view(), c.centre, B);
            const V3 cell{m.cells.B0X(c.K), m.cells.B0Y(c.K), m.cells.B0Z(c.K)};
            EXPECT_TRUE(finite3(cell));
            EXPECT_EQ(cell, B) << itx << " cell " << c.K;
        }
    }
}

// The processed column window of a 10 x 3 grid, two cells per column: cell 1 centred at
// elevation 0, the bottom cell between -50 and ZMIN.
Model window_model(int first, int rowend, int last) {
    std::vector<Column> cols;
    for (int I = 1; I <= 30; ++I) cols.push_back({10.0 * ((I - 1) % 10), 10.0 * ((I - 1) / 10), 2, 2 * (I - 1), {50, -50}});
    Model m = make_model(cols, 10, 60);
    m.cs.DL = 10;
    m.cs.ZMIN = -250;
    m.cs.LIX_FIRST = first;
    m.cs.LIX_ROWEND = rowend;
    m.cs.LIX_LAST = last;
    return m;
}

std::vector<int> window_columns(const Model& m) {
    std::vector<int> out;
    for (int I = 1; I <= 30; ++I)
        if (m.cells.DHZ(2 * I) != 0.0) out.push_back(I);
    return out;
}

TEST(CellFieldsTest, DipoleAndCircularLoopInTheWindow) {
    TX_LOOPS tx = one_loop({{40, 10, 30}}, 1);  // 3*DL = 30 above cell 1 of column 15
    tx.TXMOMENT = 1000;
    tx.TXRADIUS = 25;
    const std::vector<int> twoRows{12, 13, 14, 22, 23, 24}, firstRow{12, 13, 14};
    struct Case {
        const char* name;
        int first, rowend, last;
        std::vector<int> columns;
    };
    const std::vector<Case> cases{
        {"two rows", 12, 14, 24, twoRows},
        {"difference -NLX: no row", 12, 14, 4, {}},
        {"difference -3 truncates to the first row", 12, 14, 11, firstRow},
        {"whole grid", 1, 10, 30, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool dipole : {true, false}) {
            Model m = window_model(c.first, c.rowend, c.last);
            for (auto* a : {&m.cells.DHX, &m.cells.DHY, &m.cells.DHZ}) a->fill(7.0);
            (dipole ? VMD1 : CIRCULAR)(2, tx, m.grid, m.cs, m.cells);
            if (c.first != 1) {
                EXPECT_EQ(window_columns(m), c.columns);
            }
            const LoopVertices loop = loop_vertices(tx, 2, m.cs.FTYPE);
            const double scale = std::pow(30.0, 3) / tx.TXMOMENT;
            for (int I = 1; I <= 30; ++I) {
                const bool inside = c.first == 1 || std::count(c.columns.begin(), c.columns.end(), I) > 0;
                for (int l = 1; l <= 2; ++l) {
                    const int K = 2 * (I - 1) + l;
                    const V3 got{m.cells.DHX(K), m.cells.DHY(K), m.cells.DHZ(K)};
                    if (!inside) {
                        EXPECT_EQ(got, (V3{0, 0, 0})) << I;
                        continue;
                    }
                    const V3 P{m.grid.XP(I), m.grid.YP(I), l == 1 ? 0.0 : -150.0};  // bottom: (-50 + ZMIN)/2
                    V3 B{};
                    if (dipole) {
                        VMD(loop, tx.TXMOMENT, P, B);
                        B = {scale * B[0], scale * B[1], scale * B[2]};
                    } else {
                        CIRCULARLOOP(loop, tx.TXRADIUS, P, B);
                    }
                    EXPECT_TRUE(close3(got, B, 1e-12)) << I << " " << l;
                }
            }
        }
    }
    // Closed-form values: 3*DL below the dipole, and at its height 3*DL away.
    Model m = window_model(14, 16, 16);
    VMD1(2, tx, m.grid, m.cs, m.cells);
    EXPECT_EQ((V3{m.cells.DHX(29), m.cells.DHY(29), m.cells.DHZ(29)}), (V3{0, 0, 2e5}));
    TX_LOOPS level = one_loop({{0, 10, 0}}, 1);
    VMD1(2, level, m.grid, m.cs, m.cells);
    EXPECT_EQ((V3{m.cells.DHX(27), m.cells.DHY(27), m.cells.DHZ(27)}), (V3{0, 0, -1e5}));
    // A centre at the dipole itself gives 0.
    TX_LOOPS at = one_loop({{30, 10, 0}}, 1);
    VMD1(2, at, m.grid, m.cs, m.cells);
    EXPECT_EQ((V3{m.cells.DHX(27), m.cells.DHY(27), m.cells.DHZ(27)}), (V3{0, 0, 0}));
    EXPECT_TRUE(finite3({m.cells.DHX(29), m.cells.DHY(29), m.cells.DHZ(29)}));
}

// A window column without a model record (IC = -1, positive count) is skipped by both
// routines; nothing outside the window's own cells is written.
TEST(CellFieldsTest, WindowSkipsColumnsWithoutCells) {
    TX_LOOPS tx = one_loop({{40, 10, 30}}, 1);
    tx.TXMOMENT = 1000;
    tx.TXRADIUS = 25;
    for (bool dipole : {true, false}) {
        Model m = window_model(1, 3, 3);
        m.grid.IC(2) = -1;
        (dipole ? VMD1 : CIRCULAR)(2, tx, m.grid, m.cs, m.cells);
        for (int K = 1; K <= 60; ++K) {
            const bool own = K == 1 || K == 2 || K == 5 || K == 6;
            EXPECT_EQ(m.cells.DHZ(K) != 0.0, own) << K;
        }
    }
}

TEST(CellFieldsTest, UncalledHelpers) {
    // PRIMARYBFIELDNEW assigns PRIMARYFIELD at centres with the bottom cell at (ZL + ZMIN)/2
    // and honours the rectangle test (clockwise rectangle in 4 slots: REGULARLOOP).
    Model m = mixed_model();
    m.cs.ZMIN = -600;
    m.cs.FTYPE = 1;
    TX_LOOPS tx = one_loop(reversed(kRect), 4);
    common::NullSink sink;
    common::IoContext io{sink, sink};
    m.cells.B0X.fill(3.0);
    PRIMARYBFIELDNEW(1, 2, tx, m.grid, m.cs, m.cells, io);
    const LoopVertices loop = loop_vertices(tx, 2, 1);
    for (const Cell& c : {Cell{1, {20, 10, -25}}, Cell{3, {20, 10, -360}}, Cell{7, {60, 15, -500}}}) {
        V3 B{};
        REGULARLOOP(loop, c.centre, B, io);
        EXPECT_TRUE(close3({m.cells.B0X(c.K), m.cells.B0Y(c.K), m.cells.B0Z(c.K)}, B, 1e-15)) << c.K;
    }
    EXPECT_EQ(m.cells.B0X(10), 3.0);

    UNIFORMPRIMARYBFIELD(m.grid, m.cs, m.cells);
    for (const Cell& c : kMixedCells) {
        EXPECT_EQ(m.cells.B0X(c.K), 0.0);
        EXPECT_EQ(m.cells.B0Z(c.K), 842.2999877929688);
    }
    EXPECT_EQ(m.cells.B0X(10), 3.0);

    CELL_FIELDS t;
    for (auto* a : {&t.B0X, &t.B0Y, &t.B0Z, &t.DHX, &t.DHY, &t.DHZ, &t.DHXY, &t.DHXZ, &t.DHYZ}) a->resize(2, 0.0);
    t.B0X(2) = 1, t.B0Y(2) = 2, t.B0Z(2) = 3;
    t.DHX(2) = 4, t.DHY(2) = 5, t.DHZ(2) = 6, t.DHXY(2) = 7, t.DHXZ(2) = 8, t.DHYZ(2) = 9;
    V3 B{};
    ROT_B(2, B, t);
    EXPECT_EQ(B, (V3{4 + 14 + 24, 7 + 10 + 27, 8 + 18 + 18}));
}

// PRIMARYFIELD chooses the routine by kind and by the rectangle test.
TEST(CellFieldsTest, PrimaryFieldDispatch) {
    CONTROL_SETTINGS cs;
    cs.FTYPE = 2;
    common::StringSink con, log;
    common::IoContext io{con, log};
    const V3 P{30, 10, -5};
    const PlainLoop cw = plain_loop(reversed(kRect));
    V3 regLoop{}, genLoop{}, regDip{}, genDip{};
    REGULARLOOP(cw.view(), P, regLoop, io);
    GENERALLOOP(cw.view(), P, genLoop);
    REGULARDIP(cw.view(), P, regDip, io);
    GENERALDIP(cw.view(), P, genDip);
    struct Case {
        int itx, slots;
        V3 expected;
    };
    for (const Case& c : std::vector<Case>{{1, 4, regLoop}, {1, 5, genLoop}, {-1, 4, regDip}, {4, 4, regDip},
                                           {4, 5, genDip}, {-1, 5, genDip}}) {
        const TX_LOOPS tx = one_loop(reversed(kRect), c.slots, 4);
        V3 B{1, 2, 3};
        PRIMARYFIELD(c.itx, 2, P, B, tx, cs, io);
        EXPECT_EQ(B, c.expected) << c.itx << " " << c.slots;
    }
    TX_LOOPS tx = one_loop({{5, 6, 7}}, 1);
    tx.TXRADIUS = 40;
    tx.TXMOMENT = 500;
    const LoopVertices loop = loop_vertices(tx, 2, 2);
    V3 B{}, E{};
    PRIMARYFIELD(2, 2, P, B, tx, cs, io);
    CIRCULARLOOP(loop, 40, P, E);
    EXPECT_EQ(B, E);
    PRIMARYFIELD(3, 2, P, B, tx, cs, io);
    VMD(loop, 500, P, E);
    EXPECT_EQ(B, E);
    for (int itx : {0, 5, -2}) {
        V3 keep{1, 2, 3};
        PRIMARYFIELD(itx, 2, P, keep, tx, cs, io);
        EXPECT_EQ(keep, (V3{1, 2, 3}));
    }
}

}  // namespace
}  // namespace kalvor::fields
