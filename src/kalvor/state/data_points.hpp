#pragma once
// DATA_POINTS: the stations, in data-file order, and the survey lines.
#include <string>

#include "common/arrays.hpp"
#include "kalvor/state/limits.hpp"

namespace kalvor {

struct DATA_POINTS {
    common::Array1<double> XG, YG;   // (NSTAT + 1) receiver easting and northing, relative
    common::Array1<double> ZG;       // (NSTAT + 1) receiver elevation
    common::Array1<int> LIX_STAT;    // (NSTAT + 1) column holding the station
    common::Array1<double> ZREF;     // (NLP + 1) airborne: mean Rx/Tx elevation per column, -999.25 if none
    // Survey-line identifiers, blank-padded to LINE_ID_LEN characters.
    common::Array1<std::string> LINE_ID =
        common::Array1<std::string>(MAX_LINES, std::string(LINE_ID_LEN, ' '));
    common::Array1<int> FIRST_STAT = common::Array1<int>(MAX_LINES);  // first station of each line
};

}  // namespace kalvor
