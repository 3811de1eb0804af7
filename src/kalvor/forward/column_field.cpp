#include "kalvor/forward/column_field.hpp"

#include <cmath>

#include "kalvor/forward/face_kernels.hpp"

namespace kalvor::forward {

namespace {

// The column sum shared by PMAG0 and PMAG0_NL. hor, ns and ew receive the (x, y, z) field of
// the horizontal, north/south and east/west faces; PMAG0 points all three at one triple.
inline void column_sum(double DL, double xs, double ys, double zs, double xc, double yc, double DX, double DY,
                       int N, COLUMN_ARRAYS& col, double baseElevation, double* hor, double* ns, double* ew,
                       int farFlag, int stationLayer, double threshold, int normalOnly, double TOLZ,
                       common::LineSink& log) {
    col.ZLAYER(N + 1) = baseElevation;
    col.SUSC(N + 1) = 0.0;
    double F[3] = {0.0, 0.0, 0.0};
    if (std::fabs(col.ZLAYER(1) - col.ZLAYER(N + 1)) < TOLZ) return;  // empty column

    const ColumnFrame g = column_frame(DL, xs, ys, xc, yc, DX, DY);
    const bool near = farFlag == 0;
    const int M = stationLayer < 0 ? -stationLayer : -1;
    auto zk = [&](int k) { return (col.ZLAYER(k) - zs) / DL; };

    // Horizontal faces: tops of the layers, then the base. A face whose charge is at most the
    // threshold is not evaluated; its charge is carried down to the next evaluated face. The
    // last layer's top and the base are always evaluated. A face at the elevation of the
    // previous evaluated one reuses its kernel.
    double acc = 0.0;
    double zprev = zk(N + 1);
    for (int k = 1; k <= N + 1; ++k) {
        double s = acc + col.DSUSC(k);
        if (std::fabs(s) > threshold || k >= N) {
            const double z = zk(k);
            if (std::fabs(z - zprev) > 1e-4) {
                if (near)
                    MTOP(g.X2, g.X1, z, g.Y2, g.Y1, F, normalOnly);
                else
                    MTOPFAR3(g.X0, z, g.Y0, F, g.a * g.b, log);
            }
            // Station inside layer M: its own polarisation is left out of the faces around it.
            if (k == M) s = s - col.SUSC(k) * col.JNOW(3, k);
            if (k == M + 1) s = col.SUSC(k) * col.JNOW(3, k);
            hor[0] += F[0] * s;
            hor[1] += F[1] * s;
            hor[2] += F[2] * s;
            acc = 0.0;
            zprev = z;
        } else if (std::fabs(s) <= 0.001) {
            acc = acc + col.DSUSC(k);
        }
    }

    // Vertical faces of every layer thicker than 1e-4 DL, passed to the kernel with its z axis
    // along the face normal and its y axis along the vertical; the sign changes map the kernel
    // components back to the model axes.
    for (int k = 1; k <= N; ++k) {
        const double zt = zk(k);
        const double zb = zk(k + 1);
        if (!(zt - zb >= 1e-4)) continue;

        // North (y = Y2) and south (y = Y1) faces.
        double s = k == M ? 0.0 : col.JNOW(2, k) * col.SUSC(k);
        if (std::fabs(s) > threshold) {
            if (near)
                MTOP(-g.X1, -g.X2, g.Y2, zt, zb, F, normalOnly);
            else
                MTOPFAR2(-g.X1, -g.X2, g.Y2, zt, zb, F);
            ns[0] -= F[0] * s;
            ns[1] += F[2] * s;
            ns[2] += F[1] * s;
            if (near)
                MTOP(g.X2, g.X1, -g.Y1, zt, zb, F, normalOnly);
            else
                MTOPFAR2(g.X2, g.X1, -g.Y1, zt, zb, F);
            const double sm = -s;
            ns[0] += F[0] * sm;
            ns[1] -= F[2] * sm;
            ns[2] += F[1] * sm;
        }

        // East (x = X2) and west (x = X1) faces.
        s = k == M ? 0.0 : col.JNOW(1, k) * col.SUSC(k);
        if (std::fabs(s) > threshold) {
            if (near)
                MTOP(g.Y2, g.Y1, g.X2, zt, zb, F, normalOnly);
            else
                MTOPFAR2(g.Y2, g.Y1, g.X2, zt, zb, F);
            ew[0] += F[2] * s;
            ew[1] += F[0] * s;
            ew[2] += F[1] * s;
            if (near)
                MTOP(-g.Y1, -g.Y2, -g.X1, zt, zb, F, normalOnly);
            else
                MTOPFAR2(-g.Y1, -g.Y2, -g.X1, zt, zb, F);
            const double sm = -s;
            ew[0] -= F[2] * sm;
            ew[1] -= F[0] * sm;
            ew[2] += F[1] * sm;
        }
    }
}

}  // namespace

void PMAG0(double DL, double xs, double ys, double zs, double xc, double yc, double DX, double DY, int N,
           COLUMN_ARRAYS& col, double baseElevation, double out[6], int farFlag, int stationLayer,
           double threshold, int normalOnly, double TOLZ, common::LineSink& log) {
    for (int i = 0; i < 6; ++i) out[i] = 0.0;
    column_sum(DL, xs, ys, zs, xc, yc, DX, DY, N, col, baseElevation, out, out, out, farFlag, stationLayer,
               threshold, normalOnly, TOLZ, log);
}

void PMAG0_NL(double DL, double xs, double ys, double zs, double xc, double yc, double DX, double DY, int N,
              COLUMN_ARRAYS& col, double baseElevation, double out[9], int farFlag, int stationLayer,
              int normalOnly, double TOLZ, common::LineSink& log) {
    for (int i = 0; i < 9; ++i) out[i] = 0.0;
    column_sum(DL, xs, ys, zs, xc, yc, DX, DY, N, col, baseElevation, out, out + 3, out + 6, farFlag,
               stationLayer, 0.001, normalOnly, TOLZ, log);
}

}  // namespace kalvor::forward
