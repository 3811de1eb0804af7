/*
 * Converts a declination and inclination in degrees into three direction cosines; the Array1
 * overload copies the array form's result into V(1..3).
 */
#include "kalvor/model_file/dircos.hpp"

#include <cmath>

namespace kalvor::model_file {

std::array<double, 3> DIRCOS(double DEC, double INC) {
    const double a = DEC * DIRCOS_DEG;
    const double b = INC * DIRCOS_DEG;
    return {std::sin(a) * std::cos(b), std::cos(a) * std::cos(b), -std::sin(b)};
}

void DIRCOS(double DEC, double INC, common::Array1<double>& V) {
    const auto v = DIRCOS(DEC, INC);
    V(1) = v[0];
    V(2) = v[1];
    V(3) = v[2];
}

}  // namespace kalvor::model_file
