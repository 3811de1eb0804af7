// The domain step of one horizontal slice of 150 x 150 columns: about 4,500 one-cell and
// small conductive domains in a resistive background (whose perimeter then has as many
// inner loops), and the slice built from a cell model with the same pattern, primary
// fields included. The log is formatted and discarded.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "common/io_context.hpp"
#include "kalvor/hybrid/domain_step.hpp"
#include "kalvor/hybrid/face_marks.hpp"
#include "kalvor/hybrid/init_slices.hpp"

namespace {

using namespace kalvor;
using namespace kalvor::hybrid;

constexpr int NL = 150;

// Conductive at even (ix, iy); every fifth of them joined to its eastern neighbour.
bool conductive(int ix, int iy, std::mt19937& rng) {
    if (ix % 2 == 0 && iy % 2 == 0) return true;
    return ix % 2 == 1 && iy % 2 == 0 && ix > 1 && rng() % 5 == 0;
}

struct Model {
    COLUMN_GRID grid;
    UNIT_TABLE units;
    HET_UNITS het;
    TX_LOOPS tx;
    CONTROL_SETTINGS cs;
    HYBRID_WORK hw;
    common::NullSink console, log, pts;
    common::IoContext io{console, log};
    common::Array1<SLICE_REC> slice;  // built, marked and labelled
    int NDOM = 0;

    Model() {
        cs.NLX = cs.NLY = NL;
        cs.NLP = cs.NPACT = NL * NL;
        cs.NLYRMAX = 4;
        cs.DX = cs.DY = 50.0;
        cs.SMIN = 999.9;
        cs.ZMIN = -1000.0;
        cs.ILD = 2;
        cs.FTYPE = 2;
        cs.NBDY = 3;
        units.DENS(1) = 10.0;
        units.DENS(2) = 3000.0;
        grid.XP.resize(cs.NLP + 1);
        grid.YP.resize(cs.NLP + 1);
        grid.NC.resize(cs.NLP, 3);
        grid.ZL.resize(cs.NLP + 1, cs.NLYRMAX);
        grid.INDD.resize(cs.NLP, cs.NLYRMAX, 1);
        grid.IC.resize(cs.NLP + 1);
        std::mt19937 rng(5);
        for (int iy = 1; iy <= NL; ++iy)
            for (int ix = 1; ix <= NL; ++ix) {
                const int L = ix + (iy - 1) * NL;
                grid.XP(L) = (ix - 0.5) * cs.DX;
                grid.YP(L) = (iy - 0.5) * cs.DY;
                grid.ZL(L, 1) = 100.0;
                grid.ZL(L, 2) = 50.0;
                grid.ZL(L, 3) = 0.0;
                grid.INDD(L, 2) = conductive(ix, iy, rng) ? 2 : 1;
                grid.IC(L) = 3 * (L - 1);
            }
        cs.LDH_SIZE = 3 * cs.NLP;
        hw.ZSF.resize(3);
        hw.ZSF(1) = 100.0;
        hw.ZSF(2) = 50.0;
        hw.ZSF(3) = 0.0;
        const double c = NL * cs.DX / 2, a = 2000.0;
        tx.TXX.resize(1, 4);
        tx.TXY.resize(1, 4);
        tx.TXZ.resize(1, 4);
        const double xs[4] = {c - a, c + a, c + a, c - a}, ys[4] = {c - a, c - a, c + a, c + a};
        for (int k = 1; k <= 4; ++k) tx.TXX(1, k) = xs[k - 1], tx.TXY(1, k) = ys[k - 1], tx.TXZ(1, k) = 120.0;
        tx.JVERT.resize(1, 4);
        tx.TXAREA.resize(1, 4 * a * a);
        build(slice, NDOM);
    }

    // The second layer (50 .. 0) of the model, after the first.
    void build(common::Array1<SLICE_REC>& s, int& ndom) {
        s.resize(cs.NPACT);
        hw.LASTK.resize(cs.NPACT, 0);
        int NZSI = 0;
        for (int ISLICE = 1; ISLICE <= 2; ++ISLICE)
            INIT_SLICES(s, ndom, NZSI, "XY", ISLICE, 1, 1, grid, units, het, tx, cs, hw, io);
    }
};

Model& model() {
    static Model m;
    return m;
}

void BM_DomainStepXY(benchmark::State& state) {
    Model& m = model();
    common::Array1<DOMAIN_REC> DOMAINS;
    for (auto _ : state) {
        state.PauseTiming();
        common::Array1<SLICE_REC> s = m.slice;
        m.hw.ACCUM_DH.resize(m.cs.LDH_SIZE, 0.0);
        state.ResumeTiming();
        GET_DOMAINPARAM(1, 1, s, DOMAINS, "XY", m.NDOM, 0, 2, m.grid, m.tx, m.cs, m.hw, m.io, m.pts);
        benchmark::DoNotOptimize(m.hw.ACCUM_DH.data());
    }
    state.counters["domains"] = m.NDOM;
}

void BM_BuildSliceXY(benchmark::State& state) {
    Model& m = model();
    for (auto _ : state) {
        common::Array1<SLICE_REC> s;
        int ndom = 0;
        m.build(s, ndom);
        benchmark::DoNotOptimize(ndom);
    }
}

}  // namespace

BENCHMARK(BM_DomainStepXY)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BuildSliceXY)->Unit(benchmark::kMillisecond)->UseRealTime();
