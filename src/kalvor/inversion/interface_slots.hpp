#pragma once
// Numbering of the contact-geometry parameters. Every internal interface K = 2 .. |NC(L)| of
// a column record owns one slot of the interface-flag list IFL; the slots run from 1 over
// the column records in file order, |NC| - 1 per column, and INTF_LIX(L) is the first slot
// of column L (interface 2). A slot whose flag IFL is not 0 (pierce point 1, sub-cell
// boundary -3, fixed otherwise) is flagged and listed, in increasing order, in
// IS(1 .. NFIXED). A free interface (flag 0) is a geometry parameter; its index is its slot
// less the number of flagged slots before it, so the free interfaces are numbered
// 1 .. NFREE in slot order. The geometry update, the downhole and pierce-point weights and
// the interface rows of the sensitivity matrix all number through these functions.
#include "common/arrays.hpp"
#include "kalvor/state/column_grid.hpp"
#include "kalvor/state/control_settings.hpp"

namespace kalvor::inversion {

// Slot of interface K (2 .. |NC(L)|) of column L.
inline int interface_slot(int L, int K, const common::Array1<int>& INTF_LIX) { return INTF_LIX(L) + K - 2; }

// Number of flagged slots before slot s: the entries of IS(1 .. NFIXED) below s (binary
// search; IS is in increasing order).
int flagged_slots_before(int s, const common::Array1<int>& IS, int NFIXED);

// Parameter index of slot s: s - flagged_slots_before(s), or 0 when the slot is flagged.
int slot_parameter(int s, const COLUMN_GRID& grid, const CONTROL_SETTINGS& cs);

// Parameter index of interface K of column L (0: flagged, not a parameter).
inline int interface_parameter(int L, int K, const common::Array1<int>& INTF_LIX, const COLUMN_GRID& grid,
                               const CONTROL_SETTINGS& cs) {
    return slot_parameter(interface_slot(L, K, INTF_LIX), grid, cs);
}

// Calls fn(K, s, j) for every interface K = 2 .. |NC(L)| of column L in order, with its
// slot s and parameter index j (0 for a flagged slot), given c, the number of flagged slots
// before the column's first slot. A column that owns no slot (INTF_LIX(L) < 1: no column
// record) is skipped.
template <class Fn>
void for_each_interface(int L, int c, const common::Array1<int>& INTF_LIX, const COLUMN_GRID& grid, Fn&& fn) {
    const int n = grid.NC(L) < 0 ? -grid.NC(L) : grid.NC(L);
    const int s0 = INTF_LIX(L);
    if (n < 2 || s0 < 1) return;
    for (int K = 2; K <= n; ++K) {
        const int s = s0 + K - 2;
        if (grid.IFL(s) != 0) {
            ++c;
            fn(K, s, 0);
        } else {
            fn(K, s, s - c);
        }
    }
}

// The same, counting the flagged slots before the column by one binary search.
template <class Fn>
void for_each_interface(int L, const common::Array1<int>& INTF_LIX, const COLUMN_GRID& grid,
                        const CONTROL_SETTINGS& cs, Fn&& fn) {
    const int s0 = INTF_LIX(L);
    if (s0 < 1) return;
    for_each_interface(L, flagged_slots_before(s0, grid.IS, cs.NFIXED), INTF_LIX, grid, fn);
}

}  // namespace kalvor::inversion
