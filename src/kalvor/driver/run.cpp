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
    try {
        read_model_headers(st, io);
        load_data(st, io);
        precount_model(st, io);
        require_transmitter(st, io);
        check_factor_reuse(st, io);
        set_up_model(st, io);
        add_half_space_background(st, io);
        check_background(st, io);
        set_up_inversion(st, io);
        st.inv.clock = opt.clock;
        install_program_hooks(st, io);
        run_main_loop(st, io, opt);
    } catch (...) {
        // However the run ends, no factors but those of the output model stay beside it.
        try {
            settle_factor_file(st, io, true);
        } catch (...) {
        }
        throw;
    }
    settle_factor_file(st, io, false);
    return end_of_run(st, io, opt);
}

}  // namespace kalvor::driver
