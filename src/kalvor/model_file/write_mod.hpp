#pragma once
// Writer of the output model file: the whole current model with the observed, computed
// and background responses at every station, in the model file format that the header
// and body readers take back.
#include <string>
#include <vector>

#include "common/fortran_io/record_source.hpp"
#include "common/io_context.hpp"
#include "kalvor/model_file/read_mod_par.hpp"
#include "kalvor/state/state.hpp"

namespace kalvor::model_file {

// The values of a save that the shared state does not hold.
struct ModelSave {
    int NBACKG = 3;            // background components written per row of the potential-field
                               // data types (BACKG columns, at most 3)
    double BACK_FACTOR = 1.0;  // the driver's factor on the background response
    std::string regionalFile;  // names from control records 3 and 4 (the basement keyword)
    std::string localFile;
    double DC_SHIFT = 0.0;     // value of the DC_SHIFT trailer
    int IFWD = 0;              // 1: magnetic rows carry the computed BX, BY, BZ; else -999.25
    double DAT_NORM = 0.0;     // value of the DAT_NORM trailer (written when ILINEAR = 1)
    int IAEM = 0;              // 1 for airborne data: a "<" in a line identifier reverses the
                               // in-line sign on that line
};

// The stop for an output model file that cannot be written: "**** Error writing output model
// file: " and its name, the lines of more (free lines), WRITE_MOD_STOP (console and log).
inline constexpr const char* WRITE_MOD_STOP = "**** STOP called from subr. WRITE_MOD ****";
[[noreturn]] void model_write_error(common::IoContext& ctx, const std::string& name,
                                   const std::vector<std::string>& more = {});

// Rewrites `out` (the output model file, opened once by the driver for reading and
// writing and kept for the reload) from its first record: header, column records (in
// IDSCAN order; columns without layers are left out: the reader appends them again),
// basement section, heterogeneous sections, the data block (when the base record's
// first item is 1 or more: IBACKG, raised to 2 when ITMAX >= 0) and the trailers; then
// flushes it. For ILD = 1 the unit properties are echoed to the log.
//
// Reads the shared state (settings, units, column model, heterogeneous cells, stations
// and lines, GOBS, IDCH, BT, BX, BY, BZ, BACKG) and the title of `header`. Changes: ZMIN
// (MINEL = 3: set to each column's ELM in turn, left at the last one) and PHET, which
// for an even IGRAV with DEMAG != 0 is converted to its written form and back around each
// heterogeneous record. A file that cannot be written stops the run. The column records are
// made on `threads` threads (0: the runtime's count; one for a few columns), the same bytes.
void WRITE_MOD(common::fio::RecordSource& out, const ModelSave& save, CONTROL_SETTINGS& s,
               const UNIT_TABLE& units, const COLUMN_GRID& grid, HET_UNITS& het,
               const DRIVER_TABLES& tables, const DATA_POINTS& data, const OBS_DATA& obs,
               const MODEL_RESPONSE& resp, const ModelHeader& header, common::IoContext& ctx,
               int threads = 1);

}  // namespace kalvor::model_file
