#include "kalvor/inversion/invert.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "common/fortran_io/free_form.hpp"
#include "kalvor/inversion/geometry_update.hpp"
#include "kalvor/inversion/steep_d.hpp"

namespace kalvor::inversion {

void INV1(int N, const common::Array2<double>& D, common::Array1<double>& X, const common::Array1<double>& Y) {
    double num = 0.0, den = 0.0;
    for (int i = 1; i <= N; ++i) {
        num += D(i, 1) * Y(i);
        den += D(i, 1) * D(i, 1);
    }
    X(1) = den != 0.0 ? num / den : 0.0;
}

void INV1C(int N, const common::Array1<float>& D, common::Array1<double>& X, const common::Array1<double>& Y) {
    double num = 0.0, den = 0.0;
    for (int i = 1; i <= N; ++i) {
        num += double(D(i)) * Y(i);
        den += double(D(i) * D(i));
    }
    X(1) = den != 0.0 ? num / den : 0.0;
}

namespace {

void divide_by(common::Array1<double>& SOLN, double FGD_FACT) {
    for (int k = 1; k <= SOLN.size(); ++k) SOLN(k) = SOLN(k) / FGD_FACT;
}

}  // namespace

// After steepest descent in a unit-property inversion: a unit within 1e-4 of a bound whose
// step points out of it gets no step, and the remaining steps are rescaled to an RMS of DELD.
void truncate_unit_steps(common::Array1<double>& SOLN, const CONTROL_SETTINGS& cs, const UNIT_TABLE& units) {
    int count = 0;
    for (int K = 1; K <= std::min(cs.KFIN, int(MAX_UNITS)); ++K) {
        const int P = units.IDD(K);
        if (P <= 0) continue;
        if (units.DMAX(K) - units.DENS(K) < 1e-4 && SOLN(P) > 0) {
            SOLN(P) = 0.0;
            ++count;
        }
        if (units.DENS(K) - units.DMIN(K) < 1e-4 && SOLN(P) < 0) {
            SOLN(P) = 0.0;
            ++count;
        }
    }
    if (count < 1) return;
    double sum = 0.0;
    for (int k = 1; k <= cs.NPAR; ++k) sum += SOLN(k) * SOLN(k);
    const double RMS = std::sqrt(sum / cs.NPAR);
    const double factor = RMS > double(0.001f) ? cs.DELD / RMS : 1000.0 * cs.DELD;
    for (int k = 1; k <= cs.NPAR; ++k) SOLN(k) = SOLN(k) * factor;
}

// The scale fit of the single active unit: its field U (from the first iteration) is moved
// out of the response, scaled by the fit and put back; SOLN(1) is the property change that
// the new scale means.
void single_unit_scale_fit(int ITER, common::Array1<double>& SOLN, common::Array2<double>& U, double& FIT_L1,
                           double& FIT_C0, double& FIT_L2, double FGD_FACT, INVERT_STATE& st,
                           const ScaleFitFn& scaleFit, const CONTROL_SETTINGS& cs, const UNIT_TABLE& units,
                           const SENS_MATRIX& sm, MODEL_RESPONSE& r, common::IoContext& ctx) {
    using common::fio::freeLine;
    int LACTIVE = 0;
    for (int K = 1; K <= std::min(cs.NUNITS, int(MAX_UNITS)); ++K)
        if (units.IDD(K) != 0) LACTIVE = K;
    ctx.log.line(freeLine("LACTIVE=", int32_t(LACTIVE)));
    // No free unit: nothing to fit.
    if (LACTIVE == 0) {
        SOLN(1) = 0.0;
        return;
    }
    if (ITER == 1) {
        st.GAMMA = 1.0;
        st.GAMMA_PREV = 1.0;
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= cs.NSTAT; ++i) U(i, j) = units.DENS(LACTIVE) * sm.A1(i, j);
        for (int j = 1; j <= U.size2(); ++j)
            for (int i = 1; i <= U.size1(); ++i) U(i, j) = U(i, j) * FGD_FACT;
    }
    for (int i = 1; i <= cs.NSTAT; ++i) {
        r.BX(i) = r.BX(i) - st.GAMMA * U(i, 1);
        r.BY(i) = r.BY(i) - st.GAMMA * U(i, 2);
        r.BZ(i) = r.BZ(i) - st.GAMMA * U(i, 3);
    }
    ctx.log.line(freeLine("GAMMA before EHSSUSC: ", st.GAMMA));
    double spare = 0.0;
    scaleFit(r.BT, r.BX, r.BY, r.BZ, U, st.GAMMA, FIT_C0, FIT_L2, FIT_L1, spare, 2);
    ctx.log.line(freeLine("GAMMA after: ", st.GAMMA));
    for (int i = 1; i <= cs.NSTAT; ++i) {
        r.BX(i) = r.BX(i) + st.GAMMA * U(i, 1);
        r.BY(i) = r.BY(i) + st.GAMMA * U(i, 2);
        r.BZ(i) = r.BZ(i) + st.GAMMA * U(i, 3);
    }
    const double G0 = st.GAMMA_PREV;
    // A previous scale of 0 gives no property change.
    SOLN(1) = G0 != 0.0 ? (st.GAMMA - G0) * units.DENS(LACTIVE) / G0 : 0.0;
    st.GAMMA_PREV = st.GAMMA;
}

