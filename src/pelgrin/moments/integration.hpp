#pragma once
// Quadrature of tabulated data: the list integration that the moment of a decay uses
// (a plain width-weighted sum), the natural-spline and overlapping-parabola rules
// behind its other methods, and the four-point cubic rule of the older list
// integration. Every failure prints its message lines and stops the run.
#include "common/arrays.hpp"
#include "common/io_context.hpp"

namespace pelgrin::moments {

using common::Array1;

// XT(i)^p * ZT(i) summed in index order (method 0 and any other code but 1 and 2),
// or integrated over [XT(1), XT(n)] by QSPLINT (method 1) or QAVINT (method 2).
// estimate is always -1 (no estimate). row is the caller's row number; unused here.
void S_LISTINTEGRATE(common::IoContext& ctx, int row, int method, int p, const Array1<double>& XT,
                     const Array1<double>& ZT, double& integral, double& estimate);

// The older list integration: as S_LISTINTEGRATE, but its default method is the
// four-point cubic rule S_QCUB over the whole table, with that rule's estimate.
void S_LISTINTEGRATE_XXXXX_OLD(common::IoContext& ctx, int row, int method, int p, const Array1<double>& XT,
                               const Array1<double>& ZT, double& integral, double& estimate);

// Integral from a to b of the table under the mean of the two parabolas through the
// three-point groups around each interval (one parabola at the ends).
double QAVINT(common::IoContext& ctx, const Array1<double>& XT, const Array1<double>& YT, double a, double b);

// Integral from a to b of the natural cubic spline through the table, continued
// outside it by its tangent lines at the first and last abscissa.
double QSPLINT(common::IoContext& ctx, const Array1<double>& XT, const Array1<double>& YT, double a, double b);

// Integral from XT(min(ia,ib)) to XT(max(ia,ib)): trapezoids corrected by the second
// derivative at each interval's midpoint of the cubic through four neighbouring
// points (exact for cubics). negated when ib < ia.
void S_QCUB(common::IoContext& ctx, int row, const Array1<double>& XT, const Array1<double>& YT, int ia, int ib,
            double& estimate, double& integral);

// x^m by repeated squaring, as the runtime evaluates a real to an integer power.
double powi(double x, int m);

}  // namespace pelgrin::moments
