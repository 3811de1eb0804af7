#pragma once
// The optional rotation record "#ROTATE#" at the end of the input parameter file: the
// bearing of local east and the local origin of survey-line coordinates, or the bearing
// -999, which asks data pass 1 to take bearing and origin from the first line.
#include "common/fortran_io/record_source.hpp"
#include "common/io_context.hpp"
#include "sorvane/parameters/aem_parameters.hpp"

namespace sorvane::parameters {

// Reads the next record of par (the last thing read from the file) into ROT; without a
// rotation record ROT keeps no rotation. Logs "ROTLOC=" and the keyword.
void READROTATIONRECORD(common::IoContext& ctx, common::fio::RecordSource& par, ROTATION_SETTINGS& ROT);

}  // namespace sorvane::parameters
