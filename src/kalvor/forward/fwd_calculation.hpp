#pragma once
// Forward calculation over a window of columns for one transmitter loop: the field of every
// column of the window at the loop's station (kinds 2 and higher: one station per loop), summed
// and scaled into the computed response BX, BY, BZ of that station.
#include "common/io_context.hpp"
#include "kalvor/state/cell_fields.hpp"
#include "kalvor/state/column_grid.hpp"
#include "kalvor/state/control_settings.hpp"
#include "kalvor/state/data_points.hpp"
#include "kalvor/state/het_units.hpp"
#include "kalvor/state/model_response.hpp"
#include "kalvor/state/tx_loops.hpp"
#include "kalvor/state/unit_table.hpp"

namespace kalvor::forward {

// Adds the field of the columns LIX_FIRST..LIX_ROWEND, repeated row by row (stride NLX) up to
// LIX_LAST, at station LNGS(loop) into BX, BY, BZ of that station, times FG when the data type
// IGRAV is 4 (or -2), divided by pi with scalingFlag 1 (moment data). DHX, DHY, DHZ hold the
// inducing field of the loop. Sets NDBT = ND and NLYR = NUNITS; IGRAV is 0 during the call
// (for -6, 2 and 4) and restored on every exit. Touches "DUMP.DAT" in the working folder
// (created empty when absent, never written). Columns beyond 7.1 DL in plan take the far-field
// kernels. The column loop runs on `threads` threads (0: the runtime's count), in fixed blocks
// handed out as threads come free; every column has its own slot and the slots are summed in
// window order, so the result does not depend on the thread count.
// A column whose layer count is outside 1..350 is a fatal stop (exit status 1).
void FWDCALCULATION(const COLUMN_GRID& grid, const UNIT_TABLE& units, const HET_UNITS& het,
                    const CELL_FIELDS& fields, const DATA_POINTS& stations, const TX_LOOPS& loops,
                    CONTROL_SETTINGS& settings, MODEL_RESPONSE& response, int loop, int scalingFlag,
                    common::IoContext& ctx, int threads = 0);

}  // namespace kalvor::forward
