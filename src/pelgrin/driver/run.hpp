#pragma once
// The Pelgrin run: one TEM survey file converted into a moment data file.
#include <string>
#include <vector>

#include "common/io_context.hpp"
#include "pelgrin/driver/run_settings.hpp"

namespace pelgrin::driver {

// Runs the phases in order; args are the command-line arguments without the program
// name. Returns the exit status (0 done or usage asked for, 1 no argument); fatal
// errors throw common::FatalStop after their message.
int run(common::IoContext& ctx, const std::vector<std::string>& args);
int run(common::IoContext& ctx, const std::vector<std::string>& args, const BUILD_STAMP& stamp);

}  // namespace pelgrin::driver
