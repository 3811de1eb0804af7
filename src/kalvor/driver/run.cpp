#include "kalvor/driver/run.hpp"

#include "kalvor/driver/control_file.hpp"
#include "kalvor/driver/model_headers.hpp"
#include "kalvor/driver/run_frame.hpp"

namespace kalvor::driver {

int run(common::IoContext& ctx, const std::vector<std::string>& args) {
    return run(ctx, args, default_run_options());
}

int run(common::IoContext& ctx, const std::vector<std::string>& args, const RUN_OPTIONS& opt) {
    RUN_STATE st;
    return run(ctx, args, opt, st);
}

int run(common::IoContext& ctx, const std::vector<std::string>& args, const RUN_OPTIONS& opt, RUN_STATE& st) {
    // The library routines write their log lines to the run's own log file.
    common::IoContext io{ctx.console, st.f.log, ctx.stdinIsTerminal, ctx.readLine};
    start_up(st, io, args, opt);
    read_control_file(st, io);
    read_model_headers(st, io);
    return end_of_run(st, io, opt);
}

}  // namespace kalvor::driver
