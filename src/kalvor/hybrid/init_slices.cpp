#include "kalvor/hybrid/init_slices.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "kalvor/fields/primary_field.hpp"
#include "kalvor/hybrid/face_marks.hpp"
#include "kalvor/hybrid/load_zsi.hpp"
#include "kalvor/parallel/parallel_loop.hpp"
#include "kalvor/state/encodings.hpp"

namespace kalvor::hybrid {

namespace {

constexpr int XY_LIST = 20;        // initial records of a horizontal slice cell's list
constexpr int RECORDS_PER_LEVEL = 5;  // initial records per level of a vertical list

// Property and unit number of model cell K of column LIX: a unit's DENS, or for a
// heterogeneous cell (INDD = -h) its PHET, with the unit in the integer part of PFLAG.
struct model_cell {
    double p = 0.0;
    int unit = 0;
};

model_cell model_cell_of(const COLUMN_GRID& grid, const UNIT_TABLE& units, const HET_UNITS& het, int LIX, int K) {
    const int u = grid.INDD(LIX, K);
    model_cell mc;
    if (u >= 0) {
        mc.unit = u;
        if (u >= 1 && u <= units.DENS.size()) mc.p = units.DENS(u);
        return mc;
    }
    const int h = -u;
    if (h <= het.PHET.size()) mc.p = het.PHET(h);
    if (h <= het.PFLAG.size()) {
        const auto pf = decode_pflag(het.PFLAG(h));
        if (pf) mc.unit = pf->unit;
    }
    return mc;
}

bool free_unit(const UNIT_TABLE& units, int unit) {
    return unit >= 1 && unit <= units.IDD.size() && units.IDD(unit) > 0;
}

// Makes sure the list has at least n records; new records take the initial values.
void ensure_records(SLICE_REC& el, int n) {
    if (el.CELLS.size() < n) el.CELLS.vec().resize(std::size_t(n));
}

struct counters {
    int NCOND = 0;  // slice cells whose PROP exceeds SMIN
    int NFREE = 0;  // entries of free units, started at |ILD| - 1
};

struct model_refs {
    const COLUMN_GRID& grid;
    const UNIT_TABLE& units;
    const HET_UNITS& het;
    const TX_LOOPS& tx;
    const CONTROL_SETTINGS& cs;
    common::IoContext& io;
};

double normal_field(const model_refs& m, int ITX, int ILOOP, double x, double y, double z, int INDX) {
    fields::Vec3 B{0.0, 0.0, 0.0};
    fields::PRIMARYFIELD(ITX, ILOOP, fields::Vec3{x, y, z}, B, m.tx, m.cs, m.io);
    return B[std::size_t(INDX - 1)];
}

void build_vertical(common::Array1<SLICE_REC>& SLICES, int& NZSI, std::string_view PLANE, int ISLICE, int ILOOP,
                    int ITX, const model_refs& m, HYBRID_WORK& hw, counters& cnt) {
    const COLUMN_GRID& grid = m.grid;
    const CONTROL_SETTINGS& cs = m.cs;
    common::Array1<int> IDX;
    int NTOT = 0;
    GET_SLICEINDEX(PLANE, ISLICE, IDX, NTOT, ITX, grid, cs);
    const int N = int(IDX.size());
    NZSI = 0;
    if (N < 1) return;

    // A column without cells still gives its top as a candidate level.
    int capacity = NTOT;
    for (int j = 1; j <= N; ++j)
        if (cell_count(grid.NC(IDX(j))) <= 0) ++capacity;
    hw.ZSI.vec().assign(std::size_t(capacity) + 1, 0.0);
    LOAD_ZSI(IDX, N, capacity, NZSI, grid, hw, m.io);
    if (NZSI <= 0) {
        NZSI = 0;
        return;
    }
    common::Array1<double>& ZSI = hw.ZSI;
    SLICES(1).ZLEV = ZSI(1);
    if (cs.NBDY >= 1 && std::fabs(ZSI(NZSI) - hw.ZSF(cs.NBDY)) > SLICE_TOL) {
        ++NZSI;
        ZSI(NZSI) = hw.ZSF(cs.NBDY);
    }

    const int INDX = normal_component(plane_of(PLANE));
    for (int j = 1; j <= N; ++j) {
        const int LIX = IDX(j);
        SLICE_REC& el = SLICES(j);
        el.LIX = LIX;
        el.XP = grid.XP(LIX);
        el.YP = grid.YP(LIX);
        const int n = cell_count(grid.NC(LIX));
        if (n <= 0) continue;
        el.CELLS.vec().assign(std::size_t(RECORDS_PER_LEVEL) * std::size_t(NZSI), CELL_REC{});

        int h = 0;   // model cell at which the walk stands; 0 = column top not met yet
        int NE = 0;  // list entries so far
        // One list entry: model cell K (0 = none) sharing `overlap` with slice cell k.
        auto add_entry = [&](int k, int K, double overlap, double FRAC, double H, const model_cell& mc) {
            ++NE;
            ensure_records(el, NE + 1);
            el.CELLS(NE + 1).LINK = k;
            el.CELLS(NE).K = K;
            el.CELLS(NE).FRAC = FRAC;
            el.CELLS(k).PROP += mc.p * overlap / H;
            if (free_unit(m.units, mc.unit)) ++cnt.NFREE;
        };

        for (int k = 1; k <= NZSI - 1; ++k) {
            const double T = std::min(ZSI(k), grid.ZL(LIX, 1));  // slice cell top inside the column
            const double H = T - ZSI(k + 1);                     // its height inside the column
            el.CELLS(k).SLAB = 0.0;
            if (H <= SLICE_TOL) continue;  // above the column top, or too thin
            el.CELLS(k).SLAB = H;
            if (h == 0) h = 1;

            if (h >= n) {
                // Inside the bottom cell, which reaches down to ZMIN. A slice cell that
                // starts below the bottom cell's top names no model cell (K = 0).
                const model_cell mc = model_cell_of(grid, m.units, m.het, LIX, n);
                const bool startsAbove = ZSI(k) - grid.ZL(LIX, n) >= SLICE_TOL;
                const double overlap = startsAbove ? grid.ZL(LIX, n) - ZSI(k + 1) : ZSI(k) - ZSI(k + 1);
                const double D = grid.ZL(LIX, n) - cs.ZMIN;
                add_entry(k, startsAbove ? n : 0, overlap, D > SLICE_TOL ? overlap / D : 0.0, H, mc);
            } else {
                double t = T;  // running top
                for (int K = h; K <= n - 1; ++K) {
                    const model_cell mc = model_cell_of(grid, m.units, m.het, LIX, K);
                    const double D = grid.ZL(LIX, K) - grid.ZL(LIX, K + 1);
                    if (ZSI(k + 1) - grid.ZL(LIX, K + 1) >= SLICE_TOL) {
                        // Model cell K reaches below the slice cell and continues into
                        // the next one; a sliver of less than SLICE_TOL adds no entry.
                        const double overlap = t - ZSI(k + 1);
                        if (overlap >= SLICE_TOL && D > SLICE_TOL) add_entry(k, K, overlap, overlap / D, H, mc);
                        h = K;
                        break;
                    }
                    const double overlap = t - grid.ZL(LIX, K + 1);
                    add_entry(k, K, overlap, D > SLICE_TOL ? overlap / D : 0.0, H, mc);
                    t = grid.ZL(LIX, K + 1);
                    h = K + 1;
                }
            }

            if (el.CELLS(k).PROP > cs.SMIN) ++cnt.NCOND;
            el.CELLS(k).PFLD[std::size_t(INDX - 1)] =
                normal_field(m, ITX, ILOOP, el.XP, el.YP, (T + ZSI(k + 1)) / 2.0, INDX);
        }
        el.CELLS(1).LINK = NE;
    }
}

// Columns of a horizontal slice below which they are built on the calling thread (a column
// costs a microsecond or two, mostly its primary field).
constexpr long long SERIAL_COLUMNS = 2048;

void build_horizontal(common::Array1<SLICE_REC>& SLICES, int ISLICE, int ILOOP, int ITX, const model_refs& m,
                      HYBRID_WORK& hw, counters& cnt, int threads) {
    const COLUMN_GRID& grid = m.grid;
    const CONTROL_SETTINGS& cs = m.cs;
    const double top = hw.ZSF(ISLICE), bot = hw.ZSF(ISLICE + 1);
    SLICES(1).ZLEV = (top + bot) / 2.0;

    // Column LIX walks on from its own LASTK into its own element; the counts it adds are
    // whole numbers, summed in any order.
    auto column = [&](int LIX, int& NCOND, int& NFREE) {
        SLICE_REC& el = SLICES(LIX);
        el.LIX = LIX;
        el.XP = grid.XP(LIX);
        el.YP = grid.YP(LIX);
        const int n = cell_count(grid.NC(LIX));
        const double T = std::min(top, grid.ZL(LIX, 1));  // layer top, clipped to the column top
        const double H = T - bot;                         // layer height inside the column
        el.CELLS.vec().assign(XY_LIST, CELL_REC{});
        int NE = 0;

        int& LASTK = hw.LASTK(LIX);
        if (LASTK == 0 && (top - grid.ZL(LIX, 1) < SLICE_TOL || grid.ZL(LIX, 1) - bot > SLICE_TOL)) LASTK = 1;
        if (LASTK == 0) return;  // the layers have not met the column top yet

        auto add_entry = [&](int K, double overlap, double D, const model_cell& mc) {
            ++NE;
            ensure_records(el, NE);
            el.CELLS(NE).K = K;
            el.CELLS(NE).FRAC = D > SLICE_TOL ? overlap / D : 0.0;
            el.CELLS(1).PROP += mc.p * overlap / H;
            el.CELLS(NE).LINK = mc.unit;
            if (free_unit(m.units, mc.unit)) ++NFREE;
        };

        if (LASTK < n) {
            // Down from the walk position: cells that end inside the layer move LASTK on;
            // the first cell that reaches below the layer ends the walk (its entry stays,
            // whatever its overlap).
            double t = T;
            const int K0 = LASTK;
            for (int K = K0; K <= n - 1; ++K) {
                const model_cell mc = model_cell_of(grid, m.units, m.het, LIX, K);
                const double D = grid.ZL(LIX, K) - grid.ZL(LIX, K + 1);
                if (bot - grid.ZL(LIX, K + 1) >= SLICE_TOL) {
                    add_entry(K, t - bot, D, mc);
                    break;
                }
                add_entry(K, t - grid.ZL(LIX, K + 1), D, mc);
                t = grid.ZL(LIX, K + 1);
                ++LASTK;
            }
        } else {
            // At the bottom cell: up from it, over at most n-1 cells, until a cell whose
            // top the layer does not rise above. LASTK stays.
            double b = bot;  // running bottom
            for (int step = 0; step < n - 1; ++step) {
                const int K = LASTK - step;
                const model_cell mc = model_cell_of(grid, m.units, m.het, LIX, K);
                const double D = K == n ? grid.ZL(LIX, K) - cs.ZMIN : grid.ZL(LIX, K) - grid.ZL(LIX, K + 1);
                if (top - grid.ZL(LIX, K) < SLICE_TOL) {
                    add_entry(K, T - b, D, mc);
                    break;
                }
                add_entry(K, grid.ZL(LIX, K) - b, D, mc);
                b = grid.ZL(LIX, K);
            }
        }

        if (el.CELLS(1).PROP > cs.SMIN) ++NCOND;
        el.CELLS(1).SLAB = double(NE);
        el.CELLS(1).PFLD[2] = normal_field(m, ITX, ILOOP, el.XP, el.YP, (T + bot) / 2.0, 3);
    };

    // The field's notes, when it writes any, keep their column order on one thread.
    const int NPACT = cs.NPACT;
    const int team = fields::primary_field_writes(ITX, ILOOP, m.tx, cs)
                         ? 1
                         : parallel::thread_count(parallel::threads_for_work(threads, NPACT, SERIAL_COLUMNS));
    int NCOND = 0, NFREE = 0;
    // The exception of the lowest column that failed is rethrown after the parallel region.
    // Every column below a failed one still runs, so that the lowest failure is found; those
    // above it are skipped. On one thread (the only case in which a column writes notes) the
    // columns therefore stop at the first failure.
    parallel::LowestFailure failed;
#pragma omp parallel for schedule(dynamic, 64) num_threads(team) if (team > 1) reduction(+ : NCOND, NFREE)
    for (int LIX = 1; LIX <= NPACT; ++LIX) {
        if (failed.above(LIX)) continue;
        try {
            column(LIX, NCOND, NFREE);
        } catch (...) {
            failed.keep(LIX);
        }
    }
    failed.rethrow();
    cnt.NCOND += NCOND;
    cnt.NFREE += NFREE;
}

}  // namespace

void GET_SLICEINDEX(std::string_view PLANE, int ISLICE, common::Array1<int>& IDX, int& NTOT, int /*ITX*/,
                    const COLUMN_GRID& grid, const CONTROL_SETTINGS& cs) {
    IDX.release();
    NTOT = 0;
    if (PLANE == "YZ") {
        IDX.resize(cs.NLY);
        for (int i = 1; i <= cs.NLY; ++i) IDX(i) = ISLICE + (i - 1) * cs.NLX;
    } else if (PLANE == "XZ") {
        IDX.resize(cs.NLX);
        for (int i = 1; i <= cs.NLX; ++i) IDX(i) = (ISLICE - 1) * cs.NLX + i;
    }
    for (int i = 1; i <= IDX.size(); ++i) NTOT += cell_count(grid.NC(IDX(i)));
}

void INIT_SLICES(common::Array1<SLICE_REC>& SLICES, int& NDOM, int& NZSI, std::string_view PLANE, int ISLICE,
                 int ILOOP, int ITX, const COLUMN_GRID& grid, const UNIT_TABLE& units, const HET_UNITS& het,
                 const TX_LOOPS& tx, const CONTROL_SETTINGS& cs, HYBRID_WORK& hw, common::IoContext& io,
                 int threads) {
    for (auto& el : SLICES) el.reset();
    counters cnt;
    cnt.NFREE = std::abs(cs.ILD) - 1;
    const model_refs m{grid, units, het, tx, cs, io};
    NZSI = 0;
    if (plane_of(PLANE) == Plane::XY)
        build_horizontal(SLICES, ISLICE, ILOOP, ITX, m, hw, cnt, threads);
    else
        build_vertical(SLICES, NZSI, PLANE, ISLICE, ILOOP, ITX, m, hw, cnt);

    NDOM = 0;
    if (cnt.NCOND > 0 && cnt.NFREE > 0) {
        SET_CELLFACEID(ITX, SLICES, PLANE, NZSI, cs);
        INIT_DOMAINID(ITX, NZSI, SLICES, PLANE, NDOM, cs);
    }
}

}  // namespace kalvor::hybrid
