// Primary field of polygon loops at every cell centre (the inducing field of the
// forward calculation), and the related per-cell helpers.
#include "kalvor/fields/cell_primary_fields.hpp"

#include <cstddef>
#include <vector>

#include "kalvor/fields/cell_geometry.hpp"
#include "kalvor/fields/primary_field.hpp"
#include "kalvor/fields/side_term.hpp"
#include "kalvor/parallel/parallel_loop.hpp"

namespace kalvor::fields {

namespace {

// One side of a polygon loop: its frame, its start vertex, and whether it stands for the
// two leads of an open loop instead of a wire.
struct CellSide {
    SegmentFrame fr;
    Vec3 F;
    bool leads;
};

// Side terms (cells times sides) below which the sides are added on the calling thread: a
// parallel region wakes the whole team, whose threads then keep their processors busy for
// some milliseconds, more than ten thousand side terms cost.
constexpr std::ptrdiff_t SERIAL_TERMS = 16384;

// Adds the sides, in their order, to the cells of every column. Columns are divided among
// the threads in fixed contiguous blocks; each cell belongs to one column, so threads write
// disjoint elements, and each cell receives the sides in the same order for any thread
// count (or without threads). `threads` as for PRIMARYFIELD2 (0: the team a parallel region
// gets by default).
void add_to_cells(const std::vector<CellSide>& sides, const COLUMN_GRID& grid, int NLP, CELL_FIELDS& cells,
                  int threads) {
    double* bx = cells.B0X.data();
    double* by = cells.B0Y.data();
    double* bz = cells.B0Z.data();
    const int* ic = grid.IC.data();
    const int* nc = grid.NC.data();
    const double* xp = grid.XP.data();
    const double* yp = grid.YP.data();
    const double* zl = grid.ZL.data();
    const std::ptrdiff_t ld = grid.ZL.size1();
    const CellSide* sd = sides.data();
    const std::size_t ns = sides.size();
    const int team = parallel::thread_count(
        parallel::threads_for_work(threads, cells.B0X.size() * std::ptrdiff_t(ns), SERIAL_TERMS));
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    for (int I = 1; I <= NLP; ++I) {
        const int first = ic[I - 1];
        if (first < 0) continue;  // no cells in the cell arrays: never write element 0
        const int n = cell_count(nc[I - 1]);
        const double* z = zl + (I - 1);  // ZL(I, J) = z[(J - 1) * ld]
        for (int J = 1; J <= n; ++J) {
            // The bottom cell is centred halfway between its top and elevation 0.
            const double zc = J < n ? (z[(J - 1) * ld] + z[J * ld]) / 2 : z[(n - 1) * ld] / 2;
            const std::ptrdiff_t K = std::ptrdiff_t(first) + J - 1;
            for (std::size_t k = 0; k < ns; ++k) {
                const CellSide& c = sd[k];
                const SideOffsets o = side_offsets(c.fr, c.F[0], c.F[1], c.F[2], xp[I - 1], yp[I - 1], zc);
                if (c.leads)
                    add_lead_fields(c.fr, o, bx[K], by[K], bz[K]);
                else
                    add_side_field(c.fr, o, bx[K], by[K], bz[K]);
            }
        }
    }
}

void polygon_cells(int NG, bool open, TX_LOOPS& tx, const COLUMN_GRID& grid, const CONTROL_SETTINGS& cs,
                   CELL_FIELDS& cells, int threads) {
    const int N = cs.FTYPE == 1 ? 4 : tx.JVERT(NG);
    const int slots = int(tx.TXX.size2());
    // The closing copy of vertex 1 after the last vertex; only into a slot that exists.
    const bool closingSlot = N >= 0 && N + 1 <= slots;
    if (closingSlot) {
        tx.TXX(NG, N + 1) = tx.TXX(NG, 1);
        tx.TXY(NG, N + 1) = tx.TXY(NG, 1);
        tx.TXZ(NG, N + 1) = tx.TXZ(NG, 1);
    }
    auto slot = [&](int j) { return Vec3{tx.TXX(NG, j), tx.TXY(NG, j), tx.TXZ(NG, j)}; };
    std::vector<CellSide> sides;
    for (int k = 2; k <= N + 1; ++k) {
        CellSide c;
        c.F = slot(k - 1);
        const Vec3 T = slot(k <= N || closingSlot ? k : 1);
        if (!segment_frame(c.F, T, c.fr)) continue;  // zero-length side: no field
        c.leads = open && k == N + 1;
        sides.push_back(c);
    }
    if (!sides.empty()) add_to_cells(sides, grid, cs.NLP, cells, threads);
    for (auto* a : {&cells.B0X, &cells.B0Y, &cells.B0Z})
        for (double& b : *a) b = b * 1e5;
}

}  // namespace

void GENERALLOOP2(int NG, TX_LOOPS& tx, const COLUMN_GRID& grid, const CONTROL_SETTINGS& cs, CELL_FIELDS& cells) {
    polygon_cells(NG, false, tx, grid, cs, cells, 0);
}

void GENERALDIP2(int NG, TX_LOOPS& tx, const COLUMN_GRID& grid, const CONTROL_SETTINGS& cs, CELL_FIELDS& cells) {
    polygon_cells(NG, true, tx, grid, cs, cells, 0);
}

void primary_field_cells(int ITX, int NG, TX_LOOPS& tx, const COLUMN_GRID& grid, const CONTROL_SETTINGS& cs,
                         CELL_FIELDS& cells, int threads) {
    if (ITX == -1) ITX = 4;
    if (ITX == 1)
        polygon_cells(NG, false, tx, grid, cs, cells, threads);
    else if (ITX == 4)
        polygon_cells(NG, true, tx, grid, cs, cells, threads);
    // Circular loops and dipoles fill DHX, DHY, DHZ instead (VMD1, CIRCULAR).
}

void PRIMARYFIELD2(int ITX, int NG, TX_LOOPS& tx, const COLUMN_GRID& grid, const CONTROL_SETTINGS& cs,
                   CELL_FIELDS& cells) {
    primary_field_cells(ITX, NG, tx, grid, cs, cells, 0);
}

void PRIMARYBFIELDNEW(int ITX, int NG, const TX_LOOPS& tx, const COLUMN_GRID& grid, const CONTROL_SETTINGS& cs,
                      CELL_FIELDS& cells, common::IoContext& io) {
    const int NLP = cs.NLP;
#pragma omp parallel for schedule(static)
    for (int I = 1; I <= NLP; ++I) {
        if (grid.IC(I) < 0) continue;  // column without cells in the cell arrays
        const int n = cell_count(grid.NC(I));
        for (int J = 1; J <= n; ++J) {
            const int K = grid.IC(I) + J;
            Vec3 B{cells.B0X(K), cells.B0Y(K), cells.B0Z(K)};
            PRIMARYFIELD(ITX, NG, {grid.XP(I), grid.YP(I), centre_to_base(grid, cs, I, J, n)}, B, tx, cs, io);
            cells.B0X(K) = B[0];
            cells.B0Y(K) = B[1];
            cells.B0Z(K) = B[2];
        }
    }
}

void ROT_B(int K, Vec3& B, const CELL_FIELDS& cells) {
    const double bx = cells.B0X(K), by = cells.B0Y(K), bz = cells.B0Z(K);
    B[0] = cells.DHX(K) * bx + cells.DHXY(K) * by + cells.DHXZ(K) * bz;
    B[1] = cells.DHXY(K) * bx + cells.DHY(K) * by + cells.DHYZ(K) * bz;
    B[2] = cells.DHXZ(K) * bx + cells.DHYZ(K) * by + cells.DHZ(K) * bz;
}

void UNIFORMPRIMARYBFIELD(const COLUMN_GRID& grid, const CONTROL_SETTINGS& cs, CELL_FIELDS& cells) {
    const double b0z = double(842.3f);
    for (int R = 1; R <= cs.NLY; ++R)
        for (int I = (R - 1) * cs.NLX + 1; I <= R * cs.NLX; ++I) {
            if (grid.IC(I) < 0) continue;  // column without cells in the cell arrays
            const int n = cell_count(grid.NC(I));
            for (int J = 1; J <= n; ++J) {
                const int K = grid.IC(I) + J;
                cells.B0X(K) = 0.0;
                cells.B0Y(K) = 0.0;
                cells.B0Z(K) = b0z;
            }
        }
}

}  // namespace kalvor::fields
