#pragma once
// Resistive-limit forward calculation for one transmitter loop: every cell carries a current
// (its cell field B0 times the current factor RL_FACT/1000, or, for a conductive cell with a
// hybrid record, the eigen-corrected tensor of the tensor pass times B0), every column is
// turned into face charges, and the field of all columns at the loop's stations is added,
// scaled, into BX, BY, BZ.
#include <stdexcept>
#include <string>
#include <vector>

#include "common/fortran_io/record_source.hpp"
#include "common/io_context.hpp"
#include "kalvor/forward/tensor_pass.hpp"
#include "kalvor/state/cell_fields.hpp"
#include "kalvor/state/column_grid.hpp"
#include "kalvor/state/control_settings.hpp"
#include "kalvor/state/data_points.hpp"
#include "kalvor/state/het_units.hpp"
#include "kalvor/state/model_response.hpp"
#include "kalvor/state/tx_loops.hpp"
#include "kalvor/state/unit_table.hpp"

namespace kalvor::forward {

// A record pass found no tensor terms: the tensor computation of this forward calculation did
// not run (the call counter NTEMCALL was not reset to 0 before its first call) or the terms
// were already released after the last loop. An error of the caller, never of the input.
class TensorTermsMissing : public std::logic_error {
public:
    TensorTermsMissing() : std::logic_error("resistive-limit record pass without tensor terms") {}
};

// Adds the resistive-limit response of the column model at the stations of transmitter loop
// `loop` (LNGS(loop) up to the next loop's first station, or NSTAT for loop NTXG) into BX, BY,
// BZ, times FG when the data type IGRAV is 4 on entry. IGRAV is 0 during the call and restored
// on every exit. NDBT (and NCH = 6 with gradient data, IGRAD > 0) and NLYR = NUNITS are set.
//
// Tensor phase, when tensorSwitch is 1, ILINEAR = 0 and NTC > 0: in the first call of a
// forward calculation (NTEMCALL = 1) the six tensor terms of every cell are computed (DHX..DHZ
// and DIAGX..DIAGZ the diagonal, DHXY, DHXZ, DHYZ the rest) and the factor file is rewritten
// with its name, header and count records; every call then reads the NTC records of
// TIME_CONST.TMP (field x, y, z and cell per record), corrects each record's tensor (EIG_MOD)
// and multiplies it by the cell field B0: JRX..JRZ per record, NHSCNOW per cell, one data
// record per record in the factor file. The call for loop NTXG releases the tensor arrays.
//
// Standard pass: DHX, DHY, DHZ of every scanned column receive the cell currents of this loop.
// With IDH = 1 a station inside a column is moved off its interfaces and faces and the in-
// column term 4 pi property current is added. Columns beyond 7.1 DL in plan take the far-
// field kernels. Writes progress marks (at most 10 loops), touches "DUMP.DAT" and logs
// "  Fwd_TEM runtime: ".
//
// Both parallel loops run on `threads` threads (0: the runtime's count); the results are the
// same bits for any thread count. A layer count outside 1..350, a bad TIME_CONST.TMP record or
// a non-finite current are fatal stops (exit status 1); a record pass without tensor terms
// throws TensorTermsMissing.
void FWD_TEM(const COLUMN_GRID& grid, const UNIT_TABLE& units, const HET_UNITS& het, CELL_FIELDS& fields,
             const DATA_POINTS& stations, const TX_LOOPS& loops, CONTROL_SETTINGS& settings,
             MODEL_RESPONSE& response, int tensorSwitch, int loop, common::fio::RecordSource& timeConstants,
             common::fio::RecordSource& factorFile, common::IoContext& ctx, int threads = 0);

// The counts that FWD_TEM sets on entry: NDBT (and NCH = 6 with gradient data, IGRAD > 0) and
// NLYR = NUNITS.
void set_resistive_limit_counts(CONTROL_SETTINGS& settings);

// One loop of FWD_TEM for loops computed side by side, on the calling thread, after the
// first loop of the forward calculation (no tensor computation): the record pass (when
// tensorSwitch is 1, ILINEAR = 0 and NTC > 0) with the tensor terms of `tensor`, the records
// of TIME_CONST.TMP read before and the loop's cell field B0 in `own`, and the standard pass,
// which keeps no cell currents (DHX..DHZ of `own` need not exist). The factor-file records
// are appended to factorRecords (each ended by '\n') and the summed column fields at the
// loop's stations go into S (x, y, z per station), for the
// caller to write and to add (add_loop_response) in loop order; console and log lines as
// FWD_TEM writes them. The settings must hold the counts of set_resistive_limit_counts; IGRAV
// is not read. Releases nothing.
void resistive_limit_loop(const COLUMN_GRID& grid, const UNIT_TABLE& units, const HET_UNITS& het,
                          const CELL_FIELDS& tensor, CELL_FIELDS& own, const DATA_POINTS& stations,
                          const TX_LOOPS& loops, const CONTROL_SETTINGS& settings, int tensorSwitch, int loop,
                          const TIME_CONST_RECORDS& timeConstants, std::string& factorRecords,
                          std::vector<double>& S, common::IoContext& ctx);

// The response of loop `loop` added as FWD_TEM adds it: for every station i, BX(i) = Sx F +
// BX(i) (likewise BY, BZ), Sx from S for the loop's stations and 0 elsewhere. F is FG when the
// data type IGRAV is 4, else 1.
void add_loop_response(const TX_LOOPS& loops, const CONTROL_SETTINGS& settings, int loop,
                       const std::vector<double>& S, double F, MODEL_RESPONSE& response);

// Whether any cell that the standard pass of FWD_TEM scans (cells 1 .. NL - 1 of every
// scanned column, and its base) has a non-zero property. Without one the pass adds nothing;
// with one, a cell below SMIN adds its linear term whether or not the model has hybrid cells.
bool scanned_cells_carry_property(const COLUMN_GRID& grid, const UNIT_TABLE& units, const HET_UNITS& het,
                                  const CONTROL_SETTINGS& settings);

}  // namespace kalvor::forward
