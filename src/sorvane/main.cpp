// Sorvane: command-line entry point. The run itself lives in the library so that it can
// be tested; a fatal stop ends the process with status 1, as does a console (standard
// output) that cannot be written.
#include <string>
#include <vector>

#include "common/io_context.hpp"
#include "sorvane/driver/run.hpp"

int main(int argc, char** argv) {
    common::ProcessIo io;
    const std::vector<std::string> args(argv + 1, argv + argc);
    int status = 1;
    try {
        status = sorvane::driver::run(io.ctx, io.log, args);
    } catch (const common::FatalStop& stop) {
        io.ctx.log.flush();
        status = stop.status();
    }
    return io.finish(status);
}
