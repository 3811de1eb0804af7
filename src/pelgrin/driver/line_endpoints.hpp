#pragma once
// The working file of survey-line end points (temp_line_endpoints.txt): for every
// survey line of a TEM file, in file order, the easting, northing and level of its
// first and last data records, the azimuth from the first to the last, its index and
// its name. The driver reads it back to describe each line.
#include <string>

#include "common/fortran_io/record_source.hpp"
#include "common/io_context.hpp"

namespace pelgrin::driver {

// Reads the TEM file from INUNIT's current position (the caller rewinds it) and
// writes ENDPOINTSFILE (created or replaced): three title records, then one record
// per line laid out as (6F10.1,F10.2,I10,1X,A); an item too wide for its field is
// written whole after a blank. The first record holding "LINE:" decides the survey
// kind: MULTI or MULTIPLE starts a multi-line file, whose lines are the line records
// after it; otherwise the single line is named by the "LINE:" key of the second header
// block, and its data follow the column-name record.
// COLNUMEAST, COLNUMNORTH, COLNUMLEVEL are 1-based item numbers in a data record;
// COLNUMLEVEL 0 means no level column (levels 0.0). Items are never cut, so ITEMLEN
// only documents the caller's item length. Data records whose coordinates cannot be
// read are passed over. INUNIT is left after the last record read.
// Fatal stops (through STOPONERROR): a single-line file without a line name, a line
// without any data record, an end-points file that cannot be written.
void GETSURVEYLINEENDPOINTS(common::IoContext& ctx, common::fio::RecordSource& INUNIT,
                            const std::string& ENDPOINTSFILE, int ITEMLEN, int COLNUMEAST, int COLNUMNORTH,
                            int COLNUMLEVEL);

}  // namespace pelgrin::driver