// Steepest descent on the dense matrix A1 built from the sparse rows, for one or two
// parameters (or none): the rows of a station's NCOMP components are filled from its block,
// the gradient of parameter K is kept in U(K, K).
void dense_two_parameter_descent(common::Array1<double>& SOLN, const common::Array1<double>& B,
                                 common::Array2<double>& U, double FGD_FACT, CONTROL_SETTINGS& cs, SENS_MATRIX& sm) {
    const int NPAR = cs.NPAR, ND = cs.ND;
    if (NPAR < 1) {
        for (int k = 1; k <= SOLN.size(); ++k) SOLN(k) = 0.0;
        return;
    }
    if (cs.IGRAD + cs.IGRAD2 > 0) cs.NCOMP = 1;
    const int NCOMP = cs.NCOMP;
    double AMAX = 0.0;
    for (int I = 1; I <= cs.NSTAT; ++I) {
        const int64_t first = sm.IA(I);
        for (int64_t J = first; J <= sm.IA(I + 1) - 1; ++J) {
            const int L = (I - 1) * NCOMP + int((J - first) % NCOMP) + 1;
            if (sm.JA(J) > 0) sm.A1(L, sm.JA(J)) = double(sm.A(J));
            AMAX = std::max(AMAX, double(std::fabs(sm.A(J))));
        }
    }
    const double S = ND * AMAX;
    double X2 = 0.0, G2 = 0.0;
    for (int K = 1; K <= NPAR; ++K) {
        double G = 0.0;
        X2 = 0.0;
        if (S != 0.0) {
            for (int I = 1; I <= ND; ++I) {
                G += -2.0 * sm.A1(I, K) * B(I) / S;
                X2 += B(I) * (B(I) / S);
            }
        }
        U(K, K) = G;
        G2 += G * G;
    }
    // No sensitivity or no gradient: no step.
    const double T = G2 != 0.0 ? 0.5 * X2 / G2 : 0.0;
    for (int K = 1; K <= NPAR; ++K) SOLN(K) = -U(K, K) * T;
    divide_by(SOLN, FGD_FACT);
}

void INVERT(int& ITER, double CHI2, common::Array1<double>& SOLN, const common::Array1<double>& B, double X,
            common::Array2<double>& U, double& FIT_L1, double& FIT_C0, double& FIT_L2, int IOFF, double& DSOLN,
            double DCHI2_FRAC, double FGD_FACT, const GeometryStep& geo, INVERT_STATE& state,
            const ScaleFitFn& scaleFit, CONTROL_SETTINGS& cs, COLUMN_GRID& grid, UNIT_TABLE& units, HET_UNITS& het,
            const DRIVER_TABLES& tables, SENS_MATRIX& sm, MODEL_RESPONSE& response, const DATA_POINTS& stations,
            common::LineSink* cbn, common::IoContext& ctx, int threads) {
    using common::fio::freeLine;
    ctx.log.line(freeLine());
    ctx.log.line(freeLine("  ND=", int32_t(cs.ND), "  NPAR=", int32_t(cs.NPAR)));
    ctx.console.line("");

    const int N = cs.IGRAV == -6 ? int(SOLN.size()) : cs.NPAR;
    // The rows of a basement-property inversion and of a heterogeneous-cell inversion lie in
    // the catchment layout, which only steepest descent reads (the one- and two-parameter
    // solvers read A1 and JA, which the derivative pass fills for the unit kind alone), so
    // those kinds take steepest descent whatever their parameter count.
    const bool basement = cs.ILD == 0 && (cs.ISTYLE == 3 || cs.ISTYLE == -3);
    const bool catchment = basement || cs.ILD == -1;
    if (N >= cs.ND || catchment) {
        STEEP_D(B, X, SOLN, CHI2, ITER, tables.ICELL_LIX, DCHI2_FRAC, FGD_FACT, cs, grid, units, het, sm, stations,
                cbn, ctx, threads);
    } else if (N > 2) {
        STEEP_D(B, X, SOLN, CHI2, ITER, tables.ICELL_LIX, DCHI2_FRAC, FGD_FACT, cs, grid, units, het, sm, stations,
                cbn, ctx, threads);
        if (cs.ILD == 1 && cs.IGRAV != -6) truncate_unit_steps(SOLN, cs, units);
    } else if (N == 1) {
        if (cs.ILD == 1) {
            single_unit_scale_fit(ITER, SOLN, U, FIT_L1, FIT_C0, FIT_L2, FGD_FACT, state, scaleFit, cs, units, sm,
                                  response, ctx);
        } else {
            if (cs.ILD < 1) INV1(cs.ND, sm.A1, SOLN, B);
            if (cs.ILD == 2) INV1C(cs.ND, sm.A, SOLN, B);
            divide_by(SOLN, FGD_FACT);
        }
    } else {
        dense_two_parameter_descent(SOLN, B, U, FGD_FACT, cs, sm);
    }
    ctx.console.line("");

    if (cs.ILD == 1) {
        if (cs.NDACTIVE > 0) update_units(N, ITER, SOLN, DSOLN, state, cs, units, het, tables, ctx);
    } else if (cs.ILD == 0) {
        if (cs.ISTYLE == 3 || cs.ISTYLE == -3) update_basement(SOLN, IOFF, tables.ICELL_LIX, cs, units, grid, ctx);
    } else if (cs.ILD < 0) {
        update_het_cells(SOLN, tables.ICELL_LIX, cs, grid, units, het, sm);
    } else if (cs.ILD == 2) {
        update_contact_geometry(geo.NP, SOLN, geo.PERT, geo.DEPTH0, cs, grid, het, sm, ctx);
    }
}

}  // namespace kalvor::inversion
