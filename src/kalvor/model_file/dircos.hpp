#pragma once
// Unit vector of a direction given by a declination and an inclination in degrees.
#include <array>

#include "common/arrays.hpp"

namespace kalvor::model_file {

// Degree-to-radian factor of the direction cosines: this value, not pi/180.
inline constexpr double DIRCOS_DEG = 0.017453293;

// Axes x east, y north, z up; the declination DEC is measured clockwise from north,
// the inclination INC positive downwards:
// V = (sin a cos b, cos a cos b, -sin b) with a = DEC, b = INC in radians.
std::array<double, 3> DIRCOS(double DEC, double INC);
// The same into V(1..3) (V must have at least 3 entries).
void DIRCOS(double DEC, double INC, common::Array1<double>& V);

}  // namespace kalvor::model_file
