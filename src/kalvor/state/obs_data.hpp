#pragma once
// OBS_DATA: observed data in datum order (datum j of station i, channel k is
// (i - 1) * NCOMP + k) and the component code of each channel: 1 x, 2 y, 3 z,
// 4 projection on JIM. NAME_CH, JCH, ECH and VCH are driver-held: see DRIVER_TABLES.
#include "common/arrays.hpp"
#include "kalvor/state/limits.hpp"

namespace kalvor {

struct OBS_DATA {
    common::Array1<double> GOBS;  // (ND + 1) observed value of each datum
    common::Array1<double> SD;    // (ND + 1) standard deviation of each datum
    common::Array1<int> IDCH = common::Array1<int>(MAX_CHANNELS);  // component code per channel
};

}  // namespace kalvor
