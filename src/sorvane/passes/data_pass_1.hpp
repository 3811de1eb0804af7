#pragma once
// Data pass 1: one reading of the airborne data file that classifies every record,
// selects the data records in the line and coordinate windows, divides them into
// flightlines and gathers the survey geometry; it ends with the summary header records of
// the moment data file. It computes no moments.
#include "common/fortran_io/stream_record_reader.hpp"
#include "common/io_context.hpp"
#include "sorvane/output/moment_file.hpp"
#include "sorvane/parameters/aem_parameters.hpp"
#include "sorvane/passes/data_records.hpp"
#include "sorvane/passes/survey_geometry.hpp"

namespace sorvane::passes {

// Reads data from its current position (the start) to the end of the file or to the first
// record of a line above LMAX. May raise P.NVAR and complete ROT from the first line; sets
// LINEREC when the file has line records; fills geo and writes header records 10 to 20.
void DATA_PASS_1(common::IoContext& ctx, common::fio::StreamRecordReader& data, parameters::AEM_PARAMETERS& P,
                 parameters::ROTATION_SETTINGS& ROT, output::MOMENT_FILE& mom, SURVEY_GEOMETRY& geo, bool& LINEREC,
                 DATA_RECORD& r);

// The stops shared by both passes: more words than a record may hold, a line record
// without an integer line number, more lines than the labels hold.
void check_word_count(common::IoContext& ctx, const common::fio::StreamRecordReader& data, const DATA_RECORD& r);
int line_record_or_stop(common::IoContext& ctx, const common::fio::StreamRecordReader& data, const DATA_RECORD& r,
                        int LINE);

}  // namespace sorvane::passes
