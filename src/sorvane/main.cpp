// Sorvane: command-line entry point. The run itself lives in the library so that it can
// be tested; a fatal stop ends the process with status 1, as do a console (standard
// output) that cannot be written and storage that cannot be had (common::runProgram).
#include <string>
#include <vector>

#include "common/program_main.hpp"
#include "sorvane/driver/run.hpp"

int main(int argc, char** argv) {
    return common::runProgram("Sorvane", argc, argv, [](common::ProcessIo& io, const std::vector<std::string>& args) {
        return sorvane::driver::run(io.ctx, io.log, args);
    });
}
