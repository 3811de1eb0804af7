#pragma once
// The end of the averaging stretch: the averaged rows of temp3.tem, the survey-line
// end points and the proxy-station list, then the working files closed.
#include "common/io_context.hpp"
#include "pelgrin/driver/cleaning_pass.hpp"
#include "pelgrin/driver/column_layout.hpp"
#include "pelgrin/driver/repeat_groups.hpp"

namespace pelgrin::driver {

void write_averaged_files(common::IoContext& ctx, const CLEANED_HEADER& hdr, const COLUMN_LAYOUT& cols,
                          const REPEAT_GROUPS& grp, WORKING_FILES& work);

}  // namespace pelgrin::driver
