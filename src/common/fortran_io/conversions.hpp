#pragma once
// Checked real-to-integer conversions: no result (rather than undefined behaviour)
// for NaN, infinities and values outside the integer's range. And the checks of values
// read from a file or a command line before they are used.
#include <cmath>
#include <concepts>
#include <cstdint>
#include <optional>
#include <span>

#include "common/fortran_io/status.hpp"

namespace common::fio {

std::optional<int32_t> nint_checked(double x);      // halves away from zero
std::optional<int64_t> nint64_checked(double x);

// Truncation toward zero. Inline, as the model's packed flags are decoded in the innermost
// loops. Every value that passes the range test truncates to one the integer holds, so the
// conversion alone truncates (the same value std::trunc would give, without a library call).
// The comparisons are written so that NaN fails them.
inline std::optional<int32_t> int_checked(double x) {
    if (!(x > -2147483649.0 && x < 2147483648.0)) return std::nullopt;
    return static_cast<int32_t>(x);
}
inline std::optional<int64_t> int64_checked(double x) {
    // 2^63 is exact in double; every double below it truncates to a value below 2^63.
    if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) return std::nullopt;
    return static_cast<int64_t>(x);
}

inline int modulo(int a, int p) { int r = a % p; return (r != 0 && ((r < 0) != (p < 0))) ? r + p : r; }

// Value checks. The number parser turns "NaN", "Inf" and overflow ("1e400", or "4e38"
// for a single-precision item) into non-finite values without an error, as Fortran list
// input does; a reader that stores a coordinate, size, time, setting, property, elevation
// or count checks it where it is used. Each check gives Ok or BadValue, so a failed check
// is reported exactly as a value that does not read:  check(require_finite(X1, X2));

// Every value is finite (neither NaN nor an infinity).
template <std::floating_point... T>
Status require_finite(T... x) {
    return (std::isfinite(x) && ...) ? Ok : BadValue;
}
Status require_finite(std::span<const double> values);
Status require_finite(std::span<const float> values);

// Finite and lo <= x <= hi (a percentage: 0 to 100).
Status require_in_range(double x, double lo, double hi);
// Finite and x >= lo (a tolerance: at least 0; a sub-cell thickness: at least 1).
Status require_at_least(double x, double lo);
// Finite and x > lo (a spacing or a loop side: above 0).
Status require_above(double x, double lo);
// A count or table index: 0 <= n <= limit.
Status require_count(int64_t n, int64_t limit);

}  // namespace common::fio
