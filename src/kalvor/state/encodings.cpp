/*
 * Decodes grid positions and packed flag values into whole numbers; each step gives no value,
 * rather than overflowing or rounding a non-finite number.
 */
#include "kalvor/state/encodings.hpp"

#include <cmath>
#include <cstdint>

#include "common/fortran_io/conversions.hpp"

namespace kalvor {

std::optional<int> axis_index(double v, double d, double vmin) {
    // With d = 100 and vmin = 0, v = 150 gives q = 1 and index 2, and v = 50 gives index 1.
    const double q = (v - d / 2 - vmin) / d;
    const auto n = common::fio::nint_checked(q);
    if (!n || *n == INT32_MAX) return std::nullopt;  // + 1 must not overflow
    return *n + 1;
}

std::optional<GridColumn> column_of_position(double E, double N, const CONTROL_SETTINGS& s) {
    const auto ix = axis_index(E - s.X0, s.DX, s.XPMIN);
    const auto iy = axis_index(N - s.Y0, s.DY, s.YPMIN);
    if (!ix || !iy) return std::nullopt;
    if (*ix < 1 || *ix > s.NLX || *iy < 1 || *iy > s.NLY) return std::nullopt;
    GridColumn c;
    c.IX = *ix;
    c.IY = *iy;
    c.LIX = c.IX + (c.IY - 1) * s.NLX;
    return c;
}

std::optional<FlagValue> decode_flag_value(double F) {
    const auto f = common::fio::int_checked(F);
    if (!f) return std::nullopt;
    // For F = -3.25, f = -3 (truncated) and u = nearest(0.25 * 100) = 25.
    const auto u = common::fio::nint_checked((std::fabs(F) - std::fabs(double(*f))) * 100);
    if (!u) return std::nullopt;
    return FlagValue{*f, *u};
}

}  // namespace kalvor
