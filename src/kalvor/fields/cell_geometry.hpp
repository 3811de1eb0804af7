#pragma once
// Cell count and cell centres of a model column, as the transmitter field routines use them.
#include "kalvor/state/column_grid.hpp"
#include "kalvor/state/control_settings.hpp"

namespace kalvor::fields {

// Cells of a column: NC itself, or -NC - 1 when NC is negative.
inline int cell_count(int nc) { return nc >= 0 ? nc : -nc - 1; }

// Elevation of the centre of cell J (of n) of column I, the bottom cell halfway
// between its top and the model base ZMIN.
inline double centre_to_base(const COLUMN_GRID& grid, const CONTROL_SETTINGS& cs, int I, int J, int n) {
    return J < n ? (grid.ZL(I, J) + grid.ZL(I, J + 1)) / 2 : (grid.ZL(I, n) + cs.ZMIN) / 2;
}

}  // namespace kalvor::fields
