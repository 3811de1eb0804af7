/*
 * Selects the cells that a compact-model steepest-descent iteration may change. compact_nkeep
 * sizes the per-iteration count from the column size. compact_select scores each parameter by the
 * misfit drop that its change alone predicts and rewrites SOLN in place as the update, zero for
 * every dropped parameter. It asks CHECK_EDGE how near the best cell lies to the model boundary
 * and lowers NKEEP to 1 or 27 on a hit. NOPT, IEDGE and NKEEP go back to the caller, and
 * cbn_record formats one line of the iteration record.
 */
#include "kalvor/inversion/compact_model.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "common/fortran_io/conversions.hpp"
#include "common/fortran_io/edit_format.hpp"
#include "common/fortran_io/free_form.hpp"
#include "kalvor/model_file/isort.hpp"

namespace kalvor::inversion {

int compact_nkeep(double DX, double DY) {
    // DX = DY = 20 m gives 1e6/8000 = 125; DX = DY = 10 m gives 1000.
    const double q = 1e6 / (DX * DY * std::min(DX, DY));
    // A quotient beyond 32 bits (columns of a few millimetres) keeps every cell.
    const auto n = common::fio::nint_checked(q);
    // When nint fails, a positive quotient was too large and keeps INT_MAX; a non-positive or NaN
    // quotient falls back to 125.
    const int nk = n ? *n : (q > 0 ? INT_MAX : 125);
    return std::max(125, nk);
}

// Groups are tested in a fixed order (first row, second row, last row, second-to-last row, edge
// columns of the middle rows, interior columns), and the first match returns, so a parameter takes
// the class of the first group that matches it.
void CHECK_EDGE(int NOPT, const common::Array1<int>& ICELL_LIX, int& IEDGE, const CONTROL_SETTINGS& cs) {
    const int p = NOPT, NLX = cs.NLX, NLY = cs.NLY, NLP = cs.NLP;
    auto F = [&](int L) { return ICELL_LIX(L); };
    auto N = [&](int L) { return ICELL_LIX(L + 1); };
    auto lies = [&](int L) { return F(L) <= p && p < N(L); };
    // The end test of a column: its first or last parameter 1, one in between 2, else 0.
    auto ends = [&](int L) {
        if (p == F(L)) return 1;
        if (p == N(L) - 1) return 1;
        if (F(L) < p && p < N(L) - 1) return 2;
        return 0;
    };

    for (int L = 1; L <= NLX; ++L)
        if (lies(L)) { IEDGE = 1; return; }
    // The second-ring rows exist apart from the outer rows only when both dimensions are at least
    // 3.
    if (NLX >= 3 && NLY >= 3) {
        for (int L = NLX + 2; L <= 2 * NLX - 1; ++L)
            if (const int e = ends(L)) { IEDGE = e; return; }
    }
    for (int L = NLP - NLX + 1; L <= NLP; ++L)
        if (lies(L)) { IEDGE = 1; return; }
    if (NLX < 3) return;
    if (NLY >= 3) {
        for (int L = NLP - 2 * NLX + 2; L <= NLP - NLX - 1; ++L)
            if (const int e = ends(L)) { IEDGE = e; return; }
        // In each middle row, L1 and LN are outer-ring columns where any parameter gives 1, and
        // their inner neighbours are second-ring columns; for NLX = 5 and r = 2 that is 6, 10, 7
        // and 9.
        for (int r = 2; r <= NLY - 1; ++r) {
            const int L1 = (r - 1) * NLX + 1, LN = r * NLX;
            if (lies(L1)) { IEDGE = 1; return; }
            if (const int e = ends(L1 + 1)) { IEDGE = e; return; }
            if (lies(LN)) { IEDGE = 1; return; }
            if (const int e = ends(LN - 1)) { IEDGE = e; return; }
        }
    }
    if (NLX >= 5 && NLY >= 5) {
        // Only columns two or more away from every side are tested; with a 5 x 5 grid that is
        // column 13 alone.
        for (int r = 3; r <= NLY - 2; ++r)
            for (int ix = 3; ix <= NLX - 2; ++ix) {
                const int L = ix + NLX * (r - 1);
                // Tested without checking that p lies in L.
                if (p == F(L)) { IEDGE = 1; return; }
                if (p == F(L) + 1) { IEDGE = 2; return; }
                if (p == N(L) - 1) { IEDGE = 1; return; }
                if (p == N(L) - 2) { IEDGE = 2; return; }
            }
    }
}

void compact_select(common::Array1<double>& SOLN, const common::Array1<double>& BSUM_, int NPAR, int ND,
                    double DCHI2_FRAC, const common::Array1<int>& ICELL_LIX, const CONTROL_SETTINGS& cs,
                    int& NKEEP, int& IEDGE, int& NOPT, common::IoContext& ctx) {
    using common::fio::freeLine;
    // Predicted misfit change of parameter p changed alone, when its best change is an
    // increase (f > 0). Both passes form it the same way, so that the best cell always
    // meets its own threshold.
    auto change = [&](int p, double& v) {
        // With ND = 100, SOLN = 0.002 and BSUM_ = 0.5: f = 0.4 and v = -0.002 * 4e5 = -800.
        const double f = ND * SOLN(p) / BSUM_(p);
        if (!(f > 0)) return false;
        v = -SOLN(p) * (1e6 * f);
        return true;
    };

    double DCHI2_OPT = 0.0;
    NOPT = 0;
    int NBSUM = 0;
    for (int p = 1; p <= NPAR; ++p) {
        // The negated test also catches a NaN sum; such parameters are zeroed and not counted in
        // NBSUM.
        if (!(std::fabs(BSUM_(p)) > 1e-8)) {
            SOLN(p) = 0.0;
            continue;
        }
        ++NBSUM;
        double v;
        if (!change(p, v)) {
            SOLN(p) = 0.0;
            continue;
        }
        // Starting from 0 with a strict comparison, only a negative v can win, and on ties the
        // lowest p wins.
        if (v < DCHI2_OPT) {
            NOPT = p;
            DCHI2_OPT = v;
        }
    }
    ctx.log.line(freeLine("Final DCHI2_OPT =", DCHI2_OPT, "  Final NOPT =", int32_t(NOPT), "  NBSUM=", int32_t(NBSUM)));

    // T is at most 0, and v > T drops changes smaller than the fraction DCHI2_FRAC of the best:
    // DCHI2_OPT = -800 and DCHI2_FRAC = 0.25 give T = -200, so v = -150 is dropped.
    const double T = DCHI2_OPT * DCHI2_FRAC;
    std::vector<double> DCHI2;
    std::vector<int> NDCHI2;
    DCHI2.reserve(std::size_t(std::max(NPAR, 0)));
    NDCHI2.reserve(std::size_t(std::max(NPAR, 0)));
    for (int p = 1; p <= NPAR; ++p) {
        if (!(std::fabs(BSUM_(p)) > 1e-8)) continue;
        double v;
        if (!change(p, v)) continue;
        if (v > T) {
            SOLN(p) = 0.0;
            continue;
        }
        NDCHI2.push_back(p);
        // The reduction is stored as a positive size, and NDCHI2 keeps the parameter at the same
        // position.
        DCHI2.push_back(-v);
        SOLN(p) = -2.0 * SOLN(p);
    }
    int count = int(DCHI2.size());

    // CHECK_EDGE leaves IEDGE unchanged when nothing matches, so it must start at 0 here.
    IEDGE = 0;
    CHECK_EDGE(NOPT, ICELL_LIX, IEDGE, cs);
    if (IEDGE == 1) NKEEP = 1;
    if (IEDGE == 2) NKEEP = 27;

    if (NKEEP < count) {
        common::Array1<int> IY;
        // A sort failure is only logged; the trim below still uses IY as returned.
        if (model_file::ISORT(DCHI2, IY, ctx) != 0) ctx.log.line(freeLine("**** STEEP_D: Error in subr ISORT"));
        // IY(pos) is the position in NDCHI2 of the pos-th ranked reduction; every parameter ranked
        // after NKEEP loses its update.
        for (int pos = NKEEP + 1; pos <= count; ++pos) SOLN(NDCHI2[std::size_t(IY(pos)) - 1]) = 0.0;
        count = NKEEP;
    }
    ctx.log.line(freeLine("Number of active parameters for this iteration  =", int32_t(count), "  NPAR=",
                          int32_t(NPAR)));
}

std::string cbn_record(int L, double x, double y, int NKEEP, int IEDGE) {
    return common::fio::formatLine("(I12,2F13.2,I8,I3)", int32_t(L), x, y, int32_t(NKEEP), int32_t(IEDGE));
}

}  // namespace kalvor::inversion
