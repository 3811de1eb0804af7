#pragma once
// The model response vector: the computed components at the stations put into datum
// order (station by station, channel by channel in the order of IDCH), and on request
// the background response in the same order.
#include "kalvor/state/control_settings.hpp"
#include "kalvor/state/model_response.hpp"
#include "kalvor/state/obs_data.hpp"

namespace kalvor::parameter_file {

// Builds BT from BX, BY, BZ for the NSTAT stations and NCOMP channels of s, by the
// component code IDCH(k) of each channel: 1, 2, 3 take BX, BY, BZ; 4 takes the
// projection JIM . (BX, BY, BZ) plus the scaled background of the first component;
// any other code leaves its entry of BT unchanged.
// IFLAG = 1 also creates BCK with ND entries (BACK_SCALE times BACKG of the datum's
// component, x for code 4) and takes that background off a code-4 entry of BT, which
// is then not recomputed: it keeps the value the last call with IFLAG = 0 left there.
// BT must hold at least NSTAT * NCOMP entries; the caller releases BCK when done.
void LOAD_BT(double BACK_SCALE, int IFLAG, const CONTROL_SETTINGS& s, const OBS_DATA& obs,
             MODEL_RESPONSE& resp);

}  // namespace kalvor::parameter_file
