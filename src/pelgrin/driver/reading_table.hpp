#pragma once
// READING_TABLE: every accepted data record of the TEM file as one reading, all
// components in one table, in file order; and the reading pass that fills it.
#include <cstdint>
#include <string>

#include "common/arrays.hpp"
#include "common/io_context.hpp"
#include "pelgrin/driver/cleaning_pass.hpp"
#include "pelgrin/driver/column_layout.hpp"

namespace pelgrin::driver {

// Unassigned proxy station or repeat group.
inline constexpr int32_t UNASSIGNED = -999999;
// NAMEDSTATIONCOUNT before (or without) a station column.
inline constexpr int32_t NO_NAMED_STATIONS = -999999;

// Rows 1 .. DATAOUTPUTCOUNT hold readings; the table has NRECTOTAL rows, so at least
// one unfilled row (NaN, UNASSIGNED) follows the last reading. NaN marks a missing value.
struct READING_TABLE {
    common::Array1<double> TMPLINEINDEX;  // line records before the reading in the data section
    common::Array1<double> TMPEAST, TMPNORTH, TMPLEVEL;  // position [m]
    common::Array1<double> TMPSTATION;    // station item; later the proxy station number
    common::Array1<std::string> TMPCOMPONENT;  // component item, upper case
    common::Array2<double> TMPCHANNELDATA;     // (reading, channel) as in the file
    common::Array1<int32_t> TMPREPEATIDENT;    // repeat group of the reading
    common::Array2<double> TMPCHANNELSD;       // (reading, channel) reading error, from the averaging
    common::Array1<int32_t> PROXYSTN;          // proxy station number
    // Drill-hole values; each allocated only when its column exists (else empty).
    common::Array1<double> TMPDIP, TMPAZ;
    common::Array1<double> TMPDIRCOSE, TMPDIRCOSN, TMPDIRCOSZ;
    common::Array1<double> TMPDIRCOSA, TMPDIRCOSU, TMPDIRCOSV;
    int64_t DATAOUTPUTCOUNT = 0;               // rows filled
    int32_t NAMEDSTATIONCOUNT = NO_NAMED_STATIONS;  // named stations on input

    // Allocates every array with nrec rows and the fill values; the drill-hole arrays
    // only for the columns present.
    void allocate(int64_t nrec, int64_t nchannels, const COLUMN_LAYOUT& cols);
    // Releases every reading (the counts stay): no phase after the averaging reads them.
    void release_readings();
};

// The reading pass: copies the header of temp2.tem into temp3.tem, writes both column
// records and the comment records after the column-name record, then reads every data
// record into the table and a temp2.tem row, and counts the named stations.
void read_data_records(common::IoContext& ctx, CLEANED_HEADER& hdr, const COLUMN_LAYOUT& cols,
                       WORKING_FILES& work, READING_TABLE& tab);

// NAMEDSTATIONCOUNT of a list of line/station pair records: a pair counts once per run
// of identical consecutive records.
int32_t count_named_stations(const std::vector<std::string>& pairs);

}  // namespace pelgrin::driver
