#pragma once
// Kalvor's parallel loops: one OpenMP region over an index range. The thread count is an
// argument, set by a test, or 0 for the runtime's own count (what the user set with
// OMP_NUM_THREADS, else one per processor), which the driver passes. Loop bodies
// write only their own slots, and anything summed over slots is summed afterwards on one
// thread in index order, so results do not depend on the thread count or on which thread ran
// which index. A body must not let an exception escape (catch it into a slot and rethrow after
// the loop).
#include <omp.h>

#include <cstdlib>

namespace kalvor::parallel {

// The runtime's thread count: the count the user set in OMP_NUM_THREADS (the runtime reads
// it when the program starts; an unusable value leaves its default), else one per
// processor that the calling thread may run on now.
inline int runtime_thread_count() {
    static const bool userSet = std::getenv("OMP_NUM_THREADS") != nullptr;
    return userSet ? omp_get_max_threads() : omp_get_num_procs();
}

// Threads to use for a requested count: the request when positive, else the runtime's count.
inline int thread_count(int requested) { return requested > 0 ? requested : runtime_thread_count(); }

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

// Threads for a loop whose whole work is `work` units: the requested count, except that a
// request for the runtime's count (0 or less) gets the calling thread alone (no
// parallel region) when the work is below `serialBelow`. Each caller counts its own units
// (kernel calls, side terms, matrix entries) and sets its bound near a millisecond of work:
// a parallel region wakes the whole team, and the team's threads then keep their processors
// busy waiting for the next region for some milliseconds, which on a loaded machine costs
// far more than a small loop. An explicit count is kept, so tests can still compare one
// thread with several on small cases.
inline int threads_for_work(int requested, long long work, long long serialBelow) {
    return requested <= 0 && work < serialBelow ? 1 : requested;
}

// Threads worth starting for a loop of n indices dealt in chunks of `chunk` (<= 0: one
// block per thread): never more than there are pieces to deal, so no thread of a team
// is started only to wait at the closing barrier.
inline int team_size(int requested, int n, int chunk) {
    const int pieces = chunk > 0 ? (n - 1) / chunk + 1 : n;
    const int t = thread_count(requested);
    return pieces < t ? pieces : t;
}

// Runs setup() once per thread (its result is that thread's scratch) and then
// body(i, scratch) for i = first..last, dealt as `schedule` and `chunk` say (by default one
// contiguous block per thread). A loop that one thread would do alone (one thread asked
// for, or a single piece to deal) runs on the calling thread without a parallel region:
// a region costs a wake-up and a barrier of the whole team, which on a loaded machine can
// outweigh a small loop many times over.
template <class Setup, class Body>
void static_for(int first, int last, int threads, Setup&& setup, Body&& body, Schedule schedule = Schedule::Static,
                int chunk = 0) {
    if (last < first) return;
    const int c = schedule == Schedule::Dynamic && chunk <= 0 ? 1 : chunk;
    const int n = team_size(threads, last - first + 1, c);
    if (n <= 1) {
        auto scratch = setup();
        for (int i = first; i <= last; ++i) body(i, scratch);
        return;
    }
    if (schedule == Schedule::Dynamic) {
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
