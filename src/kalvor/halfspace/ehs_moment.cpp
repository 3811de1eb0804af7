// Half-space moment of one loop at one receiver: closed form and time window.
#include "kalvor/halfspace/ehs_moment.hpp"

#include <cmath>
#include <cstdlib>

#include "kalvor/halfspace/hankel.hpp"

namespace kalvor::halfspace {

namespace {

constexpr double PI = 3.141592653589793;

inline double guarded_atan(double y, double x) {
    if (std::fabs(x) > 1e-4) return std::atan2(y, x);
    return (y * x < 0.0 ? -1.0 : 1.0) * (PI / 2.0);
}

// x + sqrt(x^2 + c2), given r = sqrt(x^2 + c2). Where the plain sum cancels to zero (x < 0 with
// c2 tiny against x^2) the equal form c2 / (r - x) keeps the logarithms finite.
inline double plus_hyp(double x, double r, double c2) {
    const double s = x + r;
    if (s <= 0.0 && c2 > 0.0) return c2 / (r - x);
    return s;
}

// A receiver in the loop plane on the side's line (h = 0, p = 0): on the wire itself, at either
// end, or on the line beyond an end. The general form's logarithms then have no finite value
// where the line passes the receiver, but the side's moment does: the logarithm integrates, and
// its limit is MOMZ = 0 and MOMH = b ln|b| - a ln|a| (with 0 ln 0 = 0), so the moment is
// continuous across the wire.
inline bool on_line_in_plane(double p, double h) { return h == 0.0 && p == 0.0; }
inline double x_ln_abs_x(double x) { return x == 0.0 ? 0.0 : x * std::log(std::fabs(x)); }

struct side_geometry {
    double L, ux, uy, a, b, p;
};

// Geometry of the side Q->S seen from the receiver R (plan coordinates); false for a side of
// zero length, which has no direction.
inline bool make_side(double xq, double yq, double xs, double ys, double xr, double yr, side_geometry& g) {
    const double dx = xs - xq, dy = ys - yq;
    g.L = std::sqrt(dx * dx + dy * dy);
    if (g.L == 0.0) return false;
    g.ux = dx / g.L;
    g.uy = dy / g.L;
    g.a = (xq - xr) * g.ux + (yq - yr) * g.uy;
    g.b = (xs - xr) * g.ux + (ys - yr) * g.uy;
    g.p = (xq - xr) * g.uy - (yq - yr) * g.ux;
    return true;
}

inline double mean_height(const loop_vertices& loop) {
    double sum = 0.0;
    for (int k = 1; k <= loop.nv; ++k) sum += loop.Z(k);
    return sum / loop.nv;
}

}  // namespace

double ARCTAN(double y, double x) { return guarded_atan(y, x); }

double MOMZ(double p, double a, double b, double h) {
    if (on_line_in_plane(p, h)) return 0.0;
    const double ah = std::fabs(h);
    const double c2 = p * p + h * h;
    const double r1 = std::sqrt(p * p + a * a + h * h);
    const double r2 = std::sqrt(p * p + b * b + h * h);
    return h * (guarded_atan(b, p) - guarded_atan(b * ah, p * r2)) +
           p * std::log(plus_hyp(b, r2, c2) / plus_hyp(a, r1, c2)) -
           h * (guarded_atan(a, p) - guarded_atan(a * ah, p * r1));
}

double MOMH(double p, double a, double b, double h) {
    if (on_line_in_plane(p, h)) return x_ln_abs_x(b) - x_ln_abs_x(a);
    const double ah = std::fabs(h);
    const double c2 = p * p + h * h;
    const double r1 = std::sqrt(p * p + a * a + h * h);
    const double r2 = std::sqrt(p * p + b * b + h * h);
    const double L1 = std::log(plus_hyp(b, r2, c2) / plus_hyp(a, r1, c2));
    const double L2 = std::log(r2 + ah);
    const double L3 = std::log(ah + r1);
    // Receiver above the loop plane: |h|; at or below it: 3h (first term only).
    const double k = h < 0.0 ? ah : 3.0 * h;
    return k * L1 + b * L2 - a * L3 + p * (guarded_atan(b, p) - guarded_atan(a, p)) -
           p * guarded_atan(b * ah, p * r2) + p * guarded_atan(a * ah, p * r1);
}

void EHSMOMENT(std::array<double, 3>& MOMENT, double SIGMA, const loop_vertices& loop, const receiver_point& rx) {
    MOMENT = {0.0, 0.0, 0.0};
    const int NV = loop.nv;
    double xq = loop.X(NV), yq = loop.Y(NV);
    const double h = mean_height(loop) - rx.z;
    for (int i = 1; i <= NV; ++i) {
        const double xs = loop.X(i), ys = loop.Y(i);
        side_geometry g;
        if (make_side(xq, yq, xs, ys, rx.x, rx.y, g)) {
            const double hm = MOMH(g.p, g.a, g.b, h);
            MOMENT[0] -= g.uy * hm;
            MOMENT[1] += g.ux * hm;
            MOMENT[2] += MOMZ(g.p, g.a, g.b, h);
        }
        xq = xs;
        yq = ys;
    }
    for (double& m : MOMENT) m = ((m * 10.0) * PI) * SIGMA;
}

int element_count(double L, double a, double b, double p, double z) {
    const double P2 = p * p + z * z;
    const double m = (a + b) / 2.0;
    const double dmin = std::fmin(std::fmin(std::sqrt(a * a + P2), std::sqrt(b * b + P2)), std::sqrt(m * m + P2));
    double q = dmin / 10.0;
    if (q < 1.0) q = 1.0;
    const long N = std::lround(L / q);  // nearest whole number, halves away from zero
    return N < 1 ? 1 : int(N);
}

namespace {

// Depth z below the loop plane and height ZR above it of a receiver z0 = ZBAR - z_receiver below
// the plane: a receiver above the plane is evaluated at z = 0 with its height in the kernels.
inline void clamp_depth(double z0, double& z, double& ZR) {
    if (z0 < 0.0) {
        ZR = std::fabs(z0);
        z = 0.0;
    } else {
        ZR = 0.0;
        z = z0;
    }
}

}  // namespace

namespace {

// Walks the wire elements of every side of the loop as the windowed moments cut them: for each
// side of nonzero length, N elements of length dl (element_count), each seen from the receiver at
// plan distance r. Calls element(g, r, z, ZR, dl) for each element in order, so that the sums
// keep their order of addition.
template <class Element>
inline void for_each_element(const loop_vertices& loop, const receiver_point& rx, Element&& element) {
    double z = 0.0, ZR = 0.0;
    const int NV = loop.nv;
    double xq = loop.X(NV), yq = loop.Y(NV);
    const double ZBAR = mean_height(loop);
    for (int i = 1; i <= NV; ++i) {
        const double xs = loop.X(i), ys = loop.Y(i);
        clamp_depth(ZBAR - rx.z, z, ZR);
        side_geometry g;
        if (make_side(xq, yq, xs, ys, rx.x, rx.y, g)) {
            const int N = element_count(g.L, g.a, g.b, g.p, z);
            const double dl = g.L / N;
            double s = g.a + dl / 2.0;
            for (int j = 1; j <= N; ++j) {
                const double r = std::sqrt(s * s + g.p * g.p);
                element(g, r, z, ZR, dl);
                s += dl;
            }
        }
        xq = xs;
        yq = ys;
    }
}

}  // namespace

void EHSMOMENT2(std::array<double, 3>& MOMENT, double SIGMA, const loop_vertices& loop, const receiver_point& rx,
                const time_window& window, common::IoContext& ctx) {
    MOMENT = {0.0, 0.0, 0.0};
    const double D1 = std::sqrt(window.T1 / (0.0012566370614359172 * SIGMA));
    const double D2 = std::sqrt(window.T2 / window.T1) * D1;
    for_each_element(loop, rx, [&](const side_geometry& g, double r, double z, double ZR, double dl) {
        const double near_h = (std::fabs(z) + 1.0) / 20.0;  // horizontal part by DIRECT
        const double near_v = (std::fabs(z) + 1.0) / 10.0;  // no vertical part
        double RH = 0.0, RV = 0.0;
        if (near_h > r)
            DIRECT(0, r, z, D1, D2, ZR, RH, window.IDBDT, ctx);
        else
            HANKEL(0, r, z, D1, D2, ZR, RH, window.IDBDT);
        if (!(near_v > r)) {
            HANKEL(1, r, z, D1, D2, ZR, RV, window.IDBDT);
            MOMENT[2] += RV * g.p * dl / r;
        }
        MOMENT[0] -= g.uy * RH * dl;
        MOMENT[1] += g.ux * RH * dl;
    });
    for (double& m : MOMENT) m = ((m * 20.0) * PI) * SIGMA;
}

void EHSMOMENT3(std::array<double, 3>& MOMENT, double SIGMA, const loop_vertices& loop, const receiver_point& rx,
                const time_window& window) {
    MOMENT = {0.0, 0.0, 0.0};
    const double D1 = std::sqrt(window.T1 / (0.0012566370614359172 * SIGMA));
    const double D2 = std::sqrt(window.T2 / window.T1) * D1;
    for_each_element(loop, rx, [&](const side_geometry& g, double r, double z, double ZR, double dl) {
        const double near_v = (std::fabs(z) + 1.0) / 10.0;
        if (!(near_v > r)) {
            double RV = 0.0;
            HANKEL3(1, r, z, D1, D2, ZR, RV, window.IDBDT);
            MOMENT[2] += RV * g.p * dl / r;
        }
    });
    for (double& m : MOMENT) m = m * 50000.0;
}

}  // namespace kalvor::halfspace
