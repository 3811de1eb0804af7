#pragma once
// The closing console report of a conversion: why the count of named stations on input may
// differ from the count of proxy stations written, with the same-station tolerances, and
// the names of the input and output files. Nothing under the quiet flag.
#include <string>

#include "common/io_context.hpp"

namespace pelgrin::driver {

// STATIONCOLUMNNAME: the station column's name (used when COLUMNPRESENTSTATION_YN).
void FINAL_REPORT(common::IoContext& ctx, bool SUPPRESSINFO, bool COLUMNPRESENTSTATION_YN,
                  const std::string& STATIONCOLUMNNAME, int NAMEDSTATIONCOUNT, int NSTATIONSOUT, double TOLE,
                  double TOLN, double TOLRL, const std::string& INFILE, const std::string& OUTFILE);

}  // namespace pelgrin::driver
