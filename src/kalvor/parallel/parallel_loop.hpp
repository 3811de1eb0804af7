#pragma once
// Kalvor's parallel loops: one OpenMP region over an index range. The thread count is an
// argument, set by a test, or 0 for the runtime's own count (what the user set with
// OMP_NUM_THREADS, else one per processor), which the driver passes. Loop bodies
// write only their own slots, and anything summed over slots is summed afterwards on one
// thread in index order, so results do not depend on the thread count or on which thread ran
// which index. A body must not let an exception escape (catch it into a slot and rethrow after
// the loop).
#include <omp.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <limits>
#include <mutex>
#include <vector>

namespace kalvor::parallel {

// The runtime's thread count: the count the user set in OMP_NUM_THREADS (the runtime reads
// it when it starts; an unusable value leaves its default), else one per processor that the
// program may run on (GCC's runtime counts those of the calling thread at each call, clang's
// those of the process when the runtime started).
inline int runtime_thread_count() {
    static const bool userSet = std::getenv("OMP_NUM_THREADS") != nullptr;
    return userSet ? omp_get_max_threads() : omp_get_num_procs();
}

// The exception of the lowest index that failed in a parallel loop, kept so that the loop's
// body lets none escape and the caller rethrows it after the loop: the same exception for any
// thread count. keep(i) is called from the body's catch block. It starts with no failure, so
// any int index may fail. Every parallel loop that stops at its first failure keeps it here;
// only ordered_for keeps one exception per result slot, since it hands each on in order.
class LowestFailure {
public:
    void keep(int i) {
        std::lock_guard<std::mutex> lock(m_);
        if (i < at_.load(std::memory_order_relaxed)) {
            at_.store(i, std::memory_order_relaxed);
            failure_ = std::current_exception();
        }
    }
    // An index above one that failed: it need not run.
    bool above(int i) const { return i > at_.load(std::memory_order_relaxed); }
    void rethrow() const {
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    static constexpr long long NONE = std::numeric_limits<long long>::max();  // above every int
    std::atomic<long long> at_{NONE};
    std::mutex m_;
    std::exception_ptr failure_;
};

// Threads to use for a requested count: the request when positive, else the runtime's count.
inline int thread_count(int requested) { return requested > 0 ? requested : runtime_thread_count(); }

// How the indices are dealt to the threads. Only the dealing changes, never what an index
// computes.
enum class Schedule {
    Static,   // chunk <= 0: one contiguous block per thread; chunk > 0: chunks round-robin
    Dynamic,  // chunks handed in index order to whichever thread is free (uneven costs per index)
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

// Runs setup() once per thread (its result is that thread's scratch; setup runs inside the
// parallel region, so it must not throw: a scratch that needs memory gets it in the body) and then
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
        // Monotonic: the chunks are dealt in index order, each to the next thread that is free.
        // A plain dynamic schedule lets a runtime first give each thread a block of the range
        // of its own (clang's does), and ordered_for's window would then hold back every
        // thread whose block lies beyond it.
#pragma omp parallel num_threads(n)
        {
            auto scratch = setup();
#pragma omp for schedule(monotonic : dynamic, c)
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

// Indices that compute side by side and hand their results on in index order: body(i,
// scratch, result) fills a Result for each i = first..last (scratch as for static_for,
// indices dealt one at a time to whichever thread is free; the Result may hold what an
// earlier index left there, so that its storage serves again: the body sets every part it
// hands on), and emit(i, result) is called for
// i = first, first + 1, ... in that order, one call at a time: the thread that completes the
// next index to hand on emits it and every later result already there, while the other
// threads go on computing. An index starts only within a window of a few indices per thread
// after the first one not yet handed on (a thread waits, asleep, for the window to move), so
// that the results waiting to be handed on stay few whatever the count of indices. An
// exception from body(i) comes after emit(i) with what body(i) had put into its result; an
// exception from body(i) or emit(i) ends the handing on, indices not yet started are skipped,
// and the exception is rethrown to the caller after the loop. Anything emit writes is written
// in index order, exactly as a loop over the indices on one thread would write it.
template <class Result, class Setup, class Body, class Emit>
void ordered_for(int first, int last, int threads, Setup&& setup, Body&& body, Emit&& emit) {
    if (last < first) return;
    const std::size_t n = std::size_t(last - first) + 1;
    // Index k uses slot k % W; it starts only when every index up to k - W is handed on.
    const std::size_t W = 4 * std::size_t(team_size(threads, int(n), 1));
    std::vector<Result> slot(W);
    std::vector<char> ready(W, 0);
    // Not a LowestFailure: body(i)'s exception is handed on after emit(i), in index order, so
    // each result slot keeps its own.
    std::vector<std::exception_ptr> error(W);
    std::mutex m;               // guards ready, next, released and emitting
    std::condition_variable moved;
    std::size_t next = 0;       // the next index to hand on
    std::size_t released = 0;   // indices below it are handed on and their slots free
    bool emitting = false;      // a thread is handing results on
    std::exception_ptr failure; // touched by the emitting thread only
    std::atomic<bool> stop{false};
    static_for(
        first, last, threads, setup,
        [&](int i, auto& scratch) {
            const std::size_t k = std::size_t(i - first);
            std::unique_lock<std::mutex> lock(m);
            moved.wait(lock, [&] { return k < released + W || stop.load(std::memory_order_relaxed); });
            if (stop.load(std::memory_order_relaxed)) return;
            lock.unlock();
            const std::size_t at = k % W;
            try {
                body(i, scratch, slot[at]);
            } catch (...) {
                error[at] = std::current_exception();
            }
            lock.lock();
            ready[at] = 1;
            if (emitting) return;
            emitting = true;
            // Hand on the results that are there, in order, outside the lock; then look again.
            for (;;) {
                // At most one turn of the slots: from + W would find index from's slot again.
                const std::size_t from = next;
                while (next < n && next < from + W && ready[next % W]) ++next;
                const std::size_t to = next;
                if (from == to) break;
                lock.unlock();
                for (std::size_t j = from; j < to; ++j) {
                    const std::size_t a = j % W;
                    if (!failure) {
                        try {
                            emit(first + int(j), slot[a]);
                        } catch (...) {
                            failure = std::current_exception();
                        }
                        if (!failure && error[a]) failure = error[a];
                    }
                    error[a] = nullptr;
                }
                lock.lock();
                for (std::size_t j = from; j < to; ++j) ready[j % W] = 0;
                released = to;
                if (failure) stop.store(true, std::memory_order_relaxed);
                moved.notify_all();
            }
            emitting = false;
        },
        Schedule::Dynamic, 1);
    if (failure) std::rethrow_exception(failure);
}

}  // namespace kalvor::parallel
