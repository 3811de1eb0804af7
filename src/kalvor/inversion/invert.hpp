#pragma once
// One model update of an inversion iteration: the solver chosen by the parameter count,
// then the update of the inverted properties or interfaces within their bounds.
#include <functional>
#include <stdexcept>

#include "common/arrays.hpp"
#include "common/io_context.hpp"
#include "kalvor/state/column_grid.hpp"
#include "kalvor/state/control_settings.hpp"
#include "kalvor/state/data_points.hpp"
#include "kalvor/state/driver_tables.hpp"
#include "kalvor/state/het_units.hpp"
#include "kalvor/state/model_response.hpp"
#include "kalvor/state/sens_matrix.hpp"
#include "kalvor/state/unit_table.hpp"

namespace kalvor::inversion {

// A call that its caller sized inconsistently (a programming error of the driver, never a
// data error): thrown instead of indexing past an array.
class InternalError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// What INVERT keeps from call to call, owned by the driver: the scale GAMMA of the active
// unit's field in the single-unit scale fit and its value after the previous call (both
// set to 1 by the first iteration).
struct INVERT_STATE {
    double GAMMA = 1.0;
    double GAMMA_PREV = 1.0;
};

// The scale fit of a single homogeneous unit (EHSSUSC with mode 2 in a run): searches the
// scale C (in/out, start value on entry) that makes BX + C T(., 1), BY + C T(., 2),
// BZ + C T(., 3) fit the data best, with the level shift C0; fills three misfit measures
// (EHSSUSC's eighth, ninth and tenth arguments). T is NSTAT x 3 (column j = component j);
// it leaves BX, BY, BZ and T unchanged.
using ScaleFitFn = std::function<void(const common::Array1<double>& BT, const common::Array1<double>& BX,
                                      const common::Array1<double>& BY, const common::Array1<double>& BZ,
                                      const common::Array2<double>& T, double& C, double& C0, double& R8,
                                      double& R9, double& R10, int mode)>;

// The contact-geometry update, entered from INVERT's dispatch when ILD is 2.
struct GeometryStep {
    int NP = 0;           // number of column records (NPFILE)
    double PERT = 0.0;    // largest relative move of an interface in one iteration
    double DEPTH0 = 0.0;  // depth offset of the geometry parameters, metres (MINROI)
};

// One-parameter least squares X(1) = sum D(i) Y(i) / sum D(i)^2, i = 1 .. N, D = column 1 of
// the dense matrix. A zero denominator gives X(1) = 0.
void INV1(int N, const common::Array2<double>& D, common::Array1<double>& X, const common::Array1<double>& Y);
// The same with single-precision D: each square formed in single precision, each product
// D(i) Y(i) and both sums in double.
void INV1C(int N, const common::Array1<float>& D, common::Array1<double>& X, const common::Array1<double>& Y);

// INVERT: writes "  ND=" ND "  NPAR=" NPAR to the log, chooses the solver with
// N = NSOLN (IGRAV -6) or NPAR:
//   N >= ND, a basement-property inversion (ILD 0, model style 3 or -3) or a
//   heterogeneous-cell inversion (ILD -1), whose rows only STEEP_D reads: STEEP_D;
//   3 <= N < ND: STEEP_D, then (ILD 1) the unit-bound truncation;
//   N = 1: the one-parameter fits (ILD 1: the single-unit scale fit through scaleFit;
//          ILD < 1: INV1 on A1; ILD 2: INV1C on A; all but the scale fit divided by FGD_FACT);
//   otherwise: the dense two-parameter descent on A1;
// and applies SOLN by ILD: 1 unit properties (when NDACTIVE > 0), 0 basement properties
// (model styles +-3), negative heterogeneous cells, 2 interface elevations. On return SOLN
// holds the change actually applied and the model arrays the new model; ITER may be ITMAX
// (a single unit reached a bound, or no parameter was active).
// Arguments: ITER in/out; CHI2 the mean squared normalised residual; B the normalised
// residuals in datum order; X the run-mode value; U the driver's work array (LDU x 3);
// FIT_L1, FIT_C0, FIT_L2 receive the scale fit's results (the driver's L1 misfit, DC level
// and L2 misfit: EHSSUSC arguments 9, 7 and 8); IOFF the offset of the column parameters in
// SOLN; DSOLN the correction of a single unit at a bound; DCHI2_FRAC the compact-model
// fraction; FGD_FACT the current field scale over that of the sensitivities; geo the
// contact-geometry inputs. DELD, ILD, ITMAX from the settings; NHU = NHETU; the
// heterogeneous-cell count is PHET's extent. cbn receives the compact-model record.
void INVERT(int& ITER, double CHI2, common::Array1<double>& SOLN, const common::Array1<double>& B, double X,
            common::Array2<double>& U, double& FIT_L1, double& FIT_C0, double& FIT_L2, int IOFF, double& DSOLN,
            double DCHI2_FRAC, double FGD_FACT, const GeometryStep& geo, INVERT_STATE& state,
            const ScaleFitFn& scaleFit, CONTROL_SETTINGS& cs, COLUMN_GRID& grid, UNIT_TABLE& units, HET_UNITS& het,
            const DRIVER_TABLES& tables, SENS_MATRIX& sm, MODEL_RESPONSE& response, const DATA_POINTS& stations,
            common::LineSink* cbn, common::IoContext& ctx, int threads = 0);

// The stages of INVERT, for tests and for a caller that needs one of them alone.
// Unit-bound truncation after steepest descent (ILD 1): a free unit within 1e-4 of DMAX
// (DMIN) whose step is positive (negative) gets no step; when any was cut, all NPAR steps are
// rescaled to an RMS of DELD (by 1000 DELD when the RMS is at most 0.001 in single precision).
void truncate_unit_steps(common::Array1<double>& SOLN, const CONTROL_SETTINGS& cs, const UNIT_TABLE& units);
// The scale fit of the last free unit (one-parameter unit inversion), see INVERT.
void single_unit_scale_fit(int ITER, common::Array1<double>& SOLN, common::Array2<double>& U, double& FIT_L1,
                           double& FIT_C0, double& FIT_L2, double FGD_FACT, INVERT_STATE& state,
                           const ScaleFitFn& scaleFit, const CONTROL_SETTINGS& cs, const UNIT_TABLE& units,
                           const SENS_MATRIX& sm, MODEL_RESPONSE& response, common::IoContext& ctx);
// Steepest descent on the dense matrix A1 for at most two parameters: entry n (from 0) of
// station I's block fills row (I - 1) NCOMP + mod(n, NCOMP) + 1 of A1 (column JA), the
// gradient G_K = sum -2 A1(I, K) B(I)/S (S = ND max|A|) is kept in U(K, K) and
// SOLN(K) = -G_K 0.5 sum B(B/S) / sum G^2, all of SOLN then divided by FGD_FACT.
void dense_two_parameter_descent(common::Array1<double>& SOLN, const common::Array1<double>& B,
                                 common::Array2<double>& U, double FGD_FACT, CONTROL_SETTINGS& cs, SENS_MATRIX& sm);

// The property updates of INVERT (steps after the solver), for a caller holding a solved
// SOLN. N is the solver's parameter count.
void update_units(int N, int& ITER, common::Array1<double>& SOLN, double& DSOLN, const INVERT_STATE& state,
                  const CONTROL_SETTINGS& cs, UNIT_TABLE& units, HET_UNITS& het, const DRIVER_TABLES& tables,
                  common::IoContext& ctx);
void update_basement(common::Array1<double>& SOLN, int IOFF, const common::Array1<int>& ICELL_LIX,
                     const CONTROL_SETTINGS& cs, const UNIT_TABLE& units, COLUMN_GRID& grid, common::IoContext& ctx);
void update_het_cells(common::Array1<double>& SOLN, const common::Array1<int>& ICELL_LIX, const CONTROL_SETTINGS& cs,
                      const COLUMN_GRID& grid, const UNIT_TABLE& units, HET_UNITS& het, const SENS_MATRIX& sm);

}  // namespace kalvor::inversion
