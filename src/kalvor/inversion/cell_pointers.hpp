#pragma once
// The global numbering of the model cells and the row blocks of the sensitivity matrix of
// unit-property inversion.
#include <string>

#include "common/io_context.hpp"
#include "kalvor/state/cell_fields.hpp"
#include "kalvor/state/column_grid.hpp"
#include "kalvor/state/control_settings.hpp"
#include "kalvor/state/sens_matrix.hpp"

namespace kalvor::inversion {

// The factor file of a model file: its whole name without trailing blanks and TABs,
// followed by ".DMF".
std::string factor_file_name(const std::string& modelFileName);

// Numbers the cells of the listed columns in the order of the column records: the cells of
// column LIX = IDSCAN(L), top down, are IC(LIX) + 1 .. IC(LIX) + cell_count(NC(LIX)); a
// column that no record lists keeps IC = -1; IC(NPACT + 1) = LDH_SIZE, the number of cells.
// Creates DHX, DHY, DHZ (LDH_SIZE zeros) and sets DMF_FILE from OUTPFILE; IOPEN (1 when
// the caller opens the factor file) is reported in the log. Log lines only. Stops the run
// (console and log, naming modelFileName or the array) when no column is listed, when the
// cells number more than 2147483647 or when an array cannot be created.
void LOAD_IC(int IOPEN, CONTROL_SETTINGS& s, COLUMN_GRID& grid, CELL_FIELDS& cells, const std::string& modelFileName,
             common::IoContext& ctx);

// Row blocks of unit-property inversion, where every datum depends on every parameter:
// IA(1) = 1 and IA(J + 1) = NCH * NPAR for the stations J = 1 .. NIA - 1 (sizes, which the
// driver turns into starts later). Sets NLYR = NUNITS. IA must hold NIA entries.
void SET_DMAT(int NPAR, int NIA, CONTROL_SETTINGS& s, SENS_MATRIX& sens);

}  // namespace kalvor::inversion
