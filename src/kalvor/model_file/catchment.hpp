#pragma once
// The derivative catchment: the stencil of column offsets around a station's column
// inside which the sensitivities of its data are computed and the model is updated.
#include "common/io_context.hpp"
#include "kalvor/state/state.hpp"

namespace kalvor::model_file {

// Builds the stencil from the catchment radius R = DISTMAX * DL: an offset (i, j) is
// inside when (i DX/DL)^2 + (j DY/DL)^2 <= DISTMAX2. Fills sens.MAXI (JMAX + 1 entries:
// per row offset the largest column offset inside, -999 when none), sens.MAXJ (IMAX + 1,
// the converse), sens.LXDEL/LYDEL (the NCATCH offsets, ordered by row offset, then column
// offset) and s.NCATCH, and logs the count. IMAX and JMAX are the nearest whole numbers of
// R/DX and R/DY; a radius with no 32-bit value there (the 1e12 of model-base mode 2)
// takes the whole grid, NLX - 1 and NLY - 1.
void build_derivative_catchment(CONTROL_SETTINGS& s, SENS_MATRIX& sens, common::IoContext& ctx);

}  // namespace kalvor::model_file
