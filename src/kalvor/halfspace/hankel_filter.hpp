#pragma once
// The 283-point digital filter for Hankel transforms of orders 0 and 1 (module ZHANKS).
// Weight i belongs to the abscissa y_i = Y116 * exp(0.2 * (i - 116)); for a distance r the
// wavenumbers are lambda_i = y_i / r and
//     int_0^inf K(lambda) Jn(lambda r) dlambda ~ (1/r) * sum_i K(lambda_i) * W_i.
// The weights are stored in single precision: the transforms widen them exactly to double.

namespace kalvor::halfspace {

inline constexpr int NFILTER = 283;
// Abscissa of index 116, and the ratio of neighbouring abscissae e^0.2 and its inverse.
inline constexpr double Y116 = 0.044749229119433825;
inline constexpr double E_PLUS_02 = 1.2214027581601699;
inline constexpr double E_MINUS_02 = 0.8187307530779818;

// Element [i - 1] holds weight i (tables in hankel_filter_table.cpp).
extern const float WJ0_TABLE[NFILTER];
extern const float WJ1_TABLE[NFILTER];

// Weight i = 1..283 for transforms with J0 and with J1.
inline float WJ0(int i) { return WJ0_TABLE[i - 1]; }
inline float WJ1(int i) { return WJ1_TABLE[i - 1]; }

}  // namespace kalvor::halfspace
