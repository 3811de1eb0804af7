#pragma once
// The tensor phase of the resistive-limit forward calculation (FWD_TEM): the tensor
// computation, once per forward calculation, and the record pass, once per transmitter loop.
#include <string>
#include <vector>

#include "common/fortran_io/record_source.hpp"
#include "common/io_context.hpp"
#include "kalvor/state/cell_fields.hpp"
#include "kalvor/state/column_grid.hpp"
#include "kalvor/state/control_settings.hpp"
#include "kalvor/state/het_units.hpp"
#include "kalvor/state/unit_table.hpp"

namespace kalvor::forward {

// Stops the run (console only, no wait) with ">>>>> ERROR in Fwd_TEM at NUMLYRL-a: invalid
// NUMLYRL =" and the count of the first column of the scan list, in scan order, whose layer
// count lies outside 1..350. NLYR must already be NUNITS.
void check_scan_layer_counts(const COLUMN_GRID& grid, const CONTROL_SETTINGS& settings, common::IoContext& ctx);

// The six tensor terms of every cell: the field at the cell centre of the conductive layers of
// all source columns, polarised along x, y and z with their own property, divided by the
// receiving cell's property and by -4 pi 1000. A source layer is conductive when |property| >=
// SMIN and it is thicker than 1e-4 DL (never the basement); a cell receives terms when its
// property is not 0, |property| >= SMIN and it is thicker than 1e-4 DL (the basement cell down
// to ZMIN). The diagonal goes into DHX..DHZ and DIAGX..DIAGZ, the rest into DHXY, DHXZ, DHYZ;
// JRX..JRZ (NTC) and NHSCNOW are created. Rewrites the factor file from its start: the
// trimmed OUTPFILE, "NG LCOUNT DHX DHY DHZ" and the record count NTC. Parallel over the
// receiving columns; each cell adds the source columns in ascending scan position.
void tensor_computation(const COLUMN_GRID& grid, const UNIT_TABLE& units, const HET_UNITS& het,
                        CELL_FIELDS& fields, const CONTROL_SETTINGS& settings, common::fio::RecordSource& factorFile,
                        common::IoContext& ctx, int threads);

// Reads record L of TIME_CONST.TMP (the next record of the file; rec is the caller's buffer):
// the hybrid field x, y, z of a cell and its number c. A missing or unreadable record, a field
// that is not finite or a cell outside 1..LDH stops the run naming the record.
void read_time_const_record(common::fio::RecordSource& timeConstants, int L, int LDH, double& x, double& y,
                            double& z, int& c, std::string& rec, common::IoContext& ctx);

// The records of TIME_CONST.TMP held in memory: field x, y, z and cell c of record n + 1 at n.
struct TIME_CONST_RECORDS {
    std::vector<double> x, y, z;
    std::vector<int> c;
};

// Reads the first NTC records of TIME_CONST.TMP from its start into `records`, as the record
// pass reads them; false (and no message) at the first record that the record pass would
// stop on.
bool read_time_const_records(common::fio::RecordSource& timeConstants, int NTC, int LDH,
                             TIME_CONST_RECORDS& records);

// Writes out what the factor file holds; when it cannot be written the run stops with
// "**** Error writing <name>" and FACTOR_WRITE_STOP (console and log, no wait).
inline constexpr const char* FACTOR_WRITE_STOP = "**** STOP called from subr. FWD_TEM ****";
void flush_factor_file(common::fio::RecordSource& factorFile, common::IoContext& ctx);

// Reads the NTC records of TIME_CONST.TMP (from its start) and, for record n of cell c,
// corrects the tensor of c by EIG_MOD with the record's field and multiplies it by the cell
// field B0 of this loop: JRX..JRZ(n), NHSCNOW(c) = n (0 for cells without a record), and the
// data record NG, c, JRX, JRY, JRZ appended to the factor file. For NG = NTXG the tensor terms
// are released afterwards. Throws TensorTermsMissing when there are none. A current that is
// not finite stops the run (console and log, no wait) naming transmitter NG, the cell and the
// record, before its record is written.
void record_pass(CELL_FIELDS& fields, const CONTROL_SETTINGS& settings, int NG,
                 common::fio::RecordSource& timeConstants, common::fio::RecordSource& factorFile,
                 common::IoContext& ctx);

// The same pass for one of several loops computed side by side: the tensor terms from
// `tensor`, the cell field B0 of loop NG from `own`, which receives NHSCNOW and JRX..JRZ; the
// NTC records from `records` (read before), the factor-file records appended to
// factorRecords, each ended by '\n' as it is made (for the caller to write in loop order).
// Releases nothing; stops as the pass above on a current that is not finite.
void record_pass(const CELL_FIELDS& tensor, CELL_FIELDS& own, const CONTROL_SETTINGS& settings, int NG,
                 const TIME_CONST_RECORDS& records, std::string& factorRecords, common::IoContext& ctx);

}  // namespace kalvor::forward
