// Sorvane: command-line entry point. The run itself lives in the library so that it can
// be tested; a fatal stop ends the process with status 1.
#include <string>
#include <vector>

#include "common/io_context.hpp"

int main(int argc, char** argv) {
    common::ProcessIo io;
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        io.ctx.console.line(" Sorvane");
        io.ctx.console.flush();
        return 0;
    } catch (const common::FatalStop& stop) {
        io.ctx.console.flush();
        io.ctx.log.flush();
        return stop.status();
    }
}
