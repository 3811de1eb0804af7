#pragma once
// HYBRID_WORK: the sorted boundary elevations and per-cell accumulators of the hybrid
// time-constant step.
#include "common/arrays.hpp"

namespace kalvor {

struct HYBRID_WORK {
    common::Array1<double> ZSF;       // (NBDY) distinct interface elevations, highest first
    common::Array1<double> ZSI;       // per slice level
    common::Array1<int> LASTK;        // (NPACT) last cell reached by the slicing per column
    common::Array1<double> ACCUM_DH;  // (LDH_SIZE) accumulator of the hybrid moments
};

}  // namespace kalvor
