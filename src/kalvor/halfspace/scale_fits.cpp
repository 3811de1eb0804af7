// Half-space conductivity and scale fits of the background.
#include "kalvor/halfspace/scale_fits.hpp"

#include <array>
#include <cassert>
#include <cmath>
#include <vector>

#include "common/fortran_io/fio.hpp"
#include "kalvor/halfspace/fit_misfit.hpp"
#include "kalvor/halfspace/initehsmom.hpp"

namespace kalvor::halfspace {

namespace {

// The datum value of a moment for component code c: x, y, z for 1..3, the projection on JIM
// for 4 (the fit itself is defined for codes 1 to 3 only; other codes take 0).
double component(const std::array<double, 3>& m, int c, const common::Array1<double>& JIM) {
    if (c >= 1 && c <= 3) return m[std::size_t(c - 1)];
    if (c == 4) return m[0] * JIM(1) + m[1] * JIM(2) + m[2] * JIM(3);
    return 0.0;
}

}  // namespace

void EHSDENS2(common::Array1<double>& BT, common::Array2<double>& BACKG, double& C, double DC, double& X2,
              double& X1, double& MS, int NTXG, double SIG0, const CONTROL_SETTINGS& cs, const TX_LOOPS& tx,
              const DATA_POINTS& pts, const OBS_DATA& obs, common::IoContext& ctx) {
    const int NDBT = cs.NDBT, ND = cs.ND;
    assert(BACKG.size1() >= NDBT && BACKG.size2() >= 2 && BT.size() >= NDBT);
    const bool projected = cs.IDH == -5 || cs.IDH == -4;

    // Scale both columns to the background in BT; A is the rest of the response.
    std::vector<double> A(std::size_t(NDBT > 0 ? NDBT : 0));
    double BMAX = 0.0;
    for (int i = 1; i <= NDBT; ++i) {
        BACKG(i, 1) *= C;
        BACKG(i, 2) *= C;
    }
    for (int i = 1; i <= NDBT; ++i) {
        A[std::size_t(i - 1)] = BT(i) - BACKG(i, 1) - DC;
        BMAX = std::fmax(BMAX, std::fabs(BACKG(i, 1)));
    }

    // Calls f(k, moment value of datum k) over the loops, their stations and the station's data
    // (one projected datum per station with IDH -4/-5), k counting the data from 1 in that order.
    std::array<double, 3> EHG{};
    auto for_each_datum = [&](double sigma, auto&& f) {
        int k = 0;
        for (int L = 1; L <= NTXG; ++L) {
            for (int n = tx.LNGS(L); n <= last_station(tx, L, NTXG, cs.NSTAT); ++n) {
                INITEHSMOM(EHG, sigma, L, n, tx, pts, cs, ctx);
                if (projected) {
                    f(n, component(EHG, 4, cs.JIM));
                } else {
                    for (int j = 1; j <= cs.NCOMP; ++j) f(++k, component(EHG, obs.IDCH(j), cs.JIM));
                }
            }
        }
    };

    double SIG = SIG0;
    int ITR = 0;
    for (;;) {
        // Derivative column by a 1 % forward difference; at SIG = 0 the moment is 0 at both
        // conductivities and the derivative is taken as 0.
        const double SIGP = 1.01 * SIG;
        for_each_datum(SIGP, [&](int k, double v) {
            BACKG(k, 2) = SIG == 0.0 ? 0.0 : (v - BACKG(k, 1)) * 100.0 / SIG;
        });

        // Gauss-Newton step on the weighted residuals (BMAX only scales both sums).
        double num = 0.0, den = 0.0;
        for (int i = 1; i <= ND; ++i) {
            const double g = per_sd(BACKG(i, 2), obs.SD(i));
            const double r = obs.GOBS(i) - A[std::size_t(i - 1)] - BACKG(i, 1) - DC;
            if (BMAX != 0.0) {
                num += per_sd(r * g / BMAX, obs.SD(i));
                den += g * g / BMAX;
            }
        }
        const double DSIG0 = den == 0.0 ? 0.0 : num / den;  // no background or no weighted data: no step
        double DSIG = DSIG0;
        const double RAT = DSIG == 0.0 ? 0.0 : std::fabs(DSIG) / SIG;
        ctx.log.line(common::fio::freeLine("ITR=", ITR, "  SIG=", SIG, "  DSIG=", DSIG, "  RAT=", RAT));

        if (RAT <= 0.001 || std::fabs(DSIG) <= 1e-5) break;
        ++ITR;
        if (ITR > 10) break;

        // Damping: the conductivity changes by at most 90 % in one step.
        if (std::fabs(DSIG) > 0.9 * SIG) DSIG = DSIG * 0.9 * SIG / std::fabs(DSIG);
        SIG += DSIG;
        for_each_datum(SIG, [&](int k, double v) { BACKG(k, 1) = v; });
    }

    misfit_sums m;
    for (int i = 1; i <= ND; ++i) {
        BT(i) = BACKG(i, 1) + A[std::size_t(i - 1)] + DC;
        m.add(obs.GOBS(i) - BT(i), obs.SD(i), ND);
    }
    X2 = m.X2;
    X1 = m.X1;
    MS = m.MS;

    // The fitted conductivity leaves as a scale on the starting one. SIG0 = 0 allows no step
    // (SIG stays 0), so C is kept; with C = 0 the columns have no per-unit-scale form and stay.
    if (SIG0 != 0.0) C = C * SIG / SIG0;
    if (C != 0.0) {
        for (int i = 1; i <= NDBT; ++i) {
            BACKG(i, 1) /= C;
            BACKG(i, 2) /= C;
        }
    }
    ctx.log.line(common::fio::freeLine("EHSDENS2:  DC shift =", DC, "  C=", C, "  X1=", X1 * 1.2533141373175363,
                                       "  X2=", X2));
}

void EHSDENS(common::Array1<double>& BT, std::span<const double> BACKG, double& C, double& DC, double& X2,
             double& X1, double FAC, double& MS, const CONTROL_SETTINGS& cs, const OBS_DATA& obs,
             common::IoContext& ctx) {
    const int NDBT = cs.NDBT, ND = cs.ND;
    assert(std::ptrdiff_t(BACKG.size()) >= NDBT && BT.size() >= NDBT);

    // Potential-field data types scale the background (IGRAV -1) or the logged values (IGRAV 1).
    double F = 1.0, p_DC = 1.0, p_X1 = 1.0, p_X2 = 1.0;
    if (cs.IGRAV == -1) F = std::fabs(FAC);
    if (cs.IGRAV == 1) {
        p_DC = FAC;
        p_X1 = FAC;
        p_X2 = FAC * FAC;
    }

    std::vector<double> b(std::size_t(NDBT > 0 ? NDBT : 0)), A(b.size());
    double BMAX = 0.0;
    for (int i = 1; i <= NDBT; ++i) {
        const std::size_t s = std::size_t(i - 1);
        b[s] = F * BACKG[s];
        A[s] = BT(i) - C * b[s] - DC;
        BMAX = std::fmax(BMAX, std::fabs(b[s]));
    }
    double MEANB = 0.0, MEANR = 0.0;
    for (int i = 1; i <= ND; ++i) {
        MEANB += b[std::size_t(i - 1)];
        MEANR += obs.GOBS(i) - A[std::size_t(i - 1)];
    }
    if (ND > 0) {
        MEANB /= ND;
        MEANR /= ND;
    }

    // Weighted least squares for C (sums weighted by 1/SD^2), with or without the DC shift.
    const bool with_dc = fits_dc_shift(cs);
    double num = 0.0, den = 0.0;
    if (BMAX != 0.0) {
        for (int i = 1; i <= ND; ++i) {
            const std::size_t s = std::size_t(i - 1);
            const double d = obs.GOBS(i) - A[s];
            const double w = obs.SD(i) == 0.0 ? 0.0 : b[s] / (BMAX * obs.SD(i));
            if (with_dc) {
                num += per_sd((d - MEANR) * w, obs.SD(i));
                den += per_sd(w * (b[s] - MEANB), obs.SD(i));
            } else {
                num += per_sd((d - DC) * w, obs.SD(i));
                den += per_sd(w * b[s], obs.SD(i));
            }
        }
    }
    if (den != 0.0) C = num / den;  // no background or no weighted data: C is kept
    if (with_dc) DC = MEANR - MEANB * C;

    misfit_sums m;
    for (int i = 1; i <= ND; ++i) {
        const std::size_t s = std::size_t(i - 1);
        BT(i) = C * b[s] + A[s] + DC;
        m.add(obs.GOBS(i) - BT(i), obs.SD(i), ND);
    }
    X2 = m.X2;
    X1 = m.X1;
    MS = m.MS;
    ctx.log.line(common::fio::freeLine("EHSDENS:  DC shift =", DC * p_DC, "  C=", C, "  X1=", X1 * p_X1, "  X2=",
                                       X2 * p_X2));
}

}  // namespace kalvor::halfspace
