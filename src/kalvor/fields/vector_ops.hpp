#pragma once
// Small vector helpers shared by every transmitter field routine.
#include <array>
#include <span>

namespace kalvor::fields {

// Euclidean length of a 3-vector; any other length gives 0.0.
double NORM(std::span<const double> V);

// U x V for two 3-vectors; the zero vector when either has another length.
std::array<double, 3> CROSSPRODUCT(std::span<const double> U, std::span<const double> V);

}  // namespace kalvor::fields
