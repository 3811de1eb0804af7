#pragma once
// Moment response of a uniform conducting half-space for one transmitter loop at one receiver
// (module MOD_HALFSPACE): the closed form over all time (EHSMOMENT, from the line-segment terms
// MOMZ and MOMH) and the moment over a time window T1..T2 (EHSMOMENT2, wire elements through
// Hankel transforms). Components x, y, z in the model frame, per unit transmitter current, in the
// units of the moment data (pT.ms/A for B-field data); SIGMA in S/m; times in milliseconds.
//
// Side geometry: the loop's sides run from the previous vertex to the current one, vertex NV
// preceding vertex 1, in plan. For a side Q->S and the receiver R in plan: L = |S - Q|,
// u = (S - Q)/L, a = (Q - R).u and b = (S - R).u the along-side coordinates of its start and end
// from the foot of the perpendicular from R, p = (xq - xr) uy - (yq - yr) ux the signed offset of
// the side's line. The loop height is the mean vertex elevation ZBAR; h = ZBAR - z_receiver.
#include <array>
#include <cstddef>

#include "common/io_context.hpp"

namespace kalvor::halfspace {

// The vertices of one transmitter loop: vertex k (1..nv) at x[(k-1)*stride], ... (a row of the
// (loop, vertex slot) tables, stored column-major).
struct loop_vertices {
    const double* x;
    const double* y;
    const double* z;
    std::ptrdiff_t stride;
    int nv;
    double X(int k) const { return x[(k - 1) * stride]; }
    double Y(int k) const { return y[(k - 1) * stride]; }
    double Z(int k) const { return z[(k - 1) * stride]; }
};

struct receiver_point {
    double x, y, z;
};

// The integration window and data type of the windowed moment.
struct time_window {
    double T1, T2;  // milliseconds
    int IDBDT;      // 0 B-field data, 1 dB/dt data
};

// Guarded arctangent: atan2(y, x) when |x| > 1e-4, otherwise s*pi/2 with s = -1 when y*x < 0
// and +1 otherwise.
double ARCTAN(double y, double x);

// Vertical and horizontal closed-form terms of one side (p, a, b, h as above). A receiver in the
// loop plane on the side's line (h = 0, p = 0: on the wire, at a vertex or beyond an end) takes
// the side's finite limit, MOMZ = 0 and MOMH = b ln|b| - a ln|a| (0 ln 0 = 0), so the moment is
// continuous across the wire.
double MOMZ(double p, double a, double b, double h);
double MOMH(double p, double a, double b, double h);

// Closed-form moment (all time), linear in SIGMA: 10 pi SIGMA times the sum of the side terms.
// A side of zero length is skipped.
void EHSMOMENT(std::array<double, 3>& MOMENT, double SIGMA, const loop_vertices& loop, const receiver_point& rx);

// Windowed moment for SIGMA > 0 and T2 > T1: every side divided into N elements of length
// dl = L/N about a tenth of the receiver's distance to the side (at least 1 m), each element a
// Hankel transform of the kernel difference between the diffusion lengths at T1 and T2 (DIRECT
// for the horizontal part of elements almost above or below the receiver). A side of zero length
// is skipped. DIRECT's warnings go to ctx.console.
void EHSMOMENT2(std::array<double, 3>& MOMENT, double SIGMA, const loop_vertices& loop, const receiver_point& rx,
                const time_window& window, common::IoContext& ctx);

// Vertical-only variant with HANKEL3 and the final factor 50000 (nothing calls it).
void EHSMOMENT3(std::array<double, 3>& MOMENT, double SIGMA, const loop_vertices& loop, const receiver_point& rx,
                const time_window& window);

// Number of elements of a side of length L whose start and end lie at a and b along it, at offset
// p and (clamped) depth z from the receiver.
int element_count(double L, double a, double b, double p, double z);

}  // namespace kalvor::halfspace
