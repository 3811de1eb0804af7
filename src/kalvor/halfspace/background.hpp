#pragma once
// Background of a Kalvor run: the model base from the base mode, the surface and background
// property in the log, and the response of the enclosing half-space added to the background of
// every station (BACKG, components x, y, z), once during model set-up.
#include <array>

#include "common/io_context.hpp"
#include "kalvor/state/column_grid.hpp"
#include "kalvor/state/control_settings.hpp"
#include "kalvor/state/data_points.hpp"
#include "kalvor/state/model_response.hpp"
#include "kalvor/state/tx_loops.hpp"

namespace kalvor::halfspace {

// Returns at once when IBACKG > 0 or ITMAX0 < 0. Otherwise sets ZMIN from MINEL (0: -25000,
// 1: 0, 2: +1000 and DISTMAX = 1e12, other: unchanged), logs " ZSURF = ... BDEN = ..." and,
// unless ISTYLE = -2, for TEM data (IGRAV = 4, second gradient-data flag not 1) with
// |BDEN| > 0.001 mS/m adds the moment of the half-space of conductivity BDEN/1000 S/m to the NB
// first components of BACKG: per loop and station through INITEHSMOM (projected on JIM into
// component 1 when IDH is -4 or -5), or, when the transmitter kind ITX is 2 or 3 (one circular
// loop or dipole of moment TXMOMENT A.m^2 per station), in closed form for a vertical dipole at
// the transmitter's height above the station's column top. ILOOP is the loop counter of the loop
// branch, left at NTXG + 1; EHG is the work vector of one transmitter at one station. For
// ISTYLE = 3 the plan-grid arrays XP, YP, ZL, INDD and NC are released.
void FWD_MODEL_PASSIVE_REGIONAL(CONTROL_SETTINGS& cs, COLUMN_GRID& grid, const TX_LOOPS& tx, const DATA_POINTS& pts,
                                MODEL_RESPONSE& resp, common::IoContext& ctx, int& ILOOP, int ITMAX0, int NB,
                                std::array<double, 3>& EHG, int ITX, double TXMOMENT);

// The log record " ZSURF =", F11.3, "  BDEN =", F6.2 and the unit text of the data type.
std::string background_log_record(double ZSURF, double BDEN, int IGRAV);

}  // namespace kalvor::halfspace
