#pragma once
// Adaptive Gauss-Kronrod (7-15) quadrature for the reference values of the face-kernel tests:
// the defining integral of a charged rectangle's field, computed without the closed forms.
#include <cmath>
#include <functional>

namespace kalvor::forward::testing {

namespace detail {

template <class Fn>
double gk15(const Fn& f, double a, double b, double& err) {
    static const double xk[8] = {0.991455371120812639206854697526329, 0.949107912342758524526189684047851,
                                 0.864864423359769072789712788640926, 0.741531185599394439863864773280788,
                                 0.586087235467691130294144845693013, 0.405845151377397166906606412076961,
                                 0.207784955007898467600689403773245, 0.000000000000000000000000000000000};
    static const double wk[8] = {0.022935322010529224963732008058970, 0.063092092629978553290700663189204,
                                 0.104790010322250183839876322541518, 0.140653259715525918745189590510238,
                                 0.169004726639267902826583426598550, 0.190350578064785409913256402421014,
                                 0.204432940075298892414161999234649, 0.209482141084727828012999174891714};
    static const double wg[4] = {0.129484966168869693270611432679082, 0.279705391489276667901467771423780,
                                 0.381830050505118944950369775488975, 0.417959183673469387755102040816327};
    const double c = 0.5 * (a + b), h = 0.5 * (b - a);
    const double fc = f(c);
    double k = wk[7] * fc, g = wg[3] * fc;
    for (int i = 0; i < 7; ++i) {
        const double s = f(c - h * xk[i]) + f(c + h * xk[i]);
        k += wk[i] * s;
        if (i % 2 == 1) g += wg[i / 2] * s;
    }
    err = std::fabs((k - g) * h);
    return k * h;
}

template <class Fn>
double adapt(const Fn& f, double a, double b, double tol, int depth) {
    double err;
    const double v = gk15(f, a, b, err);
    if (err <= tol || depth > 60) return v;
    const double m = 0.5 * (a + b);
    return adapt(f, a, m, 0.5 * tol, depth + 1) + adapt(f, m, b, 0.5 * tol, depth + 1);
}

}  // namespace detail

// Integral of f over [a, b] (either order), split at 0 when the interval straddles it.
template <class Fn>
double integrate(const Fn& f, double a, double b, double tol) {
    if (a > b) return -integrate(f, b, a, tol);
    if (a < 0.0 && b > 0.0) return detail::adapt(f, a, 0.0, 0.5 * tol, 0) + detail::adapt(f, 0.0, b, 0.5 * tol, 0);
    return detail::adapt(f, a, b, tol, 0);
}

// Component c (0 = x, 1 = y, 2 = z) of -integral (x, y, z) / r^3 dx dy over the oriented
// rectangle x from x1 to x2, y from y1 to y2, at height z.
inline double sheet_field(double x1, double x2, double z, double y1, double y2, int c, double tol = 1e-12) {
    auto outer = [&](double y) {
        auto inner = [&](double x) {
            const double r2 = x * x + y * y + z * z;
            const double comp = c == 0 ? x : (c == 1 ? y : z);
            return -comp / (r2 * std::sqrt(r2));
        };
        return integrate(inner, x1, x2, 0.01 * tol);
    };
    return integrate(outer, y1, y2, tol);
}

}  // namespace kalvor::forward::testing
