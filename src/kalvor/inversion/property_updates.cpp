// The property updates of INVERT: every step is capped at DELD (keeping its sign), the new
// property is then set to min(upper bound, value) and after that to max(lower bound, value),
// and SOLN receives the change actually made.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/fortran_io/free_form.hpp"
#include "kalvor/inversion/invert.hpp"
#include "kalvor/inversion/parameter_walk.hpp"

namespace kalvor::inversion {

namespace {

// D0 + DS, or D0 + DELD with the sign of DS (+ for 0) when |DS| exceeds DELD.
double capped(double D0, double DS, double DELD) {
    // Example: D0 = 2, DS = -0.3, DELD = 0.1 gives 1.9, and DS = 0.05 gives 2.05.
    if (std::fabs(DS) > DELD) return D0 + DELD * (DS < 0 ? -1.0 : 1.0);
    return D0 + DS;
}

// The lower bound is applied last, so lo wins whenever lo > hi.
double clipped(double v, double lo, double hi) { return std::max(lo, std::min(hi, v)); }

// Every cell of a heterogeneous unit inverted as a homogeneous unit takes the unit's new
// property. The cells of unit J of LHET are PHET(JSTART(J)) .. PHET(JSTART(J + 1) - 1).
void reset_het_units(const CONTROL_SETTINGS& cs, const UNIT_TABLE& units, HET_UNITS& het,
                     const DRIVER_TABLES& tables) {
    const int count = int(het.PHET.size());
    const int NHU = std::min(cs.NHETU, int(MAX_UNITS));
    // With at most one PHET entry, a run of IGRAV -6 or no heterogeneous units, PHET keeps its
    // values.
    if (count <= 1 || cs.IGRAV == -6 || NHU < 1) return;
    // JSTART is indexed from 1 (slot 0 unused): unit J of LHET starts where unit J - 1 started
    // plus the cell count of unit |LHET(J - 1)|, and the end of the last unit is pinned to count +
    // 1.
    std::vector<int> JSTART(std::size_t(NHU) + 2);
    JSTART[1] = 1;
    for (int J = 1; J <= NHU - 1; ++J)
        JSTART[std::size_t(J) + 1] = JSTART[std::size_t(J)] + tables.CELLSPERHU(std::abs(tables.LHET(J)));
    JSTART[std::size_t(NHU) + 1] = count + 1;
    for (int K = 1; K <= std::min(cs.KFIN, int(MAX_UNITS)); ++K) {
        if (units.IDD(K) <= 0) continue;
        for (int J = 1; J <= NHU; ++J) {
            if (std::abs(tables.LHET(J)) != K) continue;
            // Both ends are cut to 1 .. count, so cell counts that overrun PHET stop at its end.
            const int last = std::min(JSTART[std::size_t(J) + 1] - 1, count);
            for (int IH = std::max(JSTART[std::size_t(J)], 1); IH <= last; ++IH) het.PHET(IH) = units.DENS(K);
            // Only the first LHET entry whose unit is K is reset.
            break;
        }
    }
}

}  // namespace

void update_units(int N, int& ITER, common::Array1<double>& SOLN, double& DSOLN, const INVERT_STATE& state,
                  const CONTROL_SETTINGS& cs, UNIT_TABLE& units, HET_UNITS& het, const DRIVER_TABLES& tables,
                  common::IoContext& ctx) {
    using common::fio::freeLine;
    const int KFIN = std::min(cs.KFIN, int(MAX_UNITS));
    const double DELD = cs.DELD;
    if (N > 1) {
        double SMAX = -1e10, SMIN = 1e10;
        for (int K = 1; K <= KFIN; ++K) {
            const int P = units.IDD(K);
            if (P <= 0) continue;
            SMIN = std::min(SMIN, SOLN(P));
            SMAX = std::max(SMAX, SOLN(P));
        }
        ctx.log.line(freeLine("DELD=", DELD));
        const double PMAX = std::max(SMAX, -SMIN);
        double FACTOR = 1.0;
        // One factor for all free units keeps the ratios of their steps. Example: DELD = 0.1 and a
        // largest step of 0.5 give FACTOR = 0.4, so every step is at most 0.2 before each is
        // capped at 0.1.
        if (PMAX > 2 * DELD) FACTOR = 2 * DELD / PMAX;
        for (int K = 1; K <= KFIN; ++K) {
            const int P = units.IDD(K);
            if (P <= 0) continue;
            const double D0 = units.DENS(K);
            units.DENS(K) = D0 + FACTOR * SOLN(P);
            const double DS = units.DENS(K) - D0;
            if (std::fabs(DS) > DELD) units.DENS(K) = capped(D0, DS, DELD);
            units.DENS(K) = clipped(units.DENS(K), units.DMIN(K), units.DMAX(K));
            // SOLN(P) now holds the change actually made after scaling, capping and clipping.
            SOLN(P) = units.DENS(K) - D0;
            ctx.log.line(freeLine("Unit #", int32_t(K), "  Final perturbation =", SOLN(P)));
        }
    } else {
        // A single unit gets no DELD cap: its step is applied whole unless it would cross a bound.
        for (int K = 1; K <= KFIN; ++K) {
            const int K1 = units.IDD(K);
            if (K1 <= 0) continue;
            ctx.log.line(freeLine("K1=", int32_t(K1), "    Before truncation SOLN(K1)=", SOLN(K1)));
            // A bound reached ends the inversion; the correction DSOLN tells the driver's
            // linearised update how much of the step the bound took away.
            auto at_bound = [&](double bound, const char* which) {
                // With a scale away from zero, DSOLN is the step lost at the bound in the scale's
                // own units. Example: GAMMA = 1, DENS = 2, S0 = 0.5, bound 2.3 give SOLN = 0.3 and
                // DSOLN = 2 * 0.2 / 2.5 = 0.16.
                if (std::fabs(state.GAMMA) > 1e-4) {
                    const double S0 = SOLN(K1);
                    SOLN(K1) = bound - units.DENS(K);
                    const double den = S0 + units.DENS(K);
                    // A zero denominator gives DSOLN = 0.
                    DSOLN = den != 0.0 ? state.GAMMA * units.DENS(K) * (S0 - SOLN(K1)) / den : 0.0;
                } else {
                    SOLN(K1) = bound - units.DENS(K);
                    DSOLN = -bound;
                }
                ITER = cs.ITMAX;
                ctx.log.line(freeLine(" "));
                ctx.log.line(freeLine(std::string(">>>>> Hmgs unit inversion terminated: ") + which +
                                      " bound attained <<<<<"));
                ctx.log.line(freeLine(" "));
            };
            if (units.DENS(K) + SOLN(K1) > units.DMAX(K)) at_bound(units.DMAX(K), "upper");
            if (units.DMIN(K) > units.DENS(K) + SOLN(K1)) at_bound(units.DMIN(K), "lower");
            // When a bound was hit, SOLN(K1) was reset so that DENS lands exactly on it.
            units.DENS(K) = units.DENS(K) + SOLN(K1);
            ctx.log.line(freeLine("DSOLN=", DSOLN, "  After truncation:  SOLN(K1)=", SOLN(K1)));
        }
    }
    // Runs after both paths, so the cells of each free heterogeneous unit take its new property.
    reset_het_units(cs, units, het, tables);
}

void update_basement(common::Array1<double>& SOLN, int IOFF, const common::Array1<int>& ICELL_LIX,
                     const CONTROL_SETTINGS& cs, const UNIT_TABLE& units, COLUMN_GRID& grid, common::IoContext& ctx) {
    using common::fio::freeLine;
    const int NLP = cs.NLP;
    // SOLN must cover IOFF .. IOFF + NLP - 1 for the scale factor and 1 .. NLP for the zeroing at
    // the end.
    if (IOFF < 1 || SOLN.size() < std::max(IOFF + NLP - 1, NLP))
        throw InternalError("basement update: SOLN holds " + std::to_string(SOLN.size()) + " entries with IOFF = " +
                            std::to_string(IOFF) + ", needs " + std::to_string(std::max(IOFF + NLP - 1, NLP)));
    double SMAX = -1e10, SMIN = 1e10;
    for (int L = 1; L <= NLP; ++L) {
        SMAX = std::max(SMAX, SOLN(IOFF + L - 1));
        SMIN = std::min(SMIN, SOLN(IOFF + L - 1));
    }
    const double DELD = cs.DELD;
    const double PMAX = std::max(SMAX, -SMIN);
    double FACTOR = 1.0;
    if (PMAX > 2 * DELD) FACTOR = 2 * DELD / PMAX;
    const int NU = cs.NUNITS;
    for (int L = 1; L <= NLP; ++L) {
        // A column without a parameter keeps its DENB; each other column reads its step at its
        // first parameter index.
        if (ICELL_LIX(L + 1) <= ICELL_LIX(L)) continue;
        const int P = ICELL_LIX(L);
        const double D0 = grid.DENB(L);
        const double DS = FACTOR * SOLN(P);
        // Every basement column is bounded by the limits of unit NUNITS.
        grid.DENB(L) = clipped(capped(D0, DS, DELD), units.DMIN(NU), units.DMAX(NU));
        SOLN(P) = grid.DENB(L) - D0;
    }
    ctx.log.line(freeLine("FACTOR =", FACTOR, "  PMAX =", PMAX));
    // Entries from NPAR + 1 to NLP are zeroed.
    for (int k = cs.NPAR + 1; k <= NLP; ++k) SOLN(k) = 0.0;
}

void update_het_cells(common::Array1<double>& SOLN, const common::Array1<int>& ICELL_LIX, const CONTROL_SETTINGS& cs,
                      const COLUMN_GRID& grid, const UNIT_TABLE& units, HET_UNITS& het, const SENS_MATRIX& sm) {
    for (int j = 1; j <= cs.NPACT; ++j) {
        const int LIX = grid.IDSCAN(j);
        if (LIX <= 0) continue;  // a placeholder record
        for_each_parameter(LIX, ICELL_LIX, grid, units, het, [&](int P, int, int IH, int IUNIT) {
            const double D0 = het.PHET(IH);
            // SOLN is in weighted units: the property change is SOLN times WEIGHT, and the applied
            // change is divided back. Example: WEIGHT 0.5 and SOLN 0.4 give DS = 0.2.
            const double DS = SOLN(P) * sm.WEIGHT(P);
            het.PHET(IH) = clipped(capped(D0, DS, cs.DELD), units.DMIN(IUNIT), units.DMAX(IUNIT));
            SOLN(P) = (het.PHET(IH) - D0) / sm.WEIGHT(P);
        });
    }
}

}  // namespace kalvor::inversion
