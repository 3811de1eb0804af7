/*
 * Reads the drill-hole collar coordinates from the header values, and provides three loop helpers.
 * The first moves corners and receivers to the first station's loop centre and rotates them about
 * it. The second finds which coordinate changes most along a line of points. The third gives the
 * polygon area and orientation from cross products. The functions share no state; each works on
 * the 1-based arrays passed in.
 */
#include "pelgrin/geometry/collar_geometry.hpp"

#include <cmath>

#include "pelgrin/geometry/tx_header.hpp"
#include "pelgrin/output/console_lines.hpp"

namespace pelgrin::geometry {

using console::say;

void GETCOLLARS(common::IoContext& ctx, const Array2<std::string>& TEMVALS, Array1<double>& COLLARS) {
    // Two accepted spellings per axis: row 0 is the COLLARn form and row 1 the nCOLLAR form; the
    // columns are east, north and elevation.
    static const char* const COLDEF[2][3] = {{"COLLARX", "COLLARY", "COLLARZ"}, {"XCOLLAR", "YCOLLAR", "ZCOLLAR"}};
    for (int axis = 0; axis < 3; ++axis) {
        int found = 0;
        double value = 0.0;
        for (int spelling = 0; spelling < 2; ++spelling) {
            const int col = key_column(TEMVALS, COLDEF[spelling][axis]);
            double v = 0.0;
            // A column of 0 means the key is absent; the value read is row 2 of that column.
            if (col == 0 || !read_number(TEMVALS(2, col), v)) continue;  // absent or unreadable
            ++found;
            value = v;
        }
        // found counts the readable spellings of this axis. A count of 2 stops the run even when
        // both values agree.
        if (found > 1) {
            console::stopWith(ctx, {"", ">>>>> ERROR (getCollars@m_TemFile)",
                                    "      Could not find valid Collar coordinates in header", "",
                                    "Leaving now...\n\n", ""});
        }
        // Written only when COLLARS has room for this axis. When found is 0, the caller's value
        // stays.
        if (found == 1 && axis + 1 <= COLLARS.size()) COLLARS(axis + 1) = value;
    }
}

void COORDINATEROTATION(double angle, Array2<double>& TXX, Array2<double>& TXY, Array1<double>& RXX,
                        Array1<double>& RXY) {
    if (RXX.size() == 0 || TXX.size1() == 0) return;
    // The centre is the mean of row 1's four corners only, so every station is shifted by the same
    // offset.
    const double xc = (TXX(1, 1) + TXX(1, 2) + TXX(1, 3) + TXX(1, 4)) * 0.25;
    const double yc = (TXY(1, 1) + TXY(1, 2) + TXY(1, 3) + TXY(1, 4)) * 0.25;
    // This is a standard rotation by -angle, which turns points clockwise by angle. For example,
    // with angle = pi/2, a point at (1, 0) from the centre moves to (0, -1).
    const double c = std::cos(-angle), s = std::sin(-angle);
    auto turn = [&](double& x, double& y) {
        // Copies are needed because x is overwritten before y is computed from it.
        const double x0 = x, y0 = y;
        x = (x0 - xc) * c - (y0 - yc) * s;
        y = (y0 - yc) * c + (x0 - xc) * s;
    };
    // The loop runs over the receivers, so TXX and TXY need at least as many rows as RXX.
    for (std::ptrdiff_t i = 1; i <= RXX.size(); ++i) {
        for (int k = 1; k <= 4; ++k) turn(TXX(i, k), TXY(i, k));
        turn(RXX(i), RXY(i));
    }
}

void GETLINEDIRECTION(common::IoContext& ctx, int n, const Array1<double>& RXX, const Array1<double>& RXY,
                      const Array1<double>& RXZ, std::string& direction) {
    const double t = 1e-5;
    direction = " ";
    double d = t;
    // The first step whose east and north changes differ by more than t decides X or Y. For
    // example, a step from (0,0) to (10,1) gives d = 9, so the result is X.
    for (int i = 1; i <= n - 1; ++i) {
        d = std::fabs(RXX(i + 1) - RXX(i)) - std::fabs(RXY(i + 1) - RXY(i));
        if (d > t) { direction = "X"; break; }
        if (d < -t) { direction = "Y"; break; }
    }
    // Next, the first step where the chosen coordinate does not beat the elevation change by at
    // least t turns the result into Z. When no X or Y was found, d is not recomputed here and
    // keeps the first loop's last value, which lies within ±t. That value gives Z unless it is
    // exactly t.
    for (int i = 1; i <= n - 1; ++i) {
        if (direction == "X") d = std::fabs(RXX(i + 1) - RXX(i)) - std::fabs(RXZ(i + 1) - RXZ(i));
        else if (direction == "Y") d = std::fabs(RXY(i + 1) - RXY(i)) - std::fabs(RXZ(i + 1) - RXZ(i));
        if (d < t) { direction = "Z"; break; }
    }
    // The result is still blank only when there was no step (n < 2), or when d was exactly t.
    if (direction == " ") {
        console::stopWith(ctx, {"", ">>>>> ERROR in Subroutine s_GetLineDirection (getLineDirection\"m_TemFile):",
                                "      Problem detecting most active coordinate", "", "Leaving now...\n\n", ""});
    }
}

void CALCULATETXAREAMETHOD1(common::IoContext& ctx, int n, const Array2<double>& VERTEXARRAY, double& area,
                            bool report, bool& clockwise) {
    double s1 = 0.0, s2 = 0.0;
    for (int i = 1; i <= n; ++i) {
        const int j = i == n ? 1 : i + 1;  // the closed list: vertex n+1 is vertex 1
        s1 += VERTEXARRAY(i, 1) * VERTEXARRAY(j, 2);
        s2 += VERTEXARRAY(j, 1) * VERTEXARRAY(i, 2);
    }
    // For the square (0,0), (1,0), (1,1), (0,1): s1 = 0+1+1+0 = 2 and s2 = 0, so A = 1, which is
    // anticlockwise.
    const double A = (s1 - s2) * 0.5;
    // A zero signed area, from n = 0 or a degenerate polygon, counts as anticlockwise.
    clockwise = A < 0.0;
    if (report)
        say(ctx, A < 0.0 ? " info: Tx loop vertices in TEM file are defined clockwise."
                         : " info: Tx loop vertices in TEM file are defined anticlockwise.");
    area = std::fabs(A);
}

}  // namespace pelgrin::geometry
