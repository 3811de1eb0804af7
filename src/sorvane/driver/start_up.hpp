#pragma once
// Start-up of Sorvane: banner, usage text, the command line and the choice of the
// parameter file, the console prompt, the log file and the end lines.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/fortran_io/record_source.hpp"
#include "common/io_context.hpp"
#include "sorvane/driver/driver_state.hpp"

namespace sorvane::driver {

void print_banner(common::IoContext& ctx, const DRIVER_STATE& st);
// Printed for no argument and for "/?"; the run goes on.
void print_usage(common::IoContext& ctx);

// IDOT: the position (from 1) of the first "." of the last path component of name ("/"
// and "\" separate folders), 0 when that component has none.
int first_dot_of_name(std::string_view name);

// The parameter file from the command line (args without the program name) or the
// console prompt: sets PARFILE, IDOT and VIEWERLAUNCH and returns the file open at its
// first record.
common::fio::RecordSource open_parameter_file(common::IoContext& ctx, const std::vector<std::string>& args,
                                              DRIVER_STATE& st);

// Asks on the console for an existing file ("<PROMPT> [<DEFAULTNAME>] :"; an empty
// reply takes the default) until one is named, and opens it into unit. The end of
// console input stops the run with a message.
void OPENOLDFILEMOD(common::IoContext& ctx, std::optional<common::fio::RecordSource>& unit,
                    std::string_view DEFAULTNAME, std::string_view PROMPT, std::string& FNAME);

// <stem>.LOG: PARFILE up to the last "." of its name.
std::string log_file_name(std::string_view PARFILE);

// LOGFILE = <stem>.LOG, opened (rewritten) on log. A log name that is the parameter
// file itself or another input (dataFile, when known), or a log that cannot be opened,
// stops the run.
void open_log(common::IoContext& ctx, common::FileSink& log, DRIVER_STATE& st, const std::string& dataFile = "");

// Stops the run when a write to the log has failed since it was opened (the log keeps
// the failure until asked): "Error writing " and LOGFILE, "Sorvane stopped!" on the
// console. With close, the log is closed first and a failed close stops the run too. The
// console is flushed and checked as well (common::checkConsole): a console that cannot be
// written stops the run, its message left to the program's main.
void check_log(common::IoContext& ctx, common::FileSink& log, const DRIVER_STATE& st, bool close = false);

void print_end_lines(common::IoContext& ctx, const DRIVER_STATE& st);

}  // namespace sorvane::driver
