#pragma once
// The inversion steps of the main loop bound to a run.
#include "common/io_context.hpp"
#include "kalvor/driver/run_state.hpp"

namespace kalvor::driver {

// Fills the hooks STEP_W, STEP_D, INVERT and ADVANCE_RESPONSE that are still empty with the
// program's steps on st: the sizing of the sensitivity matrix, the derivative pass (with the
// weight routines, the loop's own primary-field and small-source hooks and the sensitivity
// rows), the update by INVERT after RATIO = FG/FGD, and the linearised advance.
void install_inversion_hooks(RUN_STATE& st, common::IoContext& io);

}  // namespace kalvor::driver
