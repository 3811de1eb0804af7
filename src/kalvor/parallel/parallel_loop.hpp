#pragma once
// Kalvor's parallel loops: one OpenMP region over an index range. The thread count is an
// argument, set by the driver or a test; nothing is read from the environment. Loop bodies
// write only their own slots, and anything summed over slots is summed afterwards on one
// thread in index order, so results do not depend on the thread count or on which thread ran
// which index. A body must not let an exception escape (catch it into a slot and rethrow after
// the loop).
#include <omp.h>

namespace kalvor::parallel {

// Threads to use for a requested count: the request when positive, else one per processor.
inline int thread_count(int requested) { return requested > 0 ? requested : omp_get_num_procs(); }

// How the indices are dealt to the threads. Only the dealing changes, never what an index
// computes.
enum class Schedule {
    Static,   // chunk <= 0: one contiguous block per thread; chunk > 0: chunks round-robin
    Dynamic,  // chunks handed to whichever thread is free (uneven costs per index)
};

// Size of the fixed blocks into which a loop of n indices is cut when the cost per index is
// uneven: at most 512 blocks, at least 16 indices each. It depends on n only, so per-block
// partial sums are the same for any thread count.
inline int balanced_block_size(int n) {
    const int perBlock = n > 0 ? (n + 511) / 512 : 1;
    return perBlock > 16 ? perBlock : 16;
}

// Runs setup() once per thread (its result is that thread's scratch) and then
// body(i, scratch) for i = first..last, dealt as `schedule` and `chunk` say (by default one
// contiguous block per thread).
template <class Setup, class Body>
void static_for(int first, int last, int threads, Setup&& setup, Body&& body, Schedule schedule = Schedule::Static,
                int chunk = 0) {
    if (last < first) return;
    const int n = thread_count(threads);
    if (schedule == Schedule::Dynamic) {
        const int c = chunk > 0 ? chunk : 1;
#pragma omp parallel num_threads(n)
        {
            auto scratch = setup();
#pragma omp for schedule(dynamic, c)
            for (int i = first; i <= last; ++i) body(i, scratch);
        }
    } else if (chunk > 0) {
#pragma omp parallel num_threads(n)
        {
            auto scratch = setup();
#pragma omp for schedule(static, chunk)
            for (int i = first; i <= last; ++i) body(i, scratch);
        }
    } else {
#pragma omp parallel num_threads(n)
        {
            auto scratch = setup();
#pragma omp for schedule(static)
            for (int i = first; i <= last; ++i) body(i, scratch);
        }
    }
}

}  // namespace kalvor::parallel
