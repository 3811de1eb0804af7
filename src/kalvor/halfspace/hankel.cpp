// Filter sums of the half-space kernels: HANKEL, HANKEL3 and DIRECT.
#include "kalvor/halfspace/hankel.hpp"

#include "kalvor/halfspace/hankel_filter.hpp"

namespace kalvor::halfspace {

// Runs the Clenshaw recurrence from the last coefficient to the first and returns (b0 - b2)/2,
// which halves the first coefficient. For example, with N = 1 and CS[0] = c, b0 = c and b2 = 0, so
// the result is c/2.
double DCSEVL(double x, const double* CS, int N) {
    double b0 = 0.0, b1 = 0.0, b2 = 0.0;
    const double twox = 2.0 * x;
    for (int i = 1; i <= N; ++i) {
        b2 = b1;
        b1 = b0;
        b0 = twox * b1 - b2 + CS[N - i];
    }
    return 0.5 * (b0 - b2);
}

namespace {

// The order-0 sums stop on the tighter test (1e-7); the order-1 sums stop on the looser one
// (1e-4).
double tolerance(int IHANK) { return IHANK == 0 ? 1e-7 : 1e-4; }

}  // namespace

// Each filter point evaluates the kernel at both diffusion lengths with the exponentials that
// do not depend on them computed once.
double HANKEL(int IHANK, double R, double Z, double D1, double D2, double ZR, double& RES, int IDBDT) {
    using namespace detail;
    const double tau = tolerance(IHANK);
    if (IHANK == 0) {
        if (IDBDT == 1)
            RES = hankel_filter_sum(R, tau, [&](double lam, int i, int pass) {
                // The exponentials are built once per filter point and serve both kernel values.
                // pass is forwarded, so pass 2's added constant cancels in the D1 - D2 difference.
                const shared_exps e(lam, Z, ZR);
                return (GY_at(lam, Z, D1, pass, e) - GY_at(lam, Z, D2, pass, e)) * double(WJ0(i));
            });
        else
            RES = hankel_filter_sum(R, tau, [&](double lam, int i, int pass) {
                const shared_exps e(lam, Z, ZR);
                return (FY_at(lam, Z, D1, pass, e) - FY_at(lam, Z, D2, pass, e)) * double(WJ0(i));
            });
    } else {
        if (IDBDT == 1)
            RES = hankel_filter_sum(R, tau, [&](double lam, int i, int) {
                const shared_exps e(lam, Z, ZR);
                return (GZ_at(lam, Z, D1, e) - GZ_at(lam, Z, D2, e)) * double(WJ1(i));
            });
        else
            RES = hankel_filter_sum(R, tau, [&](double lam, int i, int) {
                const shared_exps e(lam, Z, ZR);
                return (FZ_at(lam, Z, D1, e) - FZ_at(lam, Z, D2, e)) * double(WJ1(i));
            });
    }
    return RES;
}

double HANKEL3(int IHANK, double R, double Z, double D1, double D2, double ZR, double& RES, int IDBDT) {
    // The result differs from HANKEL only for order 1 with B-field data. There the term is BZ at
    // D1 alone, D2 is unused and no difference is formed.
    if (IHANK != 0 && IDBDT != 1) {
        RES = hankel_filter_sum(R, tolerance(IHANK),
                                [&](double lam, int i, int) { return BZ(lam, Z, D1, ZR) * double(WJ1(i)); });
        return RES;
    }
    return HANKEL(IHANK, R, Z, D1, D2, ZR, RES, IDBDT);
}

// IHANK is ignored, so the J0 kernels are always used. direct_sum starts from Y116 / max(R, 1), so
// R = 0 is accepted and the sum is not divided by R. Unconverged passes warn on ctx.console.
double DIRECT(int /*IHANK*/, double R, double Z, double D1, double D2, double ZR, double& RES, int IDBDT,
              common::IoContext& ctx) {
    using namespace detail;
    if (IDBDT == 1)
        RES = direct_sum(
            R,
            [&](double lam, int pass) {
                const shared_exps e(lam, Z, ZR);
                return GY_at(lam, Z, D1, pass, e) - GY_at(lam, Z, D2, pass, e);
            },
            ctx);
    else
        RES = direct_sum(
            R,
            [&](double lam, int pass) {
                const shared_exps e(lam, Z, ZR);
                return FY_at(lam, Z, D1, pass, e) - FY_at(lam, Z, D2, pass, e);
            },
            ctx);
    return RES;
}

}  // namespace kalvor::halfspace
