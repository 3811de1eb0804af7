#pragma once
// The frame of a run: start-up (banner, the control file), TOVO.LOG, the move of the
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

// Banner, start time, and the control file opened on st.f.control. io.log must be
// st.f.log, which holds the log lines until create_start_log() gives it TOVO.LOG.
void start_up(RUN_STATE& st, common::IoContext& io, const std::vector<std::string>& args, const RUN_OPTIONS& opt);

// Once the control file has named the inputs: stops the run when TOVO.LOG is one of
// them, else creates TOVO.LOG with the lines held since start-up ("Could not open log
// file for writing." when it cannot be created).
void create_start_log(RUN_STATE& st, common::IoContext& io);

// At a stop before create_start_log(): TOVO.LOG receives the held lines unless it is one
// of the inputs named so far (then they are dropped and the input stays as it was).
void release_start_log(RUN_STATE& st, common::IoContext& io);

// After control record 8: the log continues in OUTPFILE + ".LOG", which begins with a
// copy of TOVO.LOG (each line padded to 256 characters; a longer line copied whole).
// TOVO.LOG stays as it is.
void move_log(RUN_STATE& st, common::IoContext& io);

// The stop for a log whose write, flush or close failed (a full disk): "**** Error writing
// log file: STOP called ****" and the file's name, on the console only (the log is the file
// that failed).
[[noreturn]] void log_write_error(common::IoContext& io, const std::string& logName);

// Stops the run when a write to the log has failed since the log was opened. The log keeps
// such a failure instead of stopping at once, as worker threads write it too; the driver
// asks here between the steps of the run, outside every parallel region, so that a run
// stops within the step in which its log failed and before it writes anything more. The
// console is flushed and checked here too (common::checkConsole): a console that cannot be
// written stops the run as well, its message left to the program's main.
void check_log(RUN_STATE& st, common::IoContext& io);

// The orderly end: the elapsed time (across midnight once) in the log, the files closed.
// Returns the exit status 0, only when every file the run wrote was closed whole: a close
// that fails stops the run naming the file ("**** Error writing " and its name, or the log's
// own stop).
int end_of_run(RUN_STATE& st, common::IoContext& io, const RUN_OPTIONS& opt);

}  // namespace kalvor::driver
