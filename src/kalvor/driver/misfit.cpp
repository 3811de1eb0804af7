// State B of the main loop: the DC level, the background fit and the misfit measures.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/fortran_io/fio.hpp"
#include "kalvor/driver/main_loop.hpp"
#include "kalvor/driver/result_checks.hpp"
#include "kalvor/halfspace/fit_misfit.hpp"

namespace kalvor::driver {

namespace {

using common::fio::freeLine;

// sqrt(pi/2): the L1 misfit of Gaussian errors has the expected value 1 with this factor.
constexpr double L1_FACTOR = 1.2533141373155001;

// BX, BY, BZ += sign * C * BACKG: the background taken off (sign -1) or put back (+1).
void shift_background(RUN_STATE& st, double sign, double C) {
    MODEL_RESPONSE& r = st.resp;
    for (int J = 1; J <= st.s.NSTAT; ++J) {
        r.BX(J) += sign * C * r.BACKG(J, 1);
        r.BY(J) += sign * C * r.BACKG(J, 2);
        r.BZ(J) += sign * C * r.BACKG(J, 3);
    }
}

// The three sums over the ND data from BT as it stands, and the normalised residuals.
void misfit_sums(RUN_STATE& st, double& CHI2, double& S1, double& SR) {
    const CONTROL_SETTINGS& s = st.s;
    const OBS_DATA& o = st.obs;
    halfspace::misfit_sums m;
    for (int i = 1; i <= s.ND; ++i) {
        const double r = o.GOBS(i) - st.resp.BT(i);
        m.add(r, o.SD(i), s.ND);
        st.d.B(i) = halfspace::per_sd(r, o.SD(i));
    }
    CHI2 = m.X2;
    S1 = m.X1;
    SR = m.MS;
}

// The projected component modes fit one datum per station; with more channels their fits
// would pair data with other stations' background (and write past it).
[[noreturn]] void projected_fit_refused(common::IoContext& io, const CONTROL_SETTINGS& s) {
    const std::vector<std::string> lines = {
        freeLine(" "),
        freeLine("**** Background fit with IDH =", int32_t(s.IDH), "needs one channel per station: NCH =",
                 int32_t(s.NCH)),
        freeLine("**** STOP called ****")};
    common::fatalStop(io, lines, lines);
}

// Apparent half-space conductivity of every station from its moment amplitude: BT then
// holds, per station, the data amplitude, the half-space amplitude and 1000 times the
// conductivity (as many of the three as the station has channels). The window ends are
// negative on this path and made positive for the search.
void per_station_conductivity(RUN_STATE& st) {
    CONTROL_SETTINGS& s = st.s;
    const OBS_DATA& o = st.obs;
    const double T1 = s.T1, T2 = s.T2;
    s.T1 = -s.T1;
    s.T2 = -s.T2;
    const double SIGMA = s.BDEN / 1000.0;
    for (int ILOOP = 1; ILOOP <= s.NTXG; ++ILOOP) {
        const int last = halfspace::last_station(st.tx, ILOOP, s.NTXG, s.NSTAT);
        for (int IPOINT = st.tx.LNGS(ILOOP); IPOINT <= last; ++IPOINT) {
            const int I0 = (IPOINT - 1) * s.NCH;
            double A2 = 0.0, S2 = 0.0;
            for (int k = 1; k <= s.NCH; ++k) {
                A2 += o.GOBS(I0 + k) * o.GOBS(I0 + k);
                S2 += o.SD(I0 + k) * o.SD(I0 + k);
            }
            const double AMP = std::sqrt(A2), AMPSD = std::sqrt(S2);
            double SIG = SIGMA, RES = 0.0;
            call_hook(st.hooks.FIND_SIG, "FIND_SIG", AMP, AMPSD, s.NCH, ILOOP, IPOINT, RES, SIG);
            // Only the station's own channels receive the three values.
            const double values[3] = {AMP, RES, 1000.0 * SIG};
            for (int k = 1; k <= std::min(s.NCH, 3); ++k) st.resp.BT(I0 + k) = values[k - 1];
        }
    }
    s.T1 = T1;
    s.T2 = T2;
}

}  // namespace

void compute_misfit(RUN_STATE& st, common::IoContext& io) {
    CONTROL_SETTINGS& s = st.s;
    LOOP_VALUES& L = st.loop;
    DRIVER_VALUES& d = st.d;
    const LOOP_HOOKS& h = st.hooks;
    const OBS_DATA& o = st.obs;
    MODEL_RESPONSE& r = st.resp;
    const int ND = s.ND;
    if (d.B.size() < ND) d.B.resize(ND, 0.0);

    // Summary of the response.
    double sum = 0.0, BTMIN = 1e10, BTMAX = -1e10;
    for (int i = 1; i <= ND; ++i) {
        sum += r.BT(i);
        BTMIN = std::min(BTMIN, r.BT(i));
        BTMAX = std::max(BTMAX, r.BT(i));
    }
    check_response_sum(st, io, sum);
    const double BTAV = ND > 0 ? sum / ND : 0.0;
    io.log.line(freeLine(" Average BT = ", BTAV, "  Min BT = ", BTMIN, "  Max BT = ", BTMAX));
    io.log.line(freeLine(" GOBSAV=", d.GOBSAV, "  C00=", d.C00));

    // DC level: kept through a subset inversion's updates, otherwise 0 (the fits may set it).
    if (d.IDATA_PC >= 1 && L.IFWD == 0) {
        if (s.IBACKG == 2 && s.ITER_COUNT == 0) {
            L.C0 = d.C0000;
            d.C0FINAL = L.C0;
        }
    } else {
        L.C0 = 0.0;
        d.C0FINAL = 0.0;
    }
    io.log.line(freeLine("IFWD=", int32_t(L.IFWD), "  C0=", L.C0, "  C0FINAL=", d.C0FINAL));

    // Data without a standard deviation have no normalised residual: they add 0 to the L2
    // and L1 misfits; when no datum has one, the data do not count as fitted.
    int zeroSd = 0;
    for (int i = 1; i <= ND; ++i)
        if (o.SD(i) == 0.0) ++zeroSd;
    L.no_weighted_data = ND > 0 && zeroSd == ND ? 1 : 0;
    if (zeroSd > 0 && L.zero_sd_warned == 0) {
        io.log.line(freeLine("**** WARNING:", int32_t(zeroSd),
                             "data have standard deviation 0: they add 0 to the L1 and L2 misfits"));
        L.zero_sd_warned = 1;
    }

    const int IOPT = (s.ISTYLE == -2 || s.ISTYLE == -3) && std::fabs(s.BDEN) >= 0.001 && s.EHSFIX == 0 ? 1 : 0;
    double CHI2 = 0.0, S1 = 0.0, SR = 0.0;
    if (IOPT == 1) {
        const bool projected = s.IDH == -5 || s.IDH == -4;
        const double FACT = projected ? 0.0 : 1.0;
        if (!projected) shift_background(st, -1.0, L.C);  // BX, BY, BZ: the cells' response only

        bool restoreAndLog = true;
        if (s.ILINEAR == 1 && s.FG_FACT > 0) {
            call_hook(h.OPT_FG, "OPT_FG", s.ITER_COUNT, s.IBACKG, L.C, IOPT);
            misfit_sums(st, CHI2, S1, SR);
            restoreAndLog = false;
        } else if (projected) {
            if (s.NCH > 1) projected_fit_refused(io, s);
            if (s.T2 > s.T1 && s.IDH == -4)
                call_hook(h.EHSDENS2, "EHSDENS2", L.C, d.C0FINAL, CHI2, S1, SR, 0.001 * L.C * s.BDEN);
            else
                call_hook(h.EHSDENS, "EHSDENS", L.C, d.C0FINAL, CHI2, S1, SR);
        } else if (s.T1 < 0 && s.T2 < 0) {
            per_station_conductivity(st);
        } else {
            if (s.T2 > s.T1)
                call_hook(h.EHS_NONLIN, "EHS_NONLIN", L.C, CHI2, S1, SR);
            else
                call_hook(h.EHSSUSC, "EHSSUSC", L.C, d.C0FINAL, CHI2, S1, SR);
            shift_background(st, FACT, L.C);
        }
        check_fit(st, io);
        if (restoreAndLog) {
            io.log.line(freeLine("EHS property =", L.C * s.BDEN));
            for (int i = 1; i <= ND; ++i) d.B(i) = halfspace::per_sd(o.GOBS(i) - r.BT(i), o.SD(i));
        }
    } else {
        if (s.ILINEAR == 1 && s.FG_FACT > 0) {
            const bool background = std::fabs(s.BDEN) > 0.001;
            if (background) shift_background(st, -1.0, L.C);
            call_hook(h.OPT_FG, "OPT_FG", s.ITER_COUNT, s.IBACKG, L.C, IOPT);
            if (background) shift_background(st, 1.0, L.C);
            check_fit(st, io);
        }
        misfit_sums(st, CHI2, S1, SR);
    }

    if (ND > 1) SR = ND * SR / (ND - 1);
    L.CHI2 = CHI2;
    L.rms_misfit = std::sqrt(SR);
    L.l1_misfit = L1_FACTOR * S1;
    check_misfit(st, io);
}

}  // namespace kalvor::driver
