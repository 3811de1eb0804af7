/*
 * Counts the flagged slots below a slot by a binary search over the sorted IS prefix, with NFIXED
 * clamped to IS's size, and maps a free slot to its parameter index.
 */
#include "kalvor/inversion/interface_slots.hpp"

#include <algorithm>

namespace kalvor::inversion {

int flagged_slots_before(int s, const common::Array1<int>& IS, int NFIXED) {
    const int n = std::clamp(NFIXED, 0, int(IS.size()));
    const int* first = IS.data();
    return int(std::lower_bound(first, first + n, s) - first);
}

int slot_parameter(int s, const COLUMN_GRID& grid, const CONTROL_SETTINGS& cs) {
    if (grid.IFL(s) != 0) return 0;
    return s - flagged_slots_before(s, grid.IS, cs.NFIXED);
}

}  // namespace kalvor::inversion
