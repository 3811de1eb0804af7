// Pelgrin: command-line entry point. The run itself lives in the library so that it can
// be tested; a fatal stop ends the process with status 1.
#include <malloc.h>

#include <climits>
#include <string>
#include <vector>

#include "common/io_context.hpp"
#include "pelgrin/driver/run.hpp"

int main(int argc, char** argv) {
    // A large survey fills tables of hundreds of megabytes, created and released phase by
    // phase: the memory a phase releases is kept for the next one, not handed back to the
    // system and faulted in again page by page.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
    common::ProcessIo io;
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        const int status = pelgrin::driver::run(io.ctx, args);
        io.ctx.console.flush();
        return status;
    } catch (const common::FatalStop& stop) {
        io.ctx.console.flush();
        io.ctx.log.flush();
        return stop.status();
    }
}
