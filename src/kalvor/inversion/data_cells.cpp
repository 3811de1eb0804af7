/*
 * Locates the model cells that hold stations. find_data_cells scans the listed columns, places
 * each station laterally by the column centre and width and vertically between the column's
 * interfaces. It appends the (column, cell) pairs to LDHDC and KDHDC and keeps their count in
 * NDHDC. remove_repeated_cells then compacts the two lists in place. The grid's ZLAYER is
 * overwritten for each column as scratch storage, and cell_bottom gives a cell's lower bound,
 * including the base below the last interface.
 */
#include "kalvor/inversion/data_cells.hpp"

#include <cmath>
#include <cstdint>
#include <unordered_set>

#include "common/fortran_io/free_form.hpp"
#include "kalvor/state/encodings.hpp"

namespace kalvor::inversion {

namespace {

void append_cell(CONTROL_SETTINGS& cs, SENS_MATRIX& sm, int L, int K) {
    const int n = cs.NDHDC + 1;
    // The lists grow one slot at a time only when shorter than needed, so their length can exceed
    // NDHDC.
    if (sm.LDHDC.size() < n) sm.LDHDC.vec().resize(std::size_t(n));
    if (sm.KDHDC.size() < n) sm.KDHDC.vec().resize(std::size_t(n));
    sm.LDHDC(n) = L;
    sm.KDHDC(n) = K;
    cs.NDHDC = n;
}

// The station coordinate v tested against a column centre c of width w: a value within
// TOLZ inside the upper edge is moved TOLZ back, so that a point on the edge shared by
// two columns belongs to the lower one.
double edge_shifted(double v, double c, double w, double TOLZ) {
    const double off = v - c;
    // With c = 100, w = 20 and TOLZ = 0.01, v = 110 becomes 109.99 and falls inside this column; v
    // = 90 is not moved, fails the strict half-width test here and is taken by the column centred
    // at 80.
    if (w / 2 - TOLZ < off && off <= w / 2) return v - TOLZ;
    return v;
}

}  // namespace

void find_data_cells(DataCellRule rule, const DATA_POINTS& stations, COLUMN_GRID& grid,
                     CONTROL_SETTINGS& cs, SENS_MATRIX& sm, common::IoContext& ctx) {
    cs.NDHDC = 0;
    for (int j = 1; j <= cs.NPACT; ++j) {
        const int L = grid.IDSCAN(j);
        if (L <= 0) continue;  // a placeholder record
        const int n = cell_count(grid.NC(L));
        // Copied for every listed column, even one that is skipped next.
        for (int l = 1; l <= n; ++l) grid.ZLAYER(l) = grid.ZL(L, l);
        if (n < 1) continue;  // no interface to compare with
        for (int s = 1; s <= cs.NSTAT; ++s) {
            // Tested per station, so with the geometry rule and IDH other than 1 no station is
            // placed, while ZLAYER is still filled.
            if (rule == DataCellRule::Geometry && cs.IDH != 1) continue;
            // The negated test also excludes a NaN elevation; stations above the top interface are
            // never placed.
            if (!(stations.ZG(s) <= grid.ZLAYER(1))) continue;
            const double x = edge_shifted(stations.XG(s), grid.XP(L), cs.DX, cs.TOLZ);
            const double y = edge_shifted(stations.YG(s), grid.YP(L), cs.DY, cs.TOLZ);
            if (!(std::fabs(x - grid.XP(L)) < cs.DX / 2 && std::fabs(y - grid.YP(L)) < cs.DY / 2)) continue;

            double z = stations.ZG(s);
            for (int l = 1; l <= n; ++l) {
                // Interfaces 100, 80 and 50 with z = 80 give 79.99, which falls in cell 2; z = 100
                // gives 99.99, in cell 1.
                if (z == grid.ZLAYER(l)) {
                    z = z - cs.TOLZ;
                    break;
                }
            }
            int cell = 0;
            // With n = 1 this loop is empty, so every station takes the below-the-last-interface
            // branch.
            for (int l = 1; l <= n - 1; ++l) {
                if (grid.ZLAYER(l) > z && z > grid.ZLAYER(l + 1)) {
                    cell = l;
                    break;
                }
            }
            if (cell == 0) {
                if (rule == DataCellRule::Geometry) {
                    cell = n;
                } else {
                    for (common::LineSink* sink : {&ctx.console, &ctx.log}) {
                        sink->line(common::fio::freeLine(" "));
                        sink->line(common::fio::freeLine("**** WARNING: data points detected in Basement ****"));
                        sink->line(common::fio::freeLine(" "));
                    }
                    continue;
                }
            }
            append_cell(cs, sm, L, cell);
        }
    }
}

double cell_bottom(int L, int K, const COLUMN_GRID& grid, const CONTROL_SETTINGS& cs) {
    const int NC = grid.NC(L);
    // With NC = 3, K = 2 reads ZL(L, 3), while K = 3 falls through to the base.
    if (K + 1 <= (NC < 0 ? -NC : NC)) return grid.ZL(L, K + 1);
    return (cell_count(NC) <= 1 && cs.MINEL == 3) ? grid.ELM(L) : cs.ZMIN;
}

void remove_repeated_cells(CONTROL_SETTINGS& cs, SENS_MATRIX& sm, common::IoContext& ctx) {
    const int count = cs.NDHDC;
    // An entry repeats when an earlier entry names the same (column, cell): keep the
    // first occurrences, in the order found.
    std::unordered_set<uint64_t> seen;
    seen.reserve(std::size_t(count) * 2);
    int nnow = 0;
    for (int i = 1; i <= count; ++i) {
        // Column and cell each keep their full 32-bit pattern in the key, so two different pairs
        // never share a key.
        const uint64_t key = uint64_t(uint32_t(sm.LDHDC(i))) << 32 | uint32_t(sm.KDHDC(i));
        if (!seen.insert(key).second) continue;
        ++nnow;
        // nnow never passes i, so compacting in place overwrites only entries already read.
        sm.LDHDC(nnow) = sm.LDHDC(i);
        sm.KDHDC(nnow) = sm.KDHDC(i);
    }
    ctx.log.line(common::fio::freeLine("No. downhole data: NDHDC=", int32_t(count),
                                       "  No. cells containing data: NNOW=", int32_t(nnow)));
    cs.NDHDC = nnow;
    ctx.log.line(common::fio::freeLine("Final NDHDC=", int32_t(cs.NDHDC)));
}

}  // namespace kalvor::inversion
