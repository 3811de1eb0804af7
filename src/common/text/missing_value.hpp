#pragma once
// The converters' missing-value marker: a quiet NaN. Every array of readings is
// blanked with it before it is filled, and a missing value is recognised with an
// is-NaN test. The stored double has the bit pattern 0x7FFC000000000000 (the
// single-precision NaN 0x7FA00000 widened with its quiet bit set); it is built
// directly here so that no compiler folding of the widening can change it.
#include <bit>
#include <cstdint>

namespace common::text {

constexpr double SETNAN() { return std::bit_cast<double>(std::uint64_t{0x7FFC000000000000ULL}); }

}  // namespace common::text
