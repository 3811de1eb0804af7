#pragma once
// Checked real-to-integer conversions: no result (rather than undefined behaviour)
// for NaN, infinities and values outside the integer's range.
#include <cstdint>
#include <optional>

namespace common::fio {

std::optional<int32_t> nint_checked(double x);      // halves away from zero
std::optional<int64_t> nint64_checked(double x);
std::optional<int32_t> int_checked(double x);       // truncation toward zero
std::optional<int64_t> int64_checked(double x);
inline int modulo(int a, int p) { int r = a % p; return (r != 0 && ((r < 0) != (p < 0))) ? r + p : r; }

}  // namespace common::fio
