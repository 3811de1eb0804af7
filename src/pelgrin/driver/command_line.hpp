#pragma once
// Start-up of Pelgrin: banner, usage text, the command line and the output file name.
#include <string>
#include <vector>

#include "common/io_context.hpp"
#include "pelgrin/driver/run_settings.hpp"

namespace pelgrin::driver {

// The stamp of this build.
BUILD_STAMP current_build_stamp();

void print_banner(common::IoContext& ctx, const BUILD_STAMP& stamp);
void print_usage(common::IoContext& ctx);

// Reads argument 1 and the keywords (args without the program name; at least one).
// Sets the settings and the tolerances, the quiet flag, the file names, and prints
// the argument echo and the output-format report. Stops the run on a missing TEM
// file, an unreadable keyword value and NOAVERAGEIN. startFolder makes a relative
// TEM file name absolute.
void read_command_line(common::IoContext& ctx, const std::vector<std::string>& args,
                       const std::string& startFolder, RUN_SETTINGS& set, RUN_FILES& files,
                       bool& SUPPRESSINFO);

}  // namespace pelgrin::driver
