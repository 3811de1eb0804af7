/*
 * Holds the unfloored straight-wire term and the orthonormal frame of a polygon side that the
 * polygon field routines evaluate sides and leads in.
 */
#include "kalvor/fields/side_term.hpp"

#include "kalvor/fields/vector_ops.hpp"

namespace kalvor::fields {

namespace {
// Unlike side_term, this does not floor the distance: A=1, B=0.001, C=0 gives about 1000 here
// against 10 there.
double side_term_unfloored(double A, double B, double C) {
    const double r = std::sqrt(A * A + B * B + C * C);
    const double d = B * B + C * C;
    if (r == 0.0 || d == 0.0) return 0.0;  // on the wire's line: limit 0, never 0/0
    return A / r * B / d;
}
}  // namespace

double HXZ(double A, double B, double C) { return side_term_unfloored(A, B, C); }
double HYZ(double A, double B, double C) { return side_term_unfloored(A, B, C); }

bool segment_frame(const std::array<double, 3>& F, const std::array<double, 3>& T, SegmentFrame& fr) {
    const std::array<double, 3> s{T[0] - F[0], T[1] - F[1], T[2] - F[2]};
    fr.L = NORM(s);
    if (fr.L == 0.0) return false;  // repeated vertex: the side carries no field
    fr.u = {s[0] / fr.L, s[1] / fr.L, s[2] / fr.L};
    // For a steep side the horizontal choice would be near zero length; (0, u_z, -u_y) is
    // perpendicular to u and at least 0.9 long.
    if (std::fabs(fr.u[2]) <= 0.9)
        fr.v = {-fr.u[1], fr.u[0], 0.0};
    else
        fr.v = {0.0, fr.u[2], -fr.u[1]};
    fr.w = CROSSPRODUCT(fr.u, fr.v);
    const double nv = NORM(fr.v);
    const double nw = NORM(fr.w);
    fr.v = {fr.v[0] / nv, fr.v[1] / nv, fr.v[2] / nv};
    fr.w = {fr.w[0] / nw, fr.w[1] / nw, fr.w[2] / nw};
    return true;
}

}  // namespace kalvor::fields
