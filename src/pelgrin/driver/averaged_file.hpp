#pragma once
// The end of the averaging stretch: the averaged rows of temp3.tem, the survey-line
// end points and the proxy-station list, then the working files closed.
#include <string>
#include <vector>

#include "common/io_context.hpp"
#include "pelgrin/driver/cleaning_pass.hpp"
#include "pelgrin/driver/column_layout.hpp"
#include "pelgrin/driver/repeat_groups.hpp"

namespace pelgrin::driver {

// Writes the averaged rows into temp3.tem (prints "...writing temp3 file..."), has the
// line end points tabulated from the TEM file, writes temp_proxystation_list.txt and
// closes the TEM file, temp2.tem, temp3.tem and the list, in this order.
void write_averaged_files(common::IoContext& ctx, const CLEANED_HEADER& hdr, const COLUMN_LAYOUT& cols,
                          const REPEAT_GROUPS& grp, WORKING_FILES& work);

// One data row of temp3.tem for group g: line index, position, component, drill values,
// channel means (a channel without a valid reading as a lone "*"), moment error, station.
std::string averaged_row(const CLEANED_HEADER& hdr, const REPEAT_GROUPS& grp, int32_t g);

// The records of temp_proxystation_list.txt: the title, then one row per group.
std::vector<std::string> proxy_station_list(const CLEANED_HEADER& hdr, const COLUMN_LAYOUT& cols,
                                            const REPEAT_GROUPS& grp);
// The same records written one by one.
void write_proxy_station_list(const CLEANED_HEADER& hdr, const COLUMN_LAYOUT& cols, const REPEAT_GROUPS& grp,
                              common::fio::StreamRecordWriter& out);

}  // namespace pelgrin::driver
