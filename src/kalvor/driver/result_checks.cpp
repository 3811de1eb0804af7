/*
 * Checks the results of a run for values that are not finite and stops the run at the first one,
 * naming its station, or its parameter for the weights. Each check walks its arrays only up to the
 * smaller of the count the settings give and the size the array holds, so a partly built state is
 * read within bounds. Data indices map to stations through datum_station. A misfit that is not
 * finite is traced to a station by replaying the running sums in misfit_station.
 */
#include "kalvor/driver/result_checks.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "common/fortran_io/fio.hpp"
#include "kalvor/driver/output.hpp"
#include "kalvor/halfspace/fit_misfit.hpp"

namespace kalvor::driver {

namespace {

using common::fio::freeLine;

bool finite(double v) { return std::isfinite(v); }

// The station of datum i: the data run station by station, NCOMP to a station.
int datum_station(const CONTROL_SETTINGS& s, int i) { return (i - 1) / std::max(s.NCOMP, 1) + 1; }


// "<what> at station J is not finite.", and where the station lies.
[[noreturn]] void station_stop(const RUN_STATE& st, common::IoContext& io, const std::string& what, int J) {
    Lines lines = {freeLine("**** ERROR: " + what + " at station", int32_t(J), " is not finite.")};
    // The position line is added only when J lies inside both coordinate arrays; X0 and Y0 are
    // added back to XG and YG.
    if (J >= 1 && J <= st.pts.XG.size() && J <= st.pts.YG.size())
        lines.push_back(freeLine("     Station at X=", st.pts.XG(J) + st.s.X0, "  Y=", st.pts.YG(J) + st.s.Y0));
    stop_run(io, lines);
}

// Stations and data that the arrays hold (a run state that is still being built holds fewer).
int stations(const RUN_STATE& st) {
    const MODEL_RESPONSE& r = st.resp;
    // This is the smallest of NSTAT and the three component sizes, so every index 1..n is valid in
    // BX, BY and BZ.
    return int(std::min({std::ptrdiff_t(st.s.NSTAT), r.BX.size(), r.BY.size(), r.BZ.size()}));
}
int data(const RUN_STATE& st) { return int(std::min(std::ptrdiff_t(st.s.ND), st.resp.BT.size())); }

// The station of the first datum at which a running misfit sum stops being finite; when
// none does (only the scaling after the sums overflowed), the station of the largest
// residual.
int misfit_station(const RUN_STATE& st) {
    const CONTROL_SETTINGS& s = st.s;
    // Data are counted only as far as GOBS and SD also reach.
    const int ND = std::min({data(st), int(st.obs.GOBS.size()), int(st.obs.SD.size())});
    halfspace::misfit_sums m;
    int largest = 1;
    // Because rmax starts below zero, the first residual becomes the largest even when it is zero.
    // With no data, datum 1's station is returned.
    double rmax = -1.0;
    for (int i = 1; i <= ND; ++i) {
        const double r = st.obs.GOBS(i) - st.resp.BT(i);
        m.add(r, st.obs.SD(i), s.ND);
        // The sums are replayed datum by datum, so the first datum at which any sum, the residual
        // or B turns non-finite names the station.
        if (!finite(r) || !finite(m.X2) || !finite(m.X1) || !finite(m.MS) ||
            (i <= st.d.B.size() && !finite(st.d.B(i))))
            return datum_station(s, i);
        if (std::fabs(r) > rmax) {
            rmax = std::fabs(r);
            largest = i;
        }
    }
    return datum_station(s, largest);
}

}  // namespace

void check_background(const RUN_STATE& st, common::IoContext& io) {
    const auto& BACKG = st.resp.BACKG;
    const int n = int(std::min(std::ptrdiff_t(st.s.NSTAT), BACKG.size1()));
    // At most three columns are checked, and fewer when BACKG holds fewer.
    const int columns = int(std::min<std::ptrdiff_t>(3, BACKG.size2()));
    for (int J = 1; J <= n; ++J)
        for (int k = 1; k <= columns; ++k)
            if (!finite(BACKG(J, k))) station_stop(st, io, "the background response", J);
}

void check_response(const RUN_STATE& st, common::IoContext& io) {
    const MODEL_RESPONSE& r = st.resp;
    const int n = stations(st), ND = data(st);
    for (int J = 1; J <= n; ++J)
        if (!finite(r.BX(J)) || !finite(r.BY(J)) || !finite(r.BZ(J))) station_stop(st, io, "the computed response", J);
    for (int i = 1; i <= ND; ++i)
        if (!finite(r.BT(i))) station_stop(st, io, "the computed response", datum_station(st.s, i));
}

void check_fit(const RUN_STATE& st, common::IoContext& io) {
    check_background(st, io);
    check_response(st, io);
    // The product is checked because C and BDEN can each be finite while their product overflows.
    if (!finite(st.loop.C * st.s.BDEN))
        stop_run(io, {freeLine("**** ERROR: the fitted half-space property is not finite.")});
}

void check_response_sum(const RUN_STATE& st, common::IoContext& io, double sum) {
    if (finite(sum)) return;
    double s = 0.0;
    const int ND = data(st);
    // The BT values are summed again in order to find the first datum whose partial sum overflows.
    for (int i = 1; i <= ND; ++i) {
        s += st.resp.BT(i);
        if (!finite(s)) station_stop(st, io, "the response sum", datum_station(st.s, i));
    }
    // When no partial sum overflows, the last datum's station is named; max keeps the index at 1
    // when there are no data.
    station_stop(st, io, "the response sum", datum_station(st.s, std::max(ND, 1)));
}

void check_misfit(const RUN_STATE& st, common::IoContext& io) {
    const LOOP_VALUES& L = st.loop;
    bool ok = finite(L.CHI2) && finite(L.l1_misfit) && finite(L.rms_misfit);
    const int ND = std::min(data(st), int(st.d.B.size()));
    // The loop stops at the first B that is not finite.
    for (int i = 1; i <= ND && ok; ++i) ok = finite(st.d.B(i));
    if (!ok) station_stop(st, io, "the misfit sum", misfit_station(st));
    // C0FINAL is checked only once the misfit measures have passed.
    if (!finite(st.d.C0FINAL)) stop_run(io, {freeLine("**** ERROR: the fitted DC shift is not finite.")});
}

void check_weights(const CONTROL_SETTINGS& s, const SENS_MATRIX& sens, common::IoContext& io) {
    // Weights are checked only up to NPAR and the size of WEIGHT.
    const int n = std::min<int>(s.NPAR, int(sens.WEIGHT.size()));
    for (int i = 1; i <= n; ++i)
        if (!finite(sens.WEIGHT(i)))
            stop_run(io, {freeLine("**** ERROR: the weight of inversion parameter", int32_t(i), " is not finite.")});
}

}  // namespace kalvor::driver
