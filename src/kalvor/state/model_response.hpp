#pragma once
// MODEL_RESPONSE: computed and background response. BX, BY, BZ and BACKG are in
// station order, BT and BCK in datum order.
#include "common/arrays.hpp"

namespace kalvor {

struct MODEL_RESPONSE {
    common::Array1<double> BX, BY, BZ;  // (NSTAT) computed x, y, z response
    common::Array2<double> BACKG;       // (NSTAT, 3) background response per component
    common::Array1<double> BT;          // (NDBT) model response vector
    common::Array1<double> BCK;         // (ND) background response vector, while the fit needs it
};

}  // namespace kalvor
