#pragma once
// Independent reference fields for the transmitter tests: Biot-Savart quadrature of
// straight wires and semi-infinite leads, and the exact circular-loop field through
// complete elliptic integrals.
#include <array>
#include <cmath>
#include <vector>

namespace kalvor::fields::testref {

using V3 = std::array<double, 3>;

// Gauss-Legendre nodes and weights on [0, 1].
struct Gauss {
    std::vector<double> x, w;
    explicit Gauss(int n) {
        x.resize(n);
        w.resize(n);
        for (int i = 0; i < n; ++i) {
            double t = std::cos(M_PI * (i + 0.75) / (n + 0.5));
            double dp = 0.0;
            for (int it = 0; it < 100; ++it) {
                double p0 = 1.0, p1 = t;
                for (int k = 2; k <= n; ++k) {
                    const double p2 = ((2.0 * k - 1.0) * t * p1 - (k - 1.0) * p0) / k;
                    p0 = p1;
                    p1 = p2;
                }
                dp = n * (t * p1 - p0) / (t * t - 1.0);
                const double dt = p1 / dp;
                t -= dt;
                if (std::fabs(dt) < 1e-16) break;
            }
            x[i] = 0.5 * (1.0 - t);
            w[i] = 1.0 / ((1.0 - t * t) * dp * dp);
        }
    }
};

inline const Gauss& gauss() {
    static const Gauss g(20);
    return g;
}

// dl x (P - x) / |P - x|^3, accumulated with weight wt (units mu0*I/(4*pi)).
inline void add_element(const V3& dl, const V3& x, const V3& P, double wt, V3& B) {
    const V3 r{P[0] - x[0], P[1] - x[1], P[2] - x[2]};
    const double d = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    const double f = wt / (d * d * d);
    B[0] += f * (dl[1] * r[2] - dl[2] * r[1]);
    B[1] += f * (dl[2] * r[0] - dl[0] * r[2]);
    B[2] += f * (dl[0] * r[1] - dl[1] * r[0]);
}

// Field in pT of 1 A flowing along the straight wire A -> E (composite Gauss-Legendre).
inline V3 wire(const V3& A, const V3& E, const V3& P, int panels = 200) {
    V3 B{0, 0, 0};
    const V3 s{E[0] - A[0], E[1] - A[1], E[2] - A[2]};
    const Gauss& g = gauss();
    for (int p = 0; p < panels; ++p)
        for (std::size_t i = 0; i < g.x.size(); ++i) {
            const double t = (p + g.x[i]) / panels;
            const V3 x{A[0] + t * s[0], A[1] + t * s[1], A[2] + t * s[2]};
            add_element(s, x, P, g.w[i] / panels, B);
        }
    for (double& b : B) b *= 1e5;
    return B;
}

// Field in pT of 1 A flowing along the semi-infinite lead from V along the unit
// direction d (sign = +1, current away from V) or towards V (sign = -1). The
// substitution s = l*t/(1-t) maps the lead onto t in [0, 1).
inline V3 lead(const V3& V, const V3& d, double sign, const V3& P, double l = 50.0, int panels = 400) {
    V3 B{0, 0, 0};
    const Gauss& g = gauss();
    for (int p = 0; p < panels; ++p)
        for (std::size_t i = 0; i < g.x.size(); ++i) {
            const double t = (p + g.x[i]) / panels;
            const double s = l * t / (1.0 - t), ds = l / ((1.0 - t) * (1.0 - t));
            const V3 x{V[0] + s * d[0], V[1] + s * d[1], V[2] + s * d[2]};
            const V3 dl{sign * d[0], sign * d[1], sign * d[2]};
            add_element(dl, x, P, ds * g.w[i] / panels, B);
        }
    for (double& b : B) b *= 1e5;
    return B;
}

inline V3 add(const V3& a, const V3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }

// Closed or open polygon (open: no wire from the last vertex back to the first).
inline V3 polygon(const std::vector<V3>& v, const V3& P, bool closed) {
    V3 B{0, 0, 0};
    const std::size_t n = v.size();
    for (std::size_t k = 0; k + 1 < n; ++k) B = add(B, wire(v[k], v[k + 1], P));
    if (closed) B = add(B, wire(v[n - 1], v[0], P));
    return B;
}

// Exact field of a horizontal circular loop (radius a, centre c, 1 A counter-clockwise
// from above) in pT/A divided by 4*pi.
inline V3 circular_exact(const V3& c, double a, const V3& P) {
    const double dx = P[0] - c[0], dy = P[1] - c[1], z = P[2] - c[2];
    const double rho = std::sqrt(dx * dx + dy * dy);
    const double q = (a + rho) * (a + rho) + z * z;
    const double k = std::sqrt(4.0 * a * rho / q);
    const double K = std::comp_ellint_1(k), E = std::comp_ellint_2(k);
    const double den = (a - rho) * (a - rho) + z * z;
    const double c0 = 2e5 / std::sqrt(q) / (4.0 * M_PI);  // mu0*I/(2*pi) in pT*m/A, over 4*pi
    const double bz = c0 * (K + (a * a - rho * rho - z * z) / den * E);
    const double br = rho > 0 ? c0 * z / rho * (-K + (a * a + rho * rho + z * z) / den * E) : 0.0;
    return {rho > 0 ? br * dx / rho : 0.0, rho > 0 ? br * dy / rho : 0.0, bz};
}

}  // namespace kalvor::fields::testref
