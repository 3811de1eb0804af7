/*
 * Moves the computed response by the first-order change that the stored sensitivities predict for
 * a parameter step. No forward calculation is repeated. Station J's datum of component K sits at
 * BT((J-1)*NCOMP + K). Each changed datum of components 1 to 3 is copied into BX, BY or BZ of its
 * station.
 */
#include "kalvor/driver/model_update.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "kalvor/inversion/sens_rows.hpp"

namespace kalvor::driver {

namespace {

// Codes outside 1 to 3, such as the total component 4, leave the station components unchanged.
void set_component(int code, int J, double v, MODEL_RESPONSE& resp) {
    if (code == 1) resp.BX(J) = v;
    if (code == 2) resp.BY(J) = v;
    if (code == 3) resp.BZ(J) = v;
}

}  // namespace

void linearised_advance(double RATIO, double& DSOLN, double C0, double C, const common::Array1<double>& SOLN,
                        const common::Array1<int>& ICELL_LIX, const CONTROL_SETTINGS& s, const OBS_DATA& obs,
                        const DATA_POINTS& pts, const SENS_MATRIX& sens, MODEL_RESPONSE& resp) {
    const int NCOMP = s.NCOMP;
    if (s.ILD == 1 && s.NPAR == 1) {
        if (std::abs(s.IDCFIX) == 100)
            for (int JJ = 1; JJ <= s.ND; ++JJ) resp.BT(JJ) = resp.BT(JJ) - C0;
        // DSOLN is scaled in place, so the caller keeps the scaled step.
        DSOLN = RATIO * DSOLN;
        int JJ = 0;
        for (int J = 1; J <= s.NSTAT; ++J) {
            for (int K = 1; K <= NCOMP; ++K) {
                ++JJ;
                const int code = obs.IDCH(K);
                if (code == 4) {
                    resp.BX(J) = resp.BX(J) - DSOLN * sens.A1(J, 1);
                    resp.BY(J) = resp.BY(J) - DSOLN * sens.A1(J, 2);
                    resp.BZ(J) = resp.BZ(J) - DSOLN * sens.A1(J, 3);
                    if (s.IDH == -5 || s.IDH == -4)
                        resp.BT(JJ) = s.JIM(1) * resp.BX(J) + s.JIM(2) * resp.BY(J) + s.JIM(3) * resp.BZ(J) +
                                      C * resp.BACKG(J, 1);
                    else
                        resp.BT(JJ) = std::sqrt(resp.BX(J) * resp.BX(J) + resp.BY(J) * resp.BY(J) +
                                                resp.BZ(J) * resp.BZ(J));
                } else if (code >= 1 && code <= 3) {
                    resp.BT(JJ) = resp.BT(JJ) - DSOLN * sens.A1(J, code);
                    set_component(code, J, resp.BT(JJ), resp);
                }
            }
        }
        return;
    }

    // One sum per component (the predicted change of a station, before SD).
    std::vector<double> DBSUM(std::size_t(std::max(NCOMP, 10)));
    for (int J = 1; J <= s.NSTAT; ++J) {
        std::fill(DBSUM.begin(), DBSUM.end(), 0.0);
        if (s.ILD == 1) {
            for (int64_t I = sens.IA(J); I <= sens.IA(J + 1) - 1; ++I) {
                if (sens.JA(I) < 1) continue;
                // A station's entries cycle through its components. With NCOMP 3, entry offset 4
                // falls on component index 1, the second component. Entries with JA below 1 are
                // skipped.
                DBSUM[std::size_t((I - sens.IA(J)) % NCOMP)] += RATIO * sens.A(I) * SOLN(sens.JA(I));
            }
        } else if (sens.JANOW(J) >= 1) {
            if (s.ILD == 2) {
                // Only the first JANOW entries of the station's row are used.
                for (int64_t I = sens.IA(J); I <= sens.IA(J) + sens.JANOW(J) - 1; ++I)
                    DBSUM[std::size_t((I - sens.IA(J)) % NCOMP)] += RATIO * sens.A(I) * SOLN(sens.JA(I));
            } else {
                inversion::for_each_catchment_entry(J, NCOMP, ICELL_LIX, sens, pts, s, [&](int64_t I, int P, int K) {
                    DBSUM[std::size_t(K - 1)] += RATIO * sens.A(I) * SOLN(P);
                });
            }
        }
        for (int K = 1; K <= NCOMP; ++K) {
            const int JJ = (J - 1) * NCOMP + K;
            // The summed change is multiplied by the datum's SD before it is added.
            resp.BT(JJ) = resp.BT(JJ) + obs.SD(JJ) * DBSUM[std::size_t(K - 1)];
            set_component(obs.IDCH(K), J, resp.BT(JJ), resp);
        }
    }
}

}  // namespace kalvor::driver
