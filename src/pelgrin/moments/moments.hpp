#pragma once
// Moment of one decay: the width-weighted sum over the selected channels of
// t^p * reading, p = TIMEPOWER truncated toward zero (1 for dB/dt data: the first
// moment of the impulse response; 0 for B-field data).
#include "common/arrays.hpp"
#include "common/io_context.hpp"
#include "pelgrin/tem_file/reader_state.hpp"

namespace pelgrin::moments {

using common::Array1;

// VALID(j) > 0 selects channel j; the sum runs in channel order from 0.0. A NaN
// reading in a selected channel gives a NaN moment. CHNTIMES and CHNWDTHS in seconds.
// row is the caller's output row (passed on to the list integration only).
double MOMENTS(common::IoContext& ctx, const Array1<int>& VALID, const Array1<double>& DAT, int row,
               const Array1<double>& CHNTIMES, const Array1<double>& CHNWDTHS, double TIMEPOWER);

// The same with the channel times and widths of the header and the survey's time power.
double MOMENTS(common::IoContext& ctx, const Array1<int>& VALID, const Array1<double>& DAT, int row,
               const tem_file::TEM_HEADER& hdr, const tem_file::SURVEY_SETTINGS& survey);

}  // namespace pelgrin::moments
