// Horizontal rectangles in closed form: the closed loop and the open loop with two
// vertical semi-infinite leads, plus the rectangle test that selects them.
#include <cmath>

#include "common/fortran_io/fio.hpp"
#include "kalvor/fields/point_fields.hpp"
#include "kalvor/fields/side_term.hpp"
#include "kalvor/fields/vector_ops.hpp"

namespace kalvor::fields {

bool ISREGULARLOOP(const LoopVertices& loop) {
    if (loop.slots != 4) return false;
    for (int j = 1; j <= 4; ++j)
        if (std::fabs(loop.Z(1) - loop.Z(j)) > 0.01) return false;
    const double w = std::sqrt((loop.X(1) - loop.X(4)) * (loop.X(1) - loop.X(4)) +
                               (loop.Y(1) - loop.Y(4)) * (loop.Y(1) - loop.Y(4)));
    if (!(w > 0.1)) return false;
    const double e1x = (loop.X(1) - loop.X(4)) / w, e1y = (loop.Y(1) - loop.Y(4)) / w;
    const double n = std::sqrt((loop.X(2) - loop.X(1)) * (loop.X(2) - loop.X(1)) +
                               (loop.Y(2) - loop.Y(1)) * (loop.Y(2) - loop.Y(1)));
    if (!(n > 0.1)) return false;
    const double e2x = (loop.X(2) - loop.X(1)) / n, e2y = (loop.Y(2) - loop.Y(1)) / n;
    if (std::fabs(e1x * e2x + e1y * e2y) > 0.01) return false;
    const double m = std::sqrt((loop.X(3) - loop.X(2)) * (loop.X(3) - loop.X(2)) +
                               (loop.Y(3) - loop.Y(2)) * (loop.Y(3) - loop.Y(2)));
    if (!(m > 0.1)) return false;
    const double e3x = (loop.X(3) - loop.X(2)) / m, e3y = (loop.Y(3) - loop.Y(2)) / m;
    if (std::fabs(e2x * e3x + e2y * e3y) > 0.01) return false;
    return std::fabs(m - w) <= 0.1;
}

namespace {

// The rectangle's own frame: ex along side 1->2, ey along side 2->3 (both in plan),
// ez up, and the four vertices in it relative to the point (x, y, z, 1-based).
struct RectangleFrame {
    Vec3 dx{}, dy{}, ex{}, ey{};
    double x[5]{}, y[5]{}, z[5]{};
};

RectangleFrame rectangle_frame(const LoopVertices& loop, const Vec3& P) {
    RectangleFrame r;
    r.dx = {loop.X(2) - loop.X(1), loop.Y(2) - loop.Y(1), 0.0};
    r.dy = {loop.X(3) - loop.X(2), loop.Y(3) - loop.Y(2), 0.0};
    const double ndx = NORM(r.dx), ndy = NORM(r.dy);
    r.ex = {r.dx[0] / ndx, r.dx[1] / ndx, r.dx[2] / ndx};
    r.ey = {r.dy[0] / ndy, r.dy[1] / ndy, r.dy[2] / ndy};
    for (int j = 1; j <= 4; ++j) {
        const double r0 = loop.X(j) - P[0], r1 = loop.Y(j) - P[1], r2 = loop.Z(j) - P[2];
        r.x[j] = r.ex[0] * r0 + r.ex[1] * r1 + r.ex[2] * r2;
        r.y[j] = r.ey[0] * r0 + r.ey[1] * r1 + r.ey[2] * r2;
        r.z[j] = loop.Z(j) - P[2];
    }
    return r;
}

// A side (dx or dy of the frame) shorter than 1 m. REGULARLOOP and REGULARDIP write their
// notes by it, and rectangle_has_short_side answers by it beforehand (the horizontal slices
// choose their thread count from that answer), so the three always agree.
bool short_side(const Vec3& d) { return NORM(d) < 1.0; }

// B = 1e5 * (bx*ex + by*ey + bz*ez)
void to_model_frame(const RectangleFrame& r, double bx, double by, double bz, Vec3& B) {
    const Vec3 ez{0.0, 0.0, 1.0};
    for (int i = 0; i < 3; ++i) B[i] = 1e5 * (bx * r.ex[i] + by * r.ey[i] + bz * ez[i]);
}

void warn_short_side(const LoopVertices& loop, const RectangleFrame& r, common::IoContext& io) {
    using common::fio::freeLine;
    for (const char* axis : {"x", "y"}) {
        const Vec3& d = axis[0] == 'x' ? r.dx : r.dy;
        if (!short_side(d)) continue;
        const std::string head = std::string(" **** WARNING: Tx loop ") + axis + "-dimension very small:";
        io.log.line(" ");
        io.log.line(head);
        io.log.line(freeLine("      ng=", loop.NG, "  length=", NORM(d), "  delX=", d[0], "  delY=", d[1]));
        io.console.line(head + " see LOG file");
    }
}

}  // namespace

bool rectangle_has_short_side(const LoopVertices& loop) {
    const RectangleFrame r = rectangle_frame(loop, Vec3{0.0, 0.0, 0.0});
    return short_side(r.dx) || short_side(r.dy);
}

void REGULARLOOP(const LoopVertices& loop, const Vec3& P, Vec3& B, common::IoContext& io) {
    using common::fio::freeLine;
    B = {0.0, 0.0, 0.0};
    const RectangleFrame r = rectangle_frame(loop, P);
    if (short_side(r.dx)) {
        const std::string rec =
            freeLine("dx=", r.dx[0], r.dx[1], r.dx[2], "  txx(ng,2)=", loop.X(2), "  txy(ng,2)=", loop.Y(2));
        io.log.line(rec);
        io.console.line(rec);
    }
    if (short_side(r.dy)) {
        const std::string rec =
            freeLine("dy=", r.dy[0], r.dy[1], r.dy[2], "  txx(ng,3)=", loop.X(3), "  txy(ng,3)=", loop.Y(3));
        io.log.line(rec);
        io.console.line(rec);
    }
    const double *x = r.x, *y = r.y, *z = r.z;
    const double bx = HXY(y[4], z[4], x[4]) - HXY(y[1], z[1], x[1]) + HXY(y[2], z[2], x[2]) -
                      HXY(y[3], z[3], x[3]);
    const double by = HYX(x[2], z[2], y[2]) - HYX(x[1], z[1], y[1]) + HYX(x[4], z[4], y[4]) -
                      HYX(x[3], z[3], y[3]);
    const double bz = HZY(y[1], x[1], z[1]) - HZY(y[4], x[4], z[4]) + HZY(y[3], x[3], z[3]) -
                      HZY(y[2], x[2], z[2]) + HZX(x[1], y[1], z[1]) - HZX(x[2], y[2], z[2]) +
                      HZX(x[3], y[3], z[3]) - HZX(x[4], y[4], z[4]);
    to_model_frame(r, bx, by, bz, B);
}

void REGULARDIP(const LoopVertices& loop, const Vec3& P, Vec3& B, common::IoContext& io) {
    B = {0.0, 0.0, 0.0};
    const RectangleFrame r = rectangle_frame(loop, P);
    warn_short_side(loop, r, io);
    const double *x = r.x, *y = r.y, *z = r.z;
    // Vertical leads at vertex 4 (current down, away from the loop) and vertex 1.
    const LeadTerm t4 = lead_term(x[4], y[4], z[4]);
    const LeadTerm t1 = lead_term(x[1], y[1], z[1]);
    const double bx4 = t4.active ? -y[4] * t4.T / t4.rho : 0.0;
    const double bx1 = t1.active ? y[1] * t1.T / t1.rho : 0.0;
    const double by4 = t4.active ? x[4] * t4.T / t4.rho : 0.0;
    const double by1 = t1.active ? -x[1] * t1.T / t1.rho : 0.0;
    const double bx = HXY(y[2], z[2], x[2]) - HXY(y[3], z[3], x[3]) + bx4 + bx1;
    const double by = HYX(x[2], z[2], y[2]) - HYX(x[1], z[1], y[1]) + HYX(x[4], z[4], y[4]) -
                      HYX(x[3], z[3], y[3]) + by4 + by1;
    const double bz = HZY(y[3], x[3], z[3]) - HZY(y[2], x[2], z[2]) + HZX(x[1], y[1], z[1]) -
                      HZX(x[2], y[2], z[2]) + HZX(x[3], y[3], z[3]) - HZX(x[4], y[4], z[4]);
    to_model_frame(r, bx, by, bz, B);
}

}  // namespace kalvor::fields
