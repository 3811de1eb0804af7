/*
 * Prints the fixed stop block and leaves through the shared fatal stop.
 */
#include "common/text/stop_on_error.hpp"

#include "common/fortran_io/free_form.hpp"

namespace common::text {

void STOPONERROR(IoContext& ctx) {
    using common::fio::freeLine;
    // The three stop lines are built in free form and handed to the shared fatal stop, which ends
    // the run.
    common::fatalStop(ctx, {freeLine(" "), freeLine("Stopped on error"), freeLine(" ")}, {}, false);
}

}  // namespace common::text
