/*
 * Fills the main loop's empty inversion hooks with closures that hold only the addresses of the
 * run state and its I/O context, so each closure reads the run's current values when it fires, not
 * the values at installation. The derivative-pass hook builds a fresh routine set on every call.
 * That set's primary-field and small-source callbacks go back through the loop's own hooks, and
 * its weight and derivative callbacks call the inversion routines on the run. INVERT sets RATIO
 * and DSOLN, which the advance hook reads afterwards.
 */
#include "kalvor/driver/inversion_hooks.hpp"

#include <memory>
#include <optional>

#include "common/fortran_io/record_sink.hpp"
#include "kalvor/driver/main_loop.hpp"
#include "kalvor/driver/model_update.hpp"
#include "kalvor/driver/run_frame.hpp"
#include "kalvor/driver/sensitivity_steps.hpp"
#include "kalvor/halfspace/scale_dc_fit.hpp"
#include "kalvor/inversion/dhdata_weights.hpp"
#include "kalvor/inversion/het_weights.hpp"
#include "kalvor/inversion/interface_weights.hpp"
#include "kalvor/inversion/invert.hpp"
#include "kalvor/inversion/loop_weights.hpp"
#include "kalvor/inversion/tem_derivatives.hpp"
#include "kalvor/utilities/utilities.hpp"

