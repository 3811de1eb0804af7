#pragma once
// Interpolation in tabulated data: Neville's polynomial interpolation, the cubic
// spline (second derivatives from a tridiagonal system, evaluation by bisection) and
// the spline integral by resampling on a regular grid with the composite Boole rule.
#include "common/arrays.hpp"
#include "common/io_context.hpp"

namespace pelgrin::moments {

using common::Array1;

// Integral from a to b of the natural spline through the table, sampled on m+1
// regular points (m = n-1 rounded up to a multiple of 4) and summed by Boole's rule.
double QTAB(common::IoContext& ctx, const Array1<double>& XT, const Array1<double>& YT, double a, double b);

// Value y at x of the polynomial through all points (XA, YA); dy is the last correction.
void S_POLINT(common::IoContext& ctx, double x, const Array1<double>& XA, const Array1<double>& YA, double& y,
              double& dy);

// Second derivatives Y2 of the cubic spline through (X, Y); yp1, ypn are the end
// slopes, values above 9.9e29 giving a natural end (zero second derivative).
void S_SPLINE(common::IoContext& ctx, const Array1<double>& X, const Array1<double>& Y, double yp1, double ypn,
              Array1<double>& Y2);

// Tridiagonal solve without pivoting: sub-diagonal A (n-1), diagonal B (n),
// super-diagonal C (n-1), right side R (n), solution U (n).
void S_TRIDIAG(common::IoContext& ctx, const Array1<double>& A, const Array1<double>& B, const Array1<double>& C,
               const Array1<double>& R, Array1<double>& U);

// Value at x of the cubic spline with second derivatives Y2A; outside the table the
// cubic of the nearest end interval.
double SPLINT(common::IoContext& ctx, const Array1<double>& XA, const Array1<double>& YA, const Array1<double>& Y2A,
              double x);

}  // namespace pelgrin::moments
