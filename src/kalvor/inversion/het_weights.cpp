/*
 * Lowers the sensitivity weights of parameters near each fixed heterogeneous cell listed in the
 * fixed-cell file. The radius follows the cell's depth and is cut back by the spacing to other
 * fixed cells. SET_HET_WTS picks the mode from USER_ROI, reads and range-checks every record, and
 * buckets the records by column. For each fixed cell it then makes two window passes: one finds
 * the nearest other fixed cell, the other tapers every parameter within the radius. A weight only
 * decreases, so several fixed cells compound in default mode and keep the lowest taper in user
 * mode.
 */
#include "kalvor/inversion/het_weights.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "common/fortran_io/free_form.hpp"
#include "kalvor/inversion/parameter_walk.hpp"

namespace kalvor::inversion {

namespace {

constexpr double HALF_PI_SINGLE = double(1.5707963705062866f);  // pi/2 held in single precision

[[noreturn]] void end_of_file_stop(common::IoContext& ctx) {
    using common::fio::freeLine;
    common::fatalStop(ctx,
                      {freeLine(" "), freeLine("**** Problem in subroutine SET_HET_WTS:"),
                       freeLine("**** End of file encountered in FIXED_CELL.LK (Unit 7)"),
                       freeLine("**** STOP called")},
                      {freeLine(" "), freeLine("**** Problem in subroutine SET_HET_WTS:"),
                       freeLine("**** End of file encountered in FIXED_CELL.LK"), freeLine("**** STOP called")});
}

}  // namespace

void SET_HET_WTS(const common::Array1<int>& ICELL_LIX, const common::Array1<double>& XP,
                 const common::Array1<double>& YP, int count, common::fio::UnformattedFile& fixedCells,
                 const COLUMN_GRID& grid, const UNIT_TABLE& units, const HET_UNITS& het,
                 const CONTROL_SETTINGS& cs, SENS_MATRIX& sm, common::IoContext& ctx) {
    using common::fio::freeLine;
    const double USER_ROI = cs.USER_ROI;
    int mode;
    double Rmin;
    // USER_ROI from -0.1 up to below 1 reaches the last branch, which returns before the file is
    // read.
    if (USER_ROI < double(-0.1f)) {
        mode = 0;
        // For example, DL = 20 gives Rmin = 50 m.
        Rmin = 2.5 * cs.DL;
        ctx.log.line(freeLine("Default minimum ROI adopted in SET_HET_WTS:  ROI=", Rmin, " (m)"));
    } else if (USER_ROI >= 1.0) {
        mode = 1;
        Rmin = USER_ROI;
        ctx.log.line(freeLine("User specified minimum ROI adopted in SET_HET_WTS:  ROI=", USER_ROI, " (m)"));
    } else {
        ctx.log.line(freeLine("SET_HET_WTS:  ROI =", USER_ROI, " (m)"));
        ctx.log.line(freeLine("No proximity weights applied around fixed cells if USER_ROI < 1"));
        return;
    }

    // The list of fixed cells, from the start of the file.
    const int n = std::max(count, 0);
    // Index 0 is unused, so entries 1 .. n follow the record numbers; a count of 0 or less reads
    // nothing and changes no weight.
    std::vector<int> LFHUSC(std::size_t(n) + 1), KFHUSC(std::size_t(n) + 1);
    // The read starts at record 1 whatever was read from the file before.
    fixedCells.rewind();
    for (int i = 1; i <= n; ++i) {
        std::array<int32_t, 2> rec{};
        if (fixedCells.readInts(rec) != common::fio::Ok) end_of_file_stop(ctx);
        // A record naming no cell of the model is a damaged file, never an index past
        // the model arrays.
        if (rec[0] < 1 || rec[0] > cs.NLP || rec[1] < 1 || rec[1] >= grid.ZL.size2()) end_of_file_stop(ctx);
        LFHUSC[std::size_t(i)] = rec[0];
        KFHUSC[std::size_t(i)] = rec[1];
    }

    // Fixed cells bucketed by column (file order within a column), so that the separation
    // search looks only at the fixed cells of the window's columns: those of column L are
    // members[first[L] .. first[L + 1] - 1].
    std::vector<int> first(std::size_t(cs.NLP) + 2, 0);
    std::vector<int> members(static_cast<std::size_t>(n));
    // This is a counting sort: cells in columns 3, 1, 3 give first[1] = 0, first[3] = 1 and
    // first[4] = 3.
    for (int i = 1; i <= n; ++i) ++first[std::size_t(LFHUSC[std::size_t(i)]) + 1];
    for (int L = 1; L <= cs.NLP + 1; ++L) first[std::size_t(L)] += first[std::size_t(L) - 1];
    {
        // fill is a write cursor per column, so members keeps file order within each column.
        std::vector<int> fill(first.begin(), first.end() - 1);
        for (int i = 1; i <= n; ++i) members[std::size_t(fill[std::size_t(LFHUSC[std::size_t(i)])]++)] = i;
    }
    auto centre = [&](int L, int K) { return (grid.ZL(L, K) + grid.ZL(L, K + 1)) / 2; };

    for (int i = 1; i <= n; ++i) {
        const int L0 = LFHUSC[std::size_t(i)], K0 = KFHUSC[std::size_t(i)];
        const double z0 = centre(L0, K0);
        // The depth radius is at least 1 m in default mode and at least Rmin in user mode.
        const double D = std::max(grid.ZL(L0, 1) - z0, mode == 0 ? 1.0 : Rmin);

        // A value of 1e10 means no other fixed cell was found, so U falls back to D.
        double A = 1e10;
        ColumnWindow win = clamped_window(L0, D, WINDOW_PAD_SINGLE, cs);
        for_each_window_column(win, cs.NLX, [&](int L) {
            // Fixed cells in the own column or one step away never shrink the radius.
            if (L == L0 || grid_separation(L, L0, cs.NLX) <= 1) return;
            for (int m = first[std::size_t(L)]; m < first[std::size_t(L) + 1]; ++m) {
                const int j = members[std::size_t(m)];
                const double dx = XP(L) - XP(L0), dy = YP(L) - YP(L0), dz = centre(L, KFHUSC[std::size_t(j)]) - z0;
                A = std::min(A, std::sqrt(dx * dx + dy * dy + dz * dz));
            }
        });
        // With D = 300, A = 80 and Rmin = 50, U is 80; with A = 30, U would be 50.
        const double U = std::min(D, std::max(A, Rmin));
        // A smaller radius gets a narrower window, so fewer columns are visited.
        if (U < D) win = clamped_window(L0, U, WINDOW_PAD_SINGLE, cs);

        for_each_window_column(win, cs.NLX, [&](int L) {
            const double dx = XP(L) - XP(L0), dy = YP(L) - YP(L0);
            for_each_parameter(L, ICELL_LIX, grid, units, het, [&](int k, int K, int, int) {
                const double dz = centre(L, K) - z0;
                const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
                // Parameters at d of U or more keep their weight; a parameter at d = 0 gets 0 in
                // either mode.
                if (!(d < U)) return;
                if (mode == 0) {
                    // With d/U = 0.5 the weight is multiplied by about 0.917.
                    sm.WEIGHT(k) = sm.WEIGHT(k) * std::sqrt(std::sqrt(std::sqrt(d / U)));
                } else {
                    // With d/U = 0.25, sin² of pi/4 is 0.5, so the weight becomes at most 0.5.
                    const double s = std::sin(HALF_PI_SINGLE * std::sqrt(d / U));
                    sm.WEIGHT(k) = std::min(sm.WEIGHT(k), s * s);
                }
            });
        });
    }
}

}  // namespace kalvor::inversion
