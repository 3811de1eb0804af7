#include "common/program_main.hpp"

#include <cstdio>
#include <cstring>
#include <exception>

namespace common {
namespace {

// The lines of a run that ends for want of something the program cannot do without. They are
// built without taking storage, which may be what ran out.
void write_stop(ProcessIo& io, std::string_view name, const char* what) {
    char text[1024];
    std::snprintf(text, sizeof text, " **** %.*s stopped: %s", int(name.size()), name.data(), what);
    io.ctx.console.line("  ");
    io.ctx.console.line(text);
    io.ctx.console.line(" **** STOP called ****");
}

}  // namespace

int runProgram(std::string_view name, int argc, char** argv, const ProgramBody& body) {
    ProcessIo io;
    if (io.standard.error != 0) {
        char what[256];
        std::snprintf(what, sizeof what, "cannot open /dev/null for a closed standard descriptor: %s",
                      std::strerror(io.standard.error));
        write_stop(io, name, what);
        return io.finish(1);
    }
    int status = 1;
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        status = body(io, args);
    } catch (const FatalStop& stop) {
        io.ctx.log.flush();
        status = stop.status();
    } catch (const std::exception& e) {
        write_stop(io, name, e.what());
        status = 1;
    }
    return io.finish(status);
}

}  // namespace common
