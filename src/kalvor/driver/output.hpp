#pragma once
// The driver's console and log lines and its exits. Lines are in list form (one blank,
// then the items: common::fio::freeLine) or laid out by an edit list
// (common::fio::formatLine). A line for "console and log" goes to the console first.
#include <functional>
#include <string>
#include <vector>

#include "common/fortran_io/record_source.hpp"
#include "common/fortran_io/status.hpp"
#include "common/io_context.hpp"
#include "kalvor/utilities/utilities.hpp"

namespace kalvor::driver {

using Lines = std::vector<std::string>;

// One line on the console, then the same line in the log.
void say(common::IoContext& io, const std::string& line);

// A fatal exit that waits for Enter: the console lines, a prompt when standard input is
// a terminal, the log lines, the wait, then the stop.
[[noreturn]] void stop_and_wait(common::IoContext& io, const Lines& console, const Lines& log);

// A stop without a wait: a blank line, the message lines and the stop line (by default
// "**** STOP called ****"), on the console and in the log.
using utilities::stop_run;

// A record that cannot be read in the form the run expects (or a value that is not
// finite): a message naming the file and the record, console and log, no wait.
// st is the status of the failed read; End names the record that was missing.
[[noreturn]] void read_error(common::IoContext& io, const common::fio::RecordSource& src,
                             const std::string& fileName, common::fio::Status st);

// The stop of read_error for a record that cannot be read: "Cannot read file: <fileName>"
// and the record's number, console and log, no wait.
[[noreturn]] void cannot_read(common::IoContext& io, const std::string& fileName, int record);

// A value that a file gives outside the fixed tables of the program: a message naming
// the limit and the file, console and log, no wait.
[[noreturn]] void limit_error(common::IoContext& io, const std::string& what, const std::string& fileName);

// Refuses to open outPath for writing when it names one of the inputs: a message naming
// both, console and log, no wait. A working name (byOwnName), at which whatever stands is
// removed before its file is made, is compared by its own name: a link there is not followed.
void refuse_input_overwrite(common::IoContext& io, const std::string& outPath, const Lines& inputs,
                            bool byOwnName = false);

// Refuses a run two of whose outputs are one file: a message naming both (the later one of
// the list first), console and log, no wait. labels, where given, name the outputs in the
// message in place of their paths (a working file with the file it belongs to); the outputs
// listed in ownNames (working names) are compared by their own names.
void refuse_output_clash(common::IoContext& io, const Lines& outputs, const Lines& labels = {},
                         const Lines& ownNames = {});

// Creates an array of the run through make(): when the storage cannot be had, the run stops
// with a message naming the array (console and log, no wait) instead of ending abnormally.
void create_array(common::IoContext& io, const std::string& array, const std::function<void()>& make);

}  // namespace kalvor::driver
