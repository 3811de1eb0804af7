// Polygon-loop primary field at every cell centre: a 100-sided loop over 10^6 cells,
// on one thread and on all threads; and the 100 m square loop of a moving-loop station over
// 80 x 80 columns of 5 cells (a call per transmitter, the cell work per side being small).
#include <benchmark/benchmark.h>

#include <cmath>

#include "kalvor/fields/cell_primary_fields.hpp"

namespace {

struct Setup {
    kalvor::TX_LOOPS tx;
    kalvor::COLUMN_GRID grid;
    kalvor::CONTROL_SETTINGS cs;
    kalvor::CELL_FIELDS cells;

    // A square loop of side 100 m centred on the model.
    static Setup square() {
        Setup s(80, 80, 5, 4);
        for (int k = 1; k <= 4; ++k) {
            s.tx.TXX(1, k) = (k == 2 || k == 3) ? 50.0 : -50.0;
            s.tx.TXY(1, k) = k >= 3 ? 50.0 : -50.0;
        }
        return s;
    }

    explicit Setup(int nlx = 250, int nly = 200, int ncell = 20, int nside = 100) {
        cs.NLX = nlx;
        cs.NLY = nly;
        cs.NLP = nlx * nly;
        cs.FTYPE = 2;
        cs.LDH_SIZE = cs.NLP * ncell;
        grid.XP.resize(cs.NLP + 1);
        grid.YP.resize(cs.NLP + 1);
        grid.NC.resize(cs.NLP, ncell);
        grid.IC.resize(cs.NLP);
        grid.ZL.resize(cs.NLP + 1, ncell + 1);
        for (int I = 1; I <= cs.NLP; ++I) {
            // Columns 4 m apart, centred on the origin.
            grid.XP(I) = -2.0 * nlx + 4.0 * ((I - 1) % nlx);
            grid.YP(I) = -2.0 * nly + 4.0 * ((I - 1) / nlx);
            grid.IC(I) = (I - 1) * ncell;
            for (int k = 1; k <= ncell; ++k) grid.ZL(I, k) = -10.0 * (k - 1);
        }
        tx.TXX.resize(1, nside + 1);
        tx.TXY.resize(1, nside + 1);
        tx.TXZ.resize(1, nside + 1);
        tx.JVERT.resize(1, nside);
        for (int k = 1; k <= nside; ++k) {
            tx.TXX(1, k) = 300 * std::cos(2 * M_PI * k / nside);
            tx.TXY(1, k) = 200 * std::sin(2 * M_PI * k / nside);
            tx.TXZ(1, k) = 5.0;
        }
        for (auto* a : {&cells.B0X, &cells.B0Y, &cells.B0Z}) a->resize(cs.LDH_SIZE, 0.0);
    }
};

// The thread count goes to the routine itself: Kalvor's loops take OMP_NUM_THREADS or the
// processor count as the runtime's count, not a count set by omp_set_num_threads.
void run(benchmark::State& state, Setup& s) {
    const int threads = int(state.range(0));  // 0: the runtime's count
    for (auto _ : state) {
        for (auto* a : {&s.cells.B0X, &s.cells.B0Y, &s.cells.B0Z}) a->fill(0.0);
        kalvor::fields::primary_field_cells(1, 1, s.tx, s.grid, s.cs, s.cells, threads);
        benchmark::DoNotOptimize(s.cells.B0Z.data());
    }
    state.SetItemsProcessed(state.iterations() * (long long)(s.tx.JVERT(1)) * s.cs.LDH_SIZE);  // side-cell terms
}

void BM_PRIMARYFIELD2(benchmark::State& state) {
    static Setup s;
    run(state, s);
}

void BM_PRIMARYFIELD2_moving_loop(benchmark::State& state) {
    static Setup s = Setup::square();
    run(state, s);
}

}  // namespace

// Argument: thread count (0 = the runtime's count: OMP_NUM_THREADS, else all processors).
BENCHMARK(BM_PRIMARYFIELD2)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PRIMARYFIELD2_moving_loop)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
