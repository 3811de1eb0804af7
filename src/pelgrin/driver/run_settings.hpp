#pragma once
// Settings of one Pelgrin run, read from the command line, and the file names the run
// works with. Nothing is read from the environment or from a configuration file.
#include <string>

#include "common/published_file.hpp"

namespace pelgrin::driver {

// The command-line settings; each keyword sets the setting of its name. After the
// command line only the spacing and bearing phase changes XREF, YREF, IADD and LSPAC.
struct RUN_SETTINGS {
    std::string OUTFMT;        // requested moment file form: blank, "KALV2" or "KALV"
    bool AUV = true;           // positive A (along-hole) component: true = up the hole
    int CHA = 0;               // first channel to process; 0 = first channel of the file
    int CHB = 0;               // last channel to process; 0 = last channel of the file
    double PCERR = 0.0;        // data noise floor, percent of the reading
    double SDMIN = 0.0;        // minimum standard deviation, data units
    bool SUPPRESS = false;     // quiet run: the reader's quiet flag is set
    bool NOAVERAGEIN = false;  // skip input cleaning and averaging (refused, see read_command_line)
    bool NOAVERAGE = false;    // accepted and ignored
    double DEC = 90.0;         // bearing of the local x axis, degrees clockwise from north
    double XREF = 0.0;         // easting of the local origin
    double YREF = 0.0;         // northing of the local origin
    int IADD = 0;              // 1: add (XREF, YREF) to local coordinates
    double LSPAC = 0.0;        // survey line spacing; 0 = not given
    double TOL = -999.0;       // common position tolerance [m]; negative = not given
    double TOLE = 1.0;         // easting tolerance of the same-station test [m]
    double TOLN = 1.0;         // northing tolerance [m]
    double TOLRL = 1.0;        // elevation tolerance [m]
};

// The file names of the run.
struct RUN_FILES {
    // TEM file to process: argument 1 made absolute against the start folder; the
    // cleaning pass replaces it by "temp3.tem", the file of averaged readings.
    std::string TEMFILE;
    std::string INFILE;    // argument 1 exactly as typed (named by the final report)
    std::string OUTFILE;   // <folder><base>_MOM.XYZ beside the TEM file
    // How the moment data file is published, named when the run starts (empty name: named
    // when it is written).
    common::PUBLISHED_FILE OUTPUT;
};

// Build date ("Mmm dd yyyy") and time ("hh:mm:ss") shown in the banner.
struct BUILD_STAMP {
    std::string BUILDDATE;
    std::string BUILDTIME;
};

}  // namespace pelgrin::driver
