#pragma once
// The eigen-correction of a cell tensor and the single-precision symmetric eigensolver it
// uses: Householder reduction to tridiagonal form (TRED2) and the implicit QL method (TQL2),
// with the machine constants of 32-bit floats (SPMPAR, IPMPAR, IMACH). Matrices are
// column-major, element (i, j) at (i - 1) + NM*(j - 1) for leading dimension NM.
#include <array>

namespace common {
class LineSink;
}

namespace kalvor::forward {

// Integer machine constants: base, digits and largest value of the integers; base of the
// reals; digits, smallest and largest exponent of 32-bit reals; the same of 64-bit reals.
inline constexpr std::array<int, 10> IMACH = {2, 31, 2147483647, 2, 24, -125, 128, 53, -1021, 1024};

// IMACH(i) for i = 1..10 (0 for any other i).
int IPMPAR(int i);

// 32-bit machine constants computed from IMACH in 32-bit arithmetic: i <= 1 the precision
// 2^-23, i = 2 the smallest positive normal number 2^-126, i >= 3 the largest number.
float SPMPAR(int i);

// Reduces the real symmetric N x N matrix A (only its lower triangle is read; A is not
// changed) to tridiagonal form: D(1..N) the diagonal, E(2..N) the subdiagonal with E(1) = 0,
// Z the orthogonal matrix of the accumulated transformations.
void TRED2(int NM, int N, const float* A, float* D, float* E, float* Z);

// Eigenvalues and eigenvectors of the tridiagonal matrix (D, E(2..N)) by the implicit QL
// method. On return D holds the eigenvalues ascending and Z (the matrix from TRED2, or the
// identity) their orthonormal eigenvectors as columns; E is destroyed. IERR = 0, or the index
// L of the eigenvalue that did not converge in 30 iterations (eigenvalues 1..L-1 are then
// correct but unsorted).
void TQL2(int NM, int N, float* D, float* E, float* Z, int& IERR);

// All eigenvalues W (ascending) and eigenvectors Z of a real symmetric matrix: TRED2, then
// TQL2; work holds N floats.
void SEIGV(const float* A, int NM, int N, float* W, float* Z, float* work, int& IERR);

// Corrects the symmetric 3 x 3 cell tensor A (column-major, in place) with the record field
// (H1, H2, H3): 1000 A is decomposed in 32-bit floats, every eigenvalue L is mapped to
// 1/(L - 1), the mapped values m are normalised to sum 1, and A becomes (w/1000) U diag(m) U^T
// with the scale w that fits the diagonal to H by least squares. A non-converged decomposition
// writes "*** Problem with SVD: IERR =" on the console and goes on with what it has.
// Where the mapping has no finite value the limits are taken: an eigenvalue of exactly 1 gets
// the whole weight (shared equally between several), a zero sum of the m leaves them
// unnormalised, and a zero diagonal gives the zero tensor.
void EIG_MOD(double A[9], double H1, double H2, double H3, common::LineSink& console);

}  // namespace kalvor::forward
