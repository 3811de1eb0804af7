// Field-scale factor fit.
#include "kalvor/halfspace/field_scale_fit.hpp"

#include <cmath>

#include "common/fortran_io/fio.hpp"
#include "kalvor/halfspace/fit_misfit.hpp"
#include "kalvor/parameter_file/load_bt.hpp"

namespace kalvor::halfspace {

namespace {

void scale_station_responses(MODEL_RESPONSE& resp, double f) {
    for (auto* B : {&resp.BX, &resp.BY, &resp.BZ})
        for (double& v : *B) v *= f;
}

}  // namespace

void OPT_FG(int ITER, int IBACKG, double& C, int IFIT, CONTROL_SETTINGS& cs, const OBS_DATA& obs,
            MODEL_RESPONSE& resp, common::IoContext& ctx) {
    ctx.log.line(common::fio::freeLine("ITER=", ITER, "  IBACKG=", IBACKG, "  FG_FACT=", cs.FG_FACT, "  FG=", cs.FG));
    if (ITER == 0 && IBACKG == 2) {
        // The first iteration applies the factor as it stands.
        cs.FG = cs.FG_FACT * cs.FG;
        ctx.log.line(common::fio::freeLine("Initial FG_FACT =", cs.FG_FACT));
        return;
    }

    // BT: the response of the cells; BCK: the background at the entry factor C.
    parameter_file::LOAD_BT(C, 1, cs, obs, resp);
    const int ND = cs.ND;
    double Sgt = 0.0, Stt = 0.0, Stc = 0.0, Scc = 0.0, Sgc = 0.0;
    for (int i = 1; i <= ND; ++i) {
        const double g = per_sd(obs.GOBS(i), obs.SD(i));
        const double t = per_sd(resp.BT(i), obs.SD(i));
        const double c = per_sd(resp.BCK(i), obs.SD(i));
        Sgt += g * t;
        Stt += t * t;
        Stc += t * c;
        Scc += c * c;
        Sgc += g * c;
    }
    const bool no_cells = std::sqrt(Stt) <= 1e-6;  // the cells' response counts as zero

    if (IFIT == 0) {
        // g = a t + c, the background kept at its factor.
        if (!no_cells) {
            const double a = (Sgt - Stc) / Stt;
            if (a > 0.0) {
                cs.FG_FACT = a;
                cs.FG = cs.FG * a;
                for (int i = 1; i <= ND; ++i) resp.BT(i) = a * resp.BT(i) + resp.BCK(i);
                scale_station_responses(resp, cs.FG_FACT);
            }
        }
        ctx.log.line(common::fio::freeLine("OPT_FG:  FG_FACT=", cs.FG_FACT, "  FGF=", cs.FG / cs.FG0, "  New FG=",
                                           cs.FG));
    } else {
        double factor = cs.FG_FACT;
        if (no_cells) {
            // The background alone; with no background at all C is kept.
            if (Scc != 0.0) C = C * Sgc / Scc;
            for (int i = 1; i <= ND; ++i) resp.BT(i) = cs.FG_FACT * resp.BT(i) + C * resp.BCK(i);
        } else {
            // g = a t + K c. A singular system (background proportional to the cells' response)
            // changes nothing.
            const double den = Scc - Stc * (Stc / Stt);
            if (den != 0.0) {
                const double K = (Sgc - Stc * (Sgt / Stt)) / den;
                const double a = Sgt / Stt - (Stc / Stt) * K;
                C = C * K;
                cs.FG_FACT = a;
                factor = a;
                if (a > 0.0) {
                    cs.FG = cs.FG * a;
                    // BCK holds the background at the entry factor; the updated C multiplies it.
                    for (int i = 1; i <= ND; ++i) resp.BT(i) = a * resp.BT(i) + C * resp.BCK(i);
                    scale_station_responses(resp, cs.FG_FACT);
                }
            }
        }
        ctx.log.line(common::fio::freeLine("CFACT=", C, "  FG_FACT=", factor, "  FGF=", cs.FG / cs.FG0, "  New FG=",
                                           cs.FG));
    }
    resp.BCK.release();
}

}  // namespace kalvor::halfspace
