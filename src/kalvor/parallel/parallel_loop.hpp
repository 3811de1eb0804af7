#pragma once
// Kalvor's parallel loops: one OpenMP region with a static schedule (the index range split into
// contiguous blocks, one per thread). The thread count is an argument, set by the driver or a
// test; nothing is read from the environment. Loop bodies write only their own slots, and
// anything summed over slots is summed afterwards on one thread in index order, so results do
// not depend on the thread count. A body must not let an exception escape (catch it into a
// slot and rethrow after the loop).
#include <omp.h>

namespace kalvor::parallel {

// Threads to use for a requested count: the request when positive, else one per processor.
inline int thread_count(int requested) { return requested > 0 ? requested : omp_get_num_procs(); }

// Runs setup() once per thread (its result is that thread's scratch) and then
// body(i, scratch) for i = first..last with a static schedule.
template <class Setup, class Body>
void static_for(int first, int last, int threads, Setup&& setup, Body&& body) {
    if (last < first) return;
    const int n = thread_count(threads);
#pragma omp parallel num_threads(n)
    {
        auto scratch = setup();
#pragma omp for schedule(static)
        for (int i = first; i <= last; ++i) body(i, scratch);
    }
}

}  // namespace kalvor::parallel
