#pragma once
// The levels of a vertical slice: the distinct cell tops of the slice's columns,
// highest first, thinned to a spacing of 2.0 m (the lowest level needs only 0.01 m).
#include "common/arrays.hpp"
#include "common/io_context.hpp"
#include "kalvor/state/column_grid.hpp"
#include "kalvor/state/hybrid_work.hpp"

namespace kalvor::hybrid {

// Fills hw.ZSI(1 .. NZSI) with the levels of the columns IDX(1 .. N), strictly
// decreasing, and sets every further element of ZSI to 0. capacity is the number of
// candidate levels the columns can give (their cell counts, plus one for every column
// without cells, whose top still counts); ZSI is enlarged to capacity + 1 elements when
// it is shorter. The candidates are ordered by ISORT, whose pass-limit report goes to
// the log and the console.
void LOAD_ZSI(const common::Array1<int>& IDX, int N, int capacity, int& NZSI, const COLUMN_GRID& grid,
              HYBRID_WORK& hw, common::IoContext& io);

}  // namespace kalvor::hybrid
