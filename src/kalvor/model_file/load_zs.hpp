#pragma once
// Sorted boundary elevations: every distinct interface elevation of the model columns,
// highest first, at which the hybrid step cuts the cell model into horizontal slices.
#include "common/arrays.hpp"
#include "common/io_context.hpp"
#include "kalvor/state/state.hpp"

namespace kalvor::model_file {

// Collects the interface elevations of the columns 1..NPACT (interface count
// n = max(NC, -NC - 1)), each column's interfaces at least 0.01 below the one above
// them, and leaves out those within 0.01 of an interface of the neighbour handled before
// (the column directly south, or directly west in the first grid row); sorts them with
// ISORT, highest first, and merges near-equal values: each kept value at least 2.0 below
// the last kept one, the lowest at least 0.01 below it. Fills hybrid.ZSF (strictly
// decreasing) and s.NBDY, and writes its two records to the log. LCELL (the model's cell
// count) appears in the log only: the list grows as needed.
void LOAD_ZS(int LCELL, CONTROL_SETTINGS& s, const COLUMN_GRID& grid, HYBRID_WORK& hybrid,
             common::IoContext& ctx);

// LOAD_ZS restricted to the processed column window (LIX_FIRST, LIX_ROWEND, LIX_LAST),
// with one tolerance t0 = DL * 0.01 (single-precision factor) in place of 0.01 and 2.0,
// the neighbour search always from the first interface, and only its first log record.
void LOAD_ZS_MOVING(int LCELL, CONTROL_SETTINGS& s, const COLUMN_GRID& grid, HYBRID_WORK& hybrid,
                    common::IoContext& ctx);

// Inserts the elevation znew into the layer list ZLAYER(1..N) (top down, with the bottom
// zbot stored in ZLAYER(N + 1) first): an entry within 0.01 of znew is replaced by it
// (K = 0, N unchanged); otherwise znew goes before the first entry it lies above, DDENS
// moving with the elevations and 0 at the new place (K = that place, N + 1). Below every
// entry nothing is inserted (K = 0).
void RESET(int& N, common::Array1<double>& ZLAYER, common::Array1<double>& DDENS, double znew,
           double zbot, int& K);

}  // namespace kalvor::model_file
