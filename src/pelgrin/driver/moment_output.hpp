#pragma once
// MOMENT_OUTPUT: what the moment data file reports, row by row. The averaging phase
// sizes the per-group arrays (one row per repeat group) and clears them; the moment
// phase fills them and adds the per-station moment arrays.
#include <string>

#include "common/arrays.hpp"

namespace pelgrin::driver {

struct MOMENT_OUTPUT {
    // Output rows (one per station common to all present components).
    common::Array1<double> EAST, NRTH, LEVL;  // receiver position, local frame [m]
    common::Array1<double> STNS;              // proxy station number of the row
    common::Array1<double> MOMX, MOMY, MOMZ;  // moment per present component (X/U, Y/V, Z/A)
    // Sized with REPEATGROUPCOUNT rows by the averaging phase, cleared to 0.0.
    common::Array2<double> FINALEPS;          // (row, component 1..3): moment error
    common::Array1<double> FINALSTN;          // station of the row as found among the averaged readings
    // Averaged readings, one per repeat group (sized by the averaging phase).
    common::Array1<double> FINALRESLIMEPS;    // raw moment error of the averaged reading (cleared)
    common::Array1<std::string> FINALCOMPONENT;  // component of the averaged reading (sized only)
    common::Array1<double> FINALSTATION;      // proxy station of the averaged reading (cleared)
    int NSTATIONSOUT = 0;                     // number of output rows
};

}  // namespace pelgrin::driver
