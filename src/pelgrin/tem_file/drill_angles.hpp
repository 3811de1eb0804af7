#pragma once
// Drill-hole orientation per station of a downhole survey: direction cosines (DIRCOSE,
// DIRCOSN, DIRCOSZ columns), dip and azimuth columns (DIP, AZIMUTH), or one dip and azimuth
// for the whole hole from the header keywords DIP and AZIMUTH.
#include <string>
#include <vector>

#include "common/io_context.hpp"
#include "pelgrin/tem_file/reader_state.hpp"

namespace pelgrin::tem_file {

// Kind of drill-angle information: "COSDIR" (ICOL = the three direction-cosine columns),
// "DIPAZM" (ICOL = the DIP and AZIMUTH columns, or empty when the header gives them), or
// empty (no drill-angle information; ICOL empty).
void GETDRILLCOL(const TEM_HEADER& header, std::vector<int>& ICOL, std::string& kind);

// Stores the drill angles of one data record of component ICOMP (1..3) into station
// RECORDINDEX of st.DRILLANGLE (values 3c-2..3c). TABs of the record become blanks in the
// caller's text.
void GETDRILLANGLES(common::IoContext& ctx, ReaderState& st, std::string& record, int RECORDINDEX,
                    int ICOMP);

// Header dip and azimuth into station index of st.DRILLANGLE (values 1, 4, 7 and 2, 5, 8).
// status 0 when both read as numbers. The second argument is not used.
void GETDRILLHEAD(ReaderState& st, int index, int second, int& status);

}  // namespace pelgrin::tem_file
