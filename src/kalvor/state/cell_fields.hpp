#pragma once
// CELL_FIELDS: fields at the cell centres. Per-cell arrays have LDH_SIZE entries;
// cell K of column LIX is entry IC(LIX) + K.
#include "common/arrays.hpp"

namespace kalvor {

struct CELL_FIELDS {
    common::Array1<double> B0X, B0Y, B0Z;     // primary (or hybrid) field of the current transmitter
    common::Array1<double> DHX, DHY, DHZ;     // inducing field used by the column kernels
    common::Array1<double> DHXY, DHXZ, DHYZ;  // off-diagonal terms of the tensor pass
    common::Array1<double> DIAGX, DIAGY, DIAGZ;  // diagonal terms of the tensor pass, kept apart
    common::Array1<int> NHSCNOW;              // scan bookkeeping of the standard pass
    common::Array1<double> JRX, JRY, JRZ;     // (NTC) tensor times primary field per hybrid record
};

}  // namespace kalvor
