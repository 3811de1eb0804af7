/*
 * Holds the kernels' one out-of-line helper: it logs MTOPFAR3's source distance R once R falls
 * below 1e-4 DL.
 */
#include "kalvor/forward/face_kernels.hpp"

#include "common/io_context.hpp"
#include "common/fortran_io/free_form.hpp"

namespace kalvor::forward {

void mtopfar3_report(double r, common::LineSink& log) {
    log.line(common::fio::freeLine("MTOPFAR3: R=", r));
}

}  // namespace kalvor::forward
