#pragma once
// The cleaning pass over the TEM file: working folder, working files, the pre-scans
// (downhole words, record count, channel-time records, survey lines) and the copy of
// the cleaned header records into temp2.tem, up to the column-name record.
#include <cstdint>
#include <string>

#include "common/arrays.hpp"
#include "common/io_context.hpp"
#include "pelgrin/driver/run_settings.hpp"
#include "pelgrin/driver/working_files.hpp"

namespace pelgrin::driver {

// Values the pass hands to the column look-up, the reading pass and the later phases.
struct CLEANED_HEADER {
    std::string WORKDIR;          // folder part of the TEM file name, made the working folder
    bool HEADERDOWNHOLE = false;  // the keyword record group names a downhole survey
    int64_t NRECTOTAL = 0;        // records of the TEM file, empty ones included
    std::string TIMESTEXT;        // first channel-time record, normalised
    std::string WIDTHSTEXT;       // second channel-time record, normalised
    int NTIMESRECORDS = 0;        // channel-time records accepted (0, 1 or 2)
    int NTIMES = 0;               // channel times read
    int NWIDTHS = 0;              // channel widths read
    // Channel centre times and widths [ms] in channel-column order, NaN beyond those read;
    // single precision as the moment errors use them.
    common::Array1<float> TMPCHANTIMES;
    common::Array1<float> TMPCHANTIMESDELTA;
    // 0: no record holds "LINE:"; 1: one survey line; else the number of line records
    // of a multi-line file (so also 1 when it holds exactly one).
    int64_t MULTILINECOUNT = 0;
    std::string MULTIFIRSTLINENAME;  // first survey line name, in the file's case
    std::string SINGLELINENAME;      // current survey line name (the reading pass updates it)
    float HEADERDIP = -999999.0f;    // drill-hole dip from the keyword record [deg]
    float HEADERAZ = -999999.0f;     // drill-hole azimuth from the keyword record [deg]
    bool DIPUPFLAG = false;          // the dip was given as DIPUP:
    bool HEADERDIPAZ = false;        // both dip and azimuth were given
    std::string CONFIGTEXT;          // value of CONFIG: in the keyword record
    int NRECREAD = 0;                // TEM file records read so far (1-based position)
    std::string RECIN;               // the cleaned column-name record
};

// Size of the channel time and width tables.
inline constexpr int CHANNEL_TABLE_SIZE = 1000;

// Runs the pass. files.TEMFILE (absolute) names the TEM file and becomes "temp3.tem".
// On return the TEM file is open after its column-name record, temp2.tem holds the
// cleaned header records and temp3.tem is open and empty.
void cleaning_pass(common::IoContext& ctx, RUN_FILES& files, CLEANED_HEADER& hdr, WORKING_FILES& work);

}  // namespace pelgrin::driver
