#pragma once
// The survey-line table of the processing phase: one row per survey line of the TEM file,
// loaded from the line end-point working file, with the bearing test that rejects lines
// not parallel to line 1, and the range of proxy station numbers met on every line (from
// the proxy-station working file). Two report files are left in the working folder.
#include <string>

#include "common/arrays.hpp"
#include "common/io_context.hpp"

namespace pelgrin::driver {

// One row per survey line, indexed by line number from 1.
struct SURVEY_LINES {
    common::Array1<double> LINESTARTEAST, LINESTARTNORTH, LINESTARTLEVEL;  // first reading
    common::Array1<double> LINEENDEAST, LINEENDNORTH, LINEENDLEVEL;        // last reading
    // Bearing of the end point seen from the start point, degrees clockwise from north.
    common::Array1<double> LINEBEARINGDEG;
    common::Array1<int> LINEINDEX;        // index read back; equals the row once checked
    common::Array1<std::string> LINENAME;  // from column 81 on: begins with a blank
    common::Array1<int> LINEKEEP;          // 1 kept, 0 rejected by the bearing test
    common::Array1<int> LINEPROXYSTNMIN, LINEPROXYSTNMAX, LINEPROXYSTNCOUNT;

    // Creates n rows with the start values (NaN, -999999, "noname", 1, 999999, -999999, 0).
    void create(int n);
    int rows() const { return int(LINEINDEX.size()); }
};

// The opening of the processing phase: the progress line and, for a multi-line file, the
// line count. (The header of the averaged file is read by the caller in between.)
void ANNOUNCE_PROCESSING(common::IoContext& ctx);
void REPORT_LINE_COUNT(common::IoContext& ctx, bool MULTILINE_YN, int MULTILINECOUNT);

// Loads MULTILINECOUNT rows from the end-point file, checks the line numbering, flags
// lines whose bearing differs from line 1's by more than 2.5 degrees (compared as angles),
// measures line 1 horizontally into FIRSTLINELENGTH, writes the reject-flag file, takes the
// proxy station range of every line and writes the station-count file.
// Stops the run on: no line row (MULTILINECOUNT 0), a short or unreadable end-point file,
// a line index out of sequence, a working file that cannot be opened.
void READ_SURVEY_LINES(common::IoContext& ctx, int MULTILINECOUNT, bool MULTILINE_YN, SURVEY_LINES& lines,
                       double& FIRSTLINELENGTH);

}  // namespace pelgrin::driver
