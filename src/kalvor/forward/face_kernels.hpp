#pragma once
// Closed-form fields of uniformly charged rectangular sheets (the faces of the model cells),
// their far-field forms and their derivatives with respect to the position of a face or edge.
//
// Kernel frame: the observer is the origin; every coordinate passed is source minus observer,
// already divided by the length unit DL (dimensionless). For the rectangle x in [x1, x2],
// y in [y1, y2] at height z, the field of a unit surface density is
//     F = - integral (x, y, z) / r^3 dx dy,   r = sqrt(x^2 + y^2 + z^2),
// i.e. the sum over the sheet of (observer - source) / |observer - source|^3.
// F[0], F[1], F[2] are the x, y and z components in the kernel frame. Every kernel overwrites F
// (MTOP with the normal-only flag 1 writes F[2] only). Reversing one pair of bounds changes the
// sign of the result, reversing both leaves it unchanged.
//
// These run per face x column x station (10^8..10^10 times per run): inline, scalar, no
// allocation, only sqrt, log and atan. Build with -ffp-contract=off so they round as written.
#include <cmath>

namespace common {
class LineSink;
}

namespace kalvor::forward {

namespace kernel_detail {

// Guarded logarithm of the ratio of two corner sums a = R + u and b = R' + v. Both sums vanish
// only where u and v are negative and the other coordinates of the corners are zero; the
// ratio |v| / |u| is then the limit of a / b.
inline double guarded_log(double a, double u, double b, double v) {
    constexpr double eps = 1e-8;
    if (a <= eps && b <= eps) return std::log(std::fmax(std::fabs(v), eps) / std::fmax(std::fabs(u), eps));
    return std::log(std::fmax(a, eps) / std::fmax(b, eps));
}

// A corner sum x + R that cancels (x < 0 and the other coordinates near zero) is replaced by
// its equivalent form (R^2 - x^2) / (R - x), with R - x taken as 2|x| and R^2 - x^2 = others2.
inline double cancelling_sum(double x, double R, double others2, double tol) {
    const double s = x + R;
    return s <= tol ? others2 / (2.0 * std::fabs(x)) : s;
}

}  // namespace kernel_detail

// One edge term of MTOP's z component: the solid-angle contribution of edge x = x_i, with
// sign s = +1 for x1 and -1 for x2. The arctangent is folded into the right quadrant; the
// constant 3.1415926536 is the one the kernel has always used (ten decimals).
inline double BZTOP(double x, double y1, double y2, double z, double s) {
    constexpr double eps = 1e-8;
    if (std::fabs(z) <= eps || std::fabs(x) <= eps) return 0.0;
    const double R1 = std::sqrt(x * x + y1 * y1 + z * z);
    const double R2 = std::sqrt(x * x + y2 * y2 + z * z);
    const double P1 = z * z - (R1 - y1) * y1;
    const double P2 = z * z - (R2 - y2) * y2;
    const double A = -s * (P2 - P1) * x * z / (P1 * P2 + x * x * z * z);
    double T = std::atan(A);
    if (!(-s * z * x * T * (y1 - y2) >= 0.0)) {
        if (std::fabs(T) < 1e-6)
            T = -T;
        else if (T > 0.0)
            T = T - 3.1415926536;
        else
            T = T + 3.1415926536;
    }
    return T;
}

// Exact field of a unit-density rectangle. normalOnly = 1 evaluates and stores F[2] only and
// leaves F[0], F[1] as the caller holds them; 0 stores all three.
inline void MTOP(double x1, double x2, double z, double y1, double y2, double F[3], int normalOnly) {
    F[2] = BZTOP(x1, y1, y2, z, 1.0) + BZTOP(x2, y1, y2, z, -1.0);
    if (normalOnly == 1) return;
    using kernel_detail::guarded_log;
    const double z2 = z * z;
    const double R11 = std::sqrt(x1 * x1 + y1 * y1 + z2);
    const double R12 = std::sqrt(x1 * x1 + y2 * y2 + z2);
    const double R21 = std::sqrt(x2 * x2 + y1 * y1 + z2);
    const double R22 = std::sqrt(x2 * x2 + y2 * y2 + z2);
    F[0] = guarded_log(R11 + y1, y1, R12 + y2, y2) + guarded_log(R22 + y2, y2, R21 + y1, y1);
    F[1] = -guarded_log(R21 + x2, x2, R11 + x1, x1) - guarded_log(R12 + x1, x1, R22 + x2, x2);
}

// Reports a vanishing source distance of MTOPFAR3 in the log (kept out of line: cold path).
void mtopfar3_report(double r, common::LineSink& log);

// Field of a point charge A at (x, y, z); z is the second argument. Callers pass the face
// area a*b and use it only beyond the far-field distance. At r = 0 the field has no value: the
// report is written and F = (0, 0, 0) is returned instead of a division by zero.
inline void MTOPFAR3(double x, double z, double y, double F[3], double A, common::LineSink& log) {
    const double r2 = x * x + y * y + z * z;
    const double r = std::sqrt(r2);
    if (r2 < 1e-8) {
        mtopfar3_report(r, log);
        // Guard: no field from a charge at the observer itself (no NaN or infinity).
        if (r2 == 0.0) {
            F[0] = F[1] = F[2] = 0.0;
            return;
        }
    }
    const double c = A / (r2 * r);
    F[0] = -x * c;
    F[1] = -y * c;
    F[2] = -z * c;
}

// Far-field form of MTOP: a line charge along the long side when the rectangle is elongated
// more than 3:1, otherwise a point charge at its centre.
inline void MTOPFAR2(double x1, double x2, double z, double y1, double y2, double F[3]) {
    const double dx = x1 - x2;
    const double dy = y1 - y2;
    if (std::fabs(dx) < 1e-4 || std::fabs(dy) < 1e-4) {
        F[0] = F[1] = F[2] = 0.0;
        return;
    }
    const double rho = dx / dy;
    if (rho > 3.0) {
        // Line along x at ym with linear density dy.
        const double ym = (y1 + y2) / 2.0;
        const double l = ym * ym + z * z;
        const double R1 = std::sqrt(x1 * x1 + l);
        const double R2 = std::sqrt(x2 * x2 + l);
        F[0] = dy * (1.0 / R1 - 1.0 / R2);
        if (l > 1e-8) {
            const double c = dy * (x1 / R1 - x2 / R2) / l;
            F[1] = -ym * c;
            F[2] = -z * c;
        } else {
            F[1] = F[2] = 0.0;
        }
    } else if (rho < 0.3333333333333333) {
        // Line along y at xm with linear density dx.
        const double xm = (x1 + x2) / 2.0;
        const double l = xm * xm + z * z;
        const double R1 = std::sqrt(y1 * y1 + l);
        const double R2 = std::sqrt(y2 * y2 + l);
        F[1] = dx * (1.0 / R1 - 1.0 / R2);
        if (l > 1e-8) {
            const double c = dx * (y1 / R1 - y2 / R2) / l;
            F[0] = -xm * c;
            F[2] = -z * c;
        } else {
            F[0] = F[2] = 0.0;
        }
    } else {
        // Point charge dx*dy at the centre.
        const double xm = (x1 + x2) / 2.0;
        const double ym = (y1 + y2) / 2.0;
        const double r2 = xm * xm + ym * ym + z * z;
        const double c = dx * dy / (r2 * std::sqrt(r2));
        F[0] = -xm * c;
        F[1] = -ym * c;
        F[2] = -z * c;
    }
}

// One corner term U of DMTOP's z component, x (y R + z^2) / ((R - y) R (y^2 + z^2)).
// ok is false (and the term 0) when the denominator is within 1e-6 of zero.
inline double DIDZ(double x, double y, double z, bool& ok) {
    const double R = std::sqrt(x * x + y * y + z * z);
    const double D = (R - y) * R * (y * y + z * z);
    ok = std::fabs(D) > 1e-6;
    return ok ? x * (y * R + z * z) / D : 0.0;
}

// Field of a sheet of unit normal dipoles: the derivative of MTOP with respect to z.
inline void DMTOP(double x1, double x2, double z, double y1, double y2, double F[3]) {
    constexpr double delta = 1e-6;
    using kernel_detail::cancelling_sum;
    const double z2 = z * z;
    const double R11 = std::sqrt(x1 * x1 + y1 * y1 + z2);
    const double R12 = std::sqrt(x1 * x1 + y2 * y2 + z2);
    const double R21 = std::sqrt(x2 * x2 + y1 * y1 + z2);
    const double R22 = std::sqrt(x2 * x2 + y2 * y2 + z2);
    if (std::fabs(z) < delta) {
        F[0] = F[1] = 0.0;
    } else {
        // S_ij = 1 / (R_ij (y_j + R_ij)), T_ij = 1 / (R_ij (x_i + R_ij)).
        const double S11 = 1.0 / (R11 * cancelling_sum(y1, R11, x1 * x1 + z2, delta));
        const double S12 = 1.0 / (R12 * cancelling_sum(y2, R12, x1 * x1 + z2, delta));
        const double S21 = 1.0 / (R21 * cancelling_sum(y1, R21, x2 * x2 + z2, delta));
        const double S22 = 1.0 / (R22 * cancelling_sum(y2, R22, x2 * x2 + z2, delta));
        const double T11 = 1.0 / (R11 * cancelling_sum(x1, R11, y1 * y1 + z2, delta));
        const double T12 = 1.0 / (R12 * cancelling_sum(x1, R12, y2 * y2 + z2, delta));
        const double T21 = 1.0 / (R21 * cancelling_sum(x2, R21, y1 * y1 + z2, delta));
        const double T22 = 1.0 / (R22 * cancelling_sum(x2, R22, y2 * y2 + z2, delta));
        F[0] = z * (S11 - S12 + S22 - S21);
        F[1] = z * (T11 - T21 - T12 + T22);
    }
    double W1 = 0.0, W2 = 0.0;
    bool ok1, ok2;
    if (!(std::fabs(x1) < delta)) {
        const double U11 = DIDZ(x1, y1, z, ok1);
        const double U12 = DIDZ(x1, y2, z, ok2);
        if (ok1 && ok2) W1 = U11 - U12;
    }
    if (!(std::fabs(x2) < delta)) {
        const double U21 = DIDZ(x2, y1, z, ok1);
        const double U22 = DIDZ(x2, y2, z, ok2);
        if (ok1 && ok2) W2 = U22 - U21;
    }
    F[2] = W1 + W2;
}

// One corner term -x z / ((y^2 + z^2) R) of DMSIDE's z component; ok is false (and the term 0)
// when (y^2 + z^2) R is not above 1e-6.
inline double DIDY(double x, double y, double z, bool& ok) {
    const double h = y * y + z * z;
    const double R = std::sqrt(x * x + z * z + y * y);
    ok = R * h > 1e-6;
    return ok ? -x * z / (h * R) : 0.0;
}

// Derivative of MTOP with respect to y1 at y1 = y: minus the field of a unit line charge along x
// from x1 to x2 at (y, z).
inline void DMSIDE(double x1, double x2, double z, double y, double F[3]) {
    constexpr double tol = 1e-4;
    const double h = y * y + z * z;
    const double R1 = std::sqrt(x1 * x1 + z * z + y * y);
    const double R2 = std::sqrt(x2 * x2 + z * z + y * y);
    F[0] = (R1 >= tol && R2 >= tol) ? 1.0 / R1 - 1.0 / R2 : 0.0;
    if (std::fabs(y) < tol) {
        F[1] = 0.0;
    } else {
        const double D1 = kernel_detail::cancelling_sum(x1, R1, h, tol);
        const double D2 = kernel_detail::cancelling_sum(x2, R2, h, tol);
        F[1] = y * (1.0 / (R1 * D1) - 1.0 / (R2 * D2));
    }
    if (std::fabs(z * x1) >= tol && R1 * h > 1e-6 && R2 * h > 1e-6)
        F[2] = z * (x2 / (h * R2) - x1 / (h * R1));
    else
        F[2] = 0.0;
}

// Far form of DMTOP: the field of a point dipole of moment A = (x1 - x2)(y1 - y2) at the centre
// of the rectangle, pointing along z.
inline void DMTOPFAR(double x1, double x2, double z, double y1, double y2, double F[3]) {
    const double xm = (x1 + x2) / 2.0;
    const double ym = (y1 + y2) / 2.0;
    const double A = (x1 - x2) * (y1 - y2);
    const double r2 = xm * xm + ym * ym + z * z;
    const double r = std::sqrt(r2);
    const double r3 = r2 * r;
    const double c = 3.0 * A * z / (r3 * r2);
    F[0] = xm * c;
    F[1] = ym * c;
    F[2] = z * c - A / r3;
}

}  // namespace kalvor::forward
