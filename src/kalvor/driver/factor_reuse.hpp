#pragma once
// Whether the run may start from what an earlier run left: the response stored in the data
// block at the end of the active model file (IBACKG = 2) and, for loop-transmitter inversion,
// the tensor factors of the input model's factor file "<input model>.DMF".
#include <string>

#include "common/io_context.hpp"
#include "kalvor/driver/output.hpp"
#include "kalvor/driver/run_state.hpp"

namespace kalvor::driver {

// Settles IBACKG (kept at 2 or lowered to 1 or 0, with its messages), IBACKG0 (IBACKG as it
// stood on entry), LFWD, LDMF and FIRSTREC:
//  - a single active unit of projected (IDH -4, -5) unit inversion cannot start from the data
//    block (IBACKG 2 becomes 1, any other value 0);
//  - LDMF = 1 when IBACKG = 2 in a loop-transmitter (ITX < 2), non-linear inversion and the
//    input factor file exists and its first record names the input model; then the input
//    factor file stays open on st.f.factorIn after that record and the run's factor file
//    is opened, emptied, on st.f.factorOut (DMF_FILE names the output one);
//  - with IBACKG still 2, the data block of the active model file must exist, carry every
//    channel's name (parameter-file runs) and list the stations of the data file within
//    10 TOLZ; otherwise IBACKG and LDMF are 0 and the factor files are let go.
// Nothing here stops the run, except an output factor file that is an input of the run or
// cannot be opened.
void check_factor_reuse(RUN_STATE& st, common::IoContext& io);

// The files the run reads (control, model, data or parameter file and the data file it
// names, the input model's factor file): no output may be one of them.
Lines run_input_files(const RUN_STATE& st);

// Stops the run when the output model, its factor file or a working file of theirs is one of
// run_input_files (the input model's factor file is known only once the model is read).
void refuse_output_overwrite(const RUN_STATE& st, common::IoContext& io);

}  // namespace kalvor::driver
