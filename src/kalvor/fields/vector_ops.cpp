/*
 * Computes the length and cross product of 3-vectors passed as spans; a span of any other size
 * gives 0.0 or the zero vector instead of reading out of range.
 */
#include "kalvor/fields/vector_ops.hpp"

#include <cmath>

namespace kalvor::fields {

double NORM(std::span<const double> V) {
    if (V.size() != 3) return 0.0;
    return std::sqrt(V[0] * V[0] + V[1] * V[1] + V[2] * V[2]);
}

std::array<double, 3> CROSSPRODUCT(std::span<const double> U, std::span<const double> V) {
    std::array<double, 3> W{0.0, 0.0, 0.0};
    if (U.size() != 3 || V.size() != 3) return W;
    W[0] = U[1] * V[2] - U[2] * V[1];
    W[1] = U[2] * V[0] - U[0] * V[2];
    W[2] = U[0] * V[1] - U[1] * V[0];
    return W;
}

}  // namespace kalvor::fields
