/*
 * Numbers the inversion parameters column by column and counts each station's sensitivity entries.
 * LOAD_ICELL_LIX first rewrites the fixed-cell file. It then groups stations by their column with
 * a counting sort, so each active column tests only the columns that hold stations, taken from a
 * window around it or from the occupied-column list, whichever is smaller. Each column some
 * station reaches numbers its qualifying cells, and every station in the reaching columns gains E
 * entries per new parameter. Stations on the catchment radius are settled by the arrays MAXI and
 * MAXJ. number_basement_columns numbers basement columns instead and takes each station's count
 * from the inversion's catchment walk.
 */
#include "kalvor/model_file/load_icell_lix.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "common/fortran_io/fio.hpp"
#include "kalvor/inversion/sens_rows.hpp"
#include "kalvor/state/encodings.hpp"

namespace kalvor::model_file {

namespace {

[[noreturn]] void write_error(common::IoContext& ctx) {
    // A short list would make the proximity weighting stop later with a misleading message.
    const std::vector<std::string> lines = {common::fio::freeLine("**** Error writing FIXED_CELL.LK ****"),
                                            common::fio::freeLine("**** STOP called from subr. LOAD_ICELL_LIX ****")};
    common::fatalStop(ctx, lines, lines);
}

// Unit and flag digit of heterogeneous cell h; no value for a PFLAG without a unit 1..99.
std::optional<PflagValue> cell_flags(const HET_UNITS& het, int h) {
    // An INDD entry -h with h outside PFLAG cannot be decoded, so it throws instead of being
    // skipped.
    if (h < 1 || h > het.PFLAG.size()) throw std::invalid_argument("LOAD_ICELL_LIX: INDD names no heterogeneous cell");
    const auto f = decode_pflag(het.PFLAG(h));
    if (!f || f->unit < 1 || f->unit > MAX_UNITS) return std::nullopt;
    return f;
}

// Out-of-range offsets give -999, the value MAXI and MAXJ hold when no offset is inside, so the
// stencil test fails for offsets past the arrays.
int entry_or_none(const common::Array1<int>& a, int i) { return i >= 1 && i <= a.size() ? a(i) : -999; }

}  // namespace

void LOAD_ICELL_LIX(common::Array1<int>& ICELL_LIX, const common::Array1<int>& LHET, int NHETU,
                    int& NFIXC, double RUNCODE, common::fio::UnformattedFile& FIXED_CELL,
                    CONTROL_SETTINGS& s, const COLUMN_GRID& grid, const HET_UNITS& het,
                    const UNIT_TABLE& units, const DATA_POINTS& data, SENS_MATRIX& sens,
                    common::IoContext& ctx) {
    const int NPACT = s.NPACT;
    if (ICELL_LIX.size() < NPACT + 1) throw std::invalid_argument("LOAD_ICELL_LIX: ICELL_LIX smaller than NPACT + 1");
    if (NPACT > s.NLP || grid.NC.size() < NPACT || grid.INDD.size1() < NPACT)
        throw std::invalid_argument("LOAD_ICELL_LIX: NPACT beyond the model arrays");

    // The station loop: stations with NCH entries per parameter, or every datum with one.
    const bool perStation = s.IGRAV == -2 || s.IGRAV == -1 || s.IGRAV == 2 || s.IGRAV == 4;
    // count is the length of the station loop. E is the number of entries one parameter adds to
    // one loop entry: NCH per station, or one per datum.
    const int count = perStation ? s.NSTAT : s.ND;
    const int64_t E = perStation ? s.NCH : 1;
    if (data.LIX_STAT.size() < count) throw std::invalid_argument("LOAD_ICELL_LIX: LIX_STAT smaller than the loop");
    NFIXC = 0;
    // IA is only grown, never shrunk, and is then zeroed, because the counts below are added to
    // it.
    if (sens.IA.size() < count + 1) sens.IA.resize(count + 1, 0);
    sens.IA.fill(0);

    // Fixed cells; the file holds exactly the current list.
    if (!FIXED_CELL.restart()) write_error(ctx);
    for (int L = 1; L <= NPACT; ++L) {
        const int n = cell_count(grid.NC(L));
        for (int K = 1; K <= n - 1; ++K) {
            if (grid.INDD(L, K) >= 0) continue;
            const auto f = cell_flags(het, -grid.INDD(L, K));
            if (!f || f->digit != 1) continue;
            ++NFIXC;
            const int32_t rec[2] = {L, K};
            if (!FIXED_CELL.writeInts(rec)) write_error(ctx);
        }
    }
    if (!FIXED_CELL.flush()) write_error(ctx);

    // Every weight starts at 1.0; only cells of a unit listed as -u in LHET get their own below.
    sens.WEIGHT.fill(1.0);

    // Stations grouped by their column: reach depends only on the pair of columns.
    std::vector<int> start(std::size_t(s.NLP) + 2, 0), members;
    // Counting sort of the stations by column: after the prefix sum, the stations of column m sit
    // in members[start[m]] .. members[start[m+1] - 1], in station order. Example: stations 1, 2, 3
    // in columns 3, 1, 3 give start[1..4] = 0, 1, 1, 3 and members = 2, 1, 3. Stations outside
    // 1..NLP are left out.
    for (int j = 1; j <= count; ++j) {
        const int m = data.LIX_STAT(j);
        if (m >= 1 && m <= s.NLP) ++start[std::size_t(m) + 1];
    }
    for (std::size_t m = 1; m < start.size(); ++m) start[m] += start[m - 1];
    members.resize(std::size_t(start.back()));
    {
        std::vector<int> fill(start.begin(), start.end());
        for (int j = 1; j <= count; ++j) {
            const int m = data.LIX_STAT(j);
            if (m >= 1 && m <= s.NLP) members[std::size_t(fill[std::size_t(m)]++)] = j;
        }
    }
    // Columns holding at least one station, in ascending order.
    std::vector<int> occupied;
    for (int m = 1; m <= s.NLP; ++m)
        if (start[std::size_t(m) + 1] > start[std::size_t(m)]) occupied.push_back(m);

    const int NLX = s.NLX;
    // Maps column m back to its grid position: with NLX = 5, m = 7 gives ix = 2 and iy = 2.
    const auto ix_of = [NLX](int m) { return m - NLX * ((m - 1) / NLX); };
    const auto iy_of = [NLX](int m) { return (m - 1) / NLX + 1; };
    // A station column farther than (DISTMAX + 0.01) DL, the band included, never
    // reaches: the window of columns worth testing.
    const double reachX = (s.DISTMAX + 0.01) * s.DL / s.DX, reachY = (s.DISTMAX + 0.01) * s.DL / s.DY;
    // Window half-widths in columns are one past the ceiling of the reach; a negative reach, or
    // one spanning the grid, takes the whole grid. Example: DISTMAX 2, DL 100 and DX 50 give
    // reachX 4.02 and wx 6.
    const int wx = reachX >= 0 && reachX < s.NLX ? int(std::ceil(reachX)) + 1 : s.NLX;
    const int wy = reachY >= 0 && reachY < s.NLY ? int(std::ceil(reachY)) + 1 : s.NLY;

    const auto reaches = [&](int m, int L) {
        const double dx = (grid.XP(m) - grid.XP(L)) / s.DL, dy = (grid.YP(m) - grid.YP(L)) / s.DL;
        double r = std::sqrt(dx * dx + dy * dy);
        if (std::fabs(r - s.DISTMAX) < 0.01) {  // on the radius: the stencil decides
            const int di = std::abs(ix_of(m) - ix_of(L)), dj = std::abs(iy_of(m) - iy_of(L));
            // Within the stencil's row range, a column offset past MAXI forces a distance of 10
            // DISTMAX (out), and any other offset gives 0 (in). A dj beyond MAXJ keeps its
            // computed r.
            if (dj <= entry_or_none(sens.MAXJ, di + 1)) r = di > entry_or_none(sens.MAXI, dj + 1) ? 10 * s.DISTMAX : 0;
        }
        return s.DISTMAX >= r;
    };

    // Own weights apply everywhere except the statistical runs, RUNCODE 90 to 190 inclusive.
    const bool ownWeights = RUNCODE < 90 || RUNCODE > 190;
    int P = 0;
    std::vector<int> reached;
    for (int L = 1; L <= NPACT; ++L) {
        reached.clear();
        const int ixL = ix_of(L), iyL = iy_of(L);
        const int64_t box = int64_t(2 * wx + 1) * (2 * wy + 1);
        // Scans the window when it holds fewer columns than the occupied list, else the occupied
        // list; both yield columns in ascending order.
        if (box < int64_t(occupied.size())) {
            for (int iy = std::max(iyL - wy, 1); iy <= std::min(iyL + wy, s.NLY); ++iy)
                for (int ix = std::max(ixL - wx, 1); ix <= std::min(ixL + wx, s.NLX); ++ix) {
                    const int m = ix + NLX * (iy - 1);
                    if (start[std::size_t(m) + 1] > start[std::size_t(m)] && reaches(m, L)) reached.push_back(m);
                }
        } else {
            for (int m : occupied)
                if (reaches(m, L)) reached.push_back(m);
        }
        // A column that no station reaches numbers no parameters; its ICELL_LIX stays 0 and is
        // filled at the end.
        if (reached.empty()) continue;

        // The parameters of the column, numbered at its first station within reach.
        const int Q = P;
        const int n = cell_count(grid.NC(L));
        for (int K = 1; K <= n - 1; ++K) {
            if (grid.INDD(L, K) >= 0) continue;
            const int h = -grid.INDD(L, K);
            const auto f = cell_flags(het, h);
            if (!f || units.IDD(f->unit) <= 0 || f->digit != 0) continue;
            ++P;
            // Only the column's first parameter sets the entry, which is why the header asks for
            // zeros on entry.
            if (ICELL_LIX(L) == 0) ICELL_LIX(L) = P;
            if (!ownWeights) continue;
            for (int i = 1; i <= std::min<int>(NHETU, int(LHET.size())); ++i) {
                if (LHET(i) != -f->unit) continue;
                if (sens.WEIGHT.size() < P) sens.WEIGHT.vec().resize(std::size_t(P), 1.0);
                // Example: PFLAG 3.05 of unit 3 gives 1 - 10 * 0.050004 = 0.49996. Every matching
                // LHET entry writes the same value.
                sens.WEIGHT(P) = 1 - 10 * (het.PFLAG(h) - f->unit + 0.000004);
            }
        }
        const int64_t NEWPAR = P - Q;
        if (NEWPAR == 0) continue;
        // Every station of every reaching column gains NEWPAR * E entries; at this point IA holds
        // per-station counts, not running sums.
        for (int m : reached)
            for (int k = start[std::size_t(m)]; k < start[std::size_t(m) + 1]; ++k)
                sens.IA(members[std::size_t(k)] + 1) += NEWPAR * E;
    }

    s.NPAR = P;
    if (sens.WEIGHT.size() < P) sens.WEIGHT.vec().resize(std::size_t(P), 1.0);
    // The backward fill gives each column without parameters the start of the next column, which
    // is an empty range. Example: (1, 0, 3) with P = 4 becomes (1, 3, 3, 5).
    ICELL_LIX(NPACT + 1) = P + 1;
    for (int L = NPACT; L >= 1; --L)
        if (ICELL_LIX(L) == 0) ICELL_LIX(L) = ICELL_LIX(L + 1);
    ctx.log.line(common::fio::freeLine("ICELL_LIX(1)=", int32_t(ICELL_LIX(1)), " : should be 1"));
}

void number_basement_columns(common::Array1<int>& ICELL_LIX, const std::vector<char>& own, CONTROL_SETTINGS& s,
                             const DATA_POINTS& data, SENS_MATRIX& sens) {
    const int NLP = s.NLP;
    if (ICELL_LIX.size() < NLP + 1 || int64_t(own.size()) < int64_t(NLP) + 1)
        throw std::invalid_argument("number_basement_columns: ICELL_LIX or the column marks smaller than NLP + 1");
    int P = 0;
    for (int L = 1; L <= NLP; ++L) {
        // ICELL_LIX(L) is set before the increment, so a column without its own record starts
        // where the next one begins: marks 1, 0, 1 give 1, 2, 2, then 3.
        ICELL_LIX(L) = P + 1;
        if (own[std::size_t(L)]) ++P;
    }
    ICELL_LIX(NLP + 1) = P + 1;
    s.NPAR = P;

    const int count = s.NSTAT;
    if (data.LIX_STAT.size() < count) throw std::invalid_argument("number_basement_columns: LIX_STAT smaller than NSTAT");
    if (sens.IA.size() < count + 1) sens.IA.resize(count + 1, 0);
    sens.IA.fill(0);
    for (int j = 1; j <= count; ++j) {
        const int m = data.LIX_STAT(j);
        if (m < 1 || m > NLP) continue;
        // IA(j + 1) is the count that for_each_catchment_block returns; its callback does nothing
        // here because only the count is used.
        sens.IA(j + 1) =
            inversion::for_each_catchment_block(j, s.NCH, ICELL_LIX, sens, data, s, [](int64_t, int, int) {});
    }
}

}  // namespace kalvor::model_file
