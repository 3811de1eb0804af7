#pragma once
// The Kalvor run, from the control file named on the command line.
#include <string>
#include <vector>

#include "common/io_context.hpp"
#include "kalvor/driver/run_state.hpp"

namespace kalvor::driver {

// Runs the steps in order; args are the command-line arguments without the program name
// (argument 1 is the control file). The log goes to the run's own log file; ctx gives
// the console and the terminal. Returns 0 at the orderly end; a fatal stop throws
// common::FatalStop after its message.
int run(common::IoContext& ctx, const std::vector<std::string>& args);
int run(common::IoContext& ctx, const std::vector<std::string>& args, const RUN_OPTIONS& opt);
// The same on a state the caller owns and can look into afterwards.
int run(common::IoContext& ctx, const std::vector<std::string>& args, const RUN_OPTIONS& opt, RUN_STATE& st);

}  // namespace kalvor::driver