namespace kalvor::driver {

namespace {

// Assigns routine only to an empty hook, so a hook already set keeps its own routine.
template <class F, class G>
void install(F& hook, G&& routine) {
    if (!hook) hook = std::forward<G>(routine);
}

// The routines of a derivative pass on the run.
DERIVATIVE_ROUTINES derivative_routines(RUN_STATE* S, common::IoContext* IO) {
    DERIVATIVE_ROUTINES r;
    // The loop's own routines, as they are when the pass runs.
    r.LOAD_ZS = [S] { call_hook(S->hooks.LOAD_ZS, "LOAD_ZS"); };
    // These look up S->hooks at call time, so whatever hook is in place when the pass runs is the
    // one called.
    r.PRIMARYFIELD2 = [S](int ITX, int ILOOP) { call_hook(S->hooks.PRIMARYFIELD2, "PRIMARYFIELD2", ITX, ILOOP); };
    r.VMD1 = [S](int ILOOP) { call_hook(S->hooks.VMD1, "VMD1", ILOOP); };
    r.CIRCULAR = [S](int ILOOP) { call_hook(S->hooks.CIRCULAR, "CIRCULAR", ILOOP); };

    r.SET_LOOP_WTS = [S](int& IB0SET) {
        inversion::SET_LOOP_WTS(S->tables.ICELL_LIX, S->d.par.ITX, IB0SET, S->tx, S->grid, S->units, S->het, S->s,
                                S->cells, S->sens);
    };
    r.SET_DHDATA_WTS = [S, IO] {
        inversion::SET_DHDATA_WTS(S->tables.ICELL_LIX, S->d.RUNCODE, S->pts, S->grid, S->units, S->het, S->s,
                                  S->sens, *IO);
    };
    r.SET_HET_WTS = [S, IO] {
        // The fixed-cell file must be open here; without it the pass ends with an InternalError
        // before the file handle is dereferenced.
        if (!S->f.fixedCell) throw inversion::InternalError("derivative pass: FIXED_CELL.LK is not open");
        inversion::SET_HET_WTS(S->tables.ICELL_LIX, S->grid.XP, S->grid.YP, S->d.NFIXC, *S->f.fixedCell, S->grid,
                               S->units, S->het, S->s, S->sens, *IO);
    };
    r.SET_DHGEOM_WTS = [S, IO] {
        inversion::SET_DHGEOM_WTS(S->tables.INTF_LIX, S->pts, S->grid, S->s, S->sens, *IO);
    };
    r.SET_WTS = [S, IO] { inversion::SET_WTS(S->tables.INTF_LIX, S->grid, S->s, S->sens, *IO); };
    // The pass's transmitters share the storage of their rows.
    auto storage = std::make_shared<inversion::DerivativeStorage>();
    // The shared_ptr keeps one storage block alive for every copy of this closure, so all
    // transmitters of one pass share it; the next pass gets a new block.
    r.COMPUTE_TEM_DERIVATIVES = [S, IO, storage](int ILOOP) {
        inversion::COMPUTE_TEM_DERIVATIVES(S->inv.IPROP, S->tables.INTF_LIX, S->d.MINROI, S->tables.ICELL_LIX, S->s.NP,
                                           S->s.ILD, ILOOP, S->s.NTXG, S->d.par.ITX, S->d.IAEM, S->s, S->grid,
                                           S->units, S->het, S->cells, S->pts, S->obs, S->resp, S->tx, S->sens, *IO,
                                           S->d.threads, {}, storage.get());
        check_log(*S, *IO);  // a pass over many transmitters stops at the one whose log lines failed
    };
    return r;
}

}  // namespace

void install_inversion_hooks(RUN_STATE& st, common::IoContext& io) {
    LOOP_HOOKS& h = st.hooks;
    // Only addresses are captured, so st and io must outlive every call of these hooks.
    RUN_STATE* S = &st;
    common::IoContext* IO = &io;

    install(h.STEP_W, [S, IO] { size_sensitivity_matrix(S->s, S->sens, *IO); });

    install(h.STEP_D, [S, IO] {
        // The pass gets a copy of the loop and driver values as they stand when STEP_D fires.
        DERIVATIVE_PASS v;
        v.IFWD = S->loop.IFWD;
        v.ITX = S->d.par.ITX;
        v.RUNCODE = S->d.RUNCODE;
        v.NFIXC = S->d.NFIXC;
        v.EXT = S->d.EXT;
        v.XEXT = S->d.XEXT;
        v.YEXT = S->d.YEXT;
        // A factor file that is not open is passed as a null pointer.
        derivative_pass(v, S->inv.IB0SET, S->inv.FGD, S->s, S->grid, S->tx, S->pts, S->cells, S->sens,
                        S->f.factorIn ? &*S->f.factorIn : nullptr, S->f.factorOut ? &*S->f.factorOut : nullptr,
                        derivative_routines(S, IO), S->inv.clock, *IO);
    });

    install(h.INVERT, [S, IO] {
        INVERSION_VALUES& inv = S->inv;
        LOOP_VALUES& L = S->loop;
        // RATIO is stored in inv before INVERT, and ADVANCE_RESPONSE reads it from there later.
        inv.RATIO = field_scale_ratio(S->s.FG, inv.FGD);
        // The single-unit scale fit: EHSSUSC on the response less the unit's part.
        const inversion::ScaleFitFn scaleFit = [S, IO](const common::Array1<double>& BT,
                                                       const common::Array1<double>& BX,
                                                       const common::Array1<double>& BY,
                                                       const common::Array1<double>& BZ,
                                                       const common::Array2<double>& T, double& C, double& C0,
                                                       double& R8, double& R9, double& R10, int mode) {
            // EHSSUSC rebuilds BT; the argument stands for the run's own response vector.
            (void)BT;
            halfspace::EHSSUSC(S->resp.BT, BX, BY, BZ, T, C, C0, R8, R9, R10, mode, S->s, S->obs, *IO);
        };
        // The record sink lives only for this INVERT call, and only when the cbn file is open;
        // otherwise INVERT gets a null pointer.
        std::optional<common::fio::RecordSink> cbn;
        if (S->f.cbn) cbn.emplace(*S->f.cbn);
        // INVERT changes the iteration count through this local int, which is copied back to
        // ITER_COUNT once INVERT returns.
        int ITER = S->s.ITER_COUNT;
        inversion::INVERT(ITER, L.CHI2, S->tables.SOLN, S->d.B, S->d.RUNCODE, S->d.U, L.l1_misfit, L.C0, L.CHI2,
                          inv.IPROP, inv.DSOLN, S->d.CFRAC, inv.RATIO,
                          inversion::GeometryStep{S->s.NP, S->d.PERT, double(S->d.MINROI)}, inv.invert, scaleFit,
                          S->s, S->grid, S->units, S->het, S->tables, S->sens, S->resp, S->pts,
                          cbn ? &*cbn : nullptr, *IO, S->d.threads);
        S->s.ITER_COUNT = ITER;
        // The cbn file is flushed once INVERT has written its records, and a failed flush is
        // reported through write_error with INVERT's stop line.
        if (S->f.cbn && !S->f.cbn->flush())
            utilities::write_error(*IO, S->f.cbn->name(), "**** STOP called from subr. INVERT ****");
    });

    install(h.ADVANCE_RESPONSE, [S] {
        // Reads the RATIO and DSOLN that the INVERT hook last stored in inv, together with the
        // SOLN table that INVERT filled.
        linearised_advance(S->inv.RATIO, S->inv.DSOLN, S->loop.C0, S->loop.C, S->tables.SOLN, S->tables.ICELL_LIX,
                           S->s, S->obs, S->pts, S->sens, S->resp);
    });
}

}  // namespace kalvor::driver
