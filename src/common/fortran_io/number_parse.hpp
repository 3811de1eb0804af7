#pragma once
// Conversion of one list-directed value (a word without its separators) to a number,
// with the syntax the reference runtime accepts. Shared by the list and formatted
// readers. False means "bad value" (status 5010).
#include <cstdint>
#include <string_view>

namespace common::fio::detail {

// Optional sign and decimal digits only; false outside the type's range.
bool parseInt(std::string_view s, int32_t& v);
bool parseInt(std::string_view s, int64_t& v);
// Optional sign, digits with an optional point, an exponent introduced by E, D or Q
// (either case) or by a bare sign; NaN, Inf, Infinity in any case and nan(...).
// Overflow gives +-Infinity, underflow 0. A float is converted directly (one rounding).
bool parseReal(std::string_view s, double& v);
bool parseReal(std::string_view s, float& v);

}  // namespace common::fio::detail

namespace common::fio {

// One list-directed value (a word without its separators) converted to a number with the
// syntax above, for readers outside this layer that split records themselves. False
// means "bad value".
inline bool parse_real(std::string_view s, double& v) { return detail::parseReal(s, v); }
inline bool parse_int(std::string_view s, int32_t& v) { return detail::parseInt(s, v); }

}  // namespace common::fio
