// State O of the main loop: the fit test and the outcome tests (target reached, stall,
// trigger, forward calculation due).
#include <string>

#include "common/fortran_io/fio.hpp"
#include "kalvor/driver/main_loop.hpp"

namespace kalvor::driver {

namespace {

using common::fio::freeLine;

// A message block: console blank line, message, blank line; log blank line, message.
void message_block(common::IoContext& io, const std::string& console, const std::string& log) {
    io.console.line(freeLine(" "));
    io.console.line(freeLine(console));
    io.console.line(freeLine(" "));
    io.log.line(freeLine(" "));
    io.log.line(freeLine(log));
}
void message_block(common::IoContext& io, const std::string& text) { message_block(io, text, text); }

// The closing message of an acceptable model, chosen by the run's iteration setting.
void mode_message(common::IoContext& io, int ITMAX0) {
    const int M10 = ITMAX0 / 10;  // truncated toward zero
    if (ITMAX0 > 0)
        message_block(io, " *********** Successful inversion: model is acceptable! ***********");
    else if (ITMAX0 == 0)
        message_block(io, " *********** Model is acceptable! ***********");
    else if (ITMAX0 == -1 || M10 == -1)
        message_block(io, " *********** Heterogeneous unit(s) created! ***********");
    else if (ITMAX0 == -2 || M10 == -2)
        message_block(io, " *********** Depth weights applied to heterogeneous unit(s)! **********");
    else if (ITMAX0 == -3 || M10 == -3)
        message_block(io, " ****** Depth & conductivity weights applied to heterogeneous unit(s)! ******");
    else if (ITMAX0 == -4 || M10 == -4)
        message_block(io, " ****** Conductivity weights applied to heterogeneous unit(s)! ******",
                      " *********** Conductivity weights applied to heterogeneous unit(s)! ***********");
    else if (ITMAX0 == -5)
        message_block(io, " *********** Conductivity shift applied to heterogeneous unit(s)! ***********");
}

}  // namespace

LOOP_STATE test_outcome(RUN_STATE& st, common::IoContext& io) {
    CONTROL_SETTINGS& s = st.s;
    LOOP_VALUES& L = st.loop;
    const DRIVER_VALUES& d = st.d;

    // The target misfit is 1.0 for both measures, the L1 misfit tested first. Data that
    // carry no standard deviation at all are never fitted.
    const bool fitted = (L.l1_misfit <= 1.0 || L.CHI2 <= 1.0) && L.no_weighted_data == 0;
    if (fitted) {
        if ((s.IBACKG == 2 && s.ITER_COUNT == 0) || s.IBACKG == 1 || s.ITER_COUNT > s.ITMAX) {
            mode_message(io, d.ITMAX0);
            return LOOP_STATE::END;
        }
        if (L.IFWD == 1 && d.ITMAX0 >= 0) {
            message_block(io, " *********** Successful inversion: model is acceptable! ***********");
            return LOOP_STATE::END;
        }
        // Reached after an update: a full forward calculation confirms it.
        ++s.ITER_COUNT;
        if (d.IDATA_PC >= 1) {
            restore_full_data(st, io);
            L.IAMAT = 1;
            L.IDERIV = 1;
        }
        if (d.ITMAX0 >= 0) {
            io.console.line(freeLine(" "));
            io.console.line(freeLine(" Begin final forward calculation ..."));
            io.log.line(freeLine(" "));
            io.log.line(freeLine(" Begin final forward calculation ..."));
        }
        return LOOP_STATE::A;
    }

    // Stall and trigger tests. A forward calculation that is due counts as a stall.
    L.ITNOW = s.ITER_COUNT;
    const bool due = L.ITNOW - L.ITFWD >= d.ITRUN;
    if (due) L.PCHANGE = 0.0;
    if (!(L.STALLPC > L.PCHANGE && L.ITNOW <= s.ITMAX)) {
        if (L.IAMAT == 1) return LOOP_STATE::W;
        if (L.IDERIV == 1) return LOOP_STATE::D;
        return LOOP_STATE::G;
    }
    L.ISTALL = 1;

    if (due) {
        const bool periodic = d.PERIODIC == 1.0;
        L.RELOAD = 0;
        L.IDERIV = 1;
        L.IAMAT = periodic ? 0 : 1;
        L.ITSAVE = L.ITER = s.ITER_COUNT;
        s.ITER_COUNT = L.ITNOW = s.ITMAX;
        message_block(io, periodic ? " *********** Triggered forward model calculation ***********"
                                   : " *********** Select new data subset ***********");
        return LOOP_STATE::G;
    }
    if (s.ITER_COUNT == 100) {
        L.RELOAD = 0;
        L.IDERIV = 0;
        L.IAMAT = 0;
        L.ITSAVE = -1;
        L.CHI2MIN = 1e10;
        L.ITER = s.ITER_COUNT;
        s.ITER_COUNT = L.ITNOW = s.ITMAX;
        message_block(io, " *********** Trigger ***********");
        return LOOP_STATE::G;
    }
    // No update since the last forward calculation: nothing more can be gained. A forward
    // calculation that follows an update belongs to that update, which did take place.
    if (L.ITNOW - L.ITFWD < 1 && L.forward_of_update == 0) return LOOP_STATE::END;

    L.RELOAD = 1;
    io.console.line(freeLine(" "));
    io.console.line(freeLine(" *********** Stalled inversion ***********"));
    io.console.line(freeLine(" "));
    io.console.line(common::fio::formatLine(FINAL_MISFIT_FORMAT, L.RMSBEST, L.CHI2MIN));
    io.log.line(freeLine(" "));
    io.log.line(freeLine(" *********** Stalled inversion ***********"));
    // Every stall goes on to the final status (with IBACKG = 1 the reload step passes
    // straight to it).
    L.ITSAVE = -1;
    L.ITER = s.ITER_COUNT;
    s.ITER_COUNT = L.ITNOW = s.ITMAX;
    return LOOP_STATE::G;
}

}  // namespace kalvor::driver
