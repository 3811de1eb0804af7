#pragma once
// Background fits of the misfit phase that rescale the half-space part of the model response:
// EHSDENS2 fits the half-space conductivity itself (damped Gauss-Newton on the windowed or
// closed-form moment) and turns it into a scale factor; EHSDENS fits the scale factor, and
// the DC shift when item 6 of control record 1 has magnitude 100, by linear least squares.
//
// Both model the response as BT(i) = A(i) + background(i) + DC, A being the part that does not
// belong to the background, rebuild BT(1..ND) with the fitted background and return the misfit
// measures over datum i = 1..ND with d = GOBS(i) - BT(i): X2 = sum (d/SD)^2/ND,
// X1 = sum |d/SD|/ND, MS = sum d^2/ND (the driver reports sqrt(MS) as the RMS misfit). A datum
// with SD = 0 weighs 0 in the fits and adds 0 to X2 and X1. A fit whose denominator is exactly
// zero (no background, no weighted data) keeps C. Each writes one free-form record to ctx.log.
#include <span>

#include "common/arrays.hpp"
#include "common/io_context.hpp"
#include "kalvor/state/control_settings.hpp"
#include "kalvor/state/data_points.hpp"
#include "kalvor/state/obs_data.hpp"
#include "kalvor/state/tx_loops.hpp"

namespace kalvor::halfspace {

// BT (NDBT) in datum order. BACKG: the driver's station background (NSTAT x 3, column-major),
// of which rows 1..NDBT of columns 1 and 2 are used as an (NDBT, 2) array: on entry column 1
// holds the background per unit scale (C * column 1 is the background in BT), column 2 is work
// space; on exit column 1 holds the half-space response at the fitted conductivity SIG and
// column 2 its derivative with respect to the conductivity, both divided by the new C.
// C: scale of the background, on exit C * SIG / SIG0. DC: the DC shift, not changed. SIG0:
// starting conductivity in S/m (the driver passes 0.001 * C * BDEN). With IDH -4 or -5 each
// station has one datum, the projection of the moment on JIM; otherwise datum k of station n
// and channel j takes component IDCH(j). At most 10 steps are applied; a step larger than
// 0.9 * SIG is cut to 0.9 * SIG. Log: "ITR=" per step and the closing "EHSDENS2:  DC shift =".
void EHSDENS2(common::Array1<double>& BT, common::Array2<double>& BACKG, double& C, double DC, double& X2,
              double& X1, double& MS, int NTXG, double SIG0, const CONTROL_SETTINGS& cs, const TX_LOOPS& tx,
              const DATA_POINTS& pts, const OBS_DATA& obs, common::IoContext& ctx);

// BT (NDBT) in datum order; BACKG: NDBT values, the background per unit scale (not changed).
// C: on entry the scale in use, on exit the fitted one. DC: fitted when |IDCFIX| = 100 (then
// DC = MEANR - MEANB * C with plain means over the data), kept otherwise. FAC: for the
// potential-field data types only (IGRAV -1: the background is scaled by |FAC|; IGRAV 1: the
// logged DC, X1 and X2 are scaled by FAC, FAC and FAC^2). Log: "EHSDENS:  DC shift =".
void EHSDENS(common::Array1<double>& BT, std::span<const double> BACKG, double& C, double& DC, double& X2,
             double& X1, double FAC, double& MS, const CONTROL_SETTINGS& cs, const OBS_DATA& obs,
             common::IoContext& ctx);

}  // namespace kalvor::halfspace
