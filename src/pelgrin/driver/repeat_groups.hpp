#pragma once
// Proxy stations and repeat groups: readings of one survey line within the position
// tolerances share a station; those of one component among them form a repeat group,
// averaged into one reading with its error and the raw error of its moment.
#include <cstdint>
#include <string>

#include "common/arrays.hpp"
#include "common/io_context.hpp"
#include "pelgrin/driver/moment_output.hpp"
#include "pelgrin/driver/reading_table.hpp"
#include "pelgrin/driver/run_settings.hpp"
#include "pelgrin/tem_file/reader_state.hpp"

namespace pelgrin::driver {

// One averaged reading per repeat group, in the file order of each group's first reading.
struct REPEAT_GROUPS {
    int32_t REPEATGROUPCOUNT = 0;          // number of groups (0 without readings)
    common::Array1<double> AVGLINEINDEX;   // line index of the group's first reading
    common::Array1<double> AVGEAST, AVGNORTH, AVGLEVEL;  // position of the first reading
    common::Array1<double> AVGSTATION;     // proxy station of the first reading
    common::Array1<std::string> AVGCOMPONENT;
    // Drill-hole values of the first reading, NRECTOTAL rows, only for present columns.
    common::Array1<double> AVGDIP, AVGAZ;
    common::Array1<double> AVGDIRCOSE, AVGDIRCOSN, AVGDIRCOSZ;
    common::Array1<double> AVGDIRCOSA, AVGDIRCOSU, AVGDIRCOSV;
    common::Array2<double> AVGCHANNELDATA;   // (group, channel) mean of the valid values
    common::Array2<int32_t> AVGCOUNTVALUES;  // (group, channel) number of valid values
    common::Array2<double> AVGCHANNELEPS;    // (group, channel) RMS of the reading errors
    common::Array1<double> AVGRAWRESLIMEPS;  // raw error of the group's moment

    // Releases the channel tables (means, counts, errors) once temp3.tem holds them.
    void release_channels() {
        AVGCHANNELDATA.release();
        AVGCOUNTVALUES.release();
        AVGCHANNELEPS.release();
    }
};

// Proxy station numbers into PROXYSTN and TMPSTATION, then repeat groups into
// TMPREPEATIDENT (prints "...proxy station numbers..." and "...checking for repeats...").
void number_stations_and_groups(common::IoContext& ctx, const RUN_SETTINGS& set, READING_TABLE& tab);

// Sizes REPEAT_GROUPS and the per-group MOMENT_OUTPUT arrays, takes each group's first
// reading, sums and averages the channels with their reading errors (prints
// "...summing..." and "...averaging..."). The reading errors replace the values: the
// table's TMPCHANNELDATA becomes its TMPCHANNELSD.
void average_repeat_groups(common::IoContext& ctx, const RUN_SETTINGS& set, const COLUMN_LAYOUT& cols,
                           READING_TABLE& tab, REPEAT_GROUPS& grp, MOMENT_OUTPUT& out);

// Reads the header of temp2.tem again, quietly, to settle CHA, CHB and DATATYPE; the
// caller's quiet flag is restored.
void reread_working_header(common::IoContext& ctx, RUN_SETTINGS& set, tem_file::ReaderState& st,
                           WORKING_FILES& work);

// AVGRAWRESLIMEPS of every group over channels CHA..CHB (prints "...time integration...").
void raw_moment_errors(common::IoContext& ctx, const RUN_SETTINGS& set, const std::string& DATATYPE,
                       const CLEANED_HEADER& hdr, REPEAT_GROUPS& grp);

}  // namespace pelgrin::driver
