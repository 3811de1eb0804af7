#pragma once
// The driver's values of the inversion steps, kept from one iteration to the next.
#include <functional>

#include "kalvor/inversion/invert.hpp"

namespace kalvor::driver {

struct INVERSION_VALUES {
    int IB0SET = 0;        // 1 once B0X, B0Y, B0Z hold the primary field of the (single) loop
    int IPROP = 0;         // 1 for property kinds, 0 for contact geometry (set by the derivative pass)
    double FGD = 1.0;      // field scale FG when the sensitivities were computed
    double RATIO = 1.0;    // FG / FGD at the update
    double DSOLN = 0.0;    // correction of a one-unit inversion's property at a bound
    inversion::INVERT_STATE invert;  // the single-unit scale of INVERT and its previous value
    std::function<double()> clock;   // seconds since midnight, for the run time of a derivative pass
};

}  // namespace kalvor::driver
