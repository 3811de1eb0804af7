// Eigen-correction of a cell tensor against closed forms and a decomposition known by
// construction; the single-precision eigensolver against the defining identities; the machine
// constants bit for bit.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "common/io_context.hpp"
#include "kalvor/forward/eigen_correction.hpp"

namespace kalvor::forward {
namespace {

using Mat3 = std::array<double, 9>;  // column-major

double at(const Mat3& A, int i, int j) { return A[std::size_t((i - 1) + 3 * (j - 1))]; }

Mat3 diag(double a, double b, double c) { return {a, 0, 0, 0, b, 0, 0, 0, c}; }

Mat3 eig_mod(Mat3 A, double H1 = 1.0, double H2 = 2.0, double H3 = 3.0) {
    common::NullSink console;
    EIG_MOD(A.data(), H1, H2, H3, console);
    return A;
}

double max_abs(const Mat3& A) {
    double m = 0;
    for (double v : A) m = std::fmax(m, std::fabs(v));
    return m;
}

// |got - want| <= tol * max|want| in every element.
void expect_close(const Mat3& got, const Mat3& want, double tol, const char* what) {
    const double scale = max_abs(want);
    for (int k = 0; k < 9; ++k)
        EXPECT_NEAR(got[std::size_t(k)], want[std::size_t(k)], tol * scale) << what << " element " << k;
}

// A random rotation from a random unit quaternion.
Mat3 rotation(std::mt19937& rng) {
    std::normal_distribution<double> g;
    double q[4];
    double n = 0;
    for (double& v : q) {
        v = g(rng);
        n += v * v;
    }
    n = std::sqrt(n);
    const double w = q[0] / n, x = q[1] / n, y = q[2] / n, z = q[3] / n;
    return {1 - 2 * (y * y + z * z), 2 * (x * y + w * z),     2 * (x * z - w * y),
            2 * (x * y - w * z),     1 - 2 * (x * x + z * z), 2 * (y * z + w * x),
            2 * (x * z + w * y),     2 * (y * z - w * x),     1 - 2 * (x * x + y * y)};
}

// Q diag(d) Q^T.
Mat3 compose(const Mat3& Q, const double d[3]) {
    Mat3 A{};
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            double s = 0;
            for (int k = 1; k <= 3; ++k) s += at(Q, i, k) * at(Q, j, k) * d[k - 1];
            A[std::size_t((i - 1) + 3 * (j - 1))] = s;
        }
    return A;
}

// The correction from a known decomposition of 1000 A: eigenvalues L with eigenvectors the
// columns of Q; m = 1/(L - 1) normalised, T = Q diag(m) Q^T, w fitting T's diagonal to H.
Mat3 corrected(const Mat3& Q, const double L[3], const double H[3]) {
    double m[3], s = 0;
    for (int k = 0; k < 3; ++k) s += (m[k] = 1.0 / (L[k] - 1.0));
    for (double& v : m) v /= s;
    Mat3 T = compose(Q, m);
    double num = 0, den = 0;
    for (int i = 1; i <= 3; ++i) {
        num += H[i - 1] * at(T, i, i);
        den += at(T, i, i) * at(T, i, i);
    }
    for (double& v : T) v *= (num / den) / 1000.0;
    return T;
}

TEST(EigMod, ClosedForms) {
    // A multiple of the identity: all eigenvalues equal, each normalised value 1/3.
    for (double c : {0.0, 2e-3, -5e-4, 1e-7, 3.7}) {
        const Mat3 got = eig_mod(diag(c, c, c));
        expect_close(got, diag(6.0 / 3000, 6.0 / 3000, 6.0 / 3000), 1e-6, "c I");
    }

    // A diagonal tensor with distinct entries keeps its axes: entries (w/1000) n_i with
    // n_i = (1/(1000 a_i - 1)) / sum_k 1/(1000 a_k - 1), w = sum H_i n_i / sum n_i^2.
    const double a[3] = {1e-4, 2e-4, 5e-4}, H[3] = {1, 2, 3};
    double n[3], s = 0, num = 0, den = 0;
    for (int i = 0; i < 3; ++i) s += (n[i] = 1.0 / (1000 * a[i] - 1));
    for (int i = 0; i < 3; ++i) {
        n[i] /= s;
        num += H[i] * n[i];
        den += n[i] * n[i];
    }
    const Mat3 got = eig_mod(diag(a[0], a[1], a[2]));
    expect_close(got, diag(num / den * n[0] / 1000, num / den * n[1] / 1000, num / den * n[2] / 1000), 1e-6,
                 "diagonal");
    expect_close(got, diag(0.00157112, 0.00176751, 0.00282802), 1e-5, "diagonal, six digits");

    // No record field, no current.
    std::mt19937 rng(7);
    const double L[3] = {-1.0, 0.2, 0.4};
    for (const Mat3& A : {diag(1e-4, 2e-4, 5e-4), compose(rotation(rng), L)})
        for (double v : eig_mod(A, 0.0, 0.0, 0.0)) EXPECT_EQ(v, 0.0);
}

// Where the mapping 1/(L - 1) has no finite value the result is its limit.
TEST(EigMod, LimitsWhereTheMappingIsNotFinite) {
    struct Case {
        Mat3 A, want;
        const char* what;
    };
    const Case cases[] = {
        // An eigenvalue of 1000 A equal to 1 takes all the weight.
        {diag(1e-3, 5e-4, 2.5e-4), diag(1e-3, 0, 0), "one eigenvalue 1"},
        // Two of them share it: T = diag(1/2, 1/2, 0), w = (1 + 2)/(1/2).
        {diag(1e-3, 1e-3, 0.0), diag(3e-3 / 2, 3e-3 / 2, 0), "two eigenvalues 1"},
        // m = (-1, 1/2, 1/2) sum to 0: the m stay as they are, w = 1.5/1.5.
        {diag(0.0, 3e-3, 3e-3), diag(-1e-3, 5e-4, 5e-4), "zero sum"},
    };
    for (const Case& c : cases) {
        const Mat3 got = eig_mod(c.A);
        for (int k = 0; k < 9; ++k) {
            EXPECT_TRUE(std::isfinite(got[std::size_t(k)])) << c.what;
            EXPECT_NEAR(got[std::size_t(k)], c.want[std::size_t(k)], 1e-6 * max_abs(c.want)) << c.what;
        }
    }
}

TEST(EigMod, RandomTensorsMatchTheirKnownDecomposition) {
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> eig(-3.0, 0.5), field(0.5, 2.0);
    for (int trial = 0; trial < 300; ++trial) {
        double L[3];
        do {
            for (double& v : L) v = eig(rng);
        } while (std::fabs(L[0] - L[1]) < 0.1 || std::fabs(L[0] - L[2]) < 0.1 || std::fabs(L[1] - L[2]) < 0.1);
        const double H[3] = {field(rng), field(rng), field(rng)};
        const Mat3 Q = rotation(rng);
        const double d[3] = {L[0] / 1000, L[1] / 1000, L[2] / 1000};
        const Mat3 got = eig_mod(compose(Q, d), H[0], H[1], H[2]);
        expect_close(got, corrected(Q, L, H), 1e-5, "random");
        // The rebuilt tensor is exactly symmetric.
        EXPECT_EQ(at(got, 1, 2), at(got, 2, 1));
        EXPECT_EQ(at(got, 1, 3), at(got, 3, 1));
        EXPECT_EQ(at(got, 2, 3), at(got, 3, 2));
    }
}

// TRED2 then TQL2 (as SEIGV): ascending eigenvalues, orthonormal eigenvectors, A = U L U^T, on
// matrices of order 1 to 6 stored with a larger leading dimension. Float rounding grows with
// the order: 1e-6 up to order 3, 3e-6 beyond.
TEST(SymmetricEigen, DecomposesRandomSymmetricMatrices) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> u(-2.0f, 2.0f);
    for (int n = 1; n <= 6; ++n) {
        for (int trial = 0; trial < 20; ++trial) {
            const int NM = n + 2;
            const auto nn = static_cast<std::size_t>(n), size = static_cast<std::size_t>(NM * n);
            std::vector<float> A(size, -99.0f), W(nn), Z(size), work(nn);
            auto a = [&](int i, int j) -> float& { return A[std::size_t((i - 1) + NM * (j - 1))]; };
            for (int j = 1; j <= n; ++j)
                for (int i = j; i <= n; ++i) a(i, j) = a(j, i) = u(rng);
            if (trial == 0)  // a repeated eigenvalue: a multiple of the identity plus nothing
                for (int j = 1; j <= n; ++j)
                    for (int i = 1; i <= n; ++i) a(i, j) = i == j ? 1.5f : 0.0f;
            const std::vector<float> A0 = A;
            int IERR = -1;
            SEIGV(A.data(), NM, n, W.data(), Z.data(), work.data(), IERR);
            EXPECT_EQ(IERR, 0);
            const double tol = n <= 3 ? 1e-6 : 3e-6;
            EXPECT_EQ(A, A0);  // the input is not changed
            auto z = [&](int i, int j) { return double(Z[std::size_t((i - 1) + NM * (j - 1))]); };
            double norm = 0;
            for (float v : A0) norm = std::fmax(norm, std::fabs(double(v)));
            for (int k = 1; k < n; ++k) EXPECT_LE(W[std::size_t(k - 1)], W[std::size_t(k)]);
            for (int i = 1; i <= n; ++i)
                for (int j = 1; j <= n; ++j) {
                    double dot = 0, rebuilt = 0;
                    for (int k = 1; k <= n; ++k) {
                        dot += z(k, i) * z(k, j);
                        rebuilt += z(i, k) * double(W[std::size_t(k - 1)]) * z(j, k);
                    }
                    EXPECT_NEAR(dot, i == j ? 1.0 : 0.0, tol) << n;
                    EXPECT_NEAR(rebuilt, double(a(i, j)), tol * norm) << n;
                }
        }
    }
}

TEST(MachineConstants, SinglePrecisionValuesAndIntegerTable) {
    EXPECT_EQ(double(SPMPAR(1)), 1.1920928955078125e-07);
    EXPECT_EQ(double(SPMPAR(0)), 1.1920928955078125e-07);
    EXPECT_EQ(double(SPMPAR(2)), 1.1754943508222875e-38);
    EXPECT_EQ(double(SPMPAR(3)), 3.4028234663852886e+38);
    const int want[10] = {2, 31, 2147483647, 2, 24, -125, 128, 53, -1021, 1024};
    for (int i = 1; i <= 10; ++i) EXPECT_EQ(IPMPAR(i), want[i - 1]) << i;
}

}  // namespace
}  // namespace kalvor::forward
