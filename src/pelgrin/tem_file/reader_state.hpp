#pragma once
// Shared state of Pelgrin's TEM file reader: the header of the TEM file read last, the survey
// settings derived from it, the error factors, the quiet flag and the downhole drill angles.
// The driver owns one ReaderState and passes it by reference to the reader, the transmitter
// geometry, the moment routines and the writer. Nothing here is global.
//
// Texts are held whole (no fixed length, no padding): a blank-padded comparison of the file's
// texts equals a comparison of the texts without trailing blanks.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/arrays.hpp"

namespace pelgrin::tem_file {

// Channel record of the header: the selected channels and where they stand in a data record.
struct TEM_CHANNEL_RECORD {
    bool FIRSTCHNNEGATIVEYN = false;     // first channel time of the file (before the window) < 0
    int FIRSTCHNCOL = 0;                 // data-record field of the first selected channel (1-based)
    int NCHN = 0;                        // number of selected channels
    std::string CHANNELCOUNTACTIVE_STR;  // NCHN as three digits with leading zeros ("025")
    std::string CHNTIMESSTR;             // the normalised centre-time record
    std::string CHNWIDTHSTR;             // the normalised width record
    common::Array1<double> CHNTIMES;     // centre delay times of the selected channels [s], NCHN
    common::Array1<double> CHNWDTHS;     // widths of the selected channels [s], NCHN
};

// Text record of the header: title, column names and the keyword/value table.
struct TEM_TEXT_RECORD {
    std::string TITLESTR;                // the title record
    std::string COLNDEFSSTR;             // the column-name record, upper case, single blanks
    common::Array1<std::string> COLNDEFS;  // the column names, in record order
    // Keyword/value table, 2 x N: row 1 keyword, row 2 value; upper case, in record order,
    // duplicates kept, blank columns possible at the end. Searched by the first match.
    common::Array2<std::string> TEMVALS;
};

// Header of the TEM file read last; both records are replaced whole by every header read.
struct TEM_HEADER {
    TEM_CHANNEL_RECORD channels;
    TEM_TEXT_RECORD text;
};

// Settings derived from the header of the TEM file read last (replaced whole by every read).
// Component order 1, 2, 3 = X, Y, Z (U, V, A in a downhole survey).
struct SURVEY_SETTINGS {
    // "ML" moving in-loop, "FL" fixed loop, "SL" Slingram, "DH" downhole; two zero characters
    // before the first header read (no configuration yet).
    std::string CONFIGURATION = std::string(2, '\0');
    // Exponent p of the delay time in the moment integrand: 1 for dB/dt data (volts),
    // 0 for B-field data (teslas), -1 when the units were not identified.
    double TIMEPOWER = 0.0;
    // Factor per component from the file's data units to the moment file's units;
    // NaN when the header names no units.
    common::Array1<double> CONVFACTOR = common::Array1<double>(3, 0.0);
};

// Number of values per station in DRILLANGLE: three per component.
inline constexpr int DRILLANGLE_VALUES = 9;
// Value of a drill angle that no record has written.
inline constexpr double DRILLANGLE_UNSET = -999.0;

// The buffers of data-record reading, kept from one record to the next so that a record
// costs no allocation.
struct DATA_RECORD_SCRATCH {
    std::vector<std::string_view> words;  // the record's words (views into the caller's text)
    std::vector<double> chn;
    std::vector<int> valid;
};

struct ReaderState {
    TEM_HEADER header;
    SURVEY_SETTINGS survey;
    // Factor per component from the driver's moment error to the error written to the moment
    // file; single precision as stored by the converter.
    common::Array1<float> ERRFACTOR = common::Array1<float>(3, 0.0f);
    bool SUPPRESSINFO = false;        // quiet flag: leaves out guarded notes and warnings
    bool SUPPRESSINFO_SAVED = false;  // the driver's copy of the quiet flag around a quiet stretch
    // Data kind: "dB/dt" or "B-field" once a header names its units.
    std::string DATATYPE = "UNKNOWN";
    // Drill angles of a downhole survey: DRILLANGLE(v, i), v = 1..9 (values 3c-2..3c belong to
    // component c: direction cosines east, north, vertical, or dip and azimuth), i = station
    // position (the i-th data record of each component). Created by the driver for "DH" surveys
    // only, every value DRILLANGLE_UNSET; absent otherwise.
    std::optional<common::Array2<double>> DRILLANGLE;
    DATA_RECORD_SCRATCH dataRecords;  // reader's own buffers, not part of the shared state

    // Creates DRILLANGLE with n stations, every value DRILLANGLE_UNSET.
    void allocateDrillAngle(int n) {
        DRILLANGLE.emplace(DRILLANGLE_VALUES, n, DRILLANGLE_UNSET);
    }
};

// Value of the first keyword of TEMVALS equal to name (upper case, trailing blanks ignored,
// leading blanks significant); empty when no keyword matches.
std::string GETTEMVAL(const TEM_HEADER& header, const std::string& name);

}  // namespace pelgrin::tem_file
