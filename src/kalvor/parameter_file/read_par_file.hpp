#pragma once
// Reader of a parameter file ("#KALV#", "#TOVO#" or "#KALV2"): the moment data file it
// names, which it opens for the driver's data passes, and the table of the data-record
// columns that hold the channels, the transmitter geometry and the standard deviations.
//
// The file, record by record: the magic (A6); the data file name (A256); NVAR; the
// channel count (a real, |integer part|); NCH records "column identifier"; in a type-1
// file a geometry block whose first identifier letter gives the transmitter (L: 12
// records of a 4-vertex loop, C: 3 of a circular loop, V: 3 of a vertical dipole, else
// the one record only); then the standard-deviation records ("R..E" identifiers) among
// other records. Columns count from 1; 1 to 3 are the receiver position.
#include <optional>
#include <string>

#include "common/arrays.hpp"
#include "common/fortran_io/record_source.hpp"
#include "common/io_context.hpp"
#include "kalvor/state/control_settings.hpp"
#include "kalvor/state/driver_tables.hpp"
#include "kalvor/state/obs_data.hpp"

namespace kalvor::parameter_file {

// What the parameter file gives that no state record holds.
struct ParFileResult {
    int NUMID = 0;      // entries in NAME_CH / JCH / ECH: channels, geometry, standard deviations
    int ITX = 0;        // in/out: transmitter kind (1 loop, -1 loop with IDH = -5, 2 circular loop,
                        // 3 vertical dipole); unchanged by a type-1 block of another letter
    int ISDCOL = 0;     // in/out: 1 when the standard deviations come from the data file
    std::string FILE4;  // the data file name as read from record 2 (trailing blanks removed)
    std::string dataPath;  // the name the data file was opened under
};

// The name under which a data file named in a parameter file is opened: leading and
// trailing blanks dropped, "\" taken as "/", and a relative name taken in folder (the
// working folder when folder is empty).
std::string data_file_path(const std::string& name, const std::string& folder);

// The path of the data file that the parameter file parPath names (its second record, as
// READ_PAR_FILE takes it), read without touching any open source; no value when the file
// cannot be opened or has no such record. Lets a caller keep its outputs off that file
// before READ_PAR_FILE runs.
std::optional<std::string> named_data_path(const std::string& parPath, const std::string& folder);

// Whether the parameter file parPath gives a transmitter per station (a type-1 file whose
// geometry block is a circular loop or a vertical dipole, ITX 2 or 3: airborne data, which
// the run resamples into RESAMPLED_AEM.DAT), read as READ_PAR_FILE reads it but without
// touching any open source; false when the file cannot be read that far. Lets a caller
// know before READ_PAR_FILE runs which files the run will write.
bool names_transmitter_per_station(const std::string& parPath);

// Reads the whole parameter file from src (positioned at its start); parName names it
// in messages. Opens the moment data file into dataFile, positioned at its start, and
// leaves src where it stopped. Sets FTYPE, NCH, NVAR (with TEM data the largest column
// of all entries), NVERT and, when it is -5 and the file is not one "RLT" channel,
// IDH := 0 in s; JCH, ECH, NAME_CH in tables; IDCH in obs (TEM data only). Writes the
// echo of the data file to the console and the column lines to the log. Stops the run
// with a message on a file it cannot use: an unknown magic, a record that is missing
// or cannot be read, a table limit (40 entries, columns 4 to 100), TEM identifiers that
// are not all recognised, a data file that cannot be opened.
void READ_PAR_FILE(common::fio::RecordSource& src, const std::string& parName, const std::string& folder,
                   CONTROL_SETTINGS& s, DRIVER_TABLES& tables, OBS_DATA& obs, ParFileResult& par,
                   common::fio::RecordSource& dataFile, common::IoContext& ctx);

// The standard-deviation records, from src's position: at most NVAR - NUMID records
// (NVAR as record 3 gives it), each a column and an identifier; those whose identifier
// has "R" first and "E" fourth are entries NUMID + 1, ... Stops early at the end of the
// file or a record that cannot be read. Only when exactly NCH were found do they
// count: NUMID grows by NCH and ISDCOL := 1; otherwise ECH is all zero again.
void LOAD_ECH(common::fio::RecordSource& src, const std::string& parName, int NCH, int NVAR,
              common::Array1<int>& ECH, common::Array1<std::string>& NAME_CH, int& NUMID, int& ISDCOL,
              common::IoContext& ctx);

}  // namespace kalvor::parameter_file
