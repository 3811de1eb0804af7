/*
 * Builds the transmitter geometry station by station. SETTXCOORDINATES reads the configuration
 * from the header. For ML and SL, a rectangle from the loop sides is built around each station; SL
 * then shifts the loop by half the separation and moves the receiver the opposite way. Any other
 * configuration takes the header polygon and, when the output form is blank, also reduces it to
 * four corners with the closer of two approximations. The second overload only unpacks a
 * TX_GEOMETRY into the first.
 */
#include "pelgrin/geometry/tx_geometry.hpp"

#include <utility>

#include "common/fortran_io/fio.hpp"
#include "pelgrin/geometry/loop_approximation.hpp"
#include "pelgrin/geometry/tx_header.hpp"
#include "pelgrin/output/console_lines.hpp"

namespace pelgrin::geometry {

namespace fio = common::fio;
using console::say;

namespace {

// Corners 1..4 around (x, y): NE, NW, SW, SE with half sides a (east) and b (north).
void rectangleCorners(const Array1<double>& RXX, const Array1<double>& RXY, const Array1<double>& RXZ,
                      double LSIDE, double LSIDEACROSS, Array2<double>& TXX, Array2<double>& TXY,
                      Array2<double>& TXZ) {
    // One row per station, taken from the length of RXX.
    const std::ptrdiff_t n = RXX.size();
    TXX.resize(n, 4);
    TXY.resize(n, 4);
    TXZ.resize(n, 4);
    // For example, LSIDE 100, LSIDEACROSS 50 and a station at (0,0) give corners (50,25),
    // (-50,25), (-50,-25), (50,-25).
    const double a = LSIDE / 2.0, b = LSIDEACROSS / 2.0;
    for (std::ptrdiff_t s = 1; s <= n; ++s) {
        const double x = RXX(s), y = RXY(s);
        TXX(s, 1) = x + a; TXY(s, 1) = y + b;
        TXX(s, 2) = x - a; TXY(s, 2) = y + b;
        TXX(s, 3) = x - a; TXY(s, 3) = y - b;
        TXX(s, 4) = x + a; TXY(s, 4) = y - b;
        // Every corner takes the station's elevation.
        for (int c = 1; c <= 4; ++c) TXZ(s, c) = RXZ(s);
    }
}

}  // namespace

void SETTXCOORDINATES(common::IoContext& ctx, const Array2<std::string>& TEMVALS, std::string_view LINEDIRECTIONFLAG,
                      const std::array<float, 2>& TxRxSeparationAlong, Array1<double>& RXX, Array1<double>& RXY,
                      const Array1<double>& RXZ, Array2<double>& TXX, Array2<double>& TXY, Array2<double>& TXZ,
                      std::string_view OUTPUTFORMAT, int& CLOCKWISEFLAG, std::string& TXCONFIG, int& NRVERTICES,
                      Array2<double>& VERTEXARRAY, double& LOOPAREA, double& LSIDE, double& LSIDEACROSS) {
    // Released first so that corners from an earlier call never remain in the polygon form, which
    // builds none.
    TXX.release();
    TXY.release();
    TXZ.release();
    GETTXCONFIGURATION(ctx, TEMVALS, TXCONFIG);
    const int n = int(RXX.size());
    LOOPAREA = 0.0;

    if (TXCONFIG == "ML" || TXCONFIG == "SL") {
        GETTXLOOPSIDES(ctx, TEMVALS, LSIDE, LSIDEACROSS);
        // LSIDE is the side along the line: north-south on "NS" lines.
        if (LINEDIRECTIONFLAG == "NS") std::swap(LSIDE, LSIDEACROSS);
        rectangleCorners(RXX, RXY, RXZ, LSIDE, LSIDEACROSS, TXX, TXY, TXZ);
        if (TXCONFIG == "SL") {
            // The station is the midpoint between loop centre and receiver; the halves
            // of the separation are single-precision values.
            const float hx = TxRxSeparationAlong[0] / 2.0f;
            const float hy = TxRxSeparationAlong[1] / 2.0f;
            for (int s = 1; s <= n; ++s) {
                for (int c = 1; c <= 4; ++c) {
                    TXX(s, c) = TXX(s, c) + double(hx);
                    TXY(s, c) = TXY(s, c) + double(hy);
                }
                RXX(s) = RXX(s) - double(hx);
                RXY(s) = RXY(s) - double(hy);
            }
        }
        // The swap does not change this product.
        LOOPAREA = LSIDE * LSIDEACROSS;
        return;
    }

    // FL and DH: the header polygon.
    double exact = 0.0;
    // exact is what LOOPAREA finally takes, in both output forms.
    GETTXCOORDINATES(ctx, TEMVALS, NRVERTICES, VERTEXARRAY, exact, CLOCKWISEFLAG, OUTPUTFORMAT);
    // A non-blank form keeps the polygon; a blank form needs four corners per station.
    const bool kalv2 = !is_blank(OUTPUTFORMAT);
    say(ctx, "");
    say(ctx, "output " + TXCONFIG + (kalv2 ? " as KALV2 format" : " as KALV format"));
    say(ctx, "");
    if (!kalv2) {
        double A1 = 0.0, A2 = 0.0;
        APPROXTXCOORDINATESRECTANGLENSEW(n, TXX, TXY, TXZ, NRVERTICES, VERTEXARRAY, A1);
        // This call overwrites the rectangle's corners, but both areas are kept for the choice.
        APPROXTXCOORDINATESPICKVERTICES(ctx, n, TXX, TXY, TXZ, NRVERTICES, VERTEXARRAY, A2);
        double FINAL = A2;
        if (choose_approximation_method(exact, A1, A2) == 1) {
            // The rectangle is rebuilt only when method 1 wins, so the arrays end up holding the
            // corners that were chosen.
            APPROXTXCOORDINATESRECTANGLENSEW(n, TXX, TXY, TXZ, NRVERTICES, VERTEXARRAY, A1);
            FINAL = A1;
        }
        say(ctx, " info: 4 vertex Tx is required for #KALV output format.");
        ctx.console.line(fio::freeLine(" info: Tx loop approx area by method1 ", A1));
        ctx.console.line(fio::freeLine(" info: Tx loop approx area by method2 ", A2));
        ctx.console.line(fio::freeLine(" info: Tx loop approx area FINAL = ", FINAL));
        // A loop of zero area has no ratio; nothing is divided by zero.
        if (exact != 0.0)
            ctx.console.line(fio::freeLine(" info: final ratio approx/exact  = ", FINAL / exact));
        else
            say(ctx, " info: final ratio approx/exact  = undefined");
    }
    // LOOPAREA stays the exact polygon area even when four-corner approximations are written.
    LOOPAREA = exact;
}

void SETTXCOORDINATES(common::IoContext& ctx, const Array2<std::string>& TEMVALS, TX_GEOMETRY& g) {
    // Passes each field of g by reference, so the results land in g.
    SETTXCOORDINATES(ctx, TEMVALS, g.LINEDIRECTIONFLAG, g.TxRxSeparationAlong, g.RXX, g.RXY, g.RXZ, g.TXX, g.TXY,
                     g.TXZ, g.OUTPUTFORMAT, g.CLOCKWISEFLAG, g.TXCONFIG, g.NRVERTICES, g.VERTEXARRAY, g.LOOPAREA,
                     g.LSIDE, g.LSIDEACROSS);
}

}  // namespace pelgrin::geometry
