// States R1 and R2 of the main loop: the iteration report, the misfit history and the
// model write.
#include <cmath>
#include <cstdint>
#include <string>

#include "common/fortran_io/fio.hpp"
#include "kalvor/driver/factor_pairing.hpp"
#include "kalvor/driver/main_loop.hpp"

namespace kalvor::driver {

namespace {

using common::fio::freeLine;

// Each record to the console, then each to the log.
void say_records(common::IoContext& io, const std::vector<std::string>& records) {
    for (const auto& r : records) io.console.line(r);
    for (const auto& r : records) io.log.line(r);
}

}  // namespace

void report_iteration(RUN_STATE& st, common::IoContext& io) {
    CONTROL_SETTINGS& s = st.s;
    LOOP_VALUES& L = st.loop;
    DRIVER_VALUES& d = st.d;

    io.console.line(freeLine(" "));
    io.console.line(common::fio::formatLine("(' ********* ITER =',I4)", L.ITER));

    // A subset inversion after an update reports on the subset only.
    if (d.IDATA_PC >= 1 && L.IFWD == 0 && !(s.IBACKG == 2 && s.ITER_COUNT == 0)) {
        say_records(io, common::fio::format("(' After ',I4,' iterations:',/,' L1 misfit =',E13.6,'   L2 "
                                            "(chi-squared) misfit =',E13.6,/,' Data subset only: ND =',I7)",
                                            s.ITER_COUNT, L.l1_misfit, L.CHI2, s.ND));
    } else {
        say_records(io, common::fio::format("(' After ',I4,' iterations:  DC shift =',F8.2,'   RMS misfit =',"
                                            "F9.2,'  pTms/A',/,' L1 misfit =',E13.6,'   L2 (chi-squared) "
                                            "misfit =',E13.6,/,' Expected value = 1 for both L1 & L2')",
                                            s.ITER_COUNT, d.C0FINAL, L.rms_misfit, L.l1_misfit, L.CHI2));
    }

    L.DCFINAL = d.C0FINAL;
    io.log.line(freeLine("FINAL DC SHIFT =", L.DCFINAL, " data units"));
    io.log.line(freeLine(std::string(73, '-')));

    L.CHI2OLD = L.CHI2NOW;
    L.CHI2NOW = L.CHI2;

    // The misfit rose at least two iterations after the last forward calculation: halve
    // the step of the inversion.
    if (L.CHI2NOW > L.CHI2OLD && s.ITER_COUNT - L.ITFWD >= 2) {
        if (s.ILD == 2) {
            d.PERT = 0.5 * d.PERT;
            io.log.line(freeLine(" New PERT =", d.PERT));
        } else {
            s.DELD = 0.5 * s.DELD;
            io.log.line(freeLine(" New DELD =", s.DELD));
        }
    }
}

void keep_model(RUN_STATE& st, common::IoContext& io) {
    CONTROL_SETTINGS& s = st.s;
    LOOP_VALUES& L = st.loop;
    const DRIVER_VALUES& d = st.d;

    L.ISTALL = 0;
    if (d.IDATA_PC >= 1 && (L.IFWD == 1 || L.IFWD_OLD == 1)) L.CHI2MIN = 1e10;
    // Periodic mode: the first pass after a forward calculation is not compared with the
    // pass before it.
    if (d.PERIODIC == 1.0 && L.ITFWD == s.ITER_COUNT) L.CHI2OLD = 1e10;
    L.IFWD_OLD = L.IFWD;
    if (s.ITER_COUNT > 0) {
        // Two zero misfits have not changed; a change from zero counts as complete (the
        // quotient has no value there).
        if (L.CHI2OLD == 0.0)
            L.PCHANGE = L.CHI2NOW == 0.0 ? 0.0 : 100.0;
        else
            L.PCHANGE = std::fabs(L.CHI2OLD - L.CHI2NOW) / L.CHI2OLD * 100.0;
    }
    io.console.line(freeLine(" "));
    io.log.line(freeLine(" "));

    bool write = false;
    if (d.IDATA_PC <= 0) {
        write = s.ITER_COUNT == 0 || L.CHI2MIN > L.CHI2NOW || s.ITER_COUNT == s.ITMAX + 1 || L.IFWD == 1;
    } else {
        write = L.IFWD == 1 && L.CHI2BEST > L.CHI2NOW;
        if (!write && s.ITER_COUNT == 1) L.CHI2MIN = L.CHI2NOW;
    }
    if (!write) return;

    L.FGF = -1.0;
    if (s.ILINEAR == 1 && s.FG_FACT > 0) {
        L.FGF = s.FG / s.FG0;
        if (s.IBACKG == 2 && d.ITMAX0 < 0) L.FGF = s.FG_FACT;
    }
    write_output_model(st, io, L.C, L.FGF);
    L.CHI2MIN = L.CHI2NOW;
    L.RMSBEST = L.rms_misfit;
    if (L.IFWD == 1) L.CHI2BEST = L.CHI2NOW;
}

}  // namespace kalvor::driver
