// Transmitters given by a centre and one size: the horizontal circular loop and the
// vertical magnetic dipole.
#include <algorithm>
#include <cmath>

#include "kalvor/fields/point_fields.hpp"

namespace kalvor::fields {

namespace {

// Hypergeometric series in N = 1/m^2 with term ratio (i+p)(i+q)/((i+r)(i+s)) * N:
// stops once the term is below 1e-6 of the sum or after 301 terms, then adds the
// geometric tail t*N/(1-N).
double loop_series(double N, double p, double q, double r, double s) {
    double t = 1.0, S = 1.0;
    for (int i = 0; i <= 300; ++i) {
        t = t * ((i + p) * (i + q) / ((i + r) * (i + s))) * N;
        S = S + t;
        if (std::fabs(t / S) < 1e-6) break;
    }
    return S + t * N / (1.0 - N);
}

}  // namespace

// Field of a unit-radius loop with unit current, in units of mu0, from the toroidal
// parameter m = (rho^2 + h^2 + 1) / (2 rho) (rho and h in radii); m is held at 1.01
// or more, which bounds the field within about 0.14 radii of the wire.
void CIRCULARLOOP(const LoopVertices& loop, double TXRADIUS, const Vec3& P, Vec3& B) {
    const double a = TXRADIUS;
    const double dx = P[0] - loop.X(1), dy = P[1] - loop.Y(1);
    const double zeta = (P[2] - loop.Z(1)) / a;
    double rhon = std::sqrt(dx * dx + dy * dy) / a;
    const double J = 1.0 + zeta * zeta;
    double bz, brho;
    if (rhon < 0.001) {
        bz = 0.5 / std::pow(J, 1.5);
        brho = 0.75 * zeta * rhon / std::pow(J, 2.5);
    } else {
        double m = (rhon * rhon + J) / std::max(2.0 * rhon, 1e-10);
        if (m < 1.01) m = 1.01;
        const double N = 1.0 / (m * m);
        const double S1 = loop_series(N, 1.25, 0.75, 2.0, 1.0);
        const double S2 = loop_series(N, 1.75, 1.25, 3.0, 1.0);
        const double V = std::sqrt(m) * 1.4142135623730951;
        const double D = (0.375 * N * S2 - S1) * 0.375 / ((m * m - 1.0) * V);
        bz = (S1 / (4.0 * V * m) + 2.0 * (rhon - m) * D) / (4.0 * rhon * std::sqrt(rhon));
        brho = -0.5 * zeta * D / (std::sqrt(rhon) * rhon);
    }
    if (rhon < 1e-4) rhon = 10.0;  // on the axis dx = dy = 0: keeps the direction finite
    B[0] = (dx / rhon) * brho / a;
    B[1] = (dy / rhon) * brho / a;
    B[2] = bz;
    for (double& b : B) b = b * 1e5 / a;
}

void VMD(const LoopVertices& loop, double TXMOMENT, const Vec3& P, Vec3& B) {
    const double dx = loop.X(1) - P[0], dy = loop.Y(1) - P[1], dz = loop.Z(1) - P[2];
    const double r2 = dx * dx + dy * dy + dz * dz;
    if (r2 == 0.0) {  // at the dipole itself: no field is defined, take 0 rather than NaN
        B = {0.0, 0.0, 0.0};
        return;
    }
    const double r = std::sqrt(r2);
    const double f = 1e5 * TXMOMENT / (r * r2);
    B[0] = f * (3.0 * dz * dx / r2);
    B[1] = f * (3.0 * dz * dy / r2);
    B[2] = f * (3.0 * dz * dz / r2 - 1.0);
}

}  // namespace kalvor::fields
