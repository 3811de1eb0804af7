#pragma once
// Tables owned by the driver and passed by reference to the routines that fill or
// read them: per-column parameter and interface indices, the heterogeneous-unit
// lists, loop names, channel tables, one data record's values and the parameter update.
#include <string>

#include "common/arrays.hpp"
#include "kalvor/state/limits.hpp"

namespace kalvor {

struct DRIVER_TABLES {
    common::Array1<int> ICELL_LIX = common::Array1<int>(1);  // (NLP + 1 or 1) first parameter per column
    common::Array1<int> INTF_LIX = common::Array1<int>(1);   // (NLP or 1) IFL number of interface 2 per column
    common::Array1<int> LHET = common::Array1<int>(MAX_UNITS);      // listed heterogeneous units (sign kept)
    common::Array1<int> CF_LHET = common::Array1<int>(MAX_UNITS);   // control file's heterogeneous units
    common::Array1<double> CF_DZSC = common::Array1<double>(MAX_UNITS);  // and their sub-cell thicknesses
    int NCF_HET = 0;  // entries of CF_LHET in use
    common::Array1<int> CELLSPERHU = common::Array1<int>(MAX_UNITS);  // heterogeneous cells per unit
    // Loop names, blank-padded to LOOP_ID_LEN characters.
    common::Array1<std::string> LOOP_ID =
        common::Array1<std::string>(MAX_LOOPS, std::string(LOOP_ID_LEN, ' '));
    // Channel identifiers, blank-padded to NAME_CH_LEN characters.
    common::Array1<std::string> NAME_CH =
        common::Array1<std::string>(MAX_CHANNELS, std::string(NAME_CH_LEN, ' '));
    common::Array1<int> JCH = common::Array1<int>(MAX_CHANNELS);  // data column of each channel
    common::Array1<int> ECH = common::Array1<int>(MAX_CHANNELS);  // standard-deviation column, 0 if none
    common::Array1<double> VCH = common::Array1<double>(MAX_VALUES);  // values of one data record
    common::Array1<double> SOLN;  // (max(NPAR, NLP)) parameter update of one iteration
};

}  // namespace kalvor
