#pragma once
// Hankel transforms of the half-space kernels with the 283-point J0/J1 filter, the kernels
// themselves and the complementary error function they use (module MOD_HALFSPACE).
//
// The kernels give the response of a uniform half-space to a horizontal wire element for one
// diffusion length delta = sqrt(t / (mu0 sigma)) (metres): FY/GY the part transformed with J0
// (horizontal field), FZ/GZ the part transformed with J1 (vertical field); F for B-field data,
// G for dB/dt data. Arguments: lambda wavenumber (1/m), z depth of the receiver below the loop
// plane (m, >= 0), delta diffusion length (m), h height of the receiver above the loop plane
// (m, >= 0). The transforms always take the difference of a kernel at the two diffusion lengths
// of the time window, so the kernels' constant terms cancel.
#include <cmath>

#include "common/fortran_io/free_form.hpp"
#include "common/io_context.hpp"
#include "kalvor/halfspace/hankel_filter.hpp"

namespace kalvor::halfspace {

inline constexpr double SQRT_PI = 1.772453850905516;

// erfc(x) to full double precision; exactly 2 below -9 and exactly 0 above 50.
inline double DERFC(double x) {
    if (x < -9.0) return 2.0;
    if (x > 50.0) return 0.0;
    return std::erfc(x);
}

// Chebyshev series of N coefficients CS(1..N) at x (Clenshaw recurrence, first coefficient
// halved). CS points at coefficient 1.
double DCSEVL(double x, const double* CS, int N);

namespace detail {

// The quantities every kernel shares: d = z/(2 delta), b = lambda delta^2, l+- = lambda delta +- d,
// E1 = exp(-d^2)/sqrt(pi), E2 = exp(-lambda^2 delta^2).
struct kernel_terms {
    double d, b, lp, lm, E1, E2;
    kernel_terms(double lam, double z, double delta) {
        d = z / (2.0 * delta);
        b = lam * delta * delta;
        const double ld = lam * delta;
        lp = ld + d;
        lm = ld - d;
        E1 = std::exp(-d * d) / SQRT_PI;
        E2 = std::exp(-(ld * ld));
    }
};

// exp(x^2) erfc(x) by its asymptotic series, for large x (here x > 37, where a handful of
// terms give full double precision).
inline double erfcx_asymptotic(double x) {
    const double v = 1.0 / (2.0 * x * x);
    double sum = 1.0, term = 1.0;
    for (int n = 1; n < 30; ++n) {
        term *= -(2.0 * n - 1.0) * v;
        sum += term;
        if (std::fabs(term) <= 2.3e-16) break;
    }
    return sum / (x * SQRT_PI);
}

// The exponentials that do not depend on the diffusion length, shared by the two kernel values
// of one filter point: exp(-lambda z), exp(lambda z) (only where a product uses it, lambda z <=
// 700) and exp(-lambda h).
struct shared_exps {
    double mlz, lz, mlh;
    shared_exps(double lam, double z, double h) {
        const double x = lam * z;
        mlz = std::exp(-x);
        lz = x <= 700.0 ? std::exp(x) : 0.0;
        mlh = std::exp(-lam * h);
    }
};

// g * exp(lambda z) * erfc(l+) of FY and GY: the plain product, or its asymptotic form once
// l+ > 7 and lambda z > 70 (the product then under- and overflows).
inline double product_y(double g, double lam, double z, const kernel_terms& k, const shared_exps& e) {
    const double lz = lam * z;
    if (k.lp > 7.0 && lz > 70.0) {
        const double u = 1.0 / (2.0 * k.lp * k.lp);
        return g * k.E2 * k.E1 * (1.0 - u + 3.0 * u * u) / k.lp;
    }
    return g * e.lz * DERFC(k.lp);
}

// exp(lambda z) * erfc(l+) of FZ, GZ and BZ. Past lambda z = 700 the plain product is
// inf * 0 = NaN; there the exact identity exp(lambda z) erfc(l+) = E2 E1 sqrt(pi) erfcx(l+)
// is used, with l+ >= sqrt(2 lambda z) > 37 where the asymptotic erfcx is exact to rounding.
inline double product_z(double lam, double z, const kernel_terms& k, const shared_exps& e) {
    const double lz = lam * z;
    if (lz > 700.0) return k.E2 * k.E1 * SQRT_PI * erfcx_asymptotic(k.lp);
    return e.lz * DERFC(k.lp);
}

inline double FY_at(double lam, double z, double delta, int pass, const shared_exps& e) {
    const kernel_terms k(lam, z, delta);
    const double lz = lam * z;
    const double gF = (2.0 * lam * k.b + 1.0) * (z + k.b) + 2.0 * k.b + lam * z * z / 2.0 - 1.0 / (4.0 * lam);
    const double C = pass == 2 ? (1.0 / lam - 3.0 * z) / 2.0 : 0.0;
    return (product_y(gF, lam, z, k, e) - e.mlz * (k.b - z / 2.0 + 1.0 / (4.0 * lam)) * DERFC(k.lm) -
            k.E2 * k.E1 * delta * (lz + 1.0 + 2.0 * lam * k.b) + C) *
           e.mlh;
}

inline double GY_at(double lam, double z, double delta, int pass, const shared_exps& e) {
    const kernel_terms k(lam, z, delta);
    const double lz = lam * z;
    const double gG = z - 2.0 * lam * k.b * k.b + lam * z * z / 2.0 - 1.0 / (4.0 * lam);
    const double C = pass == 2 ? (1.0 / lam - 3.0 * z) / 2.0 : 0.0;
    return (product_y(gG, lam, z, k, e) + e.mlz * (z / 2.0 - 1.0 / (4.0 * lam)) * DERFC(k.lm) -
            k.E2 * k.E1 * delta * (lz + 1.0 - 2.0 * lam * k.b) + C) *
           e.mlh;
}

inline double FZ_at(double lam, double z, double delta, const shared_exps& e) {
    const kernel_terms k(lam, z, delta);
    const double lz = lam * z;
    return (e.mlz * (z / 2.0 + 1.0 / (4.0 * lam) - k.b) * DERFC(k.lm) +
            k.E2 * k.E1 * delta * (lz + 1.0 + 2.0 * lam * k.b) +
            (1.0 / (4.0 * lam) - lam * z * z / 2.0 - (2.0 * lam * k.b + 2.0 * lz + 1.0) * k.b) *
                product_z(lam, z, k, e) -
            (1.0 / lam + z) / 2.0) *
           e.mlh;
}

inline double GZ_at(double lam, double z, double delta, const shared_exps& e) {
    const kernel_terms k(lam, z, delta);
    const double lz = lam * z;
    return (e.mlz * (z / 2.0 + 1.0 / (4.0 * lam)) * DERFC(k.lm) + k.E2 * k.E1 * delta * (1.0 + lz - 2.0 * lam * k.b) +
            (1.0 / (4.0 * lam) - lam * z * z / 2.0 + 2.0 * lam * k.b * k.b) * product_z(lam, z, k, e) -
            (1.0 / lam + z) / 2.0) *
           e.mlh;
}

inline double BZ_at(double lam, double z, double delta, const shared_exps& e) {
    const kernel_terms k(lam, z, delta);
    const double lz = lam * z;
    return lam *
           (e.mlz * DERFC(k.lm) + (2.0 * lz + 1.0 + 4.0 * lam * lam * delta * delta) * product_z(lam, z, k, e) -
            4.0 * lam * delta * k.E1 * k.E2) *
           e.mlh;
}

}  // namespace detail

// J0 kernel, B-field data:
//   [P(gF) - e^(-lz)(b - z/2 + 1/(4l)) erfc(l-) - E2 E1 delta (lz + 1 + 2 l b) + C] e^(-l h),
//   gF = (2 l b + 1)(z + b) + 2b + l z^2/2 - 1/(4l), P(g) = g e^(lz) erfc(l+).
// pass (1 or 2) is the filter pass of the caller: pass 2 adds the constant C = (1/l - 3z)/2,
// which cancels in the difference the transforms form.
inline double FY(double lam, double z, double delta, double h, int pass) {
    return detail::FY_at(lam, z, delta, pass, detail::shared_exps(lam, z, h));
}

// J0 kernel, dB/dt data:
//   [P(gG) + e^(-lz)(z/2 - 1/(4l)) erfc(l-) - E2 E1 delta (lz + 1 - 2 l b) + C] e^(-l h),
//   gG = z - 2 l b^2 + l z^2/2 - 1/(4l); pass as for FY.
inline double GY(double lam, double z, double delta, double h, int pass) {
    return detail::GY_at(lam, z, delta, pass, detail::shared_exps(lam, z, h));
}

// J1 kernel, B-field data.
inline double FZ(double lam, double z, double delta, double h) {
    return detail::FZ_at(lam, z, delta, detail::shared_exps(lam, z, h));
}

// J1 kernel, dB/dt data.
inline double GZ(double lam, double z, double delta, double h) {
    return detail::GZ_at(lam, z, delta, detail::shared_exps(lam, z, h));
}

// Vertical B-field kernel at one diffusion length (used only by HANKEL3).
inline double BZ(double lam, double z, double delta, double h) {
    return detail::BZ_at(lam, z, delta, detail::shared_exps(lam, z, h));
}

// The two passes of the filter sum of HANKEL over the abscissae lambda_i = y_i / R, divided by R.
// term(lambda, i, pass) is one weighted term. Pass 1 runs over i = 117..283 and may stop from its
// 7th term, pass 2 over i = 116..2 and may stop from its 12th term, as soon as |sum| * tau >=
// |term| (the term already added); each pass keeps its own sum. The abscissae are formed by
// repeated multiplication from Y116/R. Index 1 is never used.
template <class Term>
double hankel_filter_sum(double R, double tau, Term&& term) {
    double res = 0.0;
    const double lam0 = Y116 / R;

    double s = 0.0;
    double lam = lam0;
    for (int i = 117, n = 1; i <= NFILTER; ++i, ++n) {
        lam *= E_PLUS_02;
        const double t = term(lam, i, 1);
        s += t;
        if (n >= 7 && std::fabs(s) * tau >= std::fabs(t)) break;
    }
    res += s;

    s = 0.0;
    lam = lam0 / E_MINUS_02;
    for (int i = 116, n = 1; i >= 2; --i, ++n) {
        lam *= E_MINUS_02;
        const double t = term(lam, i, 2);
        s += t;
        if (n >= 12 && std::fabs(s) * tau >= std::fabs(t)) break;
    }
    res += s;
    return res / R;
}

// The integration of DIRECT: diff(lambda, pass) is the kernel difference; each step adds
// sign * diff(lambda) * (lambda - lambda_prev), evaluated at the step's end point. Pass 1 runs up
// from lambda0 = Y116 / max(R, 1) in 167 steps of e^0.2 and may stop from its 7th step, pass 2
// down from lambda0 in 115 steps of e^-0.2 with sign -1 and may stop from its 12th step, as soon as
// |sum| * 1e-4 >= |term|; the sum runs on through both passes. A pass that uses all its steps
// writes a warning naming the pass (not the transform order) and the partial sum is kept.
template <class Diff>
double direct_sum(double R, Diff&& diff, common::IoContext& ctx) {
    struct pass_rule {
        double ratio;
        int steps, first_test;
        double sign;
        const char* warning;
    };
    static constexpr pass_rule passes[2] = {
        {E_PLUS_02, 167, 7, 1.0, "Tolerance not achieved in Direct when IHANK=1"},
        {E_MINUS_02, 115, 12, -1.0, "Tolerance not achieved in Direct when IHANK=2"}};
    const double lam0 = Y116 / (R > 1.0 ? R : 1.0);
    double sum = 0.0;
    for (int pass = 1; pass <= 2; ++pass) {
        const pass_rule& p = passes[pass - 1];
        double prev = lam0;
        bool converged = false;
        for (int n = 1; n <= p.steps; ++n) {
            const double lam = prev * p.ratio;
            const double term = p.sign * diff(lam, pass) * (lam - prev);
            sum += term;
            prev = lam;
            if (n >= p.first_test && std::fabs(sum) * 1e-4 >= std::fabs(term)) {
                converged = true;
                break;
            }
        }
        if (!converged) ctx.console.line(common::fio::freeLine(p.warning));
    }
    return sum;
}

// Hankel transform over lambda of the kernel difference K(D1) - K(D2) at horizontal distance
// R > 0 (metres), receiver depth Z and height ZR: order 0 (FY/GY with WJ0) when IHANK = 0, order
// 1 (FZ/GZ with WJ1) otherwise; IDBDT 0 selects the B-field kernels, 1 the dB/dt kernels.
// Tolerance of the early stop: 1e-7 for order 0, 1e-4 for order 1. RES is also the result.
double HANKEL(int IHANK, double R, double Z, double D1, double D2, double ZR, double& RES, int IDBDT);

// HANKEL, except that for B-field data and IHANK != 0 each term is BZ at D1 alone times WJ1.
double HANKEL3(int IHANK, double R, double Z, double D1, double D2, double ZR, double& RES, int IDBDT);

// Integral over lambda of the J0 kernel difference without the Bessel factor (direct_sum with
// FY or GY): the limit of the order-0 transform at zero distance, for wire elements almost above
// or below the receiver. Defined for IHANK = 0. RES is also the result (not divided by R).
double DIRECT(int IHANK, double R, double Z, double D1, double D2, double ZR, double& RES, int IDBDT,
              common::IoContext& ctx);

}  // namespace kalvor::halfspace
