// Half-space conductivity searches: per-station apparent conductivity and the global fit.
#include "kalvor/halfspace/conductivity_search.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "common/fortran_io/fio.hpp"
#include "kalvor/halfspace/fit_misfit.hpp"
#include "kalvor/halfspace/initehsmom.hpp"

namespace kalvor::halfspace {

void FIND_SIG(double AMPOBS, double AMPSD, int NCH, int ILOOP, int IPOINT, double& AMPCAL, double& SIG,
              const CONTROL_SETTINGS& cs, const TX_LOOPS& tx, const DATA_POINTS& pts, common::IoContext& ctx) {
    // At most three components exist, whatever channel count the caller passes.
    const int ncomp = std::min(NCH, 3);
    std::array<double, 3> EHG1{}, EHG2{}, DMDS{};
    int ITER = 0;
    for (;;) {
        INITEHSMOM(EHG1, SIG, ILOOP, IPOINT, tx, pts, cs, ctx);
        double sum = 0.0;
        for (int j = 0; j < ncomp; ++j) sum += EHG1[std::size_t(j)] * EHG1[std::size_t(j)];
        AMPCAL = std::sqrt(sum);
        const double DIFF = AMPOBS - AMPCAL;
        // Normalised difference times sqrt(pi/2); a datum without a standard deviation has none.
        const double ratio = per_sd(std::fabs(DIFF) * 1.2533141373175363, AMPSD);
        ctx.log.line(common::fio::freeLine("ITER=", ITER, "  DIFF=", DIFF, "  SD=", AMPSD, "  SIG=", SIG,
                                           "  X1=", ratio));
        if (ratio <= 1.0 || ITER == 10) break;
        ++ITER;

        // Newton step on the amplitude, whose derivative is S/AMPCAL (1 % forward differences);
        // at SIG = 0 the moment vanishes at both conductivities and the slope is taken as 0.
        INITEHSMOM(EHG2, 1.01 * SIG, ILOOP, IPOINT, tx, pts, cs, ctx);
        for (std::size_t j = 0; j < 3; ++j) DMDS[j] = SIG == 0.0 ? 0.0 : (EHG2[j] - EHG1[j]) * 100.0 / SIG;
        double S = 0.0;
        for (int j = 0; j < ncomp; ++j) S += EHG1[std::size_t(j)] * DMDS[std::size_t(j)];
        double step = (S == 0.0 || AMPCAL == 0.0) ? 0.0 : DIFF / (S / AMPCAL);  // zero slope: no update
        if (std::fabs(step) > 0.5 * SIG) step = step * 0.5 * SIG / std::fabs(step);
        SIG += step;
    }
}

void EHS_NONLIN(double& C, double& X2, double& X1, double& MS, CONTROL_SETTINGS& cs, const TX_LOOPS& tx,
                const DATA_POINTS& pts, const OBS_DATA& obs, MODEL_RESPONSE& resp, common::IoContext& ctx) {
    const int ND = cs.ND, NSTAT = cs.NSTAT, NTXG = cs.NTXG, NCOMP = cs.NCOMP;
    // The derivatives and the background update index the x, y, z background by the channel's
    // code: a total or projected channel (code 4) has no background component of its own.
    for (int j = 1; j <= NCOMP; ++j) {
        const int c = obs.IDCH(j);
        if (c < 1 || c > 3) {
            const std::string code = std::to_string(c);
            const std::vector<std::string> lines = {
                " **** Time-window background fit (EHS_NONLIN) needs component codes 1 to 3: a channel has code " +
                    code + " ****",
                " **** STOP called from subroutine EHS_NONLIN ****"};
            common::fatalStop(ctx, lines, lines, true);
        }
    }

    std::vector<double> T(std::size_t(ND > 0 ? ND : 0)), DTDS(T.size());
    common::Array2<double> BCK_TEMP = resp.BACKG;  // best state: starts as the background on entry
    std::array<double, 3> EHG1{}, EHG2{};
    ctx.log.line(common::fio::freeLine(" "));
    ctx.log.line(common::fio::freeLine("EHS_NONLIN optimisations (Half Space)...."));
    ctx.log.line(common::fio::freeLine(" "));

    double SIG = C * 0.001 * cs.BDEN;
    double X2OLD = 1e10, X2MIN = 1e10, X1BEST = 1e10, MSBEST = 1e10;
    int ITER = 0, IPERT = 0, ISTALL = 0;
    // Until an evaluation beats X2 = 1e10, the best state is the start: its conductivity, the
    // background on entry and the misfits of the first evaluation.
    double SIGNEW = SIG, X1FIRST = 0.0, MSFIRST = 0.0, X2FIRST = 0.0;
    bool have_best = false;

    auto response = [&](int n, int c) {
        const double b = c == 1 ? resp.BX(n) : c == 2 ? resp.BY(n) : resp.BZ(n);
        return b + resp.BACKG(n, c);
    };

    for (;;) {
        // Derivatives of the data by a 1 % forward difference on the background (0 at SIG = 0,
        // where the moment vanishes).
        const double SIGP = 1.01 * SIG;
        int k = 0;
        for (int L = 1; L <= NTXG; ++L) {
            for (int n = tx.LNGS(L); n <= last_station(tx, L, NTXG, NSTAT); ++n) {
                INITEHSMOM(EHG2, SIGP, L, n, tx, pts, cs, ctx);
                for (int j = 1; j <= NCOMP; ++j) {
                    const int c = obs.IDCH(j);
                    DTDS[std::size_t(k++)] =
                        SIG == 0.0 ? 0.0 : (EHG2[std::size_t(c - 1)] - resp.BACKG(n, c)) * 100.0 / SIG;
                }
            }
        }
        k = 0;
        for (int n = 1; n <= NSTAT; ++n)
            for (int j = 1; j <= NCOMP; ++j) T[std::size_t(k++)] = response(n, obs.IDCH(j));

        misfit_sums m;
        double GRAD = 0.0;
        for (int i = 1; i <= ND; ++i) {
            const std::size_t s = std::size_t(i - 1);
            const double d = obs.GOBS(i) - T[s];
            m.add(d, obs.SD(i), ND);
            if (obs.SD(i) != 0.0) GRAD -= 2.0 * (d / obs.SD(i)) * DTDS[s] / (ND * obs.SD(i));
        }
        X2 = m.X2;
        X1 = m.X1;
        MS = m.MS;
        if (ITER == 0) {
            X2FIRST = X2;
            X1FIRST = X1;
            MSFIRST = MS;
        }

        if (changed_less_than(X2OLD, X2, 0.01)) ISTALL = 1;
        if (X2 > X2OLD) {
            cs.EHS_STEP = 0.5 * cs.EHS_STEP;
            IPERT = 1;
        } else if (X2 < X2MIN) {
            X2MIN = X2;
            X1BEST = X1;
            MSBEST = MS;
            SIGNEW = SIG;
            BCK_TEMP = resp.BACKG;
            have_best = true;
        }
        X2OLD = X2;

        // Newton step towards X2 = 0, damped and limited by EHS_STEP; no gradient, no step.
        double DSIG = GRAD == 0.0 ? 0.0 : -cs.EHS_STEP * X2 / GRAD;
        if (std::fabs(DSIG) > cs.EHS_STEP * std::fabs(SIG)) DSIG = std::copysign(cs.EHS_STEP * std::fabs(SIG), DSIG);
        ctx.log.line(common::fio::freeLine("ITER=", ITER, "  SIG=", SIG, "X2=", X2, "  X2MIN=", X2MIN, "  DSIG=", DSIG,
                                           "  IPERT=", IPERT, "  ISTALL=", ISTALL));
        if (ITER > 10 || ISTALL != 0 || std::fabs(DSIG) <= 1e-4) break;
        ++ITER;
        SIG += DSIG;
        for (int L = 1; L <= NTXG; ++L) {
            for (int n = tx.LNGS(L); n <= last_station(tx, L, NTXG, NSTAT); ++n) {
                INITEHSMOM(EHG1, SIG, L, n, tx, pts, cs, ctx);
                for (int j = 1; j <= NCOMP; ++j) {
                    const int c = obs.IDCH(j);
                    resp.BACKG(n, c) = EHG1[std::size_t(c - 1)];
                }
            }
        }
    }

    // The best state.
    resp.BACKG = BCK_TEMP;
    if (have_best) {
        X2 = X2MIN;
        X1 = X1BEST;
        MS = MSBEST;
    } else {
        X2 = X2FIRST;
        X1 = X1FIRST;
        MS = MSFIRST;
    }
    int k = 0;
    for (int n = 1; n <= NSTAT; ++n)
        for (int j = 1; j <= NCOMP; ++j) resp.BT(++k) = response(n, obs.IDCH(j));

    C = 1.0;  // the fitted conductivity is carried by BDEN, not by a scale
    cs.BDEN = 1000.0 * SIGNEW;
    cs.BDEN_MOD = cs.BDEN;
    ctx.log.line(common::fio::freeLine("Leaving EHS_NONLIN:  SIGNEW=", SIGNEW, "  CNEW=", 1.0));
}

}  // namespace kalvor::halfspace
