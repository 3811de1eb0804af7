// Column field of a 20-layer column, near (exact kernels) and far (far-field kernels), and the
// forward calculation over a window of 100 x 100 such columns, on one thread and on four.
#include <benchmark/benchmark.h>

#include <cmath>

#include "common/io_context.hpp"
#include "kalvor/forward/column_builder.hpp"
#include "kalvor/forward/column_field.hpp"
#include "kalvor/forward/fwd_calculation.hpp"

namespace {

using namespace kalvor;

struct ColumnModel {
    static constexpr int NL = 20;
    COLUMN_GRID grid;
    UNIT_TABLE units;
    HET_UNITS het;
    CELL_FIELDS fields;
    DATA_POINTS stations;
    TX_LOOPS loops;
    CONTROL_SETTINGS cs;
    MODEL_RESPONSE response;

    ColumnModel() {
        const int nlx = 100, nly = 100;
        cs.NLX = nlx;
        cs.NLY = nly;
        cs.NLP = nlx * nly;
        cs.DX = cs.DY = 25.0;
        cs.DL = std::sqrt(2.0) * 25.0;
        cs.TOLZ = std::fmax(1e-4 * cs.DL, 0.01);
        cs.NUNITS = 4;
        cs.ZMIN = -500.0;
        cs.IGRAV = 4;
        cs.FG = 1.0;
        cs.LIX_FIRST = 1;
        cs.LIX_ROWEND = nlx;
        cs.LIX_LAST = cs.NLP;
        cs.LDH_SIZE = cs.NLP * NL;
        for (int u = 1; u <= 4; ++u) {
            units.DENS(u) = 1.0 + u;
            for (int m = 1; m <= 3; ++m) units.JMAG(m, u) = 1.0;
        }
        grid.XP.resize(cs.NLP + 1);
        grid.YP.resize(cs.NLP + 1);
        grid.NC.resize(cs.NLP, NL);
        grid.IC.resize(cs.NLP + 1);
        grid.ZL.resize(cs.NLP + 1, NL + 1);
        grid.INDD.resize(cs.NLP, NL + 1);
        fields.DHX.resize(cs.LDH_SIZE);
        fields.DHY.resize(cs.LDH_SIZE);
        fields.DHZ.resize(cs.LDH_SIZE);
        for (int iy = 1; iy <= nly; ++iy)
            for (int ix = 1; ix <= nlx; ++ix) {
                const int L = ix + nlx * (iy - 1);
                grid.XP(L) = (ix - 0.5) * cs.DX;
                grid.YP(L) = (iy - 0.5) * cs.DY;
                grid.IC(L) = (L - 1) * NL;
                for (int k = 1; k <= NL; ++k) {
                    grid.ZL(L, k) = 100.0 - 20.0 * (k - 1) - 0.1 * ix;
                    grid.INDD(L, k) = 1 + (k + ix + iy) % 3;
                    const int c = (L - 1) * NL + k;
                    fields.DHX(c) = 0.3 + 0.01 * std::sin(0.01 * c);
                    fields.DHY(c) = -0.2;
                    fields.DHZ(c) = 1.0 + 0.01 * std::cos(0.01 * c);
                }
            }
        stations.XG.resize(2, 1250.0);
        stations.YG.resize(2, 1250.0);
        stations.ZG.resize(2, 130.0);
        loops.LNGS.resize(2, 1);
        response.BX.resize(1);
        response.BY.resize(1);
        response.BZ.resize(1);
    }
};

ColumnModel& model() {
    static ColumnModel m;
    return m;
}

void column_field(benchmark::State& state, double offset, int farFlag) {
    ColumnModel& m = model();
    common::NullSink log;
    forward::COLUMN_ARRAYS col{};
    double base;
    m.cs.NLYR = m.cs.NUNITS;
    const int LIX = 5050;
    const int N = forward::build_column(LIX, m.grid, m.units, m.het, m.fields, m.cs, col, base, log);
    double out[6];
    for (auto _ : state) {
        forward::PMAG0(m.cs.DL, m.grid.XP(LIX) + offset, m.grid.YP(LIX) + 3.0, 130.0, m.grid.XP(LIX), m.grid.YP(LIX),
                       m.cs.DX, m.cs.DY, N, col, base, out, farFlag, 0, 0.001, 0, m.cs.TOLZ, log);
        benchmark::DoNotOptimize(out);
    }
}

void BM_PMAG0_near(benchmark::State& state) { column_field(state, 40.0, 0); }
void BM_PMAG0_far(benchmark::State& state) { column_field(state, 400.0, 1); }

void BM_FWDCALCULATION_100x100(benchmark::State& state) {
    ColumnModel& m = model();
    common::NullSink console, log;
    common::IoContext ctx{console, log};
    for (auto _ : state) {
        forward::FWDCALCULATION(m.grid, m.units, m.het, m.fields, m.stations, m.loops, m.cs, m.response, 1, 1, ctx,
                                int(state.range(0)));
        benchmark::DoNotOptimize(m.response.BZ(1));
    }
}

}  // namespace

BENCHMARK(BM_PMAG0_near);
BENCHMARK(BM_PMAG0_far);
BENCHMARK(BM_FWDCALCULATION_100x100)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
