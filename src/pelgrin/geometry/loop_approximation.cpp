/*
 * Computes a loop polygon's area and orientation, and two four-corner approximations of a fixed
 * loop that are copied to every station. The rectangle method takes its bounding-box area
 * directly; the pick-vertices method measures its quadrilateral with CALCULATETXAREAMETHOD2. The
 * caller in tx_geometry runs both, which write the same TXX/TXY/TXZ arrays. It then asks
 * choose_approximation_method which to keep, and reruns the rectangle method when that method
 * wins.
 */
#include "pelgrin/geometry/loop_approximation.hpp"

#include <cfloat>
#include <cmath>

#include "pelgrin/output/console_lines.hpp"

namespace pelgrin::geometry {

using common::Array2;

void CALCULATETXAREAMETHOD2(common::IoContext& ctx, int NRVERTICES, const Array2<double>& VERTEXARRAY,
                            double& LOOPAREA, bool REPORTYN, int& CLOCKWISEFLAG) {
    const int n = NRVERTICES;
    double s = 0.0;
    if (n >= 1) {
        // Closing edge first, then the edges 1->2, ..., (n-1)->n: the trapezoid form of
        // the shoelace formula, positive for anticlockwise vertices (east right, north up).
        s = 0.0 - ((VERTEXARRAY(1, 1) - VERTEXARRAY(n, 1)) * 0.5) * (VERTEXARRAY(1, 2) + VERTEXARRAY(n, 2));
        for (int k = 1; k <= n - 1; ++k)
            s = s - ((VERTEXARRAY(k + 1, 1) - VERTEXARRAY(k, 1)) * 0.5) * (VERTEXARRAY(k + 1, 2) + VERTEXARRAY(k, 2));
    }
    // A zero sum, from an empty or degenerate loop, gives flag 0 and is reported as anticlockwise.
    if (s < 0.0) {
        CLOCKWISEFLAG = -1;
        if (REPORTYN) console::say(ctx, " info: Tx loop vertices in TEM file are defined clockwise.");
    } else {
        CLOCKWISEFLAG = 0;
        if (REPORTYN) console::say(ctx, " info: Tx loop vertices in TEM file are defined anticlockwise.");
    }
    LOOPAREA = std::fabs(s);
}

void APPROXTXCOORDINATESRECTANGLENSEW(int NRSTATIONS, Array2<double>& TXX, Array2<double>& TXY,
                                      Array2<double>& TXZ, int NRVERTICES, const Array2<double>& VERTEXARRAY,
                                      double& APPROXAREA) {
    // A negative station count becomes 0, which leaves the corner arrays empty.
    const int ns = NRSTATIONS > 0 ? NRSTATIONS : 0;
    TXX.resize(ns, 4);
    TXY.resize(ns, 4);
    TXZ.resize(ns, 4);
    double mn[3] = {DBL_MAX, DBL_MAX, DBL_MAX};
    double mx[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
    // The bounds cover all three columns, so VERTEXARRAY must hold x, y and z.
    for (int k = 1; k <= NRVERTICES; ++k) {
        for (int a = 0; a < 3; ++a) {
            const double v = VERTEXARRAY(k, a + 1);
            if (v < mn[a]) mn[a] = v;
            if (v > mx[a]) mx[a] = v;
        }
    }
    // Middle of the elevation range, not the mean of the vertex elevations.
    const double zmid = (mx[2] + mn[2]) * 0.5;
    // Corners run SW, SE, NE, NW, which is anticlockwise. For example, vertices (0,0), (4,1),
    // (2,3) give corners (0,0), (4,0), (4,3), (0,3) and an area of 12.
    const double cx[4] = {mn[0], mx[0], mx[0], mn[0]};
    const double cy[4] = {mn[1], mn[1], mx[1], mx[1]};
    for (int s = 1; s <= ns; ++s) {
        for (int c = 1; c <= 4; ++c) {
            TXX(s, c) = cx[c - 1];
            TXY(s, c) = cy[c - 1];
            TXZ(s, c) = zmid;
        }
    }
    // A plan-view box area; elevation plays no part.
    APPROXAREA = (mx[0] - mn[0]) * (mx[1] - mn[1]);
}

void APPROXTXCOORDINATESPICKVERTICES(common::IoContext& ctx, int NRSTATIONS, Array2<double>& TXX,
                                     Array2<double>& TXY, Array2<double>& TXZ, int NRVERTICES,
                                     const Array2<double>& VERTEXARRAY, double& APPROXAREA) {
    const int ns = NRSTATIONS > 0 ? NRSTATIONS : 0;
    TXX.resize(ns, 4);
    TXY.resize(ns, 4);
    TXZ.resize(ns, 4);
    APPROXAREA = 0.0;
    if (NRVERTICES < 1) return;  // callers always pass a loop; nothing to pick from otherwise
    double xmin = DBL_MAX, ymin = DBL_MAX, xmax = -DBL_MAX, ymax = -DBL_MAX;
    int INDEX1 = 1, INDEX2 = 1, INDEX3 = 1, INDEX4 = 1;
    // Strict tests: on ties the first vertex in order is kept.
    for (int k = 1; k <= NRVERTICES; ++k) {
        const double x = VERTEXARRAY(k, 1), y = VERTEXARRAY(k, 2);
        if (x < xmin) { xmin = x; INDEX1 = k; }
        if (y < ymin) { ymin = y; INDEX2 = k; }
        if (x > xmax) { xmax = x; INDEX3 = k; }
        if (y > ymax) { ymax = y; INDEX4 = k; }
    }
    // The order is west, south, east, north. In the example (0,0), (4,1), (2,3), vertex 1 serves
    // as both west and south, vertex 2 as east and vertex 3 as north.
    const int idx[4] = {INDEX1, INDEX2, INDEX3, INDEX4};
    for (int s = 1; s <= ns; ++s) {
        for (int c = 1; c <= 4; ++c) {
            TXX(s, c) = VERTEXARRAY(idx[c - 1], 1);
            TXY(s, c) = VERTEXARRAY(idx[c - 1], 2);
            TXZ(s, c) = VERTEXARRAY(idx[c - 1], 3);
        }
    }
    // The area is measured on the picked corners in corner order. A repeated vertex collapses the
    // shape to a triangle: the example gives (0,0), (4,1), (2,3), with area 5.
    Array2<double> quad(4, 2);
    for (int c = 1; c <= 4; ++c) {
        quad(c, 1) = VERTEXARRAY(idx[c - 1], 1);
        quad(c, 2) = VERTEXARRAY(idx[c - 1], 2);
    }
    // The orientation result is not needed here, and REPORTYN false keeps the note off the
    // console.
    int unusedFlag = 0;
    CALCULATETXAREAMETHOD2(ctx, 4, quad, APPROXAREA, false, unusedFlag);
}

int choose_approximation_method(double exactArea, double A1, double A2) {
    const double d1 = std::fabs(exactArea - A1);
    const double d2 = std::fabs(exactArea - A2);
    // Example: exact 10, A1 12, A2 8. The distances tie at 2, A1 is larger, so the result is 1.
    if (d1 > d2) return 2;
    if (d2 > d1) return 1;
    return A1 > A2 ? 1 : 2;
}

}  // namespace pelgrin::geometry
