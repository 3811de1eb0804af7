#pragma once
// The channel block of the input parameter file: one record per time channel (centre
// time and width in microseconds, optionally a relative error in percent and an absolute
// error in data units), converted to seconds with the pulse shift of the system.
#include <string_view>

#include "common/fortran_io/record_source.hpp"
#include "common/io_context.hpp"
#include "sorvane/parameters/aem_parameters.hpp"

namespace sorvane::parameters {

// Reads the NCHNL channel records from par (at the first of them), writes the width echo
// to the log, scales Z, sets TWINSTART, TWINEND, DTMIN, and converts TIMES and CHW to
// seconds (SETPULSETIMING gives the time origin, PULSE in seconds and WPULSE).
void READCHANNELBLOCK(common::IoContext& ctx, common::fio::RecordSource& par, AEM_PARAMETERS& P,
                      std::string_view PARFILE);

}  // namespace sorvane::parameters
