// Kalvor's parallel loops: every index once whatever the dealing (the ordered loop hands its
// results on in index order), a loop of one piece on the calling thread, the lowest failure
// kept for any thread count, and a thread count that follows the processors the process may
// use (the same-files tests of the built program pin it to one and to four processors and rely
// on it) or OMP_NUM_THREADS when the user sets it.
#include <gtest/gtest.h>
#include <omp.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "kalvor/parallel/parallel_loop.hpp"

namespace kalvor::parallel {
namespace {

TEST(ParallelLoop, EveryIndexOnceOnTheTeamItNeeds) {
    struct Case {
        int first, last, threads;
        Schedule schedule;
        int chunk;
        bool region;  // whether a parallel region is worth starting
    };
    const Case cases[] = {
        {1, 100, 4, Schedule::Static, 0, true},    {1, 100, 4, Schedule::Static, 7, true},
        {1, 100, 4, Schedule::Dynamic, 16, true},  {-3, 2, 3, Schedule::Dynamic, 1, true},
        {1, 100, 1, Schedule::Static, 0, false},   {1, 16, 4, Schedule::Dynamic, 16, false},
        {5, 5, 8, Schedule::Static, 0, false},     {1, 100, 4, Schedule::Static, 100, false},
        {1, 17, 4, Schedule::Dynamic, 16, true},   {1, 0, 4, Schedule::Static, 0, false},
    };
    for (const Case& c : cases) {
        const int n = c.last >= c.first ? c.last - c.first + 1 : 0;
        std::vector<std::atomic<int>> seen(std::size_t(n > 0 ? n : 1));
        std::atomic<int> setups{0}, inRegion{0};
        std::set<int> teams;
        static_for(
            c.first, c.last, c.threads,
            [&] {
                ++setups;
                return 0;
            },
            [&](int i, int&) {
                ++seen[std::size_t(i - c.first)];
                if (omp_in_parallel()) ++inRegion;
#pragma omp critical
                teams.insert(omp_get_num_threads());
            },
            c.schedule, c.chunk);
        for (int i = 0; i < n; ++i) EXPECT_EQ(seen[std::size_t(i)], 1) << c.first << ".." << c.last << " index " << i;
        if (n == 0) {
            EXPECT_EQ(setups, 0);
            continue;
        }
        EXPECT_EQ(inRegion > 0, c.region) << c.first << ".." << c.last << " chunk " << c.chunk;
        if (!c.region) {
            EXPECT_EQ(setups, 1);
        }
        // Never more threads than pieces to deal.
        const int pieces = c.chunk > 0 ? (n - 1) / c.chunk + 1 : n;
        for (int t : teams) EXPECT_LE(t, std::min(pieces, c.threads));
    }
}

// Results handed on in index order whatever the threads and the costs: every index once, in
// order, with what its body made; a failing body is handed on with what it had made and ends
// the loop (later indices are not handed on), its exception reaching the caller, as does one
// thrown by the handing on itself.
TEST(OrderedLoop, HandsOnInIndexOrderAndStopsAtTheFirstFailure) {
    struct Failure {
        int at;
    };
    constexpr int NONE = -1000;
    struct Case {
        int first, last, threads;
        int bodyFails;  // index whose body throws after its result is made
        int emitFails;  // index whose handing on throws
    };
    const Case cases[] = {
        {1, 40, 1, NONE, NONE}, {1, 40, 4, NONE, NONE}, {-5, 30, 7, NONE, NONE}, {1, 1, 4, NONE, NONE},
        {1, 0, 4, NONE, NONE},  {1, 40, 1, 17, NONE},   {1, 40, 4, 17, NONE},    {1, 40, 4, 1, NONE},
        {1, 40, 4, NONE, 23},   {1, 40, 3, 40, NONE},   {-5, 30, 5, 0, NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << ".." << c.last << " on " << c.threads << ", body fails at "
                                        << c.bodyFails << ", emit at " << c.emitFails);
        std::vector<int> order;
        std::vector<std::string> made;
        int caught = NONE;
        try {
            ordered_for<std::string>(
                c.first, c.last, c.threads, [] { return 0; },
                [&](int i, int&, std::string& r) {
                    // Uneven costs, so that later indices often finish first; the first index
                    // the slowest, so that every index it lets start is there before it.
                    volatile double x = 0;
                    const int cost = i == c.first ? 400000 : 2000 * ((i * 7919) % 13);
                    for (int k = 0; k < cost; ++k) x = x + k;
                    r = "r" + std::to_string(i);
                    if (i == c.bodyFails) throw Failure{i};
                },
                [&](int i, std::string& r) {
                    order.push_back(i);
                    made.push_back(r);
                    if (i == c.emitFails) throw Failure{i};
                });
        } catch (const Failure& f) {
            caught = f.at;
        }
        const int failure = c.bodyFails != NONE ? c.bodyFails : c.emitFails;
        const int stop = failure != NONE ? failure : c.last;
        EXPECT_EQ(caught, failure);
        std::vector<int> expected;
        for (int i = c.first; i <= stop; ++i) expected.push_back(i);
        EXPECT_EQ(order, expected);
        for (std::size_t k = 0; k < made.size(); ++k) EXPECT_EQ(made[k], "r" + std::to_string(order[k]));
    }
}

// The indices are dealt in order, each to the next thread that is free: while the first index
// still runs, the other threads take the indices after it. A dealing that gave each thread a
// block of the range first would leave them waiting, their blocks beyond the window of indices
// that may start before the first is handed on, and the run on one thread at a time.
TEST(OrderedLoop, OtherThreadsTakeTheNextIndicesWhileTheFirstRuns) {
    constexpr int THREADS = 4, N = 64;  // the window: 4 indices per thread
    std::atomic<int> nextStarted{0};    // indices 2..THREADS started
    bool fullTeam = true, waitedInVain = false;
    std::vector<int> order;
    ordered_for<int>(
        1, N, THREADS, [] { return 0; },
        [&](int i, int&, int& r) {
            r = i;
            if (i > 1) {
                if (i <= THREADS) ++nextStarted;
                return;
            }
            fullTeam = omp_get_num_threads() == THREADS;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (fullTeam && nextStarted < THREADS - 1 && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            waitedInVain = nextStarted < THREADS - 1;
        },
        [&](int, int& r) { order.push_back(r); });
    if (!fullTeam) GTEST_SKIP() << "the runtime gave a smaller team";
    EXPECT_FALSE(waitedInVain) << "indices 2 to " << THREADS << " did not start while index 1 ran";
    std::vector<int> expected(N);
    for (int i = 0; i < N; ++i) expected[std::size_t(i)] = i + 1;
    EXPECT_EQ(order, expected);
}

// A loop whose body keeps its failures rethrows that of the lowest failed index after the
// loop, whichever thread failed first; indices above a failure may be skipped, none below.
TEST(ParallelLoop, LowestFailureIsRethrownForAnyThreadCount) {
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        LowestFailure failed;
        std::vector<std::atomic<int>> ran(201);
        static_for(
            1, 200, threads, [] { return 0; },
            [&](int i, int&) {
                if (failed.above(i)) return;
                ++ran[std::size_t(i)];
                try {
                    if (i == 170 || i == 60 || i == 130) throw std::runtime_error(std::to_string(i));
                } catch (...) {
                    failed.keep(i);
                }
            },
            Schedule::Dynamic, 1);
        try {
            failed.rethrow();
            ADD_FAILURE() << "nothing rethrown";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "60");
        }
        for (int i = 1; i <= 60; ++i) EXPECT_EQ(ran[std::size_t(i)], 1) << i;
    }
    LowestFailure none;
    EXPECT_NO_THROW(none.rethrow());
    EXPECT_FALSE(none.above(std::numeric_limits<int>::max()));
    // The last index, and every int, may fail and is kept.
    for (const int i : {std::numeric_limits<int>::max(), 0, std::numeric_limits<int>::min()}) {
        LowestFailure one;
        try {
            throw std::runtime_error(std::to_string(i));
        } catch (...) {
            one.keep(i);
        }
        EXPECT_THROW(one.rethrow(), std::runtime_error) << i;
        EXPECT_FALSE(one.above(i)) << i;
        if (i < std::numeric_limits<int>::max()) {
            EXPECT_TRUE(one.above(i + 1)) << i;
        }
    }
}

// Sets or unsets OMP_NUM_THREADS for the life of the guard and puts back the value it had,
// however the test ends (a failed assertion or a skip included).
class OmpNumThreads {
public:
    explicit OmpNumThreads(const char* value) {
        if (const char* v = std::getenv("OMP_NUM_THREADS")) before_ = v;
        set(value);
    }
    ~OmpNumThreads() { set(before_ ? before_->c_str() : nullptr); }
    OmpNumThreads(const OmpNumThreads&) = delete;
    OmpNumThreads& operator=(const OmpNumThreads&) = delete;

