#pragma once
// Scale and DC-shift fit of one additive part of the response: the model is C * E plus the rest
// (BX, BY, BZ) plus a DC shift, E being the background half-space response (fit kind 1) or the
// response of one homogeneous unit (any other kind).
#include "common/arrays.hpp"
#include "common/io_context.hpp"
#include "kalvor/state/control_settings.hpp"
#include "kalvor/state/obs_data.hpp"

namespace kalvor::halfspace {

// BT (NDBT): out, the response in datum order. BX, BY, BZ (NSTAT): the rest of the response.
// E (NSTAT, 3): the part to scale, x, y, z per station (times FG for kind 1 with IGRAV 0 or 2);
// not changed. C, DC: the scale and DC shift, in and out. X2, X1, MS: the misfit measures.
// For TEM moments and IGRAV 2 the fit is EHSDENS on the response and its derivative with
// respect to C (code-4 channels by magnitude); for other data types a damped Newton search on
// X2 of at most 51 iterations, ending on the best C and its DC shift. Ends by rebuilding
// BT = response at the final C + DC (code-4 channels projected on JIM when IDH is -4 or -5).
// Writes its records to ctx.log and nothing to the console.
void EHSSUSC(common::Array1<double>& BT, const common::Array1<double>& BX, const common::Array1<double>& BY,
             const common::Array1<double>& BZ, const common::Array2<double>& E, double& C, double& DC, double& X2,
             double& X1, double& MS, int kind, const CONTROL_SETTINGS& cs, const OBS_DATA& obs,
             common::IoContext& ctx);

}  // namespace kalvor::halfspace
