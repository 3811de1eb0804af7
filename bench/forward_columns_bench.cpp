// Column field of a 20-layer column, near (exact kernels) and far (far-field kernels), and the
// forward calculation over a window of 100 x 100 such columns on 1, 2, 4 and 8 threads.
#include <benchmark/benchmark.h>

#include "alloc_counter.hpp"
#include "column_model.hpp"
#include "common/io_context.hpp"
#include "kalvor/forward/column_builder.hpp"
#include "kalvor/forward/column_field.hpp"
#include "kalvor/forward/fwd_calculation.hpp"

namespace {

using namespace kalvor;

bench::ColumnModel& model() {
    // Built on first use and shared by every benchmark here, so the construction of 100 x 100
    // columns of 20 layers stays outside the timed loops.
    static bench::ColumnModel m(100, 100, 20, 1);
    return m;
}

void column_field(benchmark::State& state, double offset, int farFlag) {
    bench::ColumnModel& m = model();
    common::NullSink log;
    forward::COLUMN_ARRAYS col{};
    double base;
    m.cs.NLYR = m.cs.NUNITS;
    // By the model's numbering L = ix + nlx * (iy - 1), 5050 = 50 + 100 * 50, which is column ix
    // 50, iy 51, near the middle of the grid.
    const int LIX = 5050;
    // The column is built once, and each timed PMAG0 call reuses its N, col and base.
    const int N = forward::build_column(LIX, m.grid, m.units, m.het, m.fields, m.cs, col, base, log);
    double out[6];
    for (auto _ : state) {
        // The observation point sits 40 m (near) or 400 m (far) east of the column centre, 3 m
        // north of it, at height 130.
        forward::PMAG0(m.cs.DL, m.grid.XP(LIX) + offset, m.grid.YP(LIX) + 3.0, 130.0, m.grid.XP(LIX), m.grid.YP(LIX),
                       m.cs.DX, m.cs.DY, N, col, base, out, farFlag, 0, 0.001, 0, m.cs.TOLZ, log);
        benchmark::DoNotOptimize(out);
    }
}

void BM_PMAG0_near(benchmark::State& state) { column_field(state, 40.0, 0); }
void BM_PMAG0_far(benchmark::State& state) { column_field(state, 400.0, 1); }

void BM_FWDCALCULATION_100x100(benchmark::State& state) {
    bench::ColumnModel& m = model();
    common::NullSink console, log;
    common::IoContext ctx{console, log};
    const int threads = int(state.range(0));
    // An untimed first call, so whatever the first call alone does is left out of both the timing
    // and the allocation count.
    forward::FWDCALCULATION(m.grid, m.units, m.het, m.fields, m.stations, m.loops, m.cs, m.response, 1, 1, ctx,
                            threads);  // warm-up
    const auto before = bench::heap_allocations();
    for (auto _ : state) {
        forward::FWDCALCULATION(m.grid, m.units, m.het, m.fields, m.stations, m.loops, m.cs, m.response, 1, 1, ctx,
                                threads);
        benchmark::DoNotOptimize(m.response.BZ(1));
    }
    // Counts allocations over the timed calls only; for example, 800 allocations over 100
    // iterations report 8 per call.
    state.counters["allocs_per_call"] = double(bench::heap_allocations() - before) / double(state.iterations());
}

}  // namespace

BENCHMARK(BM_PMAG0_near);
BENCHMARK(BM_PMAG0_far);
// Uses wall time, because with several threads the main thread's processor time alone would not
// show the run's length.
BENCHMARK(BM_FWDCALCULATION_100x100)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
