#pragma once
// Downhole-data proximity weights of a heterogeneous-cell inversion: parameters near the
// cells that hold downhole stations get a tapered weight.
#include "common/arrays.hpp"
#include "common/io_context.hpp"
#include "kalvor/state/column_grid.hpp"
#include "kalvor/state/control_settings.hpp"
#include "kalvor/state/data_points.hpp"
#include "kalvor/state/het_units.hpp"
#include "kalvor/state/sens_matrix.hpp"
#include "kalvor/state/unit_table.hpp"

namespace kalvor::inversion {

// Chooses the mode from USER_ROI and records it in IDHWT (log only):
//   USER_ROI < -0.1 (no value given): IDHWT = 2, ROI = 2.5 DL, baseline w0 = 0.05;
//   USER_ROI >= 1: IDHWT = 2, ROI = its integer part, w0 = its fraction (150.05: 150 m, 0.05);
//   0 < USER_ROI < 1: derivative-based weights, IDHWT = 1 (applied by STEEP_D), or IDHWT = 0
//     with three refusal lines when int(X) is 299 (compact run); LDHDC/KDHDC kept;
//   otherwise: IDHWT = 0, no weights, LDHDC/KDHDC released.
// In mode 2 it finds the data cells (find_data_cells, cell rule), writes " " and
// " Assigning downhole data weights ..." to console and log when there are any, removes
// repeats, and for every parameter k within ROI of a data cell centre (distance d between
// cell centres: column centre, mid-elevation) sets WEIGHT(k) = min(WEIGHT(k),
// w0 + (1 - w0) sin^3(1.5707963705062866 d/ROI)), visiting the parameters of the window
// of ROI + 0.01 (single precision) columns around the data cell. LDHDC and KDHDC are
// released at the end; NDHDC keeps the count. X is the run-mode value (control record 2
// item 3).
void SET_DHDATA_WTS(const common::Array1<int>& ICELL_LIX, double X, const DATA_POINTS& stations,
                    COLUMN_GRID& grid, const UNIT_TABLE& units, const HET_UNITS& het,
                    CONTROL_SETTINGS& cs, SENS_MATRIX& sm, common::IoContext& ctx);

}  // namespace kalvor::inversion
