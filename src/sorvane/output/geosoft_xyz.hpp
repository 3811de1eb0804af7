#pragma once
// Openers of the conductivity-depth (CDI) result files in Geosoft XYZ form: one file per
// flightline, one for all lines with the line as a column, and one array-channel file.
// Each writes a comment header holding a copy of the whole input parameter file and
// leaves the file open for data records. No run of the program writes these files.
#include <string_view>

#include "common/fortran_io/record_source.hpp"
#include "common/io_context.hpp"

namespace sorvane::output {

// <stem>_<LINENUMBER>.xyz; the stem is PARFIL up to the character before its dot at IDOT.
// unit is closed first if open; par (the parameter file) is rewound and copied to its end.
// False when the file cannot be opened.
bool OPENGEOSOFTXYZ(common::FileSink& unit, std::string_view PARFIL, int IDOT, int LINENUMBER,
                    std::string_view RUNDATE, std::string_view RUNTIME, common::fio::RecordSource& par);
// <stem>_line_channel.xyz.
bool OPENGEOSOFTXYZL(common::FileSink& unit, std::string_view PARFIL, int IDOT, std::string_view RUNDATE,
                     std::string_view RUNTIME, common::fio::RecordSource& par);
// <stem>_array.XYZ with four groups of NCHANNELS columns (1 to 999 channels).
bool OPENGEOSOFTXYZA(common::FileSink& unit, std::string_view PARFIL, int IDOT, int NCHANNELS,
                     std::string_view RUNDATE, std::string_view RUNTIME, common::fio::RecordSource& par);

}  // namespace sorvane::output
