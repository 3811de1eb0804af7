// Kalvor: command-line entry point. The run itself lives in the library so that it can
// be tested; a fatal stop ends the process with status 1.
#include <exception>
#include <string>
#include <vector>

#include "common/io_context.hpp"
#include "kalvor/driver/run.hpp"

int main(int argc, char** argv) {
    common::ProcessIo io;
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        const int status = kalvor::driver::run(io.ctx, args);
        io.ctx.console.flush();
        return status;
    } catch (const common::FatalStop& stop) {
        io.ctx.console.flush();
        io.ctx.log.flush();
        return stop.status();
    } catch (const std::exception& e) {
        // Anything else that ends the run (storage that cannot be had, a broken internal
        // rule) ends it with a message and status 1, never with an abort.
        io.ctx.console.line("  ");
        io.ctx.console.line(std::string(" **** Kalvor stopped: ") + e.what());
        io.ctx.console.line(" **** STOP called ****");
        io.ctx.console.flush();
        return 1;
    }
}
