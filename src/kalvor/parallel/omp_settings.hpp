#pragma once
// OpenMP run-time settings that the hybrid step makes and reads. No result of the
// program depends on them.
#include <omp.h>

namespace kalvor::parallel {

// Allows nested parallel regions. The hybrid step also asks for worker threads with an
// enlarged stack; the OpenMP runtime offers no run-time call for that (only its
// environment, which the programs do not read), and no routine of the step needs it:
// the step runs on the calling thread and its flood fill keeps its own stack. So that
// part is left out.
inline void allow_nested_regions() { omp_set_max_active_levels(omp_get_supported_active_levels()); }

// Number of the calling thread within its team (0 outside parallel regions).
inline int thread_number() { return omp_get_thread_num(); }

}  // namespace kalvor::parallel
