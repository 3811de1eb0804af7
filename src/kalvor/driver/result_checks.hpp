#pragma once
// No output of a run holds NaN or Infinity. The readers accept only finite numbers, yet a
// result formed from them can still overflow (an observed moment of 1e200 squared in the
// misfit, a property of 1e300 times a field): every result is checked where it is formed,
// and the first one that is not finite stops the run (console and log, no wait, exit status
// 1) with a message naming its station, or its parameter, before anything holds it.
#include "common/io_context.hpp"
#include "kalvor/driver/run_state.hpp"

namespace kalvor::driver {

// The background BACKG of every station, its three columns.
void check_background(const RUN_STATE& st, common::IoContext& io);

// The response of every station: BX, BY, BZ and its data in BT.
void check_response(const RUN_STATE& st, common::IoContext& io);

// What a background fit of the misfit step leaves: the background and the response as
// above, and the half-space property C BDEN that the fit reports.
void check_fit(const RUN_STATE& st, common::IoContext& io);

// The sum of the responses BT(1..ND) taken for the response summary of the misfit step.
void check_response_sum(const RUN_STATE& st, common::IoContext& io, double sum);

// The misfit measures of a pass (the L2 misfit CHI2, the L1 misfit, the RMS misfit), the
// normalised residuals B and the DC level C0FINAL; a sum that overflowed names the station at
// which it did.
void check_misfit(const RUN_STATE& st, common::IoContext& io);

// The parameter weights WEIGHT(1..NPAR) as the weight routines left them.
void check_weights(const CONTROL_SETTINGS& s, const SENS_MATRIX& sens, common::IoContext& io);

}  // namespace kalvor::driver
