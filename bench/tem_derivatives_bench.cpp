// The derivative pass: the sensitivity rows of 200 stations over a 40 x 40 model of 10 layers
// whose cells (above the basement) are all free heterogeneous cells, catchment radius 5
// diagonals (about 80 columns per station), on 1, 2 and 4 threads; the same stations as a
// moving-loop survey (a transmitter per station: a call per station, each setting up every
// column for its one station); and the interface rows of the same model (9 free interfaces
// per column). Reports the kernel calls (station-column pairs) per second and the heap
// allocations per pass after a warm-up pass.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "alloc_counter.hpp"
#include "column_model.hpp"
#include "common/io_context.hpp"
#include "kalvor/inversion/tem_derivatives.hpp"
#include "kalvor/state/driver_tables.hpp"
#include "kalvor/state/obs_data.hpp"
#include "kalvor/state/sens_matrix.hpp"

namespace {

using namespace kalvor;

struct Pass {
    bench::ColumnModel m{40, 40, 10, 200};
    OBS_DATA obs;
    SENS_MATRIX sm;
    DRIVER_TABLES tables;
    common::NullSink console, log;
    common::IoContext ctx{console, log};
    int IPROP = 0;
    int64_t pairs = 0;  // station-column pairs inside the catchment

    explicit Pass(int ILD, bool movingLoop = false) {
        CONTROL_SETTINGS& s = m.cs;
        const int NL = 10;
        s.ITMAX = 5;
        s.NCH = s.NCOMP = 3;
        s.ND = 3 * s.NSTAT;
        s.DISTMAX = 5.0;
        s.DISTMAX2 = 25.0;
        s.ILD = ILD;
        s.NTXG = 1;
        obs.SD.resize(s.ND, 1.0);
        for (int c = 1; c <= 3; ++c) obs.IDCH(c) = c;
        m.stations.LIX_STAT.resize(s.NSTAT + 1);
        for (int j = 1; j <= s.NSTAT; ++j)
            m.stations.LIX_STAT(j) =
                int(m.stations.XG(j) / s.DX) + 1 + s.NLX * int(m.stations.YG(j) / s.DY);
        tables.ICELL_LIX.resize(s.NLP + 1);
        tables.INTF_LIX.resize(s.NLP);
        if (ILD == -1) {
            m.het.PFLAG.resize(s.NLP * (NL - 1), 1.0);
            m.het.PHET.resize(s.NLP * (NL - 1), 5.0);
            m.units.IDD(1) = 1;
            int h = 0;
            for (int L = 1; L <= s.NLP; ++L) {
                tables.ICELL_LIX(L) = h + 1;
                for (int K = 1; K <= NL - 1; ++K) m.grid.INDD(L, K) = -(++h);
            }
            tables.ICELL_LIX(s.NLP + 1) = h + 1;
            s.NPAR = h;
        } else {
            m.grid.IFL.resize(s.NLP * (NL - 1), 0);
            m.grid.IS.resize(1, 0);
            for (int L = 1; L <= s.NLP; ++L) tables.INTF_LIX(L) = 1 + (L - 1) * (NL - 1);
            s.NFREE = s.NPAR = s.NLP * (NL - 1);
        }
        sm.WEIGHT.resize(s.NPAR, 1.0);
        // Row blocks: the parameters of the columns inside each station's catchment.
        sm.IA.resize(s.NSTAT + 1);
        sm.IA(1) = 1;
        for (int j = 1; j <= s.NSTAT; ++j) {
            int64_t n = 0;
            for (int L = 1; L <= s.NLP; ++L) {
                const double dx = (m.grid.XP(m.stations.LIX_STAT(j)) - m.grid.XP(L)) / s.DL,
                             dy = (m.grid.YP(m.stations.LIX_STAT(j)) - m.grid.YP(L)) / s.DL;
                const double ex = (m.stations.XG(j) - m.grid.XP(L)) / s.DL, ey = (m.stations.YG(j) - m.grid.YP(L)) / s.DL;
                const bool in = ILD == -1 ? dx * dx + dy * dy <= s.DISTMAX2 : ex * ex + ey * ey <= s.DISTMAX2;
                if (in) n += (NL - 1) * 3, ++pairs;
            }
            sm.IA(j + 1) = sm.IA(j) + n;
        }
        sm.A.resize(sm.IA(s.NSTAT + 1) - 1);
        sm.JA.resize(sm.IA(s.NSTAT + 1) - 1);
        if (movingLoop) {  // a transmitter per station
            s.NTXG = s.NSTAT;
            m.loops.LNGS.resize(s.NSTAT + 1);
            for (int j = 1; j <= s.NSTAT + 1; ++j) m.loops.LNGS(j) = j;
        }
    }

    void run(int threads) {
        for (int ILOOP = 1; ILOOP <= m.cs.NTXG; ++ILOOP)
            inversion::COMPUTE_TEM_DERIVATIVES(IPROP, tables.INTF_LIX, 0, tables.ICELL_LIX, m.cs.NLP, m.cs.ILD, ILOOP,
                                               m.cs.NTXG, 1, 0, m.cs, m.grid, m.units, m.het, m.fields, m.stations,
                                               obs, m.response, m.loops, sm, ctx, threads);
        benchmark::DoNotOptimize(sm.A(1));
    }
};

void measure(benchmark::State& state, Pass& p) {
    const int threads = int(state.range(0));
    p.run(threads);  // warm-up
    const auto before = bench::heap_allocations();
    for (auto _ : state) p.run(threads);
    state.counters["allocs_per_call"] = double(bench::heap_allocations() - before) / double(state.iterations());
    state.counters["pairs_per_s"] =
        benchmark::Counter(double(p.pairs) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_COMPUTE_TEM_DERIVATIVES_cells(benchmark::State& state) {
    static Pass p(-1);
    measure(state, p);
}

void BM_COMPUTE_TEM_DERIVATIVES_cells_moving_loop(benchmark::State& state) {
    static Pass p(-1, true);
    measure(state, p);
}

void BM_COMPUTE_TEM_DERIVATIVES_interfaces(benchmark::State& state) {
    static Pass p(2);
    measure(state, p);
}

}  // namespace

BENCHMARK(BM_COMPUTE_TEM_DERIVATIVES_cells)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_COMPUTE_TEM_DERIVATIVES_cells_moving_loop)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_COMPUTE_TEM_DERIVATIVES_interfaces)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
