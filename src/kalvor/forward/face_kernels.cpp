#include "kalvor/forward/face_kernels.hpp"

#include "common/io_context.hpp"
#include "kalvor/forward/log_records.hpp"

namespace kalvor::forward {

void mtopfar3_report(double r, common::LineSink& log) {
    log.line(free_record({std::string_view("MTOPFAR3: R="), r}));
}

}  // namespace kalvor::forward
