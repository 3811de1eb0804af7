#include "kalvor/forward/fwd_tem.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/fortran_io/edit_format.hpp"
#include "common/fortran_io/free_form.hpp"
#include "kalvor/forward/column_builder.hpp"
#include "kalvor/forward/column_field.hpp"
#include "kalvor/forward/pass_common.hpp"
#include "kalvor/forward/tensor_pass.hpp"
#include "kalvor/parallel/parallel_loop.hpp"

namespace kalvor::forward {

namespace {

constexpr double FOUR_PI = 12.566370614359172;

// Column-station pairs of the standard pass below which it runs on the calling thread
// (a pair costs about a microsecond or two).
constexpr long long SERIAL_PAIRS = 512;

// What the column body of the standard pass reads besides the model.
struct StandardPass {
    double K;         // current factor RL_FACT/1000
    double P;         // property from which a thick layer is a hybrid cell (SMIN; 1e15 linear)
    double L;         // plan diagonal of a column, the unit of the far-field test
    double hx, hy;    // half sizes of a column
    double b0;        // basement property of columns without their own
    int FIRST, nst;   // first station of the loop and the loop's station count
    bool hybrid;      // the tensor phase ran: NHSCNOW and JRX..JRZ hold this loop's currents
    bool keepCurrents;  // the cell currents go into DHX..DHZ (else nobody reads them)
};

// Cell currents of scan position Lpos into col (and DHX..DHZ), then the column's field at
// every station of the loop added into acc (3 values per station, station order).
void standard_column(int Lpos, const StandardPass& sp, const COLUMN_GRID& grid, const UNIT_TABLE& units,
                     const HET_UNITS& het, CELL_FIELDS& fields, const DATA_POINTS& stations,
                     const CONTROL_SETTINGS& s, COLUMN_ARRAYS& col, double* acc, common::LineSink& log) {
    const int LIX = grid.IDSCAN(Lpos);
    const double b = std::abs(s.ISTYLE) == 3 ? grid.DENB(LIX) : sp.b0;
    const int NL = column_layer_count(s.NUNITS, s.NLYR, grid.NC(LIX));
    const int IC = grid.IC(LIX);
    const double DL = s.DL;

    // The current of a hybrid cell: its record's corrected current in this loop; a cell without
    // a record carries none.
    auto hybrid_current = [&](int c, int k) {
        const int n = sp.hybrid ? fields.NHSCNOW(c) : 0;
        col.JNOW(1, k) = n > 0 ? fields.JRX(n) : 0.0;
        col.JNOW(2, k) = n > 0 ? fields.JRY(n) : 0.0;
        col.JNOW(3, k) = n > 0 ? fields.JRZ(n) : 0.0;
    };

    for (int k = 1; k <= NL - 1; ++k) {
        int u = grid.INDD(LIX, k);
        if (u < 0) {
            col.SUSC(k) = het.PHET(-u);
            u = int(std::trunc(het.PFLAG(-u)));
        } else {
            col.SUSC(k) = units.DENS(u);
        }
        const int c = IC + k;
        const double t = (grid.ZL(LIX, k) - grid.ZL(LIX, k + 1)) / DL;
        if (s.ILINEAR == 1 || std::fabs(col.SUSC(k)) < sp.P || t <= 1e-4) {
            if (double(s.ILINEAR) * units.Q(u) < -0.99) {
                // The cell field projected on the unit's own direction.
                const double p = (fields.B0X(c) * units.JMAG(1, u) + fields.B0Y(c) * units.JMAG(2, u) +
                                  fields.B0Z(c) * units.JMAG(3, u)) *
                                 sp.K;
                for (int m = 1; m <= 3; ++m) col.JNOW(m, k) = units.JMAG(m, u) * p;
            } else {
                col.JNOW(1, k) = fields.B0X(c) * sp.K;
                col.JNOW(2, k) = fields.B0Y(c) * sp.K;
                col.JNOW(3, k) = fields.B0Z(c) * sp.K;
            }
        } else {
            hybrid_current(c, k);
        }
        if (sp.keepCurrents) {
            fields.DHX(c) = col.JNOW(1, k);
            fields.DHY(c) = col.JNOW(2, k);
            fields.DHZ(c) = col.JNOW(3, k);
        }
    }

    // A column of one layer takes its own base in the per-column base model.
    const double zb = (NL <= 1 && s.MINEL == 3) ? grid.ELM(LIX) : s.ZMIN;
    {
        col.SUSC(NL) = b;
        const int c = IC + NL;
        const double t = (grid.ZL(LIX, NL) - zb) / DL;
        if (s.ILINEAR == 1 || std::fabs(b) < sp.P || t <= 1e-4) {
            col.JNOW(1, NL) = sp.K * fields.B0X(c);
            col.JNOW(2, NL) = sp.K * fields.B0Y(c);
            col.JNOW(3, NL) = sp.K * fields.B0Z(c);
        } else {
            hybrid_current(c, NL);
        }
        if (sp.keepCurrents) {
            fields.DHX(c) = col.JNOW(1, NL);
            fields.DHY(c) = col.JNOW(2, NL);
            fields.DHZ(c) = col.JNOW(3, NL);
        }
    }
    column_face_charges(NL, col);
    for (int k = 1; k <= NL; ++k) col.ZLAYER(k) = grid.ZL(LIX, k);

    const double xc = grid.XP(LIX), yc = grid.YP(LIX);
    const double TOLZ = s.TOLZ;
    for (int jj = 0; jj < sp.nst; ++jj) {
        const int j = sp.FIRST + jj;
        double* a = acc + 3 * jj;
        const double fx = (stations.XG(j) - xc) / sp.L, fy = (stations.YG(j) - yc) / sp.L;
        const int farFlag = fx * fx + fy * fy > 50.41 ? 1 : 0;
        double xs = stations.XG(j), ys = stations.YG(j), zs = stations.ZG(j);
        if (s.IDH == 1 && zs <= col.ZLAYER(1)) {
            // A downhole station within TOLZ inside a side face is moved TOLZ further in.
            const double dx = stations.XG(j) - xc;
            if (sp.hx - TOLZ < dx && dx <= sp.hx) xs = stations.XG(j) - TOLZ;
            if (-sp.hx <= dx && dx < -(sp.hx - TOLZ)) xs = stations.XG(j) + TOLZ;
            const double dy = stations.YG(j) - yc;
            if (sp.hy - TOLZ < dy && dy <= sp.hy) ys = stations.YG(j) - TOLZ;
            if (-sp.hy <= dy && dy < -(sp.hy - TOLZ)) ys = stations.YG(j) + TOLZ;
            if (std::fabs(xs - xc) < sp.hx && std::fabs(ys - yc) < sp.hy) {
                // Inside the column: off an interface by TOLZ downwards, then the field of the
                // station's own layer, 4 pi property current.
                for (int k = 1; k <= NL; ++k) {
                    const double above = col.ZLAYER(k) - zs;
                    if (0.0 <= above && above < TOLZ) {
                        zs = col.ZLAYER(k) - TOLZ;
                        break;
                    }
                }
                int m = NL;
                for (int k = 1; k <= NL - 1; ++k)
                    if (col.ZLAYER(k) > zs && zs > col.ZLAYER(k + 1)) {
                        m = k;
                        break;
                    }
                const double w = col.SUSC(m) * FOUR_PI;
                a[0] += col.JNOW(1, m) * w;
                a[1] += col.JNOW(2, m) * w;
                a[2] += col.JNOW(3, m) * w;
            }
        }
        double out[6];
        PMAG0(DL, xs, ys, zs, xc, yc, s.DX, s.DY, NL, col, zb, out, farFlag, 0, 0.001, 0, TOLZ, log);
        a[0] += out[0];
        a[1] += out[1];
        a[2] += out[2];
    }
}

}  // namespace

bool scanned_cells_carry_property(const COLUMN_GRID& grid, const UNIT_TABLE& units, const HET_UNITS& het,
                                  const CONTROL_SETTINGS& s) {
    // The same properties the standard pass reads: a cell's unit or heterogeneous value, and
    // the base of the column (its own with a per-column basement, else the last unit's).
    const double b0 = s.NUNITS >= 1 ? units.DENS(s.NUNITS) : 0.0;
    const bool perColumn = std::abs(s.ISTYLE) == 3;
    for (int Lpos = 1; Lpos <= s.NPACT; ++Lpos) {
        const int LIX = grid.IDSCAN(Lpos);
        if ((perColumn ? grid.DENB(LIX) : b0) != 0.0) return true;
        const int NL = std::min<std::ptrdiff_t>(column_layer_count(s.NUNITS, s.NUNITS, grid.NC(LIX)),
                                                grid.INDD.size2() + 1);
        for (int k = 1; k <= NL - 1; ++k) {
            const int u = grid.INDD(LIX, k);
            if ((u < 0 ? het.PHET(-u) : units.DENS(u)) != 0.0) return true;
        }
    }
    return false;
}

namespace {

// The pass's values for loop `loop` that do not change within a forward calculation.
StandardPass standard_pass_values(const UNIT_TABLE& units, const TX_LOOPS& loops, const CONTROL_SETTINGS& s,
                                  int tensorSwitch, int loop) {
    StandardPass sp;
    sp.FIRST = loops.LNGS(loop);
    const int LAST = loop == s.NTXG ? s.NSTAT : loops.LNGS(loop + 1) - 1;
    sp.nst = LAST >= sp.FIRST ? LAST - sp.FIRST + 1 : 0;
    sp.L = std::sqrt(s.DX * s.DX + s.DY * s.DY);
    // Without units every layer count is 0 and the scan stops before this value is used.
    sp.b0 = s.NUNITS >= 1 ? units.DENS(s.NUNITS) : 0.0;
    sp.P = s.ILINEAR == 1 ? 1e15 : s.SMIN;
    sp.hybrid = tensorSwitch == 1 && s.ILINEAR == 0 && s.NTC > 0;
    sp.keepCurrents = true;
    sp.K = s.RL_FACT / 1000.0;
    sp.hx = s.DX / 2.0;
    sp.hy = s.DY / 2.0;
    return sp;
}

// The standard pass of one loop, from its announcement on: the currents of the loop's cells
// into DHX..DHZ of `fields` (unless the pass does not keep them) and the summed column fields at the loop's stations into S (x, y,
// z per station, in station order). Scan positions go in fixed blocks (their size depends on
// NPACT only); each block sums its columns in scan order into station slots of its own,
// padded to a cache line, and the blocks are added in block order afterwards: the same bits
// for any thread count.
void standard_pass(const StandardPass& sp, const COLUMN_GRID& grid, const UNIT_TABLE& units, const HET_UNITS& het,
                   CELL_FIELDS& fields, const DATA_POINTS& stations, const CONTROL_SETTINGS& s,
                   std::vector<double>& S, common::IoContext& ctx, int threads) {
    if (s.ILINEAR == 0) {
        ctx.console.line(common::fio::freeLine());
        ctx.console.line(common::fio::freeLine("Begin standard forward calculation ..."));
    }
    ProgressMarks marks(s.NTXG <= 10, ctx.console);
    touch_dump_file();
    check_scan_layer_counts(grid, s, ctx);

    const int NPACT = s.NPACT;
    const int B = parallel::balanced_block_size(NPACT);
    const int nblocks = NPACT > 0 ? (NPACT + B - 1) / B : 0;
    const std::size_t stride = (std::size_t(3 * sp.nst) + 7) / 8 * 8;
    std::vector<double> slots(stride * std::size_t(nblocks), 0.0);

    // A few hundred column-station pairs are done sooner on the calling thread.
    const long long pairs = (long long)(NPACT) * sp.nst;
    parallel::static_for(
        1, nblocks, parallel::threads_for_work(threads, pairs, SERIAL_PAIRS), [] { return COLUMN_ARRAYS(); },
        [&](int blk, COLUMN_ARRAYS& col) {
            double* acc = slots.data() + stride * std::size_t(blk - 1);
            const int last = blk * B < NPACT ? blk * B : NPACT;
            for (int Lpos = (blk - 1) * B + 1; Lpos <= last; ++Lpos) {
                marks.mark(int((int64_t(100) * (NPACT - Lpos) + 100) / NPACT));
                standard_column(Lpos, sp, grid, units, het, fields, stations, s, col, acc, ctx.log);
            }
        },
        // Near columns cost several far ones and cluster around the stations: blocks go to
        // whichever thread is free.
        parallel::Schedule::Dynamic, 1);

    S.assign(std::size_t(3 * sp.nst), 0.0);
    for (int jj = 0; jj < sp.nst; ++jj) {
        double Sx = 0.0, Sy = 0.0, Sz = 0.0;
        const std::size_t at = std::size_t(3 * jj);
        for (int blk = 0; blk < nblocks; ++blk) {
            const double* a = slots.data() + stride * std::size_t(blk) + at;
            Sx += a[0];
            Sy += a[1];
            Sz += a[2];
        }
        S[at] = Sx;
        S[at + 1] = Sy;
        S[at + 2] = Sz;
    }
}

void log_runtime(std::chrono::steady_clock::time_point start, common::IoContext& ctx) {
    const float seconds = std::chrono::duration<float>(std::chrono::steady_clock::now() - start).count();
    ctx.log.line(common::fio::formatLine("(A,F10.2)", "  Fwd_TEM runtime: ", seconds));
}

}  // namespace

void set_resistive_limit_counts(CONTROL_SETTINGS& settings) {
    if (settings.IGRAD > 0) {
        settings.NCH = 6;
        settings.NDBT = 6 * settings.ND;
    } else {
        settings.NDBT = settings.ND;
    }
    settings.NLYR = settings.NUNITS;
}

void add_loop_response(const TX_LOOPS& loops, const CONTROL_SETTINGS& s, int loop, const std::vector<double>& S,
                       double F, MODEL_RESPONSE& response) {
    const int FIRST = loops.LNGS(loop);
    const int nst = int(S.size() / 3);
    for (int i = 1; i <= s.NSTAT; ++i) {
        double Sx = 0.0, Sy = 0.0, Sz = 0.0;
        if (i >= FIRST && i < FIRST + nst) {
            const std::size_t at = std::size_t(3 * (i - FIRST));
            Sx = S[at];
            Sy = S[at + 1];
            Sz = S[at + 2];
        }
        response.BX(i) = Sx * F + response.BX(i);
        response.BY(i) = Sy * F + response.BY(i);
        response.BZ(i) = Sz * F + response.BZ(i);
    }
}

void FWD_TEM(const COLUMN_GRID& grid, const UNIT_TABLE& units, const HET_UNITS& het, CELL_FIELDS& fields,
             const DATA_POINTS& stations, const TX_LOOPS& loops, CONTROL_SETTINGS& settings,
             MODEL_RESPONSE& response, int tensorSwitch, int loop, common::fio::RecordSource& timeConstants,
             common::fio::RecordSource& factorFile, common::IoContext& ctx, int threads) {
    const auto start = std::chrono::steady_clock::now();
    IgravGuard igrav(settings.IGRAV, IgravGuard::Zero::Always);
    const double F = igrav.saved() == 4 ? settings.FG : 1.0;
    set_resistive_limit_counts(settings);
    const CONTROL_SETTINGS& s = settings;
    const StandardPass sp = standard_pass_values(units, loops, s, tensorSwitch, loop);

    if (sp.hybrid) {
        if (s.NTEMCALL == 1) tensor_computation(grid, units, het, fields, s, factorFile, ctx, threads);
        record_pass(fields, s, loop, timeConstants, factorFile, ctx);
    }

    std::vector<double> S;
    standard_pass(sp, grid, units, het, fields, stations, s, S, ctx, threads);
    add_loop_response(loops, s, loop, S, F, response);

    // The per-loop arrays of the tensor phase end with the forward calculation's last loop.
    if (loop == s.NTXG && sp.hybrid) {
        fields.JRX.release();
        fields.JRY.release();
        fields.JRZ.release();
        fields.NHSCNOW.release();
    }
    log_runtime(start, ctx);
}

void resistive_limit_loop(const COLUMN_GRID& grid, const UNIT_TABLE& units, const HET_UNITS& het,
                          const CELL_FIELDS& tensor, CELL_FIELDS& own, const DATA_POINTS& stations,
                          const TX_LOOPS& loops, const CONTROL_SETTINGS& s, int tensorSwitch, int loop,
                          const TIME_CONST_RECORDS& timeConstants, std::string& factorRecords,
                          std::vector<double>& S, common::IoContext& ctx) {
    const auto start = std::chrono::steady_clock::now();
    StandardPass sp = standard_pass_values(units, loops, s, tensorSwitch, loop);
    sp.keepCurrents = false;
    if (sp.hybrid) record_pass(tensor, own, s, loop, timeConstants, factorRecords, ctx);
    standard_pass(sp, grid, units, het, own, stations, s, S, ctx, 1);
    log_runtime(start, ctx);
}

}  // namespace kalvor::forward
