#pragma once
// The cells that hold downhole stations, for the downhole proximity weights of the cell
// and the contact-geometry inversion.
#include "common/io_context.hpp"
#include "kalvor/state/column_grid.hpp"
#include "kalvor/state/control_settings.hpp"
#include "kalvor/state/data_points.hpp"
#include "kalvor/state/sens_matrix.hpp"

namespace kalvor::inversion {

// How a station below the deepest interface of its column is treated, and whether the
// downhole mode is tested per station.
enum class DataCellRule {
    // Cell inversion: such a station holds no data cell; the basement warning
    // (" ", "**** WARNING: data points detected in Basement ****", " ") goes to the console
    // and then to the log, once per station and column.
    CellProperties,
    // Contact geometry: a station counts only when IDH is 1; one below the deepest
    // interface is given cell n, silently.
    Geometry,
};

// Finds the data cells. For each column record j = 1 .. NPACT, L = IDSCAN(j),
// n = cell_count(NC(L)): ZL(L, 1 .. n) is copied into ZLAYER; every station s with
// ZG(s) <= ZLAYER(1) is in column L when, after shifting a coordinate that lies within
// TOLZ inside the east (north) edge, DX/2 - TOLZ < x - XP(L) <= DX/2, by -TOLZ, both
// |x - XP(L)| < DX/2 and |y - YP(L)| < DY/2 hold (so a station on a shared edge goes to
// the column on its west or south side). A station exactly on an interface is moved
// TOLZ down (it belongs to the cell below); its cell is the first l in 1 .. n - 1 with
// ZLAYER(l) > z > ZLAYER(l + 1). Each find appends (L, l) to LDHDC, KDHDC and counts
// NDHDC, in the order column record, then station. NDHDC starts at 0. The lists grow when
// the driver made them too short, never written past their end.
void find_data_cells(DataCellRule rule, const DATA_POINTS& stations, COLUMN_GRID& grid,
                     CONTROL_SETTINGS& cs, SENS_MATRIX& sm, common::IoContext& ctx);

// Bottom elevation of cell K of column L: ZL(L, K + 1) while that interface is stored
// (K + 1 <= |NC(L)|), else the column base: ELM(L) for a one-layer column when MINEL is 3,
// otherwise ZMIN. A station below the deepest interface is given the last cell, whose bottom
// is then the base.
double cell_bottom(int L, int K, const COLUMN_GRID& grid, const CONTROL_SETTINGS& cs);

// Removes repeated (LDHDC, KDHDC) pairs, keeping the first occurrence of every cell in the
// order found, and logs "No. downhole data: NDHDC=" NDHDC "  No. cells containing data:
// NNOW=" NNOW, then sets NDHDC = NNOW and logs "Final NDHDC=" NDHDC.
void remove_repeated_cells(CONTROL_SETTINGS& cs, SENS_MATRIX& sm, common::IoContext& ctx);

}  // namespace kalvor::inversion
