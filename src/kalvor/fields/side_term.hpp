#pragma once
// The closed-form field of a straight wire and the frame it is evaluated in.
//
// Side term: f(A, B, C) = A / sqrt(A^2 + B^2 + C^2) * B / max(B^2 + C^2, 1e-4).
// For a wire along a unit vector u, with A the coordinate along u of one wire end
// relative to the field point and (B, C) the wire's offsets from the point along the
// two perpendicular axes, f at the two ends gives the Biot-Savart integral of the
// wire in units of mu0*I/(4*pi). The floor 1e-4 keeps the perpendicular distance at
// no less than 0.01 m. A point on the wire's end (A = B = C = 0) takes nothing from
// that end: the limit along the wire's line is 0.
//
// The routines below run once per cell and side in the primary-field loops; they are
// expanded at every call (TEM_FORCE_INLINE), so that a loop over cells costs the same with
// either compiler.
#include <array>
#include <cmath>

#include "common/force_inline.hpp"

namespace kalvor::fields {

TEM_FORCE_INLINE double side_term(double A, double B, double C) {
    const double r = std::sqrt(A * A + B * B + C * C);
    if (r == 0.0) return 0.0;  // point on the wire end: no contribution, never 0/0
    const double d = B * B + C * C;
    return A / r * B / (d > 1e-4 ? d : 1e-4);
}

// One routine under four names; the name says which component and side direction the
// caller evaluates.
TEM_FORCE_INLINE double HZX(double A, double B, double C) { return side_term(A, B, C); }
TEM_FORCE_INLINE double HYX(double A, double B, double C) { return side_term(A, B, C); }
TEM_FORCE_INLINE double HZY(double A, double B, double C) { return side_term(A, B, C); }
TEM_FORCE_INLINE double HXY(double A, double B, double C) { return side_term(A, B, C); }

// The side term without the floor on the perpendicular distance (not used by the
// field routines). A zero denominator gives the limit 0.
double HXZ(double A, double B, double C);
double HYZ(double A, double B, double C);

// Right-handed orthonormal frame of a straight side from vertex F to vertex T:
// u along the side, v horizontal when the side is not steep (|u_z| <= 0.9),
// otherwise (0, u_z, -u_y), w = u x v; L the side length.
struct SegmentFrame {
    std::array<double, 3> u{}, v{}, w{};
    double L = 0.0;
};

// Builds the frame of the side F -> T. Returns false for a side of zero length,
// which carries no field (no frame exists for it).
bool segment_frame(const std::array<double, 3>& F, const std::array<double, 3>& T, SegmentFrame& fr);

// Local coordinates of the side start F relative to the point P:
// a1 = u.(F-P), a2 = a1 + L (the side end), c1 = v.(F-P), c2 = w.(F-P).
struct SideOffsets {
    double a1, a2, c1, c2;
};

TEM_FORCE_INLINE SideOffsets side_offsets(const SegmentFrame& f, double Fx, double Fy, double Fz, double Px,
                                          double Py, double Pz) {
    const double r0 = Fx - Px, r1 = Fy - Py, r2 = Fz - Pz;
    SideOffsets o;
    o.a1 = f.u[0] * r0 + f.u[1] * r1 + f.u[2] * r2;
    o.a2 = o.a1 + f.L;
    o.c1 = f.v[0] * r0 + f.v[1] * r1 + f.v[2] * r2;
    o.c2 = f.w[0] * r0 + f.w[1] * r1 + f.w[2] * r2;
    return o;
}

// Adds the field of 1 A flowing along the side (in units of mu0/(4*pi), without the
// common factor 1e5): v * (f(a2,c2,c1) - f(a1,c2,c1)) + w * (f(a1,c1,c2) - f(a2,c1,c2)).
TEM_FORCE_INLINE void add_side_field(const SegmentFrame& f, const SideOffsets& o, double& Bx, double& By,
                                     double& Bz) {
    const double dv = HYX(o.a2, o.c2, o.c1) - HYX(o.a1, o.c2, o.c1);
    const double dw = HZX(o.a1, o.c1, o.c2) - HZX(o.a2, o.c1, o.c2);
    Bx = Bx + f.v[0] * dv + f.w[0] * dw;
    By = By + f.v[1] * dv + f.w[1] * dw;
    Bz = Bz + f.v[2] * dv + f.w[2] * dw;
}

// Semi-infinite lead standing on a vertex with in-plane offsets (p, q) from the point
// and offset h along the lead axis: rho = sqrt(p^2 + q^2) and
// T = (1 - |h| / sqrt(p^2 + q^2 + h^2)) / rho, the Biot-Savart integral of the lead
// (in mu0*I/(4*pi)) when it runs away from the point. A point on the lead's line
// (rho = 0) takes nothing from the lead: active is false there.
struct LeadTerm {
    double T = 0.0, rho = 0.0;
    bool active = false;
};

TEM_FORCE_INLINE LeadTerm lead_term(double p, double q, double h) {
    LeadTerm t;
    t.rho = std::sqrt(p * p + q * q);
    if (t.rho == 0.0) return t;  // on the lead line: no contribution, never 0/0
    t.T = (1.0 - std::fabs(h) / std::sqrt(p * p + q * q + h * h)) / t.rho;
    t.active = true;
    return t;
}

// The two leads that close an open loop, evaluated in the frame of its closing side
// (from the last vertex N to vertex 1): the lead at vertex N (offsets a1, c1) carries
// the current away along w, the lead at vertex 1 (a2, c1) brings it back. Adds
// (-c1*T1/rho1 + c1*T2/rho2) * u + (a1*T1/rho1 - a2*T2/rho2) * v.
TEM_FORCE_INLINE void add_lead_fields(const SegmentFrame& f, const SideOffsets& o, double& Bx, double& By,
                                      double& Bz) {
    const LeadTerm t1 = lead_term(o.a1, o.c1, o.c2);
    const LeadTerm t2 = lead_term(o.a2, o.c1, o.c2);
    const double u1 = t1.active ? -o.c1 * t1.T / t1.rho : 0.0;
    const double v1 = t1.active ? o.a1 * t1.T / t1.rho : 0.0;
    const double u2 = t2.active ? o.c1 * t2.T / t2.rho : 0.0;
    const double v2 = t2.active ? o.a2 * t2.T / t2.rho : 0.0;
    const double cu = u1 + u2;
    const double cv = v1 - v2;
    Bx = Bx + cu * f.u[0] + cv * f.v[0];
    By = By + cu * f.u[1] + cv * f.v[1];
    Bz = Bz + cu * f.u[2] + cv * f.v[2];
}

}  // namespace kalvor::fields
