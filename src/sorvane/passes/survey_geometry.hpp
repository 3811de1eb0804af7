#pragma once
// The geometry of the selected flightlines: rotation into survey-line coordinates (local
// east along a bearing, about a local origin), bearing and origin from the first line when
// asked for, the reference direction that tells in which direction each line was flown,
// the line labels, the data extents, the line spacing, the prism dimensions and the model
// extents, and the header records of the moment data file that carry them.
#include <string>
#include <vector>

#include "common/io_context.hpp"
#include "sorvane/output/moment_file.hpp"
#include "sorvane/parameters/aem_parameters.hpp"

namespace sorvane::passes {

constexpr int MAXLINES = 1000;  // labels of the moment data file's "Line " records

// The label of one line ("10>", "20<": the number, then "<" when it was flown against the
// reference direction) and its number, so that data pass 2 finds it by number.
struct LINE_LABEL {
    std::string text;  // 10 characters, or wider for a number of more than 8 characters
    int LINE = 0;
};

// What data pass 1 gathers for the summary header records.
struct SURVEY_GEOMETRY {
    int LCOUNT = 0;       // lines accepted
    int NUMTXALT = 0;     // selected data records
    double ALTSUM = 0, RXALTSUM = 0;  // altitude sums over the selected records with a value
    int NALT = 0, NRXALT = 0;         // how many of them had a value
    double ALTEST = -999.25;          // system altitude estimate, metres
    double XLOW = 1e10, XHIGH = -1e10, YLOW = 1e10, YHIGH = -1e10;  // data extents, line coordinates
    double ACRMIN = 1e10, ACRMAX = -1e10;  // across-line coordinates of the lines' first records
    int LINESPACING = 0;                   // whole metres, after the estimate
    bool firstLineDone = false;
    double SINEFIRSTLINEBEARING = 0, COSFIRSTLINEBEARING = 0, FIRSTLINELENGTH = 0;
    float DIMALONG = 0, PADACROSS = 0, PADALONG = 0;
    float XMODMIN = -999.25f, XMODMAX = -999.25f, YMODMIN = -999.25f, YMODMAX = -999.25f;
    std::vector<LINE_LABEL> LINELABEL;
};

// Rotation about (X0, Y0): XL = SIN*DX + COS*DY (local east), YL = SIN*DY - COS*DX (local
// north); MODE 1 adds the origin back.
void LOCAL(double X, double Y, double SIN, double COS, double X0, double Y0, int MODE, double& XL, double& YL);

// The label of line N for a direction whose dot product with the reference direction is
// DOT: the number left-adjusted, then ">" (or "<" for DOT below 0), blank padded to 10.
std::string line_label(int N, double DOT);

// The label of line LINE by the sign of (DISTX, DISTY) along (ST, CT), with two log lines.
// Nothing calls it: data pass 1 builds its labels itself.
void DIR_ADVANCE(common::IoContext& ctx, double DISTX, double DISTY, double ST, double CT, int LINE,
                 std::string& STRING);

// The first-line step (first line from (XQ, YQ) to (X1, Y1)): bearing and origin from it
// when IDEF is 1 (console lines and header records 10 to 12), and the reference direction
// from it when there is no rotation.
void first_line_step(common::IoContext& ctx, output::MOMENT_FILE& mom, parameters::ROTATION_SETTINGS& ROT,
                     SURVEY_GEOMETRY& geo, double XQ, double YQ, double X1, double Y1);

// The label and data extents of a line that ends (first point (XQ, YQ), last (X1, Y1)).
void close_line(const parameters::ROTATION_SETTINGS& ROT, SURVEY_GEOMETRY& geo, int LINEQ, double XQ, double YQ,
                double X1, double Y1);

// The across-line coordinate of a line's first point, which widens the across-line span.
void add_across_line_point(const parameters::ROTATION_SETTINGS& ROT, SURVEY_GEOMETRY& geo, double X, double Y);

// The summary after the scan: header records 13 to 19 (and 14 again), the altitude
// estimate from the sums, the line spacing, the prism dimensions and the model extents.
// anySelected is false when no record passed the selection. colonWarning prints its
// warning right after the altitude record.
void end_of_pass_summary(common::IoContext& ctx, output::MOMENT_FILE& mom, const parameters::AEM_PARAMETERS& P,
                         const parameters::ROTATION_SETTINGS& ROT, SURVEY_GEOMETRY& geo, bool anySelected,
                         bool colonWarning);

}  // namespace sorvane::passes
