#pragma once
// The processing phase of a conversion, from the averaged working file to the moment data
// file and the final report: survey-line table and per-component blocks, survey geometry,
// output form and transmitter, downhole rotation and channel order, moments and errors,
// the writer, the report.
#include <string>

#include "common/io_context.hpp"
#include "pelgrin/driver/column_layout.hpp"
#include "pelgrin/driver/moment_output.hpp"
#include "pelgrin/driver/repeat_groups.hpp"
#include "pelgrin/driver/run_settings.hpp"
#include "pelgrin/tem_file/reader_state.hpp"

namespace pelgrin::driver {

// Runs the phase on files.TEMFILE (the averaged working file) in the working folder with
// its line files. set: the run's settings (XREF, YREF, IADD, LSPAC and OUTFMT are settled
// here); MULTILINECOUNT: line records of a multi-line file (1 for a single line); cols and
// NAMEDSTATIONCOUNT: the station column, for the final report; grp: the averaged readings;
// out: the rows of the moment data file (its error arrays sized by the averaging).
// Returns after the report (after the writer under the quiet flag); stops on any error.
void PROCESS_AVERAGED_FILE(common::IoContext& ctx, tem_file::ReaderState& st, RUN_SETTINGS& set,
                           const RUN_FILES& files, const BUILD_STAMP& stamp, int MULTILINECOUNT,
                           const COLUMN_LAYOUT& cols, int NAMEDSTATIONCOUNT, const REPEAT_GROUPS& grp,
                           MOMENT_OUTPUT& out);

}  // namespace pelgrin::driver
