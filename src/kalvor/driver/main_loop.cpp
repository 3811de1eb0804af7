#include "kalvor/driver/main_loop.hpp"

#include "kalvor/driver/factor_pairing.hpp"
#include "kalvor/driver/result_checks.hpp"
#include "kalvor/driver/run_frame.hpp"

namespace kalvor::driver {

const char* state_name(LOOP_STATE s) {
    switch (s) {
        case LOOP_STATE::A: return "A";
        case LOOP_STATE::B: return "B";
        case LOOP_STATE::R1: return "R1";
        case LOOP_STATE::R2: return "R2";
        case LOOP_STATE::O: return "O";
        case LOOP_STATE::W: return "W";
        case LOOP_STATE::D: return "D";
        case LOOP_STATE::G: return "G";
        case LOOP_STATE::U: return "U";
        case LOOP_STATE::P: return "P";
        case LOOP_STATE::F: return "F";
        case LOOP_STATE::END: return "END";
    }
    return "?";
}

void start_main_loop(RUN_STATE& st) {
    LOOP_VALUES& L = st.loop;
    st.s.ITER_COUNT = 0;
    L.ITER = L.ITNOW = L.ITFWD = L.IFWD = L.ITSAVE = 0;
    L.IDERIV = 1;
    L.RELOAD = 1;
    L.IAMAT = st.d.ITMAX0 > 0 ? 1 : 0;
    L.C = 1.0;
    L.PCHANGE = 100.0;
    L.STALLPC = st.d.AEM_FACTOR;  // 0.5 for a transmitter per station, else 1.0
    L.CHI2NOW = L.CHI2OLD = L.CHI2MIN = L.CHI2BEST = L.RMSBEST = 1e20;
    L.IFWD_OLD = 0;
    L.ISTALL = 0;
}

void run_main_loop(RUN_STATE& st, common::IoContext& io, const RUN_OPTIONS& opt) {
    CONTROL_SETTINGS& s = st.s;
    LOOP_VALUES& L = st.loop;
    const LOOP_HOOKS& h = st.hooks;
    start_main_loop(st);

    LOOP_STATE state = LOOP_STATE::A;
    for (;;) {
        // A write to the log that failed in the last state stops the run before the next one.
        check_log(st, io);
        if (h.on_state) h.on_state(state);
        switch (state) {
            case LOOP_STATE::A:
                full_forward_calculation(st, io, opt);
                state = LOOP_STATE::B;
                break;
            case LOOP_STATE::B:
                // The heterogeneous-unit modes compute no misfit and report nothing.
                if (st.d.ITMAX0 < 0) {
                    state = LOOP_STATE::R2;
                } else {
                    compute_misfit(st, io);
                    state = LOOP_STATE::R1;
                }
                break;
            case LOOP_STATE::R1:
                report_iteration(st, io);
                state = LOOP_STATE::R2;
                break;
            case LOOP_STATE::R2:
                keep_model(st, io);
                state = LOOP_STATE::O;
                break;
            case LOOP_STATE::O:
                state = test_outcome(st, io);
                break;
            case LOOP_STATE::W:
                call_hook(h.STEP_W, "STEP_W");
                L.IAMAT = 0;
                L.ITNOW = s.ITER_COUNT;
                state = L.IDERIV == 1 ? LOOP_STATE::D : LOOP_STATE::G;
                break;
            case LOOP_STATE::D:
                // No sensitivities when the iterations are used up and none resume.
                if (!(L.ITNOW == s.ITMAX && L.ITSAVE <= 0)) call_hook(h.STEP_D, "STEP_D");
                // Property sensitivities stay in use until the outcome tests ask for new
                // ones; those of contact geometry are recomputed every iteration.
                if (s.ILD != 2) L.IDERIV = 0;
                L.ITNOW = s.ITER_COUNT;
                state = LOOP_STATE::G;
                break;
            case LOOP_STATE::G:
                if (L.ITNOW >= s.ITMAX) {
                    state = LOOP_STATE::P;
                } else {
                    s.ITER_COUNT = L.ITER = L.ITNOW + 1;
                    state = LOOP_STATE::U;
                }
                break;
            case LOOP_STATE::U:
                call_hook(h.INVERT, "INVERT");
                model_updated(st);
                // A contact-geometry update with a fixed background is followed by a full
                // forward calculation every time.
                if (s.ILD == 2 && s.IBACKG == 1) {
                    L.update_forward = 1;
                    state = LOOP_STATE::A;
                } else {
                    L.IFWD = 0;
                    call_hook(h.ADVANCE_RESPONSE, "ADVANCE_RESPONSE");
                    check_response(st, io);
                    state = LOOP_STATE::B;
                }
                break;
            case LOOP_STATE::P:
                state = reload_step(st, io);
                break;
            case LOOP_STATE::F:
                final_status(st, io);
                state = LOOP_STATE::END;
                break;
            case LOOP_STATE::END:
                return;
        }
    }
}

}  // namespace kalvor::driver
