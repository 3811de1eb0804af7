/*
 * Interpolates tabulated data and integrates a spline through it. S_SPLINE builds the tridiagonal
 * system for the spline's second derivatives and solves it with S_TRIDIAG. SPLINT evaluates the
 * spline at one abscissa from those second derivatives, and QTAB chains the two: it samples the
 * spline on a regular grid and sums the samples with Boole's rule. S_POLINT stands apart, running
 * Neville's scheme for the polynomial through all given points. Failed size or pivot checks print
 * a message and stop the run.
 */
#include "pelgrin/moments/interpolation.hpp"

#include <algorithm>
#include <cmath>

#include "pelgrin/output/console_lines.hpp"

namespace pelgrin::moments {

using console::say;

double QTAB(common::IoContext& ctx, const Array1<double>& XT, const Array1<double>& YT, double a, double b) {
    const std::ptrdiff_t n = XT.size();
    std::ptrdiff_t m = n - 1;
    // m is n-1 rounded up to a multiple of 4, one Boole panel per four steps. For example, n = 6
    // gives m = 8, h = (b-a)/8 and nine samples, while a one-point table gives m = 0 and a zero
    // integral.
    if (m % 4 != 0) m += 4 - m % 4;
    if (m <= 0) return 0.0;
    const double h = (b - a) / double(m);
    Array1<double> Y2(n);
    // Values of 1e30 at both ends request natural ends, as tested in S_SPLINE.
    S_SPLINE(ctx, XT, YT, 1e30, 1e30, Y2);
    // Grid values sized from the grid itself (m + 1 points).
    Array1<double> f(m + 1);
    for (std::ptrdiff_t j = 1; j <= m + 1; ++j) f(j) = SPLINT(ctx, XT, YT, Y2, a + double(j - 1) * h);
    double sum = 0.0;
    // Composite Boole rule with weights 14, 64, 24, 64, 14 over 45 per panel; each shared panel
    // end is counted once by each neighbouring panel.
    for (std::ptrdiff_t j = 1; j + 4 <= m + 1; j += 4)
        sum += (14.0 * (f(j) + f(j + 4)) + 64.0 * (f(j + 1) + f(j + 3)) + 24.0 * f(j + 2)) * h / 45.0;
    return sum;
}

void S_POLINT(common::IoContext& ctx, double x, const Array1<double>& XA, const Array1<double>& YA, double& y,
              double& dy) {
    const std::ptrdiff_t n = XA.size();
    Array1<double> C(n), D(n), H(n);
    // ns tracks the abscissa nearest x, with ties keeping the first; y starts from its ordinate.
    std::ptrdiff_t ns = 1;
    double best = 0.0;
    for (std::ptrdiff_t i = 1; i <= n; ++i) {
        C(i) = YA(i);
        D(i) = YA(i);
        H(i) = XA(i) - x;
        const double d = std::fabs(x - XA(i));
        if (i == 1 || d < best) {
            best = d;
            ns = i;
        }
    }
    y = n > 0 ? YA(ns) : 0.0;
    dy = 0.0;
    // ns now counts from zero and marks the tableau position from which corrections are taken.
    ns = ns - 1;
    for (std::ptrdiff_t m = 1; m <= n - 1; ++m) {
        for (std::ptrdiff_t i = 1; i <= n - m; ++i) {
            // Two abscissas that coincide once their difference is rounded to single precision
            // stop the run before the division below.
            if (float(H(i) - H(i + m)) == 0.0f) {
                say(ctx, "s_cnrpolint: calculation failure");
                console::stopWith(ctx, {});
            }
        }
        for (std::ptrdiff_t i = 1; i <= n - m; ++i) {
            const double w = (C(i + 1) - D(i)) / (H(i) - H(i + m));
            D(i) = H(i + m) * w;
            C(i) = H(i) * w;
        }
        // While ns lies in the upper half of the remaining tableau the correction comes from C;
        // otherwise it comes from D and ns moves down. This keeps the path near the centre, and
        // the last correction stays in dy.
        if (2 * ns < n - m) {
            dy = C(ns + 1);
        } else {
            dy = D(ns);
            ns = ns - 1;
        }
        y = y + dy;
    }
}

void S_SPLINE(common::IoContext& ctx, const Array1<double>& X, const Array1<double>& Y, double yp1, double ypn,
              Array1<double>& Y2) {
    const std::ptrdiff_t n = X.size();
    if (Y.size() != n || Y2.size() != n) {
        say(ctx, "Error in \"s_spline\": dimensions of input/output arrays not equal");
        console::stopWith(ctx, {});
    }
    if (n < 2) {
        Y2.fill(0.0);
        return;
    }
    Array1<double> A(n - 1, 0.0), B(n, 0.0), C(n - 1, 0.0), R(n, 0.0);
    auto h = [&](std::ptrdiff_t i) { return X(i + 1) - X(i); };
    auto s = [&](std::ptrdiff_t i) { return (Y(i + 1) - Y(i)) / h(i); };
    // Interior rows i = 2..n-1: A(i-1) is row i's sub-diagonal, B(i) its diagonal and C(i) its
    // super-diagonal.
    for (std::ptrdiff_t i = 2; i <= n - 1; ++i) {
        A(i - 1) = h(i - 1);
        B(i) = 2.0 * (h(i - 1) + h(i));
        C(i) = h(i);
        R(i) = 6.0 * (s(i) - s(i - 1));
    }
    B(1) = 1.0;
    // A natural end makes row 1 read Y2(1) = 0. Otherwise the clamped row Y2(1) + 0.5*Y2(2) =
    // (3/h1)(s1 - yp1) ties the spline's slope to yp1.
    if (yp1 > 9.9e29) {
        C(1) = 0.0;
        R(1) = 0.0;
    } else {
        C(1) = 0.5;
        R(1) = (3.0 / h(1)) * (s(1) - yp1);
    }
    B(n) = 1.0;
    if (ypn > 9.9e29) {
        A(n - 1) = 0.0;
        R(n) = 0.0;
    } else {
        A(n - 1) = 0.5;
        R(n) = (-3.0 / h(n - 1)) * (s(n - 1) - ypn);
    }
    S_TRIDIAG(ctx, A, B, C, R, Y2);
}

void S_TRIDIAG(common::IoContext& ctx, const Array1<double>& A, const Array1<double>& B, const Array1<double>& C,
               const Array1<double>& R, Array1<double>& U) {
    const std::ptrdiff_t n = B.size();
    if (A.size() + 1 != n || C.size() + 1 != n || R.size() != n || U.size() != n) {
        say(ctx, " Error in \"s_nrtridag_ser\": dimensions of input/output arraysnot equal");
        console::stopWith(ctx, {});
    }
    if (n == 0) return;
    if (B(1) == 0.0) {
        say(ctx, "\"s_nrtridag_ser\": error at code stage 1");
        console::stopWith(ctx, {});
    }
    Array1<double> GAM(n, 0.0);
    // Thomas algorithm: the forward sweep keeps each eliminated super-diagonal ratio in GAM, and a
    // zero pivot bet stops the run because there is no pivoting.
    double bet = B(1);
    U(1) = R(1) / bet;
    for (std::ptrdiff_t j = 2; j <= n; ++j) {
        GAM(j) = C(j - 1) / bet;
        bet = B(j) - A(j - 1) * GAM(j);
        if (bet == 0.0) {
            say(ctx, "tridag_ser: error at code stage 2");
            console::stopWith(ctx, {});
        }
        U(j) = (R(j) - A(j - 1) * U(j - 1)) / bet;
    }
    // Back substitution from the last row upward.
    for (std::ptrdiff_t j = n - 1; j >= 1; --j) U(j) = U(j) - GAM(j + 1) * U(j + 1);
}

double SPLINT(common::IoContext& ctx, const Array1<double>& XA, const Array1<double>& YA, const Array1<double>& Y2A,
              double x) {
    const std::ptrdiff_t n = XA.size();
    if (YA.size() != n || Y2A.size() != n) {
        say(ctx, "spline: dimensions of input/output arrays not equal");
        console::stopWith(ctx, {});
    }
    const bool ascending = XA(n) >= XA(1);
    // Bisection with lo and hi starting outside the table at 0 and n+1. lo ends on the last index
    // at or before x in the table's order, at 0 below the table and at n above it.
    std::ptrdiff_t lo = 0, hi = n + 1;
    while (hi - lo > 1) {
        const std::ptrdiff_t mid = (lo + hi) / 2;
        if ((ascending && x >= XA(mid)) || (!ascending && x < XA(mid)))
            lo = mid;
        else
            hi = mid;
    }
    std::ptrdiff_t found = lo;
    // Pins an end abscissa to its end interval in either order.
    if (x == XA(1)) found = 1;
    else if (x == XA(n)) found = n - 1;
    // Clamping to 1..n-1 makes a point outside the table use the cubic of the nearest end
    // interval.
    const std::ptrdiff_t klo = std::max<std::ptrdiff_t>(1, std::min<std::ptrdiff_t>(found, n - 1));
    const std::ptrdiff_t khi = klo + 1;
    const double h = XA(khi) - XA(klo);
    if (h == 0.0) {
        say(ctx, "bad xa input in splint: xa\x92s must be distinct");
        console::stopWith(ctx, {});
    }
    const double a = (XA(khi) - x) / h;
    const double b = (x - XA(klo)) / h;
    // a and b are the linear weights of the two ends; the second term adds the cubic part from the
    // second derivatives.
    return a * YA(klo) + b * YA(khi) + ((a * a * a - a) * Y2A(klo) + (b * b * b - b) * Y2A(khi)) * (h * h) / 6.0;
}

}  // namespace pelgrin::moments
