#include "kalvor/driver/inversion_setup.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

#include "common/fortran_io/fio.hpp"
#include "kalvor/driver/model_setup.hpp"
#include "kalvor/driver/output.hpp"
#include "kalvor/inversion/cell_pointers.hpp"

namespace kalvor::driver {

using common::fio::freeLine;

void set_up_inversion(RUN_STATE& st, common::IoContext& io) {
    auto& s = st.s;
    auto& d = st.d;

    // Step 1: the free interfaces the preliminary pass counted against those the body left.
    const int NIC = s.NINTF - s.NFIXED;
    io.log.line(freeLine(" NFREE =", int32_t(s.NFREE), "  NFREE check =", int32_t(NIC)));
    if (d.ITMAX0 >= 0 && NIC != s.NFREE) {
        const Lines lines = {freeLine(" "), freeLine(" *** Problem counting free interfaces: "),
                             freeLine("     NFREE =", int32_t(s.NFREE), "  NIC =", int32_t(NIC)),
                             freeLine(" *** STOP called from MAIN ***")};
        stop_and_wait(io, lines, lines);
    }

    // Steps 2 and 3.
    if (d.ITMAX0 >= 0) {
        io.console.line(freeLine(" "));
        io.console.line(freeLine(" Begin the inversion cycle ..."));
    }
    // The cells are numbered exactly once before the first forward calculation: here, unless
    // the model set-up did it for a run that reuses the input factors. When the body reader
    // lowered IBACKG after the output factor file was opened for that reuse, the file stays
    // as it is.
    if (s.ITER_COUNT == 0 && !d.cellsNumbered) number_cells(st, io, st.f.factorOut ? 0 : 1);

    // Step 4.
    if (s.ITMAX <= 0) return;

    // Steps 5 to 7: the parameters.
    if (s.ILD == 2) {
        s.NPAR = s.NFREE;
        if (s.NFREE == 0)
            common::fatalStop(io, {freeLine(" **** NFREE must be greater than zero if ILD = 2"),
                                   freeLine("      ILD=2 for geometry inversion"), freeLine(" **** STOP called ****")});
    } else if (s.ILD == 1) {
        s.NPAR = s.NDACTIVE;
    }
    if (s.ILD != 2) io.console.line(freeLine(" Number of inversion parameters =", int32_t(s.NPAR)));
    if (s.NPAR == 0) {
        stop_and_wait(io,
                      {freeLine(" "),
                       freeLine(" No inversion parameters have been identified: check control file settings."),
                       freeLine(" For example, attempting to perform homogeneous unit inversion ..."),
                       freeLine("  on a heterogeneous unit will trigger this condition"),
                       freeLine(" **** STOP called from MAIN ****")},
                      {freeLine(" "),
                       freeLine(" No inversion parameters have been identified: check control file settings"),
                       freeLine(" For example, attempting to perform homogeneous unit inversion ..."),
                       freeLine(" on a heterogeneous unit will trigger this condition"),
                       freeLine(" **** STOP called from MAIN ****")});
    }

    // Steps 8 to 10: the parameter update, the derivative column, the row blocks.
    d.NSOLN = std::max(s.NLP, s.NPAR);
    create_array(io, "SOLN", [&] { st.tables.SOLN.resize(d.NSOLN); });
    d.NA1 = s.NPAR >= 1 && s.NPAR <= 2 ? s.ND : 1;
    create_array(io, "A1", [&] { st.sens.A1.resize(d.NA1, 3); });
    if (s.ILD == 1) {
        io.console.line(freeLine(" "));
        io.console.line(freeLine(" Setting up space for derivatives ..."));
        inversion::SET_DMAT(s.NPAR, s.NSTAT + 1, s, st.sens);
    }

    // Step 11: the weights of geometry inversion.
    d.NWEIGHT = s.ILD == -1 || s.ILD == 2 ? s.NPAR : 1;
    if (s.ILD == 2) {
        bool failed = false;
        try {
            st.sens.WEIGHT.resize(s.NPAR, 1.0);
        } catch (const std::bad_alloc&) {
            failed = true;
        } catch (const std::length_error&) {
            failed = true;
        }
        if (failed) {
            const Lines lines = {freeLine(" "), freeLine("**** Problem allocating the WEIGHT array ****"),
                                 freeLine("**** NPAR =", int32_t(s.NPAR), " ****"),
                                 freeLine("**** STOP called from MAIN ****")};
            stop_and_wait(io, lines, lines);
        }
        s.NTA = d.NCDERIV;
    }

    // Steps 12 and 13: the work arrays of the update.
    if (s.ILD == 1 && s.NPAR == 1) {
        const int held = s.ISTYLE == -3 ? 101 : 102;
        if (s.IBACKG == 2 && std::abs(s.IDCFIX) == held && d.C00 > 9e9) {
            const Lines lines = {freeLine(" "), freeLine("**** In order to enforce a fixed DC level ..."),
                                 freeLine("     ... the DC level must be specified ..."),
                                 freeLine("     ... at the end of the active model file ****"),
                                 freeLine("**** STOP called ****")};
            stop_and_wait(io, lines, lines);
        }
        d.NU1 = s.NSTAT;
        d.NU2 = 3;
        create_array(io, "U", [&] { d.U.resize(d.NU1, d.NU2); });
        create_array(io, "EIG", [&] { d.EIG.resize(d.NU2); });
        s.DELD = 1.0e6;
        d.LACTIVE = 0;
        for (int K = 1; K <= s.NUNITS && d.LACTIVE == 0; ++K)
            if (st.units.IDD(K) >= 1) d.LACTIVE = K;
        // A single unit cannot be scaled from a zero property: it starts from 1.0.
        if (d.LACTIVE > 0 && std::fabs(st.units.DENS(d.LACTIVE)) < 1e-4) {
            st.units.DENS(d.LACTIVE) = 1.0;
            s.IBACKG = std::min(s.IBACKG, 1);
        }
    } else {
        const int M = std::min(s.ND, s.NPAR);
        d.NU1 = d.NU2 = M <= NEIGMAX ? M : 1;
        create_array(io, "U", [&] { d.U.resize(d.NU1, d.NU2); });
        create_array(io, "EIG", [&] { d.EIG.resize(d.NU2); });
    }
}

}  // namespace kalvor::driver
