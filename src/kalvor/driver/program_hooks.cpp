// The routines of the program behind the main loop's hooks.
#include <algorithm>
#include <optional>
#include <span>
#include <string>

#include "common/fortran_io/fio.hpp"
#include "common/fortran_io/record_sink.hpp"
#include "kalvor/driver/inversion_hooks.hpp"
#include "kalvor/driver/main_loop.hpp"
#include "kalvor/driver/model_headers.hpp"
#include "kalvor/driver/output.hpp"
#include "kalvor/driver/run_frame.hpp"
#include "kalvor/fields/cell_primary_fields.hpp"
#include "kalvor/forward/fwd_calculation.hpp"
#include "kalvor/forward/fwd_tem.hpp"
#include "kalvor/halfspace/conductivity_search.hpp"
#include "kalvor/halfspace/field_scale_fit.hpp"
#include "kalvor/halfspace/scale_dc_fit.hpp"
#include "kalvor/halfspace/scale_fits.hpp"
#include "kalvor/hybrid/hybrid_driver.hpp"
#include "kalvor/model_file/load_zs.hpp"
#include "kalvor/model_file/read_mod.hpp"
#include "kalvor/model_file/read_mod_par.hpp"
#include "kalvor/model_file/write_mod.hpp"

namespace kalvor::driver {

namespace {

using common::fio::freeLine;

template <class F, class G>
void install(F& hook, G&& routine) {
    // Only an empty hook is filled, so a routine set before this call is kept.
    if (!hook) hook = std::forward<G>(routine);
}

}  // namespace

void install_program_hooks(RUN_STATE& st, common::IoContext& io) {
    LOOP_HOOKS& h = st.hooks;
    // The routines capture pointers to st and io, so both must outlive the hooks.
    RUN_STATE* S = &st;
    common::IoContext* IO = &io;

    // Forward calculation. Loops go at once only with the program's own routines for them.
    if (!h.LOOP_SOURCES && !h.INITHYBRIDMOM && !h.PRIMARYFIELD2 && !h.FWD_TEM)
        h.LOOP_SOURCES = [S, IO](int ITX, int FIRST, int LAST, bool cellsCarryProperty) {
            // This test runs before the installs below fill these hooks, so it sees only routines
            // set by the caller; any of the four being set leaves LOOP_SOURCES empty.
            loop_sources_at_once(*S, *IO, ITX, FIRST, LAST, cellsCarryProperty);
        };
    install(h.LOAD_ZS, [S, IO] { model_file::LOAD_ZS(S->s.LDH_SIZE, S->s, S->grid, S->hybrid, *IO); });
    install(h.INITHYBRIDMOM, [S, IO](int ITX, int ILOOP) {
        common::fio::RecordSource none;
        // Without a time-constant file, the sink wraps an empty RecordSource.
        common::fio::RecordSink timeConst(S->f.timeConst ? *S->f.timeConst : none);
        common::NullSink noPoints;
        std::optional<common::fio::RecordSink> points;
        // Points are written only when the points file is open; otherwise they go to noPoints.
        if (S->f.pts) points.emplace(*S->f.pts);
        hybrid::INITHYBRIDMOM(ITX, ILOOP, S->grid, S->units, S->het, S->tx, S->s, S->hybrid, S->cells, *IO,
                              timeConst, points ? static_cast<common::LineSink&>(*points) : noPoints,
                              S->d.threads);
    });
    install(h.PRIMARYFIELD2, [S](int ITX, int ILOOP) {
        fields::PRIMARYFIELD2(ITX, ILOOP, S->tx, S->grid, S->s, S->cells);
    });
    install(h.FWD_TEM, [S, IO](int ILOOP) {
        // Without time constants (the linear mode) neither file is touched.
        common::fio::RecordSource none;
        forward::FWD_TEM(S->grid, S->units, S->het, S->cells, S->pts, S->tx, S->s, S->resp, 1, ILOOP,
                         S->f.timeConst ? *S->f.timeConst : none, S->f.factorOut ? *S->f.factorOut : none, *IO,
                         S->d.threads);
    });
    install(h.VMD1, [S](int ILOOP) { fields::VMD1(ILOOP, S->tx, S->grid, S->s, S->cells); });
    install(h.CIRCULAR, [S](int ILOOP) { fields::CIRCULAR(ILOOP, S->tx, S->grid, S->s, S->cells); });
    install(h.FWDCALCULATION, [S, IO](int ILOOP) {
        forward::FWDCALCULATION(S->grid, S->units, S->het, S->cells, S->pts, S->tx, S->s, S->resp, ILOOP, 1, *IO,
                                S->d.threads);
    });

    // Background fits.
    install(h.OPT_FG, [S, IO](int ITER, int IBACKG, double& C, int IFIT) {
        halfspace::OPT_FG(ITER, IBACKG, C, IFIT, S->s, S->obs, S->resp, *IO);
    });
    install(h.EHSDENS2, [S, IO](double& C, double DC, double& X2, double& X1, double& MS, double SIG2) {
        halfspace::EHSDENS2(S->resp.BT, S->resp.BACKG, C, DC, X2, X1, MS, S->s.NTXG, SIG2, S->s, S->tx, S->pts,
                            S->obs, *IO);
    });
    install(h.EHSDENS, [S, IO](double& C, double& DC, double& X2, double& X1, double& MS) {
        // One datum per station: the first column of BACKG is the background per datum.
        const std::size_t n = std::size_t(std::clamp<std::ptrdiff_t>(S->s.NDBT, 0, S->resp.BACKG.size()));
        halfspace::EHSDENS(S->resp.BT, std::span<const double>(S->resp.BACKG.data(), n), C, DC, X2, X1,
                           S->s.DATA_SCALE, MS, S->s, S->obs, *IO);
    });
    install(h.FIND_SIG,
            [S, IO](double AMP, double AMPSD, int NCH, int ILOOP, int IPOINT, double& RES, double& SIG) {
                halfspace::FIND_SIG(AMP, AMPSD, NCH, ILOOP, IPOINT, RES, SIG, S->s, S->tx, S->pts, *IO);
            });
    install(h.EHS_NONLIN, [S, IO](double& C, double& X2, double& X1, double& MS) {
        halfspace::EHS_NONLIN(C, X2, X1, MS, S->s, S->tx, S->pts, S->obs, S->resp, *IO);
    });
    install(h.EHSSUSC, [S, IO](double& C, double& DC, double& X2, double& X1, double& MS) {
        halfspace::EHSSUSC(S->resp.BT, S->resp.BX, S->resp.BY, S->resp.BZ, S->resp.BACKG, C, DC, X2, X1, MS, 1,
                           S->s, S->obs, *IO);
    });

    // The output model file. The writer takes the iteration setting as the control file gave
    // it (negative in the heterogeneous-unit modes), where the loop counts with ITMAX >= 0.
    install(h.WRITE_MOD, [S, IO](double C, double FGF) {
        // A model is saved only while the log that reports it is whole.
        check_log(*S, *IO);
        model_file::ModelSave save;
        save.NBACKG = 3;
        save.BACK_FACTOR = C;
        save.regionalFile = S->d.RFILE;
        save.localFile = S->d.FILE3;
        save.DC_SHIFT = S->loop.DCFINAL;
        save.IFWD = S->loop.IFWD;
        save.DAT_NORM = FGF;
        save.IAEM = S->d.IAEM;
        const int ITMAX = S->s.ITMAX;
        // ITMAX is swapped for ITMAX0 during the write and restored both after it and when it
        // throws, so the loop's own count survives either way.
        S->s.ITMAX = S->d.ITMAX0;
        try {
            model_file::WRITE_MOD(S->f.outModel, save, S->s, S->units, S->grid, S->het, S->tables, S->pts, S->obs,
                                  S->resp, S->d.header, *IO, S->d.threads);
        } catch (...) {
            S->s.ITMAX = ITMAX;
            throw;
        }
        S->s.ITMAX = ITMAX;
    });
    // The header of the output model file on a reload.
    install(h.READ_MOD_PAR, [S, IO] {
        // This rereads the output model's header under the OutputModel role, with OUTPFILE as the
        // name used in messages.
        model_file::READ_MOD_PAR(S->f.outModel, model_file::HeaderRole::OutputModel, S->s.OUTPFILE, CM, S->d.IFIRST,
                                 S->s, S->units, S->tables.LHET, S->het.DZSC, S->d.header, *IO);
    });

    // The body of the output model file on a reload, read as the active model was at set-up.
    install(h.READ_MOD, [S, IO] {
        model_file::ModelBody body;
        body.role = model_file::HeaderRole::OutputModel;
        body.fileName = S->s.OUTPFILE;
        body.NP = S->s.NP;
        body.IPFL_RD = S->d.IPFL_RD;
        body.IAEM = S->d.IAEM;
        body.PARFLAG = S->d.PARFLAG;
        body.RUNCODE = S->d.RUNCODE;
        body.DREF = S->d.DZMEAN;
        body.TCMIN = S->d.DZMIN;
        // The fixed-cell file is passed only when it is open; otherwise READ_MOD gets a null
        // pointer.
        model_file::READ_MOD(S->f.outModel, body, S->s, S->units, S->grid, S->het, S->tables, S->pts, S->obs,
                             S->resp, S->sens, S->f.fixedCell ? &*S->f.fixedCell : nullptr, *IO);
        // NP, C00 and NFIXC come back from the body read and replace the run's values.
        S->s.NP = body.NP;
        S->d.C00 = body.C00;
        S->d.NFIXC = body.NFIXC;
    });

    // Inversion.
    install_inversion_hooks(st, io);
}

}  // namespace kalvor::driver
