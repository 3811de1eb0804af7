#pragma once
// UNIT_TABLE: the units of the model. Every array keeps 99 entries (JMAG 3 x 100)
// whatever form the table was read in; entries 1 ... NUNITS are used, and what a
// short-form table does not set stays 0. Properties are in the units of the data
// type (conductivity in mS/m for TEM data).
#include <string>

#include "common/arrays.hpp"
#include "kalvor/state/limits.hpp"

namespace kalvor {

struct UNIT_TABLE {
    common::Array1<double> DENS = common::Array1<double>(MAX_UNITS);  // property of the unit
    common::Array1<double> DMIN = common::Array1<double>(MAX_UNITS);  // lower bound
    common::Array1<double> DMAX = common::Array1<double>(MAX_UNITS);  // upper bound
    common::Array1<double> Q = common::Array1<double>(MAX_UNITS);     // factor (long form)
    common::Array1<double> QDEC = common::Array1<double>(MAX_UNITS);  // angle in degrees (long form)
    common::Array1<double> QINC = common::Array1<double>(MAX_UNITS);  // angle in degrees (long form)
    common::Array2<double> JMAG = common::Array2<double>(3, MAX_JMAG_UNITS);  // per-unit direction vector
    // Unit names, blank-padded to STRAT_LEN characters.
    common::Array1<std::string> STRAT =
        common::Array1<std::string>(MAX_UNITS, std::string(STRAT_LEN, ' '));
    common::Array1<int> KZERO = common::Array1<int>(MAX_UNITS);  // magnetic flags
    common::Array1<int> NEGS = common::Array1<int>(MAX_UNITS);
    common::Array1<int> IDD = common::Array1<int>(MAX_UNITS);    // index among the free units, 0 = fixed
};

}  // namespace kalvor
