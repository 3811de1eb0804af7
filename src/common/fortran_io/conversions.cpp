#include "common/fortran_io/conversions.hpp"

#include <cmath>

namespace common::fio {

// The comparisons are written so that NaN fails them: NaN has no integer value.

std::optional<int32_t> nint_checked(double x) {
    if (!(x > -2147483648.5 && x < 2147483647.5)) return std::nullopt;
    return static_cast<int32_t>(std::lround(x));
}

std::optional<int64_t> nint64_checked(double x) {
    // 2^63 is exact in double; every double below it rounds to a value below 2^63.
    if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) return std::nullopt;
    return static_cast<int64_t>(std::llround(x));
}

}  // namespace common::fio

namespace common::fio {

// The comparisons are written so that NaN fails them.

Status require_finite(std::span<const double> values) {
    for (const double v : values)
        if (!std::isfinite(v)) return BadValue;
    return Ok;
}

Status require_finite(std::span<const float> values) {
    for (const float v : values)
        if (!std::isfinite(v)) return BadValue;
    return Ok;
}

Status require_in_range(double x, double lo, double hi) {
    return std::isfinite(x) && x >= lo && x <= hi ? Ok : BadValue;
}

Status require_at_least(double x, double lo) { return std::isfinite(x) && x >= lo ? Ok : BadValue; }

Status require_above(double x, double lo) { return std::isfinite(x) && x > lo ? Ok : BadValue; }

Status require_count(int64_t n, int64_t limit) { return n >= 0 && n <= limit ? Ok : BadValue; }

}  // namespace common::fio
