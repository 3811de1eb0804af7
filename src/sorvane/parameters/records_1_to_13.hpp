#pragma once
// Records 1 to 13 of the input parameter file: identifier, title, data file, values per
// data record, column numbers, line and coordinate windows, data type, skip and lag,
// transmitter, pulse and system, component mode, geometry. The data file is opened.
#include <optional>
#include <string_view>

#include "common/fortran_io/record_source.hpp"
#include "common/fortran_io/stream_record_reader.hpp"
#include "common/io_context.hpp"
#include "sorvane/parameters/aem_parameters.hpp"

namespace sorvane::parameters {

// Reads the records from par (at its first record), fills the record-1-to-13 fields and
// the derived counts of P, writes the echo to ctx.log, and opens the data file into data.
// PARFILE names the parameter file (its folder holds the data file of a viewer launch).
void read_records_1_to_13(common::IoContext& ctx, common::fio::RecordSource& par, std::string_view PARFILE,
                          bool VIEWERLAUNCH, AEM_PARAMETERS& P, std::optional<common::fio::StreamRecordReader>& data);

// The data file that record 3 names (as read_records_1_to_13 will take it), found before
// the log is opened so that the log never overwrites it; par is rewound. Empty when the
// file is too short.
std::string peek_data_file(common::fio::RecordSource& par, std::string_view PARFILE, bool VIEWERLAUNCH);

// The checks that follow record 13: binary input refused, the table limits (columns in
// 1..500, 1..150 channels, a third block only with a second, a positive IDAT 1 or 2) and
// the MODE values that produce no moments. Each failure stops the run naming the file.
void check_records_1_to_13(common::IoContext& ctx, std::string_view PARFILE, const AEM_PARAMETERS& P);

}  // namespace sorvane::parameters
