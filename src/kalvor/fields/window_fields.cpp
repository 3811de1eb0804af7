// Inducing fields of the dipole and the circular loop at the cells of the processed
// column window.
#include <cmath>

#include "kalvor/fields/cell_geometry.hpp"
#include "kalvor/fields/cell_primary_fields.hpp"
#include "kalvor/fields/primary_field.hpp"

namespace kalvor::fields {

namespace {

// Visits every cell of the processed column window: rows r = 0 .. (LIX_LAST -
// LIX_ROWEND) / NLX (truncated; no row when negative), columns LIX_FIRST + r*NLX to
// LIX_ROWEND + r*NLX. Columns without cells in the cell arrays are skipped.
template <class Visit>
void for_window_cells(const COLUMN_GRID& grid, const CONTROL_SETTINGS& cs, Visit&& visit) {
    const int R = (cs.LIX_LAST - cs.LIX_ROWEND) / cs.NLX;
    for (int r = 0; r <= R; ++r)
        for (int I = cs.LIX_FIRST + r * cs.NLX; I <= cs.LIX_ROWEND + r * cs.NLX; ++I) {
            if (grid.IC(I) < 0) continue;  // no cells in the cell arrays: never write element 0
            const int n = cell_count(grid.NC(I));
            for (int l = 1; l <= n; ++l) visit(I, l, grid.IC(I) + l, centre_to_base(grid, cs, I, l, n));
        }
}

void clear_inducing(CELL_FIELDS& cells) {
    cells.DHX.fill(0.0);
    cells.DHY.fill(0.0);
    cells.DHZ.fill(0.0);
}

}  // namespace

void VMD1(int NG, const TX_LOOPS& tx, const COLUMN_GRID& grid, const CONTROL_SETTINGS& cs, CELL_FIELDS& cells) {
    clear_inducing(cells);
    const double s = 3 * cs.DL;
    for_window_cells(grid, cs, [&](int I, int, int K, double zc) {
        const double x = (tx.TXX(NG, 1) - grid.XP(I)) / s;
        const double y = (tx.TXY(NG, 1) - grid.YP(I)) / s;
        const double z = (tx.TXZ(NG, 1) - zc) / s;
        const double r2 = x * x + y * y + z * z;
        if (r2 == 0.0) return;  // centre at the dipole: no field defined, keep 0 rather than NaN
        const double f = 1e5 / (std::sqrt(r2) * r2);
        cells.DHX(K) = (3 * x * z / r2) * f;
        cells.DHY(K) = (3 * y * z / r2) * f;
        cells.DHZ(K) = (3 * z * z / r2 - 1) * f;
    });
}

void CIRCULAR(int NG, const TX_LOOPS& tx, const COLUMN_GRID& grid, const CONTROL_SETTINGS& cs, CELL_FIELDS& cells) {
    clear_inducing(cells);
    const LoopVertices loop = loop_vertices(tx, NG, cs.FTYPE);
    for_window_cells(grid, cs, [&](int I, int, int K, double zc) {
        Vec3 B{};
        CIRCULARLOOP(loop, tx.TXRADIUS, {grid.XP(I), grid.YP(I), zc}, B);
        cells.DHX(K) = B[0];
        cells.DHY(K) = B[1];
        cells.DHZ(K) = B[2];
    });
}

}  // namespace kalvor::fields
