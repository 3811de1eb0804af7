/*
 * Builds the sorted list of distinct interface elevations. LOAD_ZS and LOAD_ZS_MOVING differ in
 * which columns they walk and in their tolerances. Each seeds the list with one column's thinned
 * interfaces, then, through collect, appends for every later column the interfaces its previously
 * handled neighbour lacks. sort_and_merge then orders the list with ISORT and copies the values
 * that survive merging into ZSF. RESET is separate: it inserts one elevation into a layer list.
 */
#include "kalvor/model_file/load_zs.hpp"

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "common/fortran_io/fio.hpp"
#include "kalvor/model_file/isort.hpp"
#include "kalvor/state/encodings.hpp"

namespace kalvor::model_file {

namespace {

struct Tolerances {
    double distinct;  // interfaces of one column closer than this are one
    double merge;     // a sorted value is kept when this far below the last kept one
    double last;      // the same for the lowest value
    bool searchFromStart;  // the neighbour search restarts at the first interface
};

int interfaces(const COLUMN_GRID& grid, int L) { return cell_count(grid.NC(L)); }

// Appends to ZS the distinct interfaces of column L that its neighbour N does not share.
void collect(const COLUMN_GRID& grid, int L, int N, const Tolerances& tol, std::vector<double>& ZTEMP,
             std::vector<char>& dropped, std::vector<double>& ZS) {
    // ZTEMP thins column L: an interface less than the distinct tolerance below the column's
    // previous interface (the raw one, not the last kept one) is left out.
    ZTEMP.assign(1, grid.ZL(L, 1));
    const int n = interfaces(grid, L);
    for (int k = 2; k <= n; ++k)
        if (grid.ZL(L, k - 1) - grid.ZL(L, k) >= tol.distinct) ZTEMP.push_back(grid.ZL(L, k));
    dropped.assign(ZTEMP.size(), 0);
    const int nN = interfaces(grid, N);
    int start = 1;
    for (std::size_t t = 0; t < ZTEMP.size(); ++t) {
        for (int k = tol.searchFromStart ? 1 : start; k <= nN; ++k) {
            if (std::fabs(grid.ZL(N, k) - ZTEMP[t]) < tol.distinct) {
                dropped[t] = 1;
                start = k;  // the matched interface stays inside the next search
                break;
            }
        }
    }
    for (std::size_t t = 0; t < ZTEMP.size(); ++t)
        if (!dropped[t]) ZS.push_back(ZTEMP[t]);
}

// Steps 4 to 6: sort, merge near-equal values, fill ZSF.
void sort_and_merge(std::vector<double>& ZS, const Tolerances& tol, CONTROL_SETTINGS& s, HYBRID_WORK& hybrid,
                    common::IoContext& ctx) {
    const int c = int(ZS.size());
    common::Array1<int> IY;
    ISORT(ZS, IY, ctx);  // a sort stopped at its pass limit is used as it stands
    s.NBDY = c;
    std::vector<char> dropped(ZS.size() + 1, 0);
    if (c >= 1) {
        // R is the last kept value. Each next value in descending order is kept only when it lies
        // at least the merge tolerance below R, and the final value is judged against the last
        // tolerance. Example with 2.0 and 0.01: 100, 99, 50, 49.995 keep 100 and 50, so NBDY = 2.
        double R = ZS[std::size_t(IY(1) - 1)];
        for (int i = 2; i <= c; ++i) {
            const double z = ZS[std::size_t(IY(i) - 1)];
            const double need = i < c ? tol.merge : tol.last;
            if (R - z >= need) {
                R = z;
            } else {
                dropped[std::size_t(i)] = 1;
                --s.NBDY;
            }
        }
    }
    // NBDY counts exactly the values not dropped, so the loop fills ZSF completely.
    hybrid.ZSF.resize(std::max(s.NBDY, 0));
    int n = 0;
    for (int i = 1; i <= c; ++i)
        if (!dropped[std::size_t(i)]) hybrid.ZSF(++n) = ZS[std::size_t(IY(i) - 1)];
}

void log_count(common::IoContext& ctx, const char* routine, int c, int LCELL) {
    ctx.log.line(" ");
    ctx.log.line(common::fio::freeLine(std::string(routine) + ": Total unsorted cell boundary elevations =",
                                       int32_t(c), " c.f. LCELL=", int32_t(LCELL)));
}

}  // namespace

void LOAD_ZS(int LCELL, CONTROL_SETTINGS& s, const COLUMN_GRID& grid, HYBRID_WORK& hybrid, common::IoContext& ctx) {
    const Tolerances tol{0.01, 2.0, 0.01, false};
    std::vector<double> ZS, ZTEMP;
    std::vector<char> dropped;
    // Column 1 seeds the list with all its thinned interfaces, since no neighbour comes before it.
    if (s.NPACT >= 1) {
        ZS.push_back(grid.ZL(1, 1));
        const int n = interfaces(grid, 1);
        for (int k = 2; k <= n; ++k)
            if (grid.ZL(1, k - 1) - grid.ZL(1, k) >= tol.distinct) ZS.push_back(grid.ZL(1, k));
    }
    for (int L = 2; L <= s.NPACT; ++L) {
        // Example with NLX = 4: column 3 is compared with column 2, and column 6 with column 2.
        const int N = L > s.NLX ? L - s.NLX : L - 1;  // south, or west in the first row
        collect(grid, L, N, tol, ZTEMP, dropped, ZS);
    }
    log_count(ctx, "LOAD_ZS", int(ZS.size()), LCELL);
    sort_and_merge(ZS, tol, s, hybrid, ctx);
    ctx.log.line(common::fio::freeLine("LOAD_ZS: NBDY=", int32_t(s.NBDY)));
}

void LOAD_ZS_MOVING(int LCELL, CONTROL_SETTINGS& s, const COLUMN_GRID& grid, HYBRID_WORK& hybrid,
                    common::IoContext& ctx) {
    // The factor is 0.01 rounded to single precision and widened, so t0 differs slightly from DL /
    // 100.
    const double t0 = s.DL * double(0.01f);
    const Tolerances tol{t0, t0, t0, true};
    std::vector<double> ZS, ZTEMP;
    std::vector<char> dropped;
    const int first = s.LIX_FIRST, rowEnd = s.LIX_ROWEND, NLX = s.NLX;
    if (first >= 1) {
        ZS.push_back(grid.ZL(first, 1));
        const int n = interfaces(grid, first);
        for (int k = 2; k <= n; ++k)
            if (grid.ZL(first, k - 1) - grid.ZL(first, k) >= tol.distinct) ZS.push_back(grid.ZL(first, k));
        // Each row r spans first + r NLX to rowEnd + r NLX, and the first row starts after the
        // seed column. Columns past rowEnd are compared with the column NLX before them, others
        // with the column before. Example: NLX 10, first 12, rowEnd 15 and last 35 walk 13..15,
        // 22..25 and 32..35.
        const int rows = (s.LIX_LAST - 1) / NLX - (first - 1) / NLX;
        for (int r = 0; r <= rows; ++r)
            for (int L = first + r * NLX + (r == 0 ? 1 : 0); L <= rowEnd + r * NLX; ++L)
                collect(grid, L, L > rowEnd ? L - NLX : L - 1, tol, ZTEMP, dropped, ZS);
    }
    log_count(ctx, "LOAD_ZS_MOVING", int(ZS.size()), LCELL);
    sort_and_merge(ZS, tol, s, hybrid, ctx);
}

void RESET(int& N, common::Array1<double>& ZLAYER, common::Array1<double>& DDENS, double znew, double zbot, int& K) {
    if (N < 0 || N + 1 > ZLAYER.size() || N + 1 > DDENS.size())
        throw std::invalid_argument("RESET: the layer list has no room for its bottom");
    // The bottom is stored first so the scan covers it: a znew within 0.01 of zbot snaps to it.
    ZLAYER(N + 1) = zbot;
    K = 0;
    for (int i = 1; i <= N + 1; ++i) {
        // The scan stops at the first entry that znew matches or lies above. Example: ZLAYER 100,
        // 50 with znew 70 moves 50 to place 3 and gives K = 2, N = 3.
        if (std::fabs(ZLAYER(i) - znew) < 0.01) {
            ZLAYER(i) = znew;
            return;
        }
        if (znew > ZLAYER(i)) {
            for (int j = N; j >= i; --j) {
                ZLAYER(j + 1) = ZLAYER(j);
                DDENS(j + 1) = DDENS(j);
            }
            ZLAYER(i) = znew;
            DDENS(i) = 0;
            K = i;
            N += 1;
            return;
        }
    }
}

}  // namespace kalvor::model_file
