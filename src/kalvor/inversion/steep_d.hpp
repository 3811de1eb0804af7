#pragma once
// Steepest descent with a linearised optimal step: the model perturbation of one inversion
// iteration from the sparse sensitivity rows and the normalised residuals.
#include <vector>

#include "common/arrays.hpp"
#include "common/io_context.hpp"
#include "kalvor/state/column_grid.hpp"
#include "kalvor/state/control_settings.hpp"
#include "kalvor/state/data_points.hpp"
#include "kalvor/state/het_units.hpp"
#include "kalvor/state/sens_matrix.hpp"
#include "kalvor/state/unit_table.hpp"

namespace kalvor::inversion {

// SOLN (NSOLN = SOLN.size() entries) := FACTOR times the direction, with
//   direction = -(2/ND) sum_d B(d) A  (the misfit gradient; +(1/ND) in a compact run),
//   scaled by FGD_FACT (the current field scale over that of the sensitivities), and
//   FACTOR = BDBSUM / sum DB^2 minimising sum (B - FACTOR DB)^2 for the predicted change
//   DB = FGD_FACT A SOLN (ILD 1: FACTOR = -CHI2/(2 NPAR^2 sum (SOLN/NPAR)^2)).
// ILD (inversion kind) comes from the settings; X is the run-mode value (190 < X < 210:
// increase-only rule; X > 290: compact model for the cell kinds). Parameters at a bound
// (within 0.001, unless IDCFIX < 0) are frozen (SOLN 0). NCOMP is set from the data type.
// With IDBW = (IBACKG0 ROI_RUNTIME + 1) IDH ITER IDHWT = 1 the derivative-based weights are
// applied to WEIGHT and, in place, to A. With ROI_RUNTIME IWTSET ITER = 1 the cell weights
// are recorded in the decimals of PFLAG. BSUM_ (SENS_MATRIX) carries the derivative sums of
// the first compact iteration across calls. When no property parameter is active, the
// console and the log say so and ITER := ITMAX.
// Row blocks: see sens_rows.hpp; a station with JANOW < 1 takes no part (every kind).
// The predicted-change loop runs over stations on `threads` threads (0: the runtime's count),
// each writing its own DB slots; the sums follow in datum order, so SOLN does not depend on
// the thread count. cbn receives the compact-model record (may be null).
// The predicted change DB(d) = sum A(e) SOLN(p) of every datum d of stations 1 .. NST (the
// catchment layout when cellKind, else the geometry layout), without the field-scale factor.
// DB has at least NST NCOMP + 1 slots (index 0 unused); each station zeroes and fills its own
// slots, on `threads` threads with a static schedule.
void predict_data_change(int NST, int NCOMP, bool cellKind, const common::Array1<double>& SOLN,
                         const common::Array1<int>& ICELL_LIX, const SENS_MATRIX& sm, const DATA_POINTS& stations,
                         const CONTROL_SETTINGS& cs, std::vector<double>& DB, int threads);

void STEEP_D(const common::Array1<double>& B, double X, common::Array1<double>& SOLN, double CHI2, int& ITER,
             const common::Array1<int>& ICELL_LIX, double DCHI2_FRAC, double FGD_FACT, CONTROL_SETTINGS& cs,
             const COLUMN_GRID& grid, const UNIT_TABLE& units, HET_UNITS& het, SENS_MATRIX& sm,
             const DATA_POINTS& stations, common::LineSink* cbn, common::IoContext& ctx, int threads = 0);

}  // namespace kalvor::inversion
