#pragma once
// Fixed-cell proximity weights of a heterogeneous-cell inversion: parameters near a
// fixed heterogeneous cell (flag digit 1, listed in FIXED_CELL.LK) get smaller weights,
// within a radius that grows with the fixed cell's depth.
#include "common/arrays.hpp"
#include "common/fortran_io/unformatted.hpp"
#include "common/io_context.hpp"
#include "kalvor/state/column_grid.hpp"
#include "kalvor/state/control_settings.hpp"
#include "kalvor/state/het_units.hpp"
#include "kalvor/state/sens_matrix.hpp"
#include "kalvor/state/unit_table.hpp"

namespace kalvor::inversion {

// Mode from USER_ROI (log only): below -0.1 (compared as the single-precision -0.1, the
// value given when the control file has none) the default mode, R_min = 2.5 DL; at 1 or
// more the user mode, R_min = USER_ROI; otherwise no weights (two log lines, the file is
// not read).
// The fixed cells (L, K) are read from the start of FIXED_CELL.LK (rewound), `count`
// records of two int32; a short or damaged file stops the run (console " ",
// "**** Problem in subroutine SET_HET_WTS:", "**** End of file encountered in
// FIXED_CELL.LK (Unit 7)", "**** STOP called"; the log the same without " (Unit 7)").
// For each fixed cell, in file order, centred at z0 in column L0: depth radius
// D = max(ZL(L0, 1) - z0, 1 m (default) or R_min (user)); separation A = distance to the
// nearest other fixed cell two or more columns away within the window of D (1e10 when
// none); radius U = min(D, max(A, R_min)). Every parameter k at distance d < U from the
// fixed cell (cell centres) has its weight multiplied by (d/U)^(1/8) (default; three
// square roots) or lowered to min(WEIGHT, sin^2(1.5707963705062866 sqrt(d/U))) (user).
// Windows add the single-precision 0.01 to the radius.
void SET_HET_WTS(const common::Array1<int>& ICELL_LIX, const common::Array1<double>& XP,
                 const common::Array1<double>& YP, int count, common::fio::UnformattedFile& fixedCells,
                 const COLUMN_GRID& grid, const UNIT_TABLE& units, const HET_UNITS& het,
                 const CONTROL_SETTINGS& cs, SENS_MATRIX& sm, common::IoContext& ctx);

}  // namespace kalvor::inversion
