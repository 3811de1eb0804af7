#pragma once
// Searches for the conductivity of the enclosing half-space (S/m), each step evaluating the
// half-space moment through INITEHSMOM (windowed when the settings' window T2 > T1 is set):
// FIND_SIG, the apparent conductivity of one station from its moment amplitude, and
// EHS_NONLIN, one conductivity for all data by damped Newton steps on the normalised misfit.
#include "common/io_context.hpp"
#include "kalvor/state/control_settings.hpp"
#include "kalvor/state/data_points.hpp"
#include "kalvor/state/model_response.hpp"
#include "kalvor/state/obs_data.hpp"
#include "kalvor/state/tx_loops.hpp"

namespace kalvor::halfspace {

// Newton search on the amplitude sqrt(sum of squares of components 1..min(NCH, 3)) of the
// moment of loop ILOOP at station IPOINT until |AMPOBS - AMPCAL| * sqrt(pi/2) <= AMPSD, or
// after 10 updates; each update changes SIG by at most half its value. AMPCAL is the amplitude
// at the returned SIG. AMPSD = 0 stops at once; a zero slope or amplitude makes no update.
// Log: one "ITER=" record per evaluation. Writes only its arguments.
void FIND_SIG(double AMPOBS, double AMPSD, int NCH, int ILOOP, int IPOINT, double& AMPCAL, double& SIG,
              const CONTROL_SETTINGS& cs, const TX_LOOPS& tx, const DATA_POINTS& pts, common::IoContext& ctx);

// Fits one half-space conductivity to all data (component codes 1 to 3), starting at
// C * BDEN/1000 S/m with BACKG the background at that start: steps DSIG = -EHS_STEP * X2/GRAD
// towards X2 = 0, limited to EHS_STEP * |SIG|; a step that worsens X2 halves EHS_STEP for the
// rest of the run. Stops after 12 evaluations, when X2 changes by less than 1 % or when
// |DSIG| <= 1e-4. Returns the best state seen (the start when none beat X2 = 1e10): BACKG is the
// half-space response at that conductivity SIGNEW, BT = BX/BY/BZ + BACKG per datum, the misfits
// X2, X1, MS of that state, C = 1, BDEN = BDEN_MOD = 1000 * SIGNEW (mS/m). A channel of another
// code is a fatal stop before anything is written.
void EHS_NONLIN(double& C, double& X2, double& X1, double& MS, CONTROL_SETTINGS& cs, const TX_LOOPS& tx,
                const DATA_POINTS& pts, const OBS_DATA& obs, MODEL_RESPONSE& resp, common::IoContext& ctx);

}  // namespace kalvor::halfspace
