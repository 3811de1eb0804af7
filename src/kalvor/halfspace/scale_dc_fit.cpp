// Scale and DC-shift fit of the background or of one unit's response.
#include "kalvor/halfspace/scale_dc_fit.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "common/fortran_io/fio.hpp"
#include "kalvor/halfspace/fit_misfit.hpp"
#include "kalvor/halfspace/scale_fits.hpp"
#include "kalvor/state/encodings.hpp"

namespace kalvor::halfspace {

void EHSSUSC(common::Array1<double>& BT, const common::Array1<double>& BX, const common::Array1<double>& BY,
             const common::Array1<double>& BZ, const common::Array2<double>& E, double& C, double& DC, double& X2,
             double& X1, double& MS, int kind, const CONTROL_SETTINGS& cs, const OBS_DATA& obs,
             common::IoContext& ctx) {
    const int ND = cs.ND, NSTAT = cs.NSTAT, NCOMP = cs.NCOMP;
    const bool linear_types = cs.IGRAV == 2 || cs.IGRAV == 4;  // fitted through EHSDENS
    const bool with_dc = fits_dc_shift(cs);
    // T: the response of each datum at the current C; DTDC its derivative with respect to C
    // (also handed to EHSDENS as the background per unit scale, NDBT values).
    const std::size_t nwork = std::size_t(std::max({ND, cs.NDBT, NSTAT, 0}));
    std::vector<double> T(nwork, 0.0), DTDC(nwork, 0.0);
    auto t = [&](int i) -> double& { return T[std::size_t(i - 1)]; };
    auto dt = [&](int i) -> double& { return DTDC[std::size_t(i - 1)]; };

    double best = 1e10, bestC = C, prev = 1e10;
    double Z = kind == 1 ? 0.4 : 0.75;  // step limit relative to |C|
    int IPERT = 0, ISTALL = 0, m = 0;
    double C0NEW = DC;  // best DC shift: the one on entry until the misfit improves

    ctx.log.line(common::fio::freeLine(" "));
    ctx.log.line(common::fio::freeLine(kind == 1 ? "EHSSUSC optimisations (Half Space)...."
                                                 : "EHSSUSC optimisations (Single Hmgs Unit)...."));
    ctx.log.line(common::fio::freeLine(" "));

    // The background of the potential-field types 0 and 2 is given per unit field scale.
    const double fe = kind == 1 && (cs.IGRAV == 0 || cs.IGRAV == 2) ? cs.FG : 1.0;
    struct station_values {
        double U, R, S, X, V, W;
    };
    auto station = [&](int j) {
        station_values s;
        s.U = E(j, 1) * fe;
        s.R = E(j, 2) * fe;
        s.S = E(j, 3) * fe;
        s.X = s.U * C + BX(j);
        s.V = s.R * C + BY(j);
        s.W = s.S * C + BZ(j);
        return s;
    };

    for (;;) {
        X2 = X1 = MS = 0.0;
        double D = 0.0, G = 0.0;  // derivatives of the DC estimate and of X2 with respect to C
        if (with_dc) DC = 0.0;
        for (int j = 1; j <= NSTAT; ++j) {
            const station_values s = station(j);
            if (linear_types) {
                for (int k = 1; k <= NCOMP; ++k) {
                    const int i = datum_index(j, k, NCOMP);
                    switch (obs.IDCH(k)) {
                        case 1: t(i) = s.X; dt(i) = s.U; break;
                        case 2: t(i) = s.V; dt(i) = s.R; break;
                        case 3: t(i) = s.W; dt(i) = s.S; break;
                        case 4:
                            // Total component: the magnitude; its derivative is 0 where it vanishes.
                            t(i) = std::sqrt(s.X * s.X + s.V * s.V + s.W * s.W);
                            dt(i) = t(i) == 0.0 ? 0.0 : (s.X * s.U + s.V * s.R + s.W * s.S) / t(i);
                            break;
                        default: t(i) = 0.0; dt(i) = 0.0; break;
                    }
                }
            } else {
                // One total-field value per station, the inducing field added.
                const double a = cs.FX + s.X, b = cs.FY + s.V, c = cs.FZ + s.W;
                t(j) = std::sqrt(a * a + b * b + c * c);
                dt(j) = t(j) == 0.0 ? 0.0 : (a * s.U + b * s.R + c * s.S) / t(j);
            }
            if (with_dc && NCOMP == 1 && obs.SD(j) != 0.0) {
                DC += (obs.GOBS(j) - t(j)) / (NSTAT * obs.SD(j));
                D -= dt(j) / (NSTAT * obs.SD(j));
            }
        }

        if (linear_types) {
            for (int i = 1; i <= ND; ++i) BT(i) = t(i) + DC;
            EHSDENS(BT, std::span<const double>(DTDC.data(), std::size_t(std::max(cs.NDBT, 0))), C, DC, X2, X1, 1.0,
                    MS, cs, obs, ctx);
            break;
        }

        misfit_sums sums;
        for (int i = 1; i <= ND; ++i) {
            const double d = obs.GOBS(i) - DC - t(i);
            sums.add(d, obs.SD(i), ND);
            G -= 2.0 * per_sd(d, obs.SD(i)) * (D + dt(i)) / ND;
        }
        X2 = sums.X2;
        X1 = sums.X1;
        MS = sums.MS;

        if (changed_less_than(prev, X2, 0.01)) ISTALL = 1;
        if (X2 > prev) {
            IPERT = 1;
            Z = 0.5 * Z;
        } else {
            Z = 0.95 * Z;
            if (X2 < best) {
                best = X2;
                bestC = C;
                C0NEW = DC;
            }
        }
        prev = X2;

        // Newton step towards X2 = 0; no gradient, no step. With C = 0 the limits give s = 0 or
        // leave s as it is, both finite.
        double s = G == 0.0 ? 0.0 : -0.5 * X2 / G;
        const double sign = s < 0.0 ? -1.0 : 1.0;
        if (IPERT == 1) {
            if (std::fabs(s / C) > Z) s = sign * std::fabs(C) * Z;
        } else if (m == 0 && s / C < -0.9) {
            s = sign * std::fabs(C) * Z;
        }
        ctx.log.line(common::fio::freeLine("DC SHIFT", C0NEW, " C=", C, "X2=", X2, "  Best C=", bestC, "  DX2DC", G,
                                           "  DC=", s, "  IPERT=", IPERT, "  ISTALL=", ISTALL));
        ++m;
        if (m > 50 || ISTALL == 1) {
            C = bestC;
            DC = C0NEW;
            break;
        }
        const double lim = with_dc ? 100.0 : 1e4;
        C = std::clamp(C + s, -lim, lim);
    }

    ctx.log.line(common::fio::freeLine(kind == 1 ? "Background conductivity optimisation: Final C = "
                                                 : "Single unit optimisation: Final C = ",
                                       C, "  Final C0 =", DC));
    ctx.log.line(common::fio::freeLine(" "));

    // The response at the final C and DC shift.
    const bool projected = cs.IDH == -5 || cs.IDH == -4;
    for (int j = 1; j <= NSTAT; ++j) {
        const station_values s = station(j);
        if (cs.IGRAV != 0) {
            for (int k = 1; k <= NCOMP; ++k) {
                const int i = datum_index(j, k, NCOMP);
                double v = 0.0;
                switch (obs.IDCH(k)) {
                    case 1: v = s.X; break;
                    case 2: v = s.V; break;
                    case 3: v = s.W; break;
                    case 4:
                        v = projected ? cs.JIM(1) * s.X + cs.JIM(2) * s.V + cs.JIM(3) * s.W
                                      : std::sqrt(s.X * s.X + s.V * s.V + s.W * s.W);
                        break;
                    default: break;
                }
                BT(i) = v + DC;
            }
        } else {
            // Total field: one value per station, the same for each of its data.
            const double a = cs.FX + s.X, b = cs.FY + s.V, c = cs.FZ + s.W;
            const double v = std::sqrt(a * a + b * b + c * c);
            for (int k = 1; k <= NCOMP; ++k) BT(datum_index(j, k, NCOMP)) = v + DC;
        }
    }
}

}  // namespace kalvor::halfspace
