#pragma once
// Airborne data selection: at most one station per model column for each pass of the
// flight through it, the one whose transmitter-receiver midpoint lies nearest the
// column centre, moved so that its midpoint is that centre (the offset kept). The
// stations go to RESAMPLED_AEM.DAT, which then takes the data file's place; a file
// left by an earlier run is reused when it names the same data file and holds the
// driver's station count.
//
// RESAMPLED_AEM.DAT: record 1 the data file name (blanks trimmed); the NHEAD header
// records of the data file, each as 128 characters; the station count; then per
// station a line record (A4,1X,A60) "Line" and the identifier whenever the identifier
// changes, and the station record (3(F12.3,1X),k(F12.3,1X),I8), k = NCH + 3: receiver
// easting, northing (absolute), elevation, the NCH channel values, transmitter
// easting, northing (absolute), elevation, the station number. A value too wide for
// F12.3 is written in the narrowest field that holds it, after one blank.
#include <string>
#include <vector>

#include "common/arrays.hpp"
#include "common/fortran_io/record_source.hpp"
#include "common/io_context.hpp"
#include "kalvor/state/control_settings.hpp"
#include "kalvor/state/data_points.hpp"

namespace kalvor::parameter_file {

inline constexpr const char* RESAMPLED_FILE = "RESAMPLED_AEM.DAT";
inline constexpr double NO_ZREF = -999.25;  // ZREF of a column without a kept station

// NHEAD in: the header records before the first data record of the data file (the
// driver's first pass); out: the number of the record of RESAMPLED_AEM.DAT that holds
// the station count. NUMID, NAME_CH, JCH: the parameter-file entries (channels first);
// the transmitter position comes from the entries VDX/CLX, VDY/CLY, VDZ/CLZ. NVAR: the
// last column read from each data record. FILE4: the data file's name as the parameter
// file gives it. INEW out: 1 when the file was written now, 0 when reused. ITMAX -22,
// -23 and -32 always rewrite it (their weighting needs ZREF).
// data: the open data file on entry; RESAMPLED_AEM.DAT at its first record on return.
// folder: where RESAMPLED_AEM.DAT is (the working folder in the program). inputs: the
// run's input files, which RESAMPLED_AEM.DAT must not be.
// Sets NSTAT (the kept stations) when it writes the file, and ZREF (NLP + 1 entries:
// per column the mean receiver and transmitter elevation of its kept station, the last
// one when a column has several; NO_ZREF elsewhere and when the file is reused).
void SELECT_AEM_DATA(int& NHEAD, int NUMID, const common::Array1<std::string>& NAME_CH,
                     const common::Array1<int>& JCH, int NVAR, const std::string& FILE4, int& INEW, int ITMAX,
                     CONTROL_SETTINGS& s, DATA_POINTS& pts, common::fio::RecordSource& data,
                     const std::string& folder, const std::vector<std::string>& inputs, common::IoContext& ctx);

}  // namespace kalvor::parameter_file
