#pragma once
// The header reader of a TEM survey file: title, keyword/value record and column names, with
// the two times records before, between or after them, into TEM_HEADER and SURVEY_SETTINGS.
#include <string>

#include "common/io_context.hpp"
#include "pelgrin/tem_file/header_records.hpp"
#include "pelgrin/tem_file/reader_state.hpp"

namespace pelgrin::tem_file {

// Reads the header from the channel's current record on and leaves the channel after the
// last header record. Applies the channel window CHA..CHB (0 = first / last channel of the
// file; on return the channels used), detects UTEM data, sets NRCOLHEADERS (words of the
// column-name record), DATATYPE, the largest receiver area and st.ERRFACTOR; replaces
// st.header and st.survey whole at its end (a read that stops leaves them as they were).
void GETTEMHEADER(common::IoContext& ctx, ReaderState& st, TemFileChannel& ch,
                  const std::string& fileName, bool& UTEM, int& CHA, int& CHB, int& NRCOLHEADERS,
                  std::string& DATATYPE, double& largestRxArea);

}  // namespace pelgrin::tem_file
