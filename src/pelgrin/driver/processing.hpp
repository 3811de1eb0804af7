#pragma once
// The processing phase of a conversion, from the averaged working file to the moment data
// file and the final report: survey-line table and per-component blocks, survey geometry,
// output form and transmitter, downhole rotation and channel order, moments and errors,
// the writer, the report.
#include <string>

#include "common/arrays.hpp"
#include "common/io_context.hpp"
#include "pelgrin/tem_file/reader_state.hpp"

namespace pelgrin::driver {

// What the earlier phases hand to the processing phase.
struct PROCESSING_INPUT {
    // Run settings (XREF, YREF, IADD and LSPAC are changed by the survey geometry).
    std::string OUTFMT;  // requested form: blank, "KALV2" or "KALV"
    bool AUV = true;
    int CHA = 0, CHB = 0;
    double DEC = 90.0, XREF = 0.0, YREF = 0.0;
    int IADD = 0;
    double LSPAC = 0.0;
    double TOLE = 1.0, TOLN = 1.0, TOLRL = 1.0;
    // Files: the averaged TEM-format file, argument 1 as typed, the moment data file.
    std::string TEMFILE = "temp3.tem", INFILE, OUTFILE;
    std::string BUILDDATE, BUILDTIME;
    int MULTILINECOUNT = 1;  // line records of a multi-line file, 1 for a single line
    // Averaged readings: raw moment error, component and proxy station of every group.
    common::Array1<double> AVGRAWRESLIMEPS;
    common::Array1<std::string> AVGCOMPONENT;
    common::Array1<double> AVGSTATION;
    // Moment errors and stations per output row, REPEATGROUPCOUNT rows cleared to 0.0.
    common::Array2<double> FINALEPS;
    common::Array1<double> FINALSTN;
    // Station column of the TEM file, for the final report.
    bool COLUMNPRESENTSTATION_YN = false;
    std::string STATIONCOLUMNNAME;
    int NAMEDSTATIONCOUNT = -999999;
};

// Runs the phase on the run's reader state; returns normally after the report (or after the
// writer under the quiet flag) and throws the fatal stop on any error.
void PROCESS_AVERAGED_FILE(common::IoContext& ctx, tem_file::ReaderState& st, PROCESSING_INPUT& in);

}  // namespace pelgrin::driver
