#pragma once
// SENS_MATRIX: sparse sensitivities (one row block per station), parameter weights and
// the derivative catchment. The parameter update SOLN is driver-held: see DRIVER_TABLES.
#include <cstdint>

#include "common/arrays.hpp"

namespace kalvor {

struct SENS_MATRIX {
    common::Array1<float> A;          // (NTA) sensitivity values, single precision
    common::Array1<int> JA;           // (NTA, +1 when ILD > 0) parameter index of each entry
    common::Array1<int64_t> IA;       // (NSTAT + 1) row-block bookkeeping
    common::Array1<int64_t> JANOW;    // entries per station row block
    common::Array2<double> A1;        // (ND or 1, 3) derivative column of the one-parameter solution
    common::Array1<double> WEIGHT = common::Array1<double>(1);  // (NPAR, at least 1) parameter weights
    common::Array1<double> BSUM_;     // per-parameter derivative-weight sums
    common::Array1<int> MAXI;         // (JMAX + 1) largest column offset per row offset, -999 none
    common::Array1<int> MAXJ;         // (IMAX + 1) largest row offset per column offset
    common::Array1<int> LXDEL, LYDEL; // (NCATCH) column and row offsets inside the catchment
    common::Array1<int> KDHDC, LDHDC; // (ND) cell and column of each downhole-data cell
};

}  // namespace kalvor
