// States P and F of the main loop: the reload step before a forward calculation that is
// due, the full-data restore of a subset inversion, and the final status.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>

#include "common/fortran_io/fio.hpp"
#include "kalvor/driver/factor_pairing.hpp"
#include "kalvor/driver/main_loop.hpp"
#include "kalvor/driver/output.hpp"

namespace kalvor::driver {

namespace {

using common::fio::freeLine;

const std::string ALL_DATA_FILE = "TOVO_ALL.DAT";

}  // namespace

// TOVO_ALL.DAT, read with values separated by blanks or commas:
//   one record per station I = 1 .. NSTAT (NSTAT = NDOLD / NCOMP):
//     XG(I) YG(I) ZG(I)  BACKG(I,1..3)  GOBS((I-1)*NCOMP+1 .. I*NCOMP)  n(I)  [LIX_STAT(I) when ILD <= 0]
//   then one record per transmitter L = 1 .. NTXG:
//     TXX(L,V) TXY(L,V) TXZ(L,V) for V = 1 .. NV
// XG, YG are relative to the model origin. n(I) is the number of sensitivity entries of
// station I: it goes into IA(I+1), with IA(1) = 1, and the sizing step that follows every
// restore turns these counts into row starts. A negative n(I) or a column outside 1 .. NLP
// is a damaged record.
void restore_full_data(RUN_STATE& st, common::IoContext& io) {
    CONTROL_SETTINGS& s = st.s;
    if (!st.f.tovoAll) {
        const Lines lines = {freeLine(" "), freeLine("**** Cannot open file: ", ALL_DATA_FILE),
                             freeLine("**** STOP called ****")};
        common::fatalStop(io, lines, lines);
    }
    common::fio::RecordSource& src = *st.f.tovoAll;
    src.rewind();
    s.ND = st.d.NDOLD;
    s.NSTAT = s.NCOMP > 0 ? s.ND / s.NCOMP : 0;
    st.sens.IA(1) = 1;

    using common::fio::Ok;
    DATA_POINTS& p = st.pts;
    MODEL_RESPONSE& r = st.resp;
    for (int I = 1; I <= s.NSTAT; ++I) {
        double b1 = 0, b2 = 0, b3 = 0;
        std::span<double> data(st.obs.GOBS.data() + std::ptrdiff_t(I - 1) * s.NCOMP, std::size_t(s.NCOMP));
        common::fio::Status status =
            s.ILD <= 0 ? common::fio::listRead(src, p.XG(I), p.YG(I), p.ZG(I), b1, b2, b3, data, st.sens.IA(I + 1),
                                               p.LIX_STAT(I))
                       : common::fio::listRead(src, p.XG(I), p.YG(I), p.ZG(I), b1, b2, b3, data, st.sens.IA(I + 1));
        if (status == Ok) status = common::fio::require_finite(p.XG(I), p.YG(I), p.ZG(I), b1, b2, b3);
        if (status == Ok) status = common::fio::require_finite(std::span<const double>(data));
        // A negative entry count, or a station column outside the model, would send the
        // derivative pass and the catchment walk past their arrays.
        if (status == Ok && (st.sens.IA(I + 1) < 0 || (s.ILD <= 0 && (p.LIX_STAT(I) < 1 || p.LIX_STAT(I) > s.NLP))))
            status = common::fio::BadValue;
        if (status != Ok) read_error(io, src, ALL_DATA_FILE, status);
        r.BACKG(I, 1) = b1;
        r.BACKG(I, 2) = b2;
        r.BACKG(I, 3) = b3;
    }

    TX_LOOPS& tx = st.tx;
    const int NV = int(std::clamp<std::ptrdiff_t>(s.NVERT, 1, std::max<std::ptrdiff_t>(tx.TXX.size2(), 1)));
    for (int L = 1; L <= s.NTXG; ++L) {
        common::fio::ListReader list(src);
        common::fio::Status status = list.begin();
        for (int V = 1; V <= NV && status == Ok && !list.stopped(); ++V)
            status = list.read(tx.TXX(L, V), tx.TXY(L, V), tx.TXZ(L, V));
        for (int V = 1; V <= NV && status == Ok; ++V)
            status = common::fio::require_finite(tx.TXX(L, V), tx.TXY(L, V), tx.TXZ(L, V));
        if (status != Ok) read_error(io, src, ALL_DATA_FILE, status);
    }
}

LOOP_STATE reload_step(RUN_STATE& st, common::IoContext& io) {
    CONTROL_SETTINGS& s = st.s;
    LOOP_VALUES& L = st.loop;
    const DRIVER_VALUES& d = st.d;
    const LOOP_HOOKS& h = st.hooks;

    // No forward calculation is due: with a fixed background, in forward modelling, or
    // when one was made since the last update.
    if (s.IBACKG == 1 || s.ITMAX <= 0) return LOOP_STATE::F;
    if (L.ITNOW != s.ITMAX || L.IFWD != 0) return LOOP_STATE::F;

    // After a stall, or a stretch of iterations that no trigger interrupted, the best
    // model written so far is read back.
    if (L.RELOAD == 1 && s.ILINEAR == 0) {
        st.f.outModel.rewind();
        call_hook(h.READ_MOD_PAR, "READ_MOD_PAR");
        if (d.par.ITX >= 2) {
            s.DISTMAX = s.KDIST >= 2 ? s.RDIST / s.DL : std::max(3.0, 400.0 / s.DL);
            s.DISTMAX2 = s.DISTMAX * s.DISTMAX;
        }
        call_hook(h.READ_MOD, "READ_MOD");
        model_reloaded(st);
        // The background scale goes into the background itself.
        if (s.EHSFIX == 0) {
            for (int J = 1; J <= 3; ++J)
                for (int I = 1; I <= s.NSTAT; ++I) st.resp.BACKG(I, J) = L.C * st.resp.BACKG(I, J);
        }
        L.C = 1.0;
    }

    if (d.IDATA_PC >= 1) restore_full_data(st, io);

    s.ITER_COUNT = s.ITMAX + 1;
    if (L.ITSAVE > 0) {
        // An intermediate forward calculation: the iterations continue after it.
        s.ITER_COUNT = L.ITSAVE + 1;
        L.ITSAVE = -1;
        const Lines lines = {freeLine(" Begin forward calculation ..."),
                             freeLine("    ...(after stall, trigger, or when due in subset inversion) ...")};
        io.console.line(freeLine(" "));
        for (const auto& l : lines) io.console.line(l);
        io.log.line(freeLine(" "));
        for (const auto& l : lines) io.log.line(l);
    } else if (s.ILINEAR == 0) {
        io.console.line(freeLine(" "));
        io.console.line(freeLine(" Final forward calculation ..."));
        io.log.line(freeLine(" "));
        io.log.line(freeLine(" Final forward calculation ..."));
    }

    L.RELOAD = 1;
    // In the linear mode without data subsets no forward calculation is made.
    return s.ILINEAR == 0 || d.IDATA_PC >= 1 ? LOOP_STATE::A : LOOP_STATE::F;
}

void final_status(RUN_STATE& st, common::IoContext& io) {
    const CONTROL_SETTINGS& s = st.s;
    const LOOP_VALUES& L = st.loop;
    io.console.line(freeLine(" "));
    // The line gives the RMS and L2 misfits of the model written. A subset inversion writes
    // only after a full calculation that improves on the model it keeps, and each pass after a
    // full calculation sets CHI2MIN to 1e10 ("no misfit since the reset"): when the last full
    // calculation was worse, CHI2MIN still holds that value, and the written model's L2 misfit
    // is CHI2BEST (its RMS misfit is RMSBEST).
    const double keptL2 = st.d.IDATA_PC >= 1 && L.CHI2MIN == 1e10 ? L.CHI2BEST : L.CHI2MIN;
    const std::string best = common::fio::formatLine(FINAL_MISFIT_FORMAT, L.RMSBEST, keptL2);
    const auto unfitted = [&](const std::string& text) {
        io.console.line(freeLine(text));
        io.console.line(freeLine(" "));
        io.console.line(best);
        io.log.line(freeLine(" "));
        io.log.line(best);
    };
    if (s.ITER_COUNT == s.ITMAX + 1)
        unfitted("  ****** Target misfit not yet achieved ************");
    else if (st.d.ITMAX0 != 0)
        unfitted("  ****** Insufficient iterations: Target misfit not yet achieved ******");
    else
        io.console.line(freeLine("  ****** Forward model calculation complete ******"));
    io.console.line(freeLine(" "));
}

}  // namespace kalvor::driver
