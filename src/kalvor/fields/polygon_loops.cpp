// Polygonal loops in any orientation as sums of straight sides: the closed loop and
// the open loop closed by two semi-infinite leads.
#include "kalvor/fields/point_fields.hpp"
#include "kalvor/fields/side_term.hpp"

namespace kalvor::fields {

namespace {

// Field of the polygon's sides at P. The side k runs from vertex k-1 to vertex k, the
// closing side k = N+1 from vertex N back to vertex 1; `open` replaces the closing
// side by its two leads. Zero-length sides add nothing.
void polygon_field(const LoopVertices& loop, const Vec3& P, bool open, Vec3& B) {
    B = {0.0, 0.0, 0.0};
    const int N = loop.N;
    for (int k = 2; k <= N + 1; ++k) {
        const Vec3 F = loop.vertex(k - 1);
        const Vec3 T = loop.vertex(k <= N ? k : 1);
        SegmentFrame fr;
        if (!segment_frame(F, T, fr)) continue;
        const SideOffsets o = side_offsets(fr, F[0], F[1], F[2], P[0], P[1], P[2]);
        if (open && k == N + 1)
            add_lead_fields(fr, o, B[0], B[1], B[2]);
        else
            add_side_field(fr, o, B[0], B[1], B[2]);
    }
    for (double& b : B) b = 1e5 * b;
}

}  // namespace

void GENERALLOOP(const LoopVertices& loop, const Vec3& P, Vec3& B) { polygon_field(loop, P, false, B); }

void GENERALDIP(const LoopVertices& loop, const Vec3& P, Vec3& B) { polygon_field(loop, P, true, B); }

}  // namespace kalvor::fields
