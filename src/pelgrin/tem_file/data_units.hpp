#pragma once
// Data units of a TEM survey file (the UNITS keyword) and the factors that take channel
// values into the working unit of the moments, picovolts or picoteslas per ampere (per m^2
// of receiver area for voltages) times 1000, so that moments come out in pT.ms/A.
#include <string>

#include "common/arrays.hpp"
#include "common/io_context.hpp"
#include "pelgrin/tem_file/reader_state.hpp"

namespace pelgrin::tem_file {

// Identifies the units: TIMEPOWER 1 for dB/dt data (volts, and teslas per second), 0 for
// B-field data, -1 with NaN factors when the header names no units (then DATA_UNIT, DATATYPE
// and ERRFACTOR stay as they were). Sets st.ERRFACTOR; leaves st.SUPPRESSINFO as it found it.
void GETDATAUNITS(common::IoContext& ctx, ReaderState& st,
                  const common::Array2<std::string>& TEMVALS,
                  const common::Array1<std::string>& COLNDEFS, common::Array1<double>& CONV_FACTOR,
                  double& TIMEPOWER, bool UTEM, std::string& DATA_UNIT, std::string& DATATYPE);

// Prefix letter and base unit: all three factors become the prefix's factor to pico units.
void SETCONVERSIONFACTORNEW(common::IoContext& ctx, const std::string& DATA_UNIT,
                            common::Array1<double>& CONV_FACTOR, std::string& DATATYPE);

// Division by the transmitter current where the unit is not per ampere, the error factor,
// the factor 1000 and, for voltages not yet normalised, the division by the receiver areas.
void ADJUSTCONVERSIONFACTORNEW(common::IoContext& ctx, ReaderState& st, bool VOLTS,
                               const std::string& DATA_UNIT,
                               const common::Array2<std::string>& TEMVALS,
                               common::Array1<double>& CONV_FACTOR, double CURRENT);

// Variant for a unit taken from a data column (no caller): the unit text is used as given
// (UTEM data have their V turned into T in it); the current may come from a CURRENT column
// of the data record.
void GETDATACOLUNITS(common::IoContext& ctx, ReaderState& st,
                     const common::Array2<std::string>& TEMVALS,
                     common::Array1<double>& CONV_FACTOR, double& TIMEPOWER, bool UTEM,
                     std::string& UNIT, const std::string& RECORD, std::string& DATATYPE);

}  // namespace pelgrin::tem_file
