#pragma once
// HET_UNITS: heterogeneous units, whose cells are cut into sub-cells with a property
// and a flag each. The heterogeneous-unit list (LHET) and the control file's list
// (CF_LHET, CF_DZSC) and CELLSPERHU are driver-held: see DRIVER_TABLES.
#include "common/arrays.hpp"
#include "kalvor/state/limits.hpp"

namespace kalvor {

struct HET_UNITS {
    // Sub-cell thickness of each unit, indexed by unit number; 25000 m at start.
    common::Array1<double> DZSC = common::Array1<double>(MAX_UNITS, 25000.0);
    common::Array1<double> PHET = common::Array1<double>(1);   // (NHETC, at least 1) cell property
    common::Array1<double> PFLAG = common::Array1<double>(1);  // (NHETC, at least 1) unit + flag digit / 10
};

}  // namespace kalvor
