#pragma once
// The Sorvane run: airborne Geosoft XYZ data converted into a moment data file.
#include <string>
#include <vector>

#include "common/io_context.hpp"
#include "sorvane/driver/driver_state.hpp"

namespace sorvane::driver {

// Runs the phases in order; args are the command-line arguments without the program
// name; log is the file sink behind ctx.log, opened here on <stem>.LOG. Returns 0 at the
// end lines; fatal errors throw common::FatalStop after their message.
int run(common::IoContext& ctx, common::FileSink& log, const std::vector<std::string>& args);
// The same with a fixed build stamp and run date (exact-text tests).
int run(common::IoContext& ctx, common::FileSink& log, const std::vector<std::string>& args, const RUN_STAMP& stamp);

// The stamp of this build and today's date.
RUN_STAMP current_run_stamp();

}  // namespace sorvane::driver
