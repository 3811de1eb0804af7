#include "kalvor/forward/eigen_correction.hpp"

#include <cmath>

#include "common/fortran_io/free_form.hpp"
#include "common/io_context.hpp"

namespace kalvor::forward {

namespace {

// b^e in 32-bit arithmetic by repeated products (exact for the powers of 2 used here).
float ipow(float b, int e) {
    float r = 1.0f;
    for (int i = 0; i < (e < 0 ? -e : e); ++i) r = r * b;
    return e < 0 ? 1.0f / r : r;
}

// 1-based views of column-major float storage.
struct Mat {
    float* p;
    int nm;
    float& operator()(int i, int j) const { return p[(i - 1) + nm * (j - 1)]; }
};
struct Vec {
    float* p;
    float& operator()(int i) const { return p[i - 1]; }
};

}  // namespace

int IPMPAR(int i) { return i >= 1 && i <= 10 ? IMACH[std::size_t(i - 1)] : 0; }

float SPMPAR(int i) {
    const float B = float(IMACH[3]);
    const int M = IMACH[4], EMIN = IMACH[5], EMAX = IMACH[6];
    if (i <= 1) return ipow(B, 1 - M);
    const float binv = 1.0f / B;
    if (i == 2) return ((ipow(B, EMIN + 2) * binv) * binv) * binv;
    const float bm1 = ipow(B, M - 1);
    const float W = ((bm1 - 1.0f) * B + (B - 1.0f)) / (B * bm1);
    return ((W * ipow(B, EMAX - 2)) * B) * B;
}

// Householder reduction with the row scaled by the sum of its magnitudes; every step in
// 32-bit floats, in the order of the published algorithm.
void TRED2(int NM, int N, const float* A, float* D, float* E, float* Z) {
    const Mat z{Z, NM};
    const Vec d{D}, e{E};
    for (int i = 1; i <= N; ++i)
        for (int j = 1; j <= N; ++j) z(i, j) = j <= i ? A[(i - 1) + NM * (j - 1)] : 0.0f;

    for (int ii = 2; ii <= N; ++ii) {
        const int i = N + 2 - ii;
        const int l = i - 1;
        float h = 0.0f, scale = 0.0f;
        if (l >= 2)
            for (int k = 1; k <= l; ++k) scale = scale + std::fabs(z(i, k));
        if (l < 2 || scale == 0.0f) {
            e(i) = z(i, l);
        } else {
            for (int k = 1; k <= l; ++k) {
                z(i, k) = z(i, k) / scale;
                h = h + z(i, k) * z(i, k);
            }
            float f = z(i, l);
            float g = f >= 0.0f ? -std::sqrt(h) : std::sqrt(h);
            e(i) = scale * g;
            h = h - f * g;
            z(i, l) = f - g;
            f = 0.0f;
            for (int j = 1; j <= l; ++j) {
                z(j, i) = z(i, j) / h;
                g = 0.0f;
                for (int k = 1; k <= j; ++k) g = g + z(j, k) * z(i, k);
                for (int k = j + 1; k <= l; ++k) g = g + z(k, j) * z(i, k);
                e(j) = g / h;
                f = f + e(j) * z(i, j);
            }
            const float hh = f / (h + h);
            for (int j = 1; j <= l; ++j) {
                f = z(i, j);
                g = e(j) - hh * f;
                e(j) = g;
                for (int k = 1; k <= j; ++k) z(j, k) = z(j, k) - f * e(k) - g * z(i, k);
            }
        }
        d(i) = h;
    }

    d(1) = 0.0f;
    e(1) = 0.0f;
    // Accumulation of the transformations.
    for (int i = 1; i <= N; ++i) {
        const int l = i - 1;
        if (d(i) != 0.0f) {
            for (int j = 1; j <= l; ++j) {
                float g = 0.0f;
                for (int k = 1; k <= l; ++k) g = g + z(i, k) * z(k, j);
                for (int k = 1; k <= l; ++k) z(k, j) = z(k, j) - g * z(k, i);
            }
        }
        d(i) = z(i, i);
        z(i, i) = 1.0f;
        for (int j = 1; j <= l; ++j) {
            z(i, j) = 0.0f;
            z(j, i) = 0.0f;
        }
    }
}

// Implicit QL with the shift from the leading 2 x 2 block; the tolerance is the running
// maximum of the precision times |D(L)| + |E(L)|. Hypotenuses are plain sqrt(c^2 + 1).
void TQL2(int NM, int N, float* D, float* E, float* Z, int& IERR) {
    const Mat z{Z, NM};
    const Vec d{D}, e{E};
    IERR = 0;
    if (N <= 1) return;
    for (int i = 2; i <= N; ++i) e(i - 1) = e(i);
    float f = 0.0f, b = 0.0f;
    e(N) = 0.0f;
    const float MACHEP = SPMPAR(1);

    for (int l = 1; l <= N; ++l) {
        int j = 0;
        float h = MACHEP * (std::fabs(d(l)) + std::fabs(e(l)));
        if (b < h) b = h;
        // Small subdiagonal element; E(N) = 0 ends the search (only a NaN tolerance could run
        // past it, and is held at N).
        int m = l;
        while (m < N && !(std::fabs(e(m)) <= b)) ++m;
        if (m != l) {
            do {
                if (j == 30) {
                    IERR = l;
                    return;
                }
                ++j;
                const int l1 = l + 1;
                float g = d(l);
                float p = (d(l1) - g) / (2.0f * e(l));
                float r = std::sqrt(p * p + 1.0f);
                d(l) = e(l) / (p + (p >= 0.0f ? r : -r));
                h = g - d(l);
                for (int i = l1; i <= N; ++i) d(i) = d(i) - h;
                f = f + h;
                // QL transformation.
                p = d(m);
                float c = 1.0f, s = 0.0f;
                for (int ii = 1; ii <= m - l; ++ii) {
                    const int i = m - ii;
                    g = c * e(i);
                    h = c * p;
                    if (!(std::fabs(p) < std::fabs(e(i)))) {
                        c = e(i) / p;
                        r = std::sqrt(c * c + 1.0f);
                        e(i + 1) = s * p * r;
                        s = c / r;
                        c = 1.0f / r;
                    } else {
                        c = p / e(i);
                        r = std::sqrt(c * c + 1.0f);
                        e(i + 1) = s * e(i) * r;
                        s = 1.0f / r;
                        c = c * s;
                    }
                    p = c * d(i) - s * g;
                    d(i + 1) = h + s * (c * g + s * d(i));
                    for (int k = 1; k <= N; ++k) {
                        h = z(k, i + 1);
                        z(k, i + 1) = s * z(k, i) + c * h;
                        z(k, i) = c * z(k, i) - s * h;
                    }
                }
                e(l) = s * p;
                d(l) = c * p;
            } while (std::fabs(e(l)) > b);
        }
        d(l) = d(l) + f;
    }

    // Eigenvalues ascending by selection, the eigenvectors moving with them.
    for (int ii = 2; ii <= N; ++ii) {
        const int i = ii - 1;
        int k = i;
        float p = d(i);
        for (int jj = ii; jj <= N; ++jj) {
            if (d(jj) >= p) continue;
            k = jj;
            p = d(jj);
        }
        if (k == i) continue;
        d(k) = d(i);
        d(i) = p;
        for (int jj = 1; jj <= N; ++jj) {
            const float t = z(jj, i);
            z(jj, i) = z(jj, k);
            z(jj, k) = t;
        }
    }
}

void SEIGV(const float* A, int NM, int N, float* W, float* Z, float* work, int& IERR) {
    TRED2(NM, N, A, W, work, Z);
    TQL2(NM, N, W, work, Z, IERR);
}

void EIG_MOD(double A[9], double H1, double H2, double H3, common::LineSink& console) {
    float S[9];
    for (int i = 0; i < 9; ++i) {
        A[i] = A[i] * 1000.0;
        S[i] = float(A[i]);
    }
    float EIG[3], E[3], U[9];
    int IERR = 0;
    TRED2(3, 3, S, EIG, E, U);
    TQL2(3, 3, EIG, E, U, IERR);
    if (IERR != 0) console.line(common::fio::freeLine("*** Problem with SVD: IERR =", IERR));

    // Mapped eigenvalues 1/(L - 1), normalised to sum 1.
    float m[3];
    int ones = 0;
    for (int k = 0; k < 3; ++k)
        if (EIG[k] == 1.0f) ++ones;
    if (ones > 0) {
        // The limit of the normalised values as an eigenvalue tends to 1: all weight there.
        for (int k = 0; k < 3; ++k) m[k] = EIG[k] == 1.0f ? 1.0f / float(ones) : 0.0f;
    } else {
        for (int k = 0; k < 3; ++k) m[k] = -1.0f / (1.0f - EIG[k]);
        const float s = ((0.0f + m[0]) + m[1]) + m[2];
        // A zero sum: the result does not depend on the scale of the m, so they stay as they are.
        if (s != 0.0f)
            for (int k = 0; k < 3; ++k) m[k] = m[k] / s;
    }

    const auto u = [&](int i, int k) { return U[(i - 1) + 3 * (k - 1)]; };
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            const float T = ((0.0f + (u(i, 1) * u(j, 1)) * m[0]) + (u(i, 2) * u(j, 2)) * m[1]) +
                            (u(i, 3) * u(j, 3)) * m[2];
            A[(i - 1) + 3 * (j - 1)] = double(T);
        }

    // Least-squares fit of the diagonal to the record field.
    const double a11 = A[0], a22 = A[4], a33 = A[8];
    const double den = (a11 * a11 + a22 * a22) + a33 * a33;
    if (den == 0.0) {
        // A zero diagonal has no scale to fit: the zero tensor.
        for (int i = 0; i < 9; ++i) A[i] = 0.0;
        return;
    }
    const double w = ((H1 * a11 + H2 * a22) + H3 * a33) / den;
    for (int i = 0; i < 9; ++i) A[i] = (A[i] * w) / 1000.0;
}

}  // namespace kalvor::forward
