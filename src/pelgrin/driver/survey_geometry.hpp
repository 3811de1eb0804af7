#pragma once
// Geometry of the survey from its first line and its stations: the along-line station
// spacing and the line spacing, the bearing of the local x axis with the local origin and
// the rotation of the stations into that frame, the extents of the rotated stations, the
// line direction used by the transmitter set-up, and for Slingram surveys the signed
// transmitter-receiver separation along the line.
#include <array>
#include <string>

#include "common/arrays.hpp"
#include "common/io_context.hpp"
#include "pelgrin/output/moment_file.hpp"
#include "pelgrin/tem_file/reader_state.hpp"

namespace pelgrin::driver {

struct SURVEY_LINES;

// Trigonometric functions of angles in degrees.
double sind(double deg);
double cosd(double deg);
double atand(double x);
double atan2d(double y, double x);

struct SURVEY_GEOMETRY {
    double DELTAEAST = 0.0, DELTANORTH = 0.0, DELTALEVEL = 0.0;  // end minus start of line 1
    double STATIONSPACING = 0.0;  // along-line spacing, a whole number (possibly widened)
    int SAMFLAG = 0;              // 1 when widened to a fifth of the line spacing
    double DECUSED = 90.0, DECCOPY = 90.0;  // bearing of the local x axis, degrees from north
    double SINDEC = 1.0, COSDEC = 0.0;
    double EASTMIN = 1.0e10, EASTMAX = -1.0e10, NORTHMIN = 1.0e10, NORTHMAX = -1.0e10;
    std::string LINEDIRECTIONFLAG = "??";  // "EW", "NS" or "??"
    std::array<float, 2> TxRxSeparationAlong{0.0f, 0.0f};  // Slingram: (east, north)
    float SEP = 0.0f;
    // The transform that took the receivers into the output frame; the loop follows it.
    output::RECEIVER_TRANSFORM rxTransform;
};

// Settles the geometry from row 1 of the line table and the station arrays. DEC is the
// requested bearing (-999: the data's own); XREF, YREF, IADD and LSPAC are the run's settings
// and are changed as the geometry requires (origin at the first station, IADD 0, LSPAC 100
// downhole). EAST and NRTH are rotated in place when a rotation applies.
// Stops on fewer than 2 stations on line 1, a value beyond the integer range, and the
// Slingram faults (angled single line, no direction, no or unreadable SEP).
void SET_SURVEY_GEOMETRY(common::IoContext& ctx, const tem_file::ReaderState& st, const SURVEY_LINES& lines,
                         bool MULTILINE_YN, double DEC, double& XREF, double& YREF, int& IADD, double& LSPAC,
                         common::Array1<double>& EAST, common::Array1<double>& NRTH, SURVEY_GEOMETRY& g);

}  // namespace pelgrin::driver
