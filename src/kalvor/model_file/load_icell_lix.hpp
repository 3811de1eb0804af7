#pragma once
// Active cells of heterogeneous-unit property inversion: which heterogeneous cells are
// inversion parameters, their numbering column by column, their starting weights, the
// sensitivity-entry count of each station, and the list of fixed cells. Likewise the active
// columns of basement-property inversion.
#include <vector>

#include "common/arrays.hpp"
#include "common/fortran_io/unformatted.hpp"
#include "common/io_context.hpp"
#include "kalvor/state/state.hpp"

namespace kalvor::model_file {

// A heterogeneous cell K (1..n-1, n the column's interface count, the last cell never
// counts) of column L = 1..NPACT is a parameter when its unit is free (IDD > 0), its flag
// digit is 0 and a station lies within the catchment of L; it is fixed when its flag
// digit is 1 (whatever its unit or distance).
//
//   ICELL_LIX  (in/out, at least NPACT + 1 entries, all 0 on the first call) first
//              parameter of each column: the parameters of column L are
//              ICELL_LIX(L) .. ICELL_LIX(L + 1) - 1; ICELL_LIX(NPACT + 1) = NPAR + 1.
//   LHET, NHETU  the model header's heterogeneous units; -u marks a unit whose cells
//              carry their own weight: WEIGHT = 1 - 10 (PFLAG - u + 0.000004), except in
//              the statistical runs (RUNCODE from 90 to 190 inclusive).
//   NFIXC      (out) fixed cells written to FIXED_CELL: the file is emptied first, then
//              one record (L, K) per fixed cell, columns ascending and cells top down.
//   s.NPAR, sens.WEIGHT (every entry 1.0 but the per-cell weights; grown to NPAR when
//              smaller), sens.IA (IA(1) = 0, IA(j + 1) the sensitivity entries of station
//              j: NCH per parameter within reach for IGRAV -2, -1, 2, 4, else per datum
//              1..ND and one per parameter).
// Reach of station j from column L: r = |centre of LIX_STAT(j) - centre of L| / DL <=
// DISTMAX, with a station within 0.01 of the radius decided by the catchment arrays
// MAXI/MAXJ. A station whose LIX_STAT lies outside the grid reaches no column.
// A failed write of FIXED_CELL stops the run.
void LOAD_ICELL_LIX(common::Array1<int>& ICELL_LIX, const common::Array1<int>& LHET, int NHETU,
                    int& NFIXC, double RUNCODE, common::fio::UnformattedFile& FIXED_CELL,
                    CONTROL_SETTINGS& s, const COLUMN_GRID& grid, const HET_UNITS& het,
                    const UNIT_TABLE& units, const DATA_POINTS& data, SENS_MATRIX& sens,
                    common::IoContext& ctx);

// Active columns of basement-property inversion (models whose columns carry their own
// basement property DENB): one parameter per column L = 1 .. NLP that has its own basement
// record (own[L] != 0), numbered 1, 2, ... in column order. ICELL_LIX (at least NLP + 1
// entries) gets ICELL_LIX(L) = that number and every other column an empty range;
// ICELL_LIX(NLP + 1) = NPAR + 1. s.NPAR is the number of such columns. sens.IA (IA(1) = 0,
// IA(j + 1) the sensitivity entries of station j) counts NCH entries for every parameter
// column of the derivative catchment around the station's column (the stencil LXDEL,
// LYDEL, in the order the rows are written and read); a station whose LIX_STAT lies
// outside the grid has none.
void number_basement_columns(common::Array1<int>& ICELL_LIX, const std::vector<char>& own, CONTROL_SETTINGS& s,
                             const DATA_POINTS& data, SENS_MATRIX& sens);

}  // namespace kalvor::model_file
