#pragma once
// Field-scale fit: the factor FG_FACT on the modelled response of the cells (and, on request,
// the background factor C) that best matches the observed data, weighted by 1/SD, with the
// background kept as C times BACKG.
#include "common/io_context.hpp"
#include "kalvor/state/control_settings.hpp"
#include "kalvor/state/model_response.hpp"
#include "kalvor/state/obs_data.hpp"

namespace kalvor::halfspace {

// ITER: iteration of the main loop; IBACKG: background mode; C: background factor, in and
// out; IFIT: non-zero fits C together with the factor. On iteration 0 with IBACKG = 2 only
// FG = FG_FACT * FG. Otherwise BT and BCK (the background at the entry C) are loaded in datum
// order and g = GOBS/SD is fitted as a*t + c (IFIT = 0) or a*t + K*c (IFIT != 0), t = BT/SD,
// c = BCK/SD: a positive a becomes FG_FACT, multiplies FG, BX, BY, BZ and gives
// BT = a*BT + (C or the updated C)*BCK over the ND data; with IFIT != 0, C = C*K and FG_FACT = a
// whatever the sign of a. A cell response of zero size (sqrt(sum t^2) <= 1e-6) fits C alone.
// A fit without a denominator changes no factor: with no background (sum c^2 = 0) BT is still
// rebuilt with the unchanged C; a singular two-parameter fit leaves BT as loaded. BCK is
// released before the return. Log: two free-form records.
void OPT_FG(int ITER, int IBACKG, double& C, int IFIT, CONTROL_SETTINGS& cs, const OBS_DATA& obs,
            MODEL_RESPONSE& resp, common::IoContext& ctx);

}  // namespace kalvor::halfspace
