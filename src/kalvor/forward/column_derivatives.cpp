#include "kalvor/forward/column_derivatives.hpp"

#include <cmath>
#include <cstddef>
#include <stdexcept>

#include "kalvor/forward/face_kernels.hpp"

namespace kalvor::forward {

namespace {
constexpr double FOUR_PI = 12.566370614359172;
}

void PMAG1(int ILD, double DL, double xs, double ys, double zs, double xc, double yc, double DX, double DY, int N,
           COLUMN_ARRAYS& col, double baseElevation, common::Array2<double>& DBDS, common::Array1<int>& IDT,
           int farFlag, int IGRAV, int stationLayer, int stationCell, const common::Array1<double>& DHX,
           const common::Array1<double>& DHY, const common::Array1<double>& DHZ, double TOLZ,
           common::LineSink& log) {
    const int IG = (IGRAV == -6 || IGRAV == 2 || IGRAV == 4) ? 0 : IGRAV;
    if (IG != 0) throw std::invalid_argument("PMAG1: only moment data (selector 0) has layer derivatives");
    if (ILD != 0 && ILD != 1 && ILD != -1)
        throw std::invalid_argument("PMAG1: layer derivatives are defined for inversion kinds 0, 1 and -1 only");
    if (N < 1 || N > COLUMN_ARRAYS::MAX_LAYERS)
        throw std::invalid_argument("PMAG1: layer count outside 1..350");
    const int M = stationLayer < 0 ? -stationLayer : 0;
    col.ZLAYER(N + 1) = baseElevation;
    if (IDT.size() >= N + 1) IDT(N + 1) = 0;
    // Only the rows of the column's layers and base are cleared: a call per station and
    // column, and the array holds the rows of the deepest column the program allows. Row by
    // row, a few stores each (a block fill per column costs more to start than to run).
    {
        double* d = DBDS.data();
        const std::ptrdiff_t ld = DBDS.size1(), nc = DBDS.size2();
        for (std::ptrdiff_t k = 0; k <= N; ++k)
            for (std::ptrdiff_t c = 0; c < nc; ++c) d[k + ld * c] = 0.0;
    }
    if (std::fabs(col.ZLAYER(1) - col.ZLAYER(N + 1)) < TOLZ) return;  // empty column

    const ColumnFrame g = column_frame(DL, xs, ys, xc, yc, DX, DY);
    const bool near = farFlag == 0;
    const bool flagged = ILD != 0;
    const int K0 = flagged ? 1 : N;
    auto zk = [&](int k) { return (col.ZLAYER(k) - zs) / DL; };
    auto idt = [&](int k) { return k <= N ? IDT(k) : 0; };
    auto selected = [&](int k) { return flagged ? idt(k) > 0 : k >= K0; };

    // Horizontal faces, evaluated once for the column; a face shared by two layers is
    // differenced into both. A face at the elevation of the previous evaluated one reuses it.
    double F[3] = {0.0, 0.0, 0.0};
    double zprev = zk(N + 1);
    for (int k = K0; k <= N + 1; ++k) {
        const bool wanted = flagged ? (idt(k) > 0 || (k >= 2 && idt(k - 1) > 0)) : true;
        if (!wanted) continue;
        bool evaluate = false;
        if (k == K0 && std::fabs(col.JNOW(3, K0)) >= 1e-4) evaluate = true;
        if (flagged && K0 < k && k < N + 1 &&
            std::fmax(std::fabs(col.JNOW(3, k - 1)), std::fabs(col.JNOW(3, k))) >= 1e-4)
            evaluate = true;
        if (k == N + 1 && std::fabs(col.JNOW(3, N)) >= 1e-4) evaluate = true;
        if (!evaluate) continue;
        const double z = zk(k);
        if (std::fabs(z - zprev) > 1e-4) {
            if (near)
                MTOP(g.X2, g.X1, z, g.Y2, g.Y1, F, 0);
            else
                MTOPFAR3(g.X0, z, g.Y0, F, g.a * g.b, log);
        }
        for (int c = 1; c <= 3; ++c) DBDS(k, c) = F[c - 1];
        zprev = z;
    }

    double G[3];
    for (int k = K0; k <= N; ++k) {
        if (!selected(k)) continue;
        // Top face of the layer minus its bottom face, times the layer's normal field.
        for (int c = 1; c <= 3; ++c) DBDS(k, c) = col.JNOW(3, k) * (DBDS(k, c) - DBDS(k + 1, c));
        if (k == M) DBDS(k, 3) += FOUR_PI * DHZ(stationCell);

        const double zt = zk(k);
        const double zb = zk(k + 1);
        if (!(zt - zb >= 1e-4)) continue;

        // North and south faces, both in the frame of the north face.
        double s = col.JNOW(2, k);
        if (std::fabs(s) >= 1e-4) {
            if (near) {
                MTOP(-g.X1, -g.X2, g.Y2, zt, zb, F, 0);
                MTOP(-g.X1, -g.X2, g.Y1, zt, zb, G, 0);
            } else {
                MTOPFAR2(-g.X1, -g.X2, g.Y2, zt, zb, F);
                MTOPFAR2(-g.X1, -g.X2, g.Y1, zt, zb, G);
            }
            DBDS(k, 1) -= (F[0] - G[0]) * s;
            DBDS(k, 2) += (F[2] - G[2]) * s;
            DBDS(k, 3) += (F[1] - G[1]) * s;
            if (k == M) DBDS(k, 2) += FOUR_PI * DHY(stationCell);
        }

        // East and west faces, both in the frame of the east face.
        s = col.JNOW(1, k);
        if (std::fabs(s) >= 1e-4) {
            if (near) {
                MTOP(g.Y2, g.Y1, g.X2, zt, zb, F, 0);
                MTOP(g.Y2, g.Y1, g.X1, zt, zb, G, 0);
            } else {
                MTOPFAR2(g.Y2, g.Y1, g.X2, zt, zb, F);
                MTOPFAR2(g.Y2, g.Y1, g.X1, zt, zb, G);
            }
            DBDS(k, 1) += (F[2] - G[2]) * s;
            DBDS(k, 2) += (F[0] - G[0]) * s;
            DBDS(k, 3) += (F[1] - G[1]) * s;
            if (k == M) DBDS(k, 1) += FOUR_PI * DHX(stationCell);
        }
    }
}

void PMAG2(double DL, double xs, double ys, double zs, double xc, double yc, double DX, double DY, int K,
           const COLUMN_ARRAYS& col, common::Array2<double>& DBDE, int farFlag) {
    if (K < 2 || K > COLUMN_ARRAYS::MAX_LAYERS)
        throw std::invalid_argument("PMAG2: interface index outside 2..350");
    const ColumnFrame g = column_frame(DL, xs, ys, xc, yc, DX, DY);
    const double z = (col.ZLAYER(K) - zs) / DL;
    for (int c = 1; c <= 10; ++c) DBDE(K, c) = 0.0;
    double F[3];

    // Horizontal sheet: the jump of the normal polarisation at the interface, moved up.
    double c = col.JNOW(3, K) * col.SUSC(K) - col.JNOW(3, K - 1) * col.SUSC(K - 1);
    if (std::fabs(c) >= 1e-4) {
        if (farFlag == 0)
            DMTOP(g.X2, g.X1, z, g.Y2, g.Y1, F);
        else
            DMTOPFAR(g.X2, g.X1, z, g.Y2, g.Y1, F);
        DBDE(K, 1) = c * F[0];
        DBDE(K, 2) = c * F[1];
        DBDE(K, 3) = c * F[2];
    }

    // Edge lines of the north and south faces (exact also for far columns).
    c = col.JNOW(2, K) * col.SUSC(K) - col.JNOW(2, K - 1) * col.SUSC(K - 1);
    if (std::fabs(c) >= 1e-4) {
        DMSIDE(-g.X1, -g.X2, g.Y2, z, F);
        DBDE(K, 1) -= c * F[0];
        DBDE(K, 2) += c * F[2];
        DBDE(K, 3) += c * F[1];
        DMSIDE(-g.X1, -g.X2, g.Y1, z, F);
        DBDE(K, 1) += c * F[0];
        DBDE(K, 2) -= c * F[2];
        DBDE(K, 3) -= c * F[1];
    }

    // Edge lines of the east and west faces.
    c = col.JNOW(1, K) * col.SUSC(K) - col.JNOW(1, K - 1) * col.SUSC(K - 1);
    if (std::fabs(c) >= 1e-4) {
        DMSIDE(g.Y2, g.Y1, g.X2, z, F);
        DBDE(K, 1) += c * F[2];
        DBDE(K, 2) += c * F[0];
        DBDE(K, 3) += c * F[1];
        DMSIDE(g.Y2, g.Y1, g.X1, z, F);
        DBDE(K, 1) -= c * F[2];
        DBDE(K, 2) -= c * F[0];
        DBDE(K, 3) -= c * F[1];
    }
}

}  // namespace kalvor::forward
