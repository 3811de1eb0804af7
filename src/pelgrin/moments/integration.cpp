/*
 * Integrates tabulated ordinates over their abscissas by four rules. The two list integrations
 * first build the table of XT(i)^p times ZT(i) through powi. They then sum that table, integrate
 * it over its full range with QSPLINT or QAVINT, or, in S_LISTINTEGRATE_XXXXX_OLD, apply the
 * four-point cubic rule S_QCUB. QAVINT blends the parabolas of overlapping three-point groups,
 * QSPLINT integrates a natural cubic spline in closed form, and S_QCUB corrects trapezoids by a
 * local cubic's curvature. The rules check their tables first; a failed check prints its message
 * lines and stops the run through stopWith.
 */
#include "pelgrin/moments/integration.hpp"

#include <algorithm>
#include <cmath>

#include "common/fortran_io/fio.hpp"
#include "pelgrin/output/console_lines.hpp"

namespace pelgrin::moments {

namespace fio = common::fio;
using console::say;

double powi(double x, int m) {
    // Negating in unsigned arithmetic gives the magnitude even for the most negative int, whose
    // negation as an int would overflow.
    unsigned n = m < 0 ? 0u - unsigned(m) : unsigned(m);
    // Binary exponentiation: y takes the factor x^(2^j) for each set bit j of n. For m = 5 (binary
    // 101), y starts at x, x becomes x^2 (bit clear), then x^4 (bit set), so y = x^5; m = 0 gives
    // 1.
    double y = (n % 2) ? x : 1.0;
    while (n >>= 1) {
        x = x * x;
        if (n % 2) y = y * x;
    }
    // A negative power is the reciprocal of the positive one.
    return m < 0 ? 1.0 / y : y;
}

namespace {

[[noreturn]] void lengthMismatch(common::IoContext& ctx, std::ptrdiff_t nx, std::ptrdiff_t nz) {
    ctx.console.line(" ");  // a list-form line holding an empty text
    say(ctx, " ERROR (s_ListIntegrate@m_Integration): ");
    say(ctx, " Number of abscissas (xt) do not match number of ordinates (zt) with:");
    // I3.3 prints each size with at least three digits, zero-padded, so 7 prints as 007.
    ctx.console.line(fio::formatLine("(2(A,I3.3))", "  size(xt) = ", int(nx), " and size(zt)= ", int(nz)));
    console::stopWith(ctx, {});
}

// The product table XT(i)^p * ZT(i): the power of the abscissa first, then the product.
Array1<double> productTable(int p, const Array1<double>& XT, const Array1<double>& ZT) {
    Array1<double> YT(ZT.size());
    for (std::ptrdiff_t i = 1; i <= ZT.size(); ++i) YT(i) = powi(XT(i), p) * ZT(i);
    return YT;
}

// An abscissa not above its predecessor, or a negative one. Equal neighbours are
// refused as well: the rules would divide by their zero spacing.
bool badOrder(const Array1<double>& XT) {
    for (std::ptrdiff_t i = 1; i <= XT.size(); ++i) {
        if (XT(i) < 0.0) return true;
        if (i > 1 && !(XT(i) > XT(i - 1))) return true;
    }
    return false;
}

}  // namespace

namespace {

// The part the two list integrations share: the table of t^p times the ordinates, an
// empty table (no limits to integrate between: 0 whatever the method), the natural
// spline (method 1) and the overlapping parabolas (method 2). Any other method is
// integrated by `other`(YT, n).
template <class Other>
void list_integrate(common::IoContext& ctx, int method, int p, const Array1<double>& XT, const Array1<double>& ZT,
                    double& integral, double& estimate, Other other) {
    // Checked before productTable, which reads XT at every index of ZT.
    if (XT.size() != ZT.size()) lengthMismatch(ctx, XT.size(), ZT.size());
    // Set before any branch, so the empty table and methods 1 and 2 report -1; only an `other`
    // that writes estimate changes it.
    estimate = -1.0;
    const Array1<double> YT = productTable(p, XT, ZT);
    const std::ptrdiff_t n = ZT.size();
    // An empty table has no XT(1) or XT(n) to serve as limits, so it returns before any rule is
    // called.
    if (n == 0) {
        integral = 0.0;
        return;
    }
    if (method == 1) {
        // QSPLINT needs at least three points and strictly increasing non-negative abscissas or
        // stops the run. QAVINT has the same needs unless its limits coincide, as with a one-point
        // table, which gives 0.
        integral = QSPLINT(ctx, XT, YT, XT(1), XT(n));
    } else if (method == 2) {
        integral = QAVINT(ctx, XT, YT, XT(1), XT(n));
    } else {
        other(YT, n);
    }
}

}  // namespace

void S_LISTINTEGRATE(common::IoContext& ctx, int /*row*/, int method, int p, const Array1<double>& XT,
                     const Array1<double>& ZT, double& integral, double& estimate) {
    // Any other method: the plain sum of the products.
    list_integrate(ctx, method, p, XT, ZT, integral, estimate, [&](const Array1<double>& YT, std::ptrdiff_t n) {
        double sum = 0.0;
        // Each product is added unweighted in index order; any interval width has to be folded
        // into ZT by the caller.
        for (std::ptrdiff_t i = 1; i <= n; ++i) sum += YT(i);
        integral = sum;
    });
}

void S_LISTINTEGRATE_XXXXX_OLD(common::IoContext& ctx, int row, int method, int p, const Array1<double>& XT,
                               const Array1<double>& ZT, double& integral, double& estimate) {
    // Any other method: the cubic rule, which also gives an error estimate.
    list_integrate(ctx, method, p, XT, ZT, integral, estimate, [&](const Array1<double>& YT, std::ptrdiff_t n) {
        // Runs from index 1 to n; S_QCUB takes estimate before integral. A one-point table returns
        // zeros, and two or three points stop the run because the rule needs four.
        S_QCUB(ctx, row, XT, YT, 1, int(n), estimate, integral);
    });
}

double QAVINT(common::IoContext& ctx, const Array1<double>& XT, const Array1<double>& YT, double a, double b) {
    const std::ptrdiff_t n = XT.size();
    if (YT.size() != n) {
        say(ctx, "ERROR(Qavint): Number of tabulated abscissas not equal number of tabulated ordinates.");
        console::stopWith(ctx, {});
    }
    // Equal limits return 0 before any check of the table, so even a short or unordered table
    // passes here.
    if (a == b) return 0.0;
    if (badOrder(XT)) {
        say(ctx, "ERROR(Qavint): Abscissas must be in increasing order.");
        console::stopWith(ctx, {});
    }
    if (n < 3) {
        ctx.console.line(fio::freeLine("ERROR(Qavint): Number of data points must be > 2 but is:", int(n)));
        console::stopWith(ctx, {});
    }
    auto limitsFail = [&]() {
        say(ctx, "ERROR(Qavint): There were less than 3 function values between the limits of integration.");
        console::stopWith(ctx, {});
    };
    // A quick reject: with a above XT(n-2) or b below XT(3), fewer than three abscissas can lie in
    // [a, b].
    if (a > XT(n - 2) || XT(3) > b) limitsFail();
    // lo ends at the first abscissa not below a and hi at the last not above b, so the points
    // lo..hi lie inside the limits.
    std::ptrdiff_t lo = 1;
    while (lo <= n && XT(lo) < a) ++lo;
    std::ptrdiff_t hi = n;
    while (hi >= 1 && XT(hi) > b) --hi;
    if (hi - lo < 2) limitsFail();  // a > b always ends here
    // Each i is the middle of a three-point group i-1, i, i+1, so first and last keep one
    // neighbour on each side. Example: x = 0, 1, 2, 3 with a = 0, b = 3 gives lo = 1, hi = 4,
    // first = 2, last = 3.
    const std::ptrdiff_t first = (lo == 1) ? 2 : lo;
    const std::ptrdiff_t last = (hi == n) ? n - 1 : hi;

    double sum = 0.0, xl = a, ca = 0.0, cb = 0.0, cc = 0.0;
    for (std::ptrdiff_t i = first; i <= last; ++i) {
        const double x1 = XT(i - 1), x2 = XT(i), x3 = XT(i + 1);
        const double y1 = YT(i - 1), y2 = YT(i), y3 = YT(i + 1);
        // The Lagrange form of the parabola through the three points, expanded into alpha*x^2 +
        // beta*x + gamma; each t is an ordinate over its basis denominator.
        const double t1 = y1 / ((x1 - x2) * (x1 - x3));
        const double t2 = -y2 / ((x1 - x2) * (x2 - x3));
        const double t3 = y3 / ((x1 - x3) * (x2 - x3));
        const double alpha = t1 + t2 + t3;
        const double beta = -(x2 + x3) * t1 - (x1 + x3) * t2 - (x1 + x2) * t3;
        const double gamma = x2 * x3 * t1 + x1 * x3 * t2 + x1 * x2 * t3;
        // The piece from xl to XT(i) lies in both the previous group and this one, so their
        // parabolas are averaged; the first piece, from a, has only this group's parabola. In the
        // example, 0..1 uses group (0,1,2) alone and 1..2 averages groups (0,1,2) and (1,2,3).
        if (i == first) {
            ca = alpha;
            cb = beta;
            cc = gamma;
        } else {
            ca = 0.5 * (alpha + ca);
            cb = 0.5 * (beta + cb);
            cc = 0.5 * (gamma + cc);
        }
        // Integrates the chosen parabola in closed form from xl to x2; the coefficients are then
        // reset to the current group's parabola, which the next step averages in.
        sum += ca * (x2 * x2 * x2 - xl * xl * xl) / 3.0 + cb * (x2 * x2 - xl * xl) / 2.0 + cc * (x2 - xl);
        ca = alpha;
        cb = beta;
        cc = gamma;
        xl = x2;
    }
    // The last piece, from the last middle point to b, lies in the final group only: 2..3 in the
    // example.
    return sum + ca * (b * b * b - xl * xl * xl) / 3.0 + cb * (b * b - xl * xl) / 2.0 + cc * (b - xl);
}

double QSPLINT(common::IoContext& ctx, const Array1<double>& XT, const Array1<double>& YT, double a, double b) {
    const std::ptrdiff_t n = XT.size();
    if (n < 3) {
        say(ctx, "Whoops ... something's wrong!");
        say(ctx, "At least three points are required for spline integration.");
        ctx.console.line(fio::freeLine("Number of points given for input are: ", int(n)));
        say(ctx, "Leaving now...");
        say(ctx, "(Qsplint)");
        console::stopWith(ctx, {});
    }
    if (badOrder(XT)) {
        console::stopWith(ctx, {"Whoops ... something's wrong!", "Abscissas must be in increasing order.",
                                "Leaving now...", "(Qsplint)"});
    }
    // h holds the interval widths and s the chord slopes; badOrder has already ruled out zero
    // widths.
    Array1<double> h(n - 1), s(n - 1);
    for (std::ptrdiff_t i = 1; i <= n - 1; ++i) {
        h(i) = XT(i + 1) - XT(i);
        s(i) = (YT(i + 1) - YT(i)) / h(i);
    }
    // Natural spline: M(1) = M(n) = 0; tridiagonal rows i = 2..n-1 solved by forward
    // elimination and back substitution, no pivoting (the system is diagonally dominant).
    Array1<double> M(n, 0.0), diag(n, 0.0), rhs(n, 0.0);
    // Row i of the continuity system is h(i-1)M(i-1) + diag(i)M(i) + h(i)M(i+1) = rhs(i). For XT =
    // 0, 1, 2 and YT = 0, 1, 0: s = 1, -1, diag(2) = 4, rhs(2) = -12, so M(2) = -3.
    for (std::ptrdiff_t i = 2; i <= n - 1; ++i) {
        diag(i) = 2.0 * (h(i - 1) + h(i));
        rhs(i) = 6.0 * (s(i) - s(i - 1));
    }
    // Elimination starts at row 3 because row 2's sub-diagonal term multiplies M(1) = 0; each
    // row's sub-diagonal h(i-1) is removed using the row above.
    for (std::ptrdiff_t i = 3; i <= n - 1; ++i) {
        const double f = h(i - 1) / diag(i - 1);
        diag(i) -= f * h(i - 1);
        rhs(i) -= f * rhs(i - 1);
    }
    // Row n-1 has no upper term because M(n) = 0; every other row uses the M just found above it.
    for (std::ptrdiff_t i = n - 1; i >= 2; --i) {
        const double upper = (i + 1 <= n - 1) ? h(i) * M(i + 1) : 0.0;
        M(i) = (rhs(i) - upper) / diag(i);
    }
    Array1<double> A(n - 1), B(n - 1), C(n - 1), V(n, 0.0);
    for (std::ptrdiff_t i = 1; i <= n - 1; ++i) {
        // On interval i the spline is YT(i) + A t + B t^2 + C t^3 with t = x - XT(i): A is the
        // slope at XT(i), B half the second derivative, and C its change over the interval.
        A(i) = s(i) - h(i) * (2.0 * M(i) + M(i + 1)) / 6.0;
        B(i) = M(i) / 2.0;
        C(i) = (M(i + 1) - M(i)) / (6.0 * h(i));
        const double hh = h(i);
        // V(i) is the spline's integral from XT(1) to XT(i), accumulated from V(1) = 0 by
        // integrating each cubic over its full width.
        V(i + 1) = V(i) + hh * YT(i) + A(i) * hh * hh / 2.0 + B(i) * hh * hh * hh / 3.0 +
                   C(i) * hh * hh * hh * hh / 4.0;
    }
    // Slope of the spline at the last abscissa: the line continuing it above the table.
    const double hl = h(n - 1);
    // The cubic's derivative A + 2Bt + 3Ct^2 at t = hl, the right end of the last interval.
    const double slopeEnd = A(n - 1) + 2.0 * B(n - 1) * hl + 3.0 * C(n - 1) * hl * hl;
    auto F = [&](double x) {
        // F is an antiderivative anchored at XT(1). Below the table the tangent line YT(1) + A(1)t
        // is integrated; M(1) = 0 makes A(1) the spline's slope there, and a negative t gives a
        // negative area.
        if (x <= XT(1)) {
            const double t = x - XT(1);
            return t * (YT(1) + A(1) * t / 2.0);
        }
        // Above the table: the spline's integral up to XT(n) plus the tangent line's area beyond
        // it.
        if (x >= XT(n)) {
            const double t = x - XT(n);
            return V(n) + t * (YT(n) + slopeEnd * t / 2.0);
        }
        // A linear search for the interval with XT(k) < x <= XT(k+1); k stops at n-1.
        std::ptrdiff_t k = 1;
        while (k < n - 1 && XT(k + 1) < x) ++k;
        const double t = x - XT(k);
        return V(k) + t * (YT(k) + t * (A(k) / 2.0 + t * (B(k) / 3.0 + t * C(k) / 4.0)));
    };
    // Reversed limits, a > b, give the negated integral.
    return F(b) - F(a);
}

void S_QCUB(common::IoContext& ctx, int row, const Array1<double>& XT, const Array1<double>& YT, int ia, int ib,
            double& estimate, double& integral) {
    // Zeroed first, so equal indices return a zero integral and estimate before any size check,
    // even for a table of fewer than four points.
    integral = 0.0;
    estimate = 0.0;
    if (ia == ib) return;
    const std::ptrdiff_t n = XT.size();
    if (n < 4) {
        ctx.console.line(fio::freeLine("ERROR(s_Qcub ): Number of points must be at least 4, but is", int(n)));
        ctx.console.line(fio::freeLine("DEBUG> m_integration 164 CountRecsArrayIndex = >>>>", row));
        console::stopWith(ctx, {});
    }
    if (ia < 1) {
        ctx.console.line(fio::freeLine("ERROR(s_Qcub ): ia must be at least 1, but input ia = ", ia));
        console::stopWith(ctx, {});
    }
    if (ia > n) {
        ctx.console.line(fio::freeLine("ERROR(s_Qcub ): ia must be <= NTAB, but input ia = ", ia));
        console::stopWith(ctx, {});
    }
    if (ib < 1) {
        ctx.console.line(fio::freeLine("ERROR(s_Qcub ):  ib must be at least 1, but input ib = ", ib));
        ctx.console.line(fio::formatLine("(A,I8)", "  ib must be at least 1, but input ib = ", ib));
        console::stopWith(ctx, {});
    }
    if (ib > n) {
        ctx.console.line(fio::freeLine("ERROR(s_Qcub ): ib must be <= NTAB, but input ib = ", ib));
        console::stopWith(ctx, {});
    }
    // The sum always runs upward over the intervals i0..i1-1; the sign is restored at the end.
    const int i0 = std::min(ia, ib), i1 = std::max(ia, ib);
    auto d2 = [&](std::ptrdiff_t k) {  // second divided difference of points k, k+1, k+2
        const double f01 = (YT(k + 1) - YT(k)) / (XT(k + 1) - XT(k));
        const double f12 = (YT(k + 2) - YT(k + 1)) / (XT(k + 2) - XT(k + 1));
        return (f12 - f01) / (XT(k + 2) - XT(k));
    };
    double sum = 0.0, trap = 0.0;
    for (std::ptrdiff_t i = i0; i < i1; ++i) {
        const double h2 = XT(i + 1) - XT(i);
        // Four-point stencil k..k+3 around the interval, shifted inward at the table ends.
        const std::ptrdiff_t k = std::clamp<std::ptrdiff_t>(i - 1, 1, n - 3);
        const double D2a = d2(k), D2b = d2(k + 1);
        // The third divided difference of the four points, the leading coefficient of their cubic.
        const double D3 = (D2b - D2a) / (XT(k + 3) - XT(k));
        double curvature;  // second derivative of the stencil's cubic at the interval midpoint
        // With the centred stencil (points i-1..i+2), this equals the general value 2*D2a +
        // D3*(XT(i)+XT(i+1)-2*XT(i-1)), written symmetrically. Shifted stencils use the
        // Newton-form second derivative at the midpoint.
        if (k == i - 1) {
            const double h1 = XT(i) - XT(i - 1), h3 = XT(i + 2) - XT(i + 1);
            curvature = D2a + D2b + (h1 - h3) * D3;
        } else {
            const double mid = 0.5 * (XT(i) + XT(i + 1));
            curvature = 2.0 * D2a + 2.0 * D3 * (3.0 * mid - XT(k) - XT(k + 1) - XT(k + 2));
        }
        const double t = h2 * (YT(i) + YT(i + 1)) / 2.0;
        trap += t;
        // The trapezoid minus h^3/12 times the curvature, the midpoint-curvature correction of the
        // trapezoid rule.
        sum += h2 * ((YT(i) + YT(i + 1)) / 2.0 - h2 * h2 * curvature / 12.0);
    }
    integral = sum;
    // Estimate: the size of the curvature correction to the trapezoid sum.
    estimate = std::fabs(sum - trap);
    // Reversed indices negate both outputs, so the estimate is then negative.
    if (ib < ia) {
        integral = -integral;
        estimate = -estimate;
    }
}

}  // namespace pelgrin::moments
