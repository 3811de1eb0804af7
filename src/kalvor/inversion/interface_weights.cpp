/*
 * Tapers the weights of free interface parameters near downhole data cells (SET_DHGEOM_WTS) and
 * near pierce points (SET_WTS). Both routines collect their sources and bucket them by column with
 * ColumnBuckets. For each source they scan a window of columns to find the nearest other source
 * two or more columns away, which bounds the radius, then rescan a window that may be smaller and
 * apply taper to each free interface inside it. FlaggedBefore supplies the flagged-slot count per
 * column that for_each_interface needs to number the free interfaces. Both routines write
 * sm.WEIGHT in place and leave NLYR changed.
 */
#include "kalvor/inversion/interface_weights.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/fortran_io/free_form.hpp"
#include "kalvor/inversion/data_cells.hpp"
#include "kalvor/inversion/interface_slots.hpp"
#include "kalvor/inversion/parameter_walk.hpp"

namespace kalvor::inversion {

namespace {

using common::fio::freeLine;

// pi/2 as the ten-decimal literal of the interface weights (not the exact value).
constexpr double HALF_PI_10 = 1.5707963268;

// Chosen once per call by taper_settings; the default is the 1 m floor with the linear taper.
struct Taper {
    double ROI = 1.0;
    bool sine = false;
};

Taper taper_settings(const CONTROL_SETTINGS& cs, common::IoContext& ctx) {
    Taper t;
    ctx.log.line(freeLine("Default minimum ROI: ", 1.0));
    // A USER_ROI of exactly 1 keeps the default; the default line is logged in every case.
    if (cs.USER_ROI > 1) {
        ctx.log.line(freeLine("User specified minimum ROI (m): ", cs.USER_ROI));
        t.ROI = cs.USER_ROI;
        t.sine = true;
    }
    ctx.log.line(freeLine(" "));
    return t;
}

// Lowers W for a source at distance d < R: the sine taper by minimum, the linear one as a
// factor.
void taper(double& W, double d, double R, bool sine) {
    if (sine) {
        const double s = std::sin(HALF_PI_10 * std::sqrt(d / R));
        W = std::min(W, s * s);
    } else {
        // For example, W = 0.8, d = 25 and R = 100 give 0.2; repeated sources multiply.
        W = W * d / R;
    }
}

// Items bucketed by column: those of column L are members[first[L] .. first[L + 1] - 1],
// in the order they were added.
struct ColumnBuckets {
    std::vector<int> first, members;
    template <class ColumnOf>
    void build(int NLP, int count, ColumnOf&& columnOf) {
        first.assign(std::size_t(NLP) + 2, 0);
        members.resize(std::size_t(count));
        // Precondition: every columnOf(i) lies within 0 .. NLP, so that first[columnOf(i) + 1]
        // exists.
        for (int i = 1; i <= count; ++i) ++first[std::size_t(columnOf(i)) + 1];
        for (int L = 1; L <= NLP + 1; ++L) first[std::size_t(L)] += first[std::size_t(L) - 1];
        std::vector<int> fill(first.begin(), first.end() - 1);
        // Items are placed by a cursor per column, so items of one column keep the order of i.
        for (int i = 1; i <= count; ++i) members[std::size_t(fill[std::size_t(columnOf(i))]++)] = i;
    }
    template <class Fn>
    void each(int L, Fn&& fn) const {
        for (int m = first[std::size_t(L)]; m < first[std::size_t(L) + 1]; ++m) fn(members[std::size_t(m)]);
    }
};

// Flagged slots before each column's first slot, for the call. The column records hold their
// slots in increasing order, so one merge of the records with IS counts them all; a column
// out of that order, or without a record, is searched on demand.
struct FlaggedBefore {
    // c[L] is -1 until column L has been counted.
    std::vector<int> c;
    const common::Array1<int>& INTF_LIX;
    const COLUMN_GRID& grid;
    const CONTROL_SETTINGS& cs;
    FlaggedBefore(const common::Array1<int>& intf, const COLUMN_GRID& g, const CONTROL_SETTINGS& s)
        : c(std::size_t(s.NLP) + 1, -1), INTF_LIX(intf), grid(g), cs(s) {
        const int nfix = std::clamp(cs.NFIXED, 0, int(grid.IS.size()));
        int p = 0, prev = 0;
        // p only moves forward, so the merge costs one pass over the records plus NFIXED.
        for (int N = 1; N <= std::min(cs.NPFILE, int(grid.IDSCAN.size())); ++N) {
            const int L = grid.IDSCAN(N);
            if (L <= 0 || L > cs.NLP) continue;
            const int s0 = INTF_LIX(L);
            // A record whose first slot comes before the previous one would need p to move back,
            // so it stays -1 and is searched lazily instead.
            if (s0 < 1 || s0 < prev) continue;
            while (p < nfix && grid.IS(p + 1) < s0) ++p;
            // p counts the IS entries below s0: IS = 2, 5, 9 and s0 = 6 give 2.
            c[std::size_t(L)] = p;
            prev = s0;
        }
    }
    int operator()(int L) {
        int& v = c[std::size_t(L)];
        // A column without a slot counts 0; the computed value is cached in c.
        if (v < 0) v = INTF_LIX(L) >= 1 ? flagged_slots_before(INTF_LIX(L), grid.IS, cs.NFIXED) : 0;
        return v;
    }
};

// The squared horizontal distance is computed once per window column and shared by all its sources
// or interfaces.
double plan_distance2(int L, int L0, const COLUMN_GRID& grid) {
    const double dx = grid.XP(L) - grid.XP(L0), dy = grid.YP(L) - grid.YP(L0);
    return dx * dx + dy * dy;
}

}  // namespace

void SET_DHGEOM_WTS(const common::Array1<int>& INTF_LIX, const DATA_POINTS& stations, COLUMN_GRID& grid,
                    CONTROL_SETTINGS& cs, SENS_MATRIX& sm, common::IoContext& ctx) {
    cs.NLYR = cs.NUNITS;
    const Taper tp = taper_settings(cs, ctx);
    // LDHDC and KDHDC are needed only inside this call, and every return path calls release.
    auto release = [&] {
        sm.LDHDC.release();
        sm.KDHDC.release();
    };
    // With NPACT below 1 no data cell is searched, and NDHDC is set to 0.
    if (cs.NPACT < 1) {
        cs.NDHDC = 0;
        release();
        return;
    }
    find_data_cells(DataCellRule::Geometry, stations, grid, cs, sm, ctx);
    if (cs.NDHDC == 0) {
        release();
        return;
    }
    for (common::LineSink* sink : {&ctx.console, &ctx.log}) {
        sink->line(freeLine(" "));
        sink->line(freeLine(" Assigning downhole data weights ..."));
    }
    // Repeats are removed before bucketing, so each data cell tapers the interfaces only once.
    remove_repeated_cells(cs, sm, ctx);
    cs.NLYR = cs.NUNITS;

    const int count = cs.NDHDC;
    // cell_bottom is used so that the last cell's bottom is the column base.
    auto centre = [&](int L, int K) { return (grid.ZL(L, K) + cell_bottom(L, K, grid, cs)) / 2; };
    ColumnBuckets cells;
    cells.build(cs.NLP, count, [&](int t) { return sm.LDHDC(t); });
    FlaggedBefore before(INTF_LIX, grid, cs);

    for (int t = 1; t <= count; ++t) {
        const int L0 = sm.LDHDC(t), K0 = sm.KDHDC(t);
        const double z0 = centre(L0, K0);
        const double D = std::max(grid.ZL(L0, 1) - z0, tp.ROI);
        ColumnWindow win = clamped_window(L0, D, WINDOW_PAD_SINGLE, cs);
        double dmin = 1e10;
        for_each_window_column(win, cs.NLX, [&](int L) {
            // Data cells in the own column or one step away are ignored when the radius is found.
            if (L == L0 || grid_separation(L, L0, cs.NLX) < 2) return;
            const double h2 = plan_distance2(L, L0, grid);
            cells.each(L, [&](int m) {
                const double dz = centre(L, sm.KDHDC(m)) - z0;
                dmin = std::min(dmin, std::sqrt(h2 + dz * dz));
            });
        });
        // With D = 150, dmin = 40 and ROI = 1, R is 40.
        const double R = std::min(D, std::max(dmin, tp.ROI));
        if (R < D) win = clamped_window(L0, R, WINDOW_PAD_SINGLE, cs);

        // Distances from the lower interface of the data cell.
        const double zb = cell_bottom(L0, K0, grid, cs);
        for_each_window_column(win, cs.NLX, [&](int L) {
            const double h2 = plan_distance2(L, L0, grid);
            // before(L) makes j match slot_parameter for each free interface of column L.
            for_each_interface(L, before(L), INTF_LIX, grid, [&](int K, int, int j) {
                if (j == 0) return;
                const double dz = grid.ZL(L, K) - zb;
                const double d = std::sqrt(h2 + dz * dz);
                if (!(d < R)) return;
                taper(sm.WEIGHT(j), d, R, tp.sine);
                // The floor applies after each taper: a linear taper with W = 0.1 and d/R = 0.2
                // gives 0.02, which is raised to 0.05.
                sm.WEIGHT(j) = std::max(sm.WEIGHT(j), 0.05);
            });
        });
    }
    release();
}

void SET_WTS(const common::Array1<int>& INTF_LIX, COLUMN_GRID& grid, CONTROL_SETTINGS& cs, SENS_MATRIX& sm,
             common::IoContext& ctx) {
    cs.NLYR = cs.NUNITS;
    const Taper tp = taper_settings(cs, ctx);

    // Pierce points of every column, by column: interface K of column L with flag 1.
    auto nInterfaces = [&](int L) { return std::abs(grid.NC(L)); };
    // These vectors run in parallel and are 0-based, while the bucket items are 1-based, hence the
    // index i - 1.
    std::vector<int> pierceK;
    std::vector<int> pierceL;
    for (int L = 1; L <= cs.NLP; ++L) {
        const int s0 = INTF_LIX(L);
        if (s0 < 1) continue;  // no column record
        const int n = nInterfaces(L);
        for (int K = 2; K <= n; ++K) {
            // Only flag 1 makes a source; interfaces with other nonzero flags are flagged but
            // taper nothing.
            if (grid.IFL(s0 + K - 2) != 1) continue;
            pierceL.push_back(L);
            pierceK.push_back(K);
        }
    }
    ColumnBuckets pierce;
    pierce.build(cs.NLP, int(pierceL.size()), [&](int i) { return pierceL[std::size_t(i) - 1]; });

    FlaggedBefore before(INTF_LIX, grid, cs);
    // z is grown below when a record has more interfaces than MAX_ZLAYER.
    std::vector<double> z(std::size_t(MAX_ZLAYER) + 1);
    // INTJMP counts the slots of the records before N, so interface K of record N is slot INTJMP +
    // K - 1.
    int INTJMP = 0;
    for (int N = 1; N <= cs.NPFILE; ++N) {
        const int L0 = grid.IDSCAN(N);
        if (L0 <= 0) continue;
        if (cs.NUNITS >= 2) cs.NLYR = nInterfaces(L0);
        const int NLYR = cs.NLYR;
        if (z.size() < std::size_t(NLYR) + 1) z.resize(std::size_t(NLYR) + 1);
        for (int k = 1; k <= NLYR; ++k) z[std::size_t(k)] = grid.ZL(L0, k);
        // For example, records with 4 and then 3 interfaces need first slots 1 and 4.
        if (NLYR >= 2 && INTF_LIX(L0) != INTJMP + 1) {
            common::fatalStop(ctx, {freeLine("Indexing problem: subr. SET_WTS")},
                              {freeLine("Indexing problem: subr. SET_WTS"),
                               freeLine("N=", int32_t(N), "  LIX=", int32_t(L0)),
                               freeLine("INTF_LIX(LIX)=", int32_t(INTF_LIX(L0)), "  INTJMP+1=", int32_t(INTJMP + 1))});
        }
        for (int K = 2; K <= NLYR; ++K) {
            if (grid.IFL(INTJMP + K - 1) != 1) continue;
            const double zK = z[std::size_t(K)];
            // z[1] is the column top, so D is the pierce point's depth, at least ROI.
            const double D = std::max(z[1] - zK, tp.ROI);
            ColumnWindow win = clamped_window(L0, D, WINDOW_PAD_DOUBLE, cs);
            double dmin = 1e10;
            for_each_window_column(win, cs.NLX, [&](int L) {
                // Columns less than two steps away never shrink the radius.
                if (grid_separation(L, L0, cs.NLX) < 2) return;
                const double h2 = plan_distance2(L, L0, grid);
                pierce.each(L, [&](int i) {
                    const double dz = grid.ZL(L, pierceK[std::size_t(i) - 1]) - zK;
                    dmin = std::min(dmin, std::sqrt(h2 + dz * dz));
                });
            });
            const double R = std::min(D, std::max(dmin, tp.ROI));
            if (R < D) win = clamped_window(L0, R, WINDOW_PAD_DOUBLE, cs);
            for_each_window_column(win, cs.NLX, [&](int L) {
                const double h2 = plan_distance2(L, L0, grid);
                for_each_interface(L, before(L), INTF_LIX, grid, [&](int K2, int, int j) {
                    if (j == 0) return;
                    const double dz = grid.ZL(L, K2) - zK;
                    const double d = std::sqrt(h2 + dz * dz);
                    // Several pierce points compound on the same weight, with no floor.
                    if (d < R) taper(sm.WEIGHT(j), d, R, tp.sine);
                });
            });
        }
        // A record with fewer than two interfaces adds no slot.
        INTJMP += std::max(NLYR - 1, 0);
    }
}

}  // namespace kalvor::inversion
