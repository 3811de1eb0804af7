#pragma once
// The global numbering of the model cells and the row blocks of the sensitivity matrix of
// unit-property inversion.
#include <optional>
#include <string>

#include "common/fortran_io/record_source.hpp"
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
// Creates DHX, DHY, DHZ (LDH_SIZE zeros), sets DMF_FILE from OUTPFILE and, when IOPEN = 1
// and ILINEAR = 0, opens the factor file for writing into factorFile, emptying an existing
// file at once (a run that writes no factor record leaves it empty). Log lines only.
// Stops the run (console and log, naming modelFileName or the array or file) when no
// column is listed, when the cells number more than 2147483647, when an array cannot be
// created or when the factor file cannot be opened.
void LOAD_IC(int IOPEN, CONTROL_SETTINGS& s, COLUMN_GRID& grid, CELL_FIELDS& cells,
             std::optional<common::fio::RecordSource>& factorFile, const std::string& modelFileName,
             common::IoContext& ctx);

// Row blocks of unit-property inversion, where every datum depends on every parameter:
// IA(1) = 1 and IA(J + 1) = NCH * NPAR for the stations J = 1 .. NIA - 1 (sizes, which the
// driver turns into starts later). Sets NLYR = NUNITS. IA must hold NIA entries.
void SET_DMAT(int NPAR, int NIA, CONTROL_SETTINGS& s, SENS_MATRIX& sens);

}  // namespace kalvor::inversion
