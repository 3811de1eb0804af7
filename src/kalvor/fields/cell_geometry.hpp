#pragma once
// Cell centres of a model column, as the transmitter field routines use them.
#include "kalvor/state/column_grid.hpp"
#include "kalvor/state/control_settings.hpp"
#include "kalvor/state/encodings.hpp"

namespace kalvor::fields {

// Elevation of the centre of cell J (of n) of column I, the bottom cell halfway
// between its top and the model base ZMIN.
inline double centre_to_base(const COLUMN_GRID& grid, const CONTROL_SETTINGS& cs, int I, int J, int n) {
    return J < n ? (grid.ZL(I, J) + grid.ZL(I, J + 1)) / 2 : (grid.ZL(I, n) + cs.ZMIN) / 2;
}

}  // namespace kalvor::fields
