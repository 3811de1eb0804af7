#include "kalvor/driver/run.hpp"

#include "kalvor/driver/background_response.hpp"
#include "kalvor/driver/control_file.hpp"
#include "kalvor/driver/factor_pairing.hpp"
#include "kalvor/driver/factor_reuse.hpp"
#include "kalvor/driver/inversion_setup.hpp"
#include "kalvor/driver/load_data.hpp"
#include "kalvor/driver/main_loop.hpp"
#include "kalvor/driver/model_headers.hpp"
#include "kalvor/driver/model_setup.hpp"
#include "kalvor/driver/precount_model.hpp"
#include "kalvor/driver/result_checks.hpp"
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
    common::IoContext io{ctx.console, st.f.log, ctx.stdinIsTerminal, ctx.readLine, ctx.prompt};
    try {
        start_up(st, io, args, opt);
        read_control_file(st, io);
    } catch (...) {
        release_start_log(st, io);
        throw;
    }
    // A write to the log that failed in a step stops the run at the end of that step.
    check_log(st, io);
    const auto step = [&](void (*f)(RUN_STATE&, common::IoContext&)) {
        f(st, io);
        check_log(st, io);
    };
    try {
        step(read_model_headers);
        step(load_data);
        step(precount_model);
        require_transmitter(st, io);
        step(check_factor_reuse);
        step(set_up_model);
        step(add_half_space_background);
        check_background(st, io);
        step(set_up_inversion);
        st.inv.clock = opt.clock;
        install_program_hooks(st, io);
        run_main_loop(st, io, opt);
    } catch (...) {
        // However the run ends, no factors but those of the output model stay beside it.
        try {
            settle_factor_file(st, io, true);
        } catch (...) {
        }
        drop_working_files(st, false);
        throw;
    }
    try {
        settle_factor_file(st, io, false);
        const int status = end_of_run(st, io, opt);
        drop_working_files(st, true);
        return status;
    } catch (...) {
        drop_working_files(st, true);
        throw;
    }
}

}  // namespace kalvor::driver
