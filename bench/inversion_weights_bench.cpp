// Fixed-cell proximity weights (default mode) on a 200 x 200 grid of 20-cell heterogeneous
// columns (DL = 20 m), with 10^3 and 10^4 fixed cells spread at random. The separation
// search looks only at the fixed cells of the window's columns, so ten times the cells
// should cost about ten times the time, not a hundred.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "common/fortran_io/unformatted.hpp"
#include "common/io_context.hpp"
#include "kalvor/inversion/het_weights.hpp"
#include "kalvor/inversion/interface_weights.hpp"
#include "kalvor/state/state.hpp"

namespace {

using namespace kalvor;

// Heterogeneous columns in which every non-basement cell has its own negative index into het. The
// chosen fixed cells carry PFLAG 1.1 (the others 1.0) and are listed in fixed as (L, K) pairs,
// which become the file that SET_HET_WTS reads.
struct FixedCellModel {
    static constexpr int NL = 20;  // cells per column, the last one the basement
    CONTROL_SETTINGS cs;
    COLUMN_GRID grid;
    UNIT_TABLE units;
    HET_UNITS het;
    DRIVER_TABLES tables;
    SENS_MATRIX sm;
    std::vector<std::array<int32_t, 2>> fixed;

    explicit FixedCellModel(int nfixed) {
        const int n = 200;
        cs.NLX = cs.NLY = n;
        cs.NLP = n * n;
        cs.NPACT = cs.NLP;
        // With DX = DY = 10 * sqrt(2), each column's diagonal is sqrt(200 + 200) = 20 m, equal to
        // DL.
        cs.DX = cs.DY = 10.0 * std::sqrt(2.0);
        cs.DL = 20.0;
        cs.USER_ROI = -1.0;
        units.IDD(1) = 1;
        grid.XP.resize(cs.NLP + 1);
        grid.YP.resize(cs.NLP + 1);
        grid.NC.resize(cs.NLP, NL);
        grid.ZL.resize(cs.NLP + 1, NL + 1);
        grid.INDD.resize(cs.NLP, NL + 1);
        het.PFLAG.resize(cs.NLP * (NL - 1), 1.0);
        std::mt19937 rng(3);
        std::vector<char> isFixed(std::size_t(cs.NLP) * NL, 0);
        // Draws until nfixed distinct cells are marked; a repeated draw is skipped without
        // counting, so nfixed must not exceed NLP * (NL - 1).
        for (int i = 0; i < nfixed;) {
            // K is drawn from 1..NL-1, so the basement cell NL is never fixed.
            const int L = int(rng() % unsigned(cs.NLP)) + 1, K = int(rng() % (NL - 1)) + 1;
            char& f = isFixed[std::size_t(L - 1) * NL + std::size_t(K)];
            if (f) continue;
            f = 1;
            ++i;
        }
        // ICELL_LIX(L) is the 1-based index of column L's first free parameter; entry NLP + 1
        // closes the last column's range.
        tables.ICELL_LIX.resize(cs.NLP + 1);
        int h = 0, P = 0;
        for (int L = 1; L <= cs.NLP; ++L) {
            // Row and position from L; for example, L = 201 gives r = 2, p = 1.
            const int r = (L - 1) / n + 1, p = L - (r - 1) * n;
            grid.XP(L) = (p - 0.5) * cs.DX;
            grid.YP(L) = (r - 0.5) * cs.DY;
            tables.ICELL_LIX(L) = P + 1;
            for (int K = 1; K <= NL; ++K) grid.ZL(L, K) = -10.0 * (K - 1);
            for (int K = 1; K < NL; ++K) {
                // h counts every non-basement cell, so it reaches NLP * (NL - 1), which is exactly
                // PFLAG's size.
                grid.INDD(L, K) = -(++h);
                if (isFixed[std::size_t(L - 1) * NL + std::size_t(K)]) {
                    het.PFLAG(h) = 1.1;
                    fixed.push_back({L, K});
                } else {
                    // P counts only the free cells, and NPAR and the size of WEIGHT follow from
                    // it.
                    ++P;
                }
            }
            grid.INDD(L, NL) = 2;
        }
        tables.ICELL_LIX(cs.NLP + 1) = P + 1;
        cs.NPAR = P;
        sm.WEIGHT.resize(P, 1.0);
    }
};

void BM_SET_HET_WTS(benchmark::State& state) {
    FixedCellModel m(int(state.range(0)));
    // The path carries the process id. The fixed list is written once before timing, and the same
    // open file is passed to every call.
    const std::string path = "/tmp/kalvor_bench_" + std::to_string(::getpid()) + "_FIXED_CELL.LK";
    auto file = common::fio::UnformattedFile::open(path, common::fio::UnformattedFile::Mode::Replace);
    for (const auto& f : m.fixed) file->writeInts(f);
    common::NullSink console, log;
    common::IoContext ctx{console, log};
    for (auto _ : state) {
        // Resetting WEIGHT each iteration makes every call start from the same weights.
        m.sm.WEIGHT.fill(1.0);
        inversion::SET_HET_WTS(m.tables.ICELL_LIX, m.grid.XP, m.grid.YP, int(m.fixed.size()), *file, m.grid,
                               m.units, m.het, m.cs, m.sm, ctx);
        benchmark::DoNotOptimize(m.sm.WEIGHT.data());
    }
    file->close();
    std::remove(path.c_str());
    // Items are fixed cells.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Pierce-point weights: 10^3 pierce points on a 200 x 200 grid of 7-interface columns
// (240000 slots), with NFIXED flagged slots in all. The count of flagged slots before a
// column is a binary search, so ten times the flagged slots cost about the same.
struct PierceModel {
    CONTROL_SETTINGS cs;
    COLUMN_GRID grid;
    SENS_MATRIX sm;
    DRIVER_TABLES tables;

    // Flat interfaces lie 20 m apart. Each column owns NZ - 1 = 6 slots from INTF_LIX(L), so
    // column 2 starts at slot 7, and 40000 * 6 = 240000 slots in all.
    explicit PierceModel(int nfixed) {
        const int n = 200, NZ = 7;
        cs.NLX = cs.NLY = n;
        cs.NLP = cs.NPFILE = n * n;
        cs.DX = cs.DY = 20.0;
        cs.NUNITS = 3;
        cs.USER_ROI = -1.0;
        grid.XP.resize(cs.NLP + 1);
        grid.YP.resize(cs.NLP + 1);
        grid.NC.resize(cs.NLP, NZ);
        grid.ZL.resize(cs.NLP + 1, NZ + 1);
        grid.IDSCAN.resize(cs.NLP);
        tables.INTF_LIX.resize(cs.NLP);
        const int slots = cs.NLP * (NZ - 1);
        grid.IFL.resize(slots);
        grid.IS.resize(slots);
        for (int L = 1; L <= cs.NLP; ++L) {
            const int r = (L - 1) / n + 1, p = L - (r - 1) * n;
            grid.XP(L) = (p - 0.5) * cs.DX;
            grid.YP(L) = (r - 0.5) * cs.DY;
            grid.IDSCAN(L) = L;
            tables.INTF_LIX(L) = (L - 1) * (NZ - 1) + 1;
            for (int K = 1; K <= NZ; ++K) grid.ZL(L, K) = -20.0 * (K - 1);
        }
        std::mt19937 rng(4);
        int placed = 0;
        while (placed < nfixed) {
            const int s = int(rng() % unsigned(slots)) + 1;
            if (grid.IFL(s) != 0) continue;
            // The first 1000 slots placed get flag 1 and the rest get flag 2.
            grid.IFL(s) = placed < 1000 ? 1 : 2;
            ++placed;
        }
        cs.NFIXED = 0;
        // s runs upward, so IS lists the flagged slots in ascending order; for example, 10000
        // flags leave NFREE = 230000.
        for (int s = 1; s <= slots; ++s)
            if (grid.IFL(s) != 0) grid.IS(++cs.NFIXED) = s;
        cs.NFREE = slots - cs.NFIXED;
        sm.WEIGHT.resize(cs.NFREE, 1.0);
    }
};

void BM_SET_WTS(benchmark::State& state) {
    PierceModel m(int(state.range(0)));
    common::NullSink console, log;
    common::IoContext ctx{console, log};
    for (auto _ : state) {
        m.sm.WEIGHT.fill(1.0);
        inversion::SET_WTS(m.tables.INTF_LIX, m.grid, m.cs, m.sm, ctx);
        benchmark::DoNotOptimize(m.sm.WEIGHT.data());
    }
}

}  // namespace

BENCHMARK(BM_SET_WTS)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SET_HET_WTS)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
