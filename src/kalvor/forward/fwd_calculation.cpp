#include "kalvor/forward/fwd_calculation.hpp"

#include <exception>
#include <string>
#include <vector>

#include "common/fortran_io/free_form.hpp"
#include "kalvor/forward/column_builder.hpp"
#include "kalvor/forward/column_field.hpp"
#include "kalvor/forward/pass_common.hpp"
#include "kalvor/parallel/parallel_loop.hpp"

namespace kalvor::forward {

namespace {

// Window columns below which the station's field is computed on the calling thread (a
// column costs about a microsecond or two).
constexpr int SERIAL_COLUMNS = 512;

}  // namespace

void FWDCALCULATION(const COLUMN_GRID& grid, const UNIT_TABLE& units, const HET_UNITS& het,
                    const CELL_FIELDS& fields, const DATA_POINTS& stations, const TX_LOOPS& loops,
                    CONTROL_SETTINGS& settings, MODEL_RESPONSE& response, int loop, int scalingFlag,
                    common::IoContext& ctx, int threads) {
    touch_dump_file();
    IgravGuard igrav(settings.IGRAV, IgravGuard::Zero::MomentAndMagnetic);
    double f = (igrav.saved() == 4 || settings.IGRAV == -2) ? settings.FG : 1.0;
    settings.NDBT = settings.ND;
    settings.NLYR = settings.NUNITS;

    // The window: LIX_FIRST..LIX_ROWEND in its first row, repeated NLX columns further on for
    // every following row up to LIX_LAST; listed row by row, each row in increasing LIX.
    const int width = settings.LIX_ROWEND - settings.LIX_FIRST + 1;
    const int rows = settings.NLX > 0 ? (settings.LIX_LAST - settings.LIX_ROWEND) / settings.NLX + 1 : 0;
    const int NWIN = (width > 0 && rows > 0) ? width * rows : 0;
    std::vector<int> LIXNOW(std::size_t(NWIN > 0 ? NWIN : 0));
    for (int r = 0, i = 0; r < rows && NWIN > 0; ++r)
        for (int j = 0; j < width; ++j) LIXNOW[std::size_t(i++)] = settings.LIX_FIRST + r * settings.NLX + j;

    std::vector<double> ACCUMX(LIXNOW.size(), 0.0), ACCUMY(LIXNOW.size(), 0.0), ACCUMZ(LIXNOW.size(), 0.0);
    parallel::LowestFailure failed;  // the first failing column in window order stops the run

    const int st = loops.LNGS(loop);
    const double xs = stations.XG(st), ys = stations.YG(st), zs = stations.ZG(st);
    const double DL = settings.DL;
    const CONTROL_SETTINGS& cs = settings;

    // A small window (one station's field from a few hundred columns) is done sooner on the
    // calling thread; this runs once per station.
    parallel::static_for(
        1, NWIN, parallel::threads_for_work(threads, NWIN, SERIAL_COLUMNS), [] { return COLUMN_ARRAYS(); },
        [&](int i, COLUMN_ARRAYS& col) {
            const std::size_t slot = std::size_t(i - 1);
            const int LIX = LIXNOW[slot];
            try {
                double base;
                const int N = build_column(LIX, grid, units, het, fields, cs, col, base, ctx.log);
                const double dx = (xs - grid.XP(LIX)) / DL;
                const double dy = (ys - grid.YP(LIX)) / DL;
                const int farFlag = dx * dx + dy * dy > 50.41 ? 1 : 0;
                double out[6];
                PMAG0(DL, xs, ys, zs, grid.XP(LIX), grid.YP(LIX), cs.DX, cs.DY, N, col, base, out, farFlag, 0,
                      0.001, 0, cs.TOLZ, ctx.log);
                ACCUMX[slot] = out[0];
                ACCUMY[slot] = out[1];
                ACCUMZ[slot] = out[2];
            } catch (...) {
                failed.keep(i);
            }
        },
        // Near columns cost about eight times a far one and cluster around the station: fixed
        // blocks handed out as threads come free keep the threads evenly loaded. Every column
        // has its own slot, so the dealing never changes the sums.
        parallel::Schedule::Dynamic, parallel::balanced_block_size(NWIN));

    try {
        failed.rethrow();
    } catch (const LayerCountError& bad) {
        const std::vector<std::string> lines = {
            common::fio::freeLine(" "),
            common::fio::freeLine(">>>>> ERROR in FWDCALCULATION: invalid NUMLYRL =", bad.N, "  LIX=", bad.LIX)};
        common::fatalStop(ctx, lines, lines);
    }

    if (scalingFlag == 1) f = f / 3.141592653589793;
    double Sx = 0.0, Sy = 0.0, Sz = 0.0;
    for (std::size_t i = 0; i < LIXNOW.size(); ++i) {
        Sx += ACCUMX[i];
        Sy += ACCUMY[i];
        Sz += ACCUMZ[i];
    }
    response.BX(st) = Sx * f + response.BX(st);
    response.BY(st) = Sy * f + response.BY(st);
    response.BZ(st) = Sz * f + response.BZ(st);
}

}  // namespace kalvor::forward
