// Steepest-descent update of a heterogeneous-cell inversion on a catchment layout: 2000
// stations of 3 components on a 100 x 100 grid of 10-parameter columns, a stencil of about
// 200 columns (about 1.2e7 sensitivities). Compared with one plain summing pass over A, and
// the predicted-change loop alone on 1 and 4 threads. "allocs" counts operator new per call:
// it must not grow with the number of entries (500 stations against 2000).
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>
#include <vector>

#include "alloc_counter.hpp"
#include "common/io_context.hpp"
#include "kalvor/inversion/steep_d.hpp"
#include "kalvor/state/state.hpp"

namespace {

using namespace kalvor;

// Model shared by the three benchmarks: a 100 x 100 grid of columns, each with NCELL free
// heterogeneous cells, so NPAR is 100000, and a dense row block of sensitivities per station.
struct CatchmentModel {
    static constexpr int NCELL = 10;
    CONTROL_SETTINGS cs;
    COLUMN_GRID grid;
    UNIT_TABLE units;
    HET_UNITS het;
    DRIVER_TABLES tables;
    SENS_MATRIX sm;
    DATA_POINTS stations;
    common::Array1<double> B, SOLN;

    explicit CatchmentModel(int nstat) {
        const int n = 100;
        cs.NLX = cs.NLY = n;
        cs.NLP = cs.NPACT = n * n;
        cs.DX = cs.DY = 20.0;
        cs.IGRAV = 4;
        cs.ILD = -1;
        cs.NCH = 3;
        cs.NSTAT = nstat;
        cs.ND = nstat * 3;
        cs.ITMAX = 10;
        cs.IDCFIX = 0;
        units.IDD(1) = 1;
        units.DMAX(1) = 100.0;
        grid.NC.resize(cs.NLP, NCELL + 1);
        grid.INDD.resize(cs.NLP, NCELL + 1);
        grid.IDSCAN.resize(cs.NLP);
        het.PFLAG.resize(cs.NLP * NCELL, 1.0);
        het.PHET.resize(cs.NLP * NCELL, 10.0);
        tables.ICELL_LIX.resize(cs.NLP + 1);
        int h = 0;
        for (int L = 1; L <= cs.NLP; ++L) {
            grid.IDSCAN(L) = L;
            // ICELL_LIX(L) is the first cell parameter of column L: 1 for L = 1, 11 for L = 2; the
            // sentinel at NLP + 1 is 100001, one past the last.
            tables.ICELL_LIX(L) = (L - 1) * NCELL + 1;
            // h runs on across columns, so column L holds the negated numbers 10(L-1)+1 to 10L,
            // the same parameters that ICELL_LIX points to.
            for (int K = 1; K <= NCELL; ++K) grid.INDD(L, K) = -(++h);
            grid.INDD(L, NCELL + 1) = 2;
        }
        tables.ICELL_LIX(cs.NLP + 1) = cs.NLP * NCELL + 1;
        cs.NPAR = cs.NLP * NCELL;
        sm.WEIGHT.resize(cs.NPAR, 1.0);
        std::vector<int> dx, dy;
        // Offsets inside a disc of radius 8: 197 of them, so NCATCH is 197.
        for (int j = -8; j <= 8; ++j)
            for (int i = -8; i <= 8; ++i)
                if (i * i + j * j <= 64) {
                    dx.push_back(i);
                    dy.push_back(j);
                }
        cs.NCATCH = int(dx.size());
        sm.LXDEL.resize(cs.NCATCH);
        sm.LYDEL.resize(cs.NCATCH);
        for (int k = 1; k <= cs.NCATCH; ++k) {
            sm.LXDEL(k) = dx[std::size_t(k) - 1];
            sm.LYDEL(k) = dy[std::size_t(k) - 1];
        }
        // A fixed seed gives the same stations and sensitivities on every run.
        std::mt19937 rng(1);
        stations.LIX_STAT.resize(nstat + 1);
        sm.IA.resize(nstat + 1);
        sm.JANOW.resize(nstat + 1);
        // Entries per station: 197 columns x 10 cells x 3 components = 5910.
        const int64_t per = int64_t(cs.NCATCH) * NCELL * 3;
        for (int s = 1; s <= nstat; ++s) {
            // Keeping ix and iy within 9 to 91 keeps every stencil offset of up to 8 inside the 1
            // to 100 grid.
            const int ix = 9 + int(rng() % 83), iy = 9 + int(rng() % 83);
            // Column index of the station, row-major in x: ix = 9, iy = 9 gives 809.
            stations.LIX_STAT(s) = ix + n * (iy - 1);
            // Stations' blocks follow one another in A: station 2 starts at 5911.
            sm.IA(s) = (s - 1) * per + 1;
            sm.JANOW(s) = per;
        }
        sm.IA(nstat + 1) = nstat * per + 1;
        sm.A.resize(nstat * per);
        std::uniform_real_distribution<float> ua(-1.0f, 1.0f);
        for (auto& a : sm.A) a = ua(rng);
        B.resize(cs.ND);
        for (int d = 1; d <= cs.ND; ++d) B(d) = std::sin(0.37 * d);
        SOLN.resize(cs.NPAR);
    }
};

// Each station count is built once and kept for the process, so construction stays out of the
// timed loops, and the 2000-station model is shared by all three benchmarks.
CatchmentModel& model(int nstat) {
    static std::map<int, std::unique_ptr<CatchmentModel>> cache;
    auto& m = cache[nstat];
    if (!m) m = std::make_unique<CatchmentModel>(nstat);
    return *m;
}

void BM_STEEP_D(benchmark::State& state) {
    CatchmentModel& m = model(int(state.range(0)));
    common::NullSink console, log;
    common::IoContext ctx{console, log};
    std::uint64_t news = 0;
    for (auto _ : state) {
        int ITER = 2;
        // Only allocations made inside the call are counted; news keeps the last iteration's
        // count.
        const std::uint64_t before = bench::heap_allocations();
        inversion::STEEP_D(m.B, 101.0, m.SOLN, 1.0, ITER, m.tables.ICELL_LIX, 0.8, 1.0, m.cs, m.grid, m.units, m.het,
                           m.sm, m.stations, nullptr, ctx, int(state.range(1)));
        news = bench::heap_allocations() - before;
        benchmark::DoNotOptimize(m.SOLN.data());
    }
    // entries is 11,820,000 for 2000 stations and 2,955,000 for 500.
    state.counters["allocs"] = double(news);
    state.counters["entries"] = double(m.sm.A.size());
}

void BM_PredictDataChange(benchmark::State& state) {
    CatchmentModel& m = model(2000);
    // A repeating pattern from 0 to 0.016 in steps of 0.001, so each parameter has a nonzero
    // change except every 17th.
    for (int p = 1; p <= m.cs.NPAR; ++p) m.SOLN(p) = 1e-3 * (p % 17);
    std::vector<double> DB(std::size_t(m.cs.ND) + 1);
    for (auto _ : state) {
        inversion::predict_data_change(m.cs.NSTAT, 3, true, m.SOLN, m.tables.ICELL_LIX, m.sm, m.stations, m.cs, DB,
                                       int(state.range(0)));
        benchmark::DoNotOptimize(DB.data());
    }
}

// Baseline: one read of each float in A, widened and summed, the least work any pass over A can
// do.
void BM_SumA(benchmark::State& state) {
    CatchmentModel& m = model(2000);
    for (auto _ : state) {
        double s = 0.0;
        for (float a : m.sm.A) s += double(a);
        benchmark::DoNotOptimize(s);
    }
}

}  // namespace

// Each Args pair is (stations, threads).
BENCHMARK(BM_STEEP_D)->Args({2000, 1})->Args({2000, 4})->Args({500, 1})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PredictDataChange)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SumA)->Unit(benchmark::kMillisecond);