    static void set(const char* value) {  // nullptr: not set
        if (value)
            setenv("OMP_NUM_THREADS", value, 1);
        else
            unsetenv("OMP_NUM_THREADS");
    }

private:
    std::optional<std::string> before_;
};

// With no count asked for, the loops take the runtime's count, which follows OMP_NUM_THREADS
// (read by the runtime when a process starts) and is one per processor when it is not set.
// Each setting runs in a fresh process that exits with the number of threads a loop of many
// indices ran on (100 when that is not the count thread_count reports).
TEST(ThreadCountDeathTest, FollowsOmpNumThreads) {
    struct Case {
        const char* value;  // nullptr: not set
        int threads;
    };
    const Case cases[] = {{"1", 1}, {"3", 3}, {nullptr, omp_get_num_procs()}};
    const OmpNumThreads restore(nullptr);
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a new process, not a copy of this one
    const auto threadsUsed = [] {
        std::set<int> used;
        static_for(1, 64, 0, [] { return 0; }, [&](int, int&) {
#pragma omp critical
            used.insert(omp_get_thread_num());
        });
        std::_Exit(int(used.size()) == thread_count(0) ? int(used.size()) : 100);
    };
    for (const Case& c : cases) {
        OmpNumThreads::set(c.value);
        EXPECT_EXIT(threadsUsed(), testing::ExitedWithCode(c.threads), "") << (c.value ? c.value : "not set");
    }
    GTEST_FLAG_SET(death_test_style, style);
}

// With no count asked for and OMP_NUM_THREADS not set, the loops take one thread per processor
// that the program may run on: started on two processors (as taskset starts it), a loop of many
// indices runs on two threads. GCC's runtime counts the processors of the calling thread at
// every call, clang's those of the process when the runtime starts, so the loop runs in a new
// process that starts on two processors, as a user's run does. The test needs three processors
// or more: on two, "restricted to two" would be the whole machine.
TEST(ThreadCountDeathTest, FollowsTheUsableProcessors) {
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &all)) cpus.push_back(c);
    // The new process runs this test again up to the loop, on the two processors it inherits:
    // it goes on with those two.
    const bool newProcess = !GTEST_FLAG_GET(internal_run_death_test).empty();
    if (!newProcess && cpus.size() < 3)
        GTEST_SKIP() << cpus.size() << " usable processors: restricting the run to two needs three or more";
    const OmpNumThreads restore(nullptr);
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a new process, started by this thread
    cpu_set_t two;
    CPU_ZERO(&two);
    CPU_SET(cpus[0], &two);
    CPU_SET(cpus[1], &two);
    // The new process inherits this thread's processors; this thread gets all of its own back.
    ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
    // Exits with 2 when the loop ran on threads 0 and 1 and thread_count says 2, else 100.
    const auto onTwo = [] {
        std::set<int> used;
        static_for(1, 64, 0, [] { return 0; }, [&](int, int&) {
#pragma omp critical
            used.insert(omp_get_thread_num());
        });
        std::_Exit(used == std::set<int>{0, 1} && thread_count(0) == 2 ? 2 : 100);
    };
    EXPECT_EXIT(onTwo(), testing::ExitedWithCode(2), "");
    EXPECT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
}  // namespace kalvor::parallel
