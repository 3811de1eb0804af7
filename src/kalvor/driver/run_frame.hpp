#pragma once
// The frame of a run: start-up (banner, TOVO.LOG, the control file), the move of the
// log to the output model file's name, and the end of the run.
#include <string>
#include <vector>

#include "common/io_context.hpp"
#include "kalvor/driver/run_state.hpp"

namespace kalvor::driver {

inline constexpr double VERSION = 3.381;
inline constexpr const char* START_LOG = "TOVO.LOG";

// The name under which a file named in a control or parameter record is opened: blanks
// trimmed, "\" taken as "/".
std::string file_path(const std::string& name);

// Banner, TOVO.LOG, start time, and the control file opened on st.f.control. io.log must
// be st.f.log.
void start_up(RUN_STATE& st, common::IoContext& io, const std::vector<std::string>& args, const RUN_OPTIONS& opt);

// After control record 8: the log continues in OUTPFILE + ".LOG", which begins with a
// copy of TOVO.LOG (each line padded to 256 characters; a longer line copied whole).
// TOVO.LOG stays as it is.
void move_log(RUN_STATE& st, common::IoContext& io);

// The orderly end: the elapsed time (across midnight once) in the log, the files closed.
// Returns the exit status 0.
int end_of_run(RUN_STATE& st, common::IoContext& io, const RUN_OPTIONS& opt);

}  // namespace kalvor::driver
