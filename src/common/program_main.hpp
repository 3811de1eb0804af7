#pragma once
// The frame that each program's main runs in: the process's console, log and standard input
// set up, the run, and how it ends.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/io_context.hpp"

namespace common {

// What a program runs: its context and the command-line words after its own name, giving the
// exit status.
using ProgramBody = std::function<int(ProcessIo& io, const std::vector<std::string>& args)>;

// Runs body and returns the program's exit status. A fatal stop ends the run with its status.
// Anything else thrown out of the run (storage that cannot be had, a broken internal rule)
// ends it with a message and status 1, never with an abort: on the console "  ",
// " **** <name> stopped: <what the error says>" and " **** STOP called ****". So does a
// closed standard descriptor that cannot be held on /dev/null, before the run begins. At the
// end the console is flushed and checked (ProcessIo::finish).
int runProgram(std::string_view name, int argc, char** argv, const ProgramBody& body);

}  // namespace common
