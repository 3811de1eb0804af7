#pragma once
// Interface weights of a contact-geometry inversion: free interfaces near downhole data and
// near pierce points (interfaces of known depth) get smaller weights, so that the update
// bends the contacts less where their depth is known or constrained by drill-hole data.
//
// Both routines log "Default minimum ROI: " 1.0, and "User specified minimum ROI (m): "
// USER_ROI when USER_ROI > 1, then " ". The radius floor ROI is USER_ROI with the sine
// taper min(WEIGHT, sin^2(1.5707963268 sqrt(d/R))) when USER_ROI > 1, else 1 m with the
// linear taper WEIGHT d/R (several sources multiply). The radius around a source grows with
// its depth below its column top, R = max(depth, ROI), and is cut back to the distance of the
// nearest other source two or more columns away (never below ROI). Free interfaces are
// numbered through interface_slots.hpp.
#include "common/arrays.hpp"
#include "common/io_context.hpp"
#include "kalvor/state/column_grid.hpp"
#include "kalvor/state/control_settings.hpp"
#include "kalvor/state/data_points.hpp"
#include "kalvor/state/sens_matrix.hpp"

namespace kalvor::inversion {

// Downhole geometry weights: the cells holding downhole stations (find_data_cells, geometry
// rule; a station below the deepest interface takes the last cell, whose bottom is the
// column base), repeats removed; every free interface at distance d < R from the lower
// interface of a data cell (plan distance between column centres) is tapered and kept at
// 0.05 or more. Windows add the single-precision 0.01. " " and " Assigning downhole data
// weights ..." go to console and log when there is a data cell. LDHDC and KDHDC (the driver
// creates them with ND entries) are released on every path; NDHDC keeps the count; NLYR is
// NUNITS on return.
void SET_DHGEOM_WTS(const common::Array1<int>& INTF_LIX, const DATA_POINTS& stations, COLUMN_GRID& grid,
                    CONTROL_SETTINGS& cs, SENS_MATRIX& sm, common::IoContext& ctx);

// Pierce-point weights: for every pierce point (flag 1) of the column records
// 1 .. NPFILE (placeholders skipped), every free interface at distance d < R from it is
// tapered, without a floor (d = 0 gives 0). Windows add the double 0.01. A column record
// whose first slot INTF_LIX(L0) disagrees with the slots of the records before it stops the
// run at once ("Indexing problem: subr. SET_WTS"). NLYR holds the count of the last record.
// The layout code of the model header (always 2) changes nothing here: the counts of the
// window columns are always |NC|.
void SET_WTS(const common::Array1<int>& INTF_LIX, COLUMN_GRID& grid, CONTROL_SETTINGS& cs, SENS_MATRIX& sm,
             common::IoContext& ctx);

}  // namespace kalvor::inversion
