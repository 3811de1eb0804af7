#pragma once
// Small encodings of the model and data state that every part of Kalvor decodes
// the same way: cell counts from NC, the column holding a position, the packed
// interface flag values of the column records, the packed PFLAG of heterogeneous
// cells, and the datum order of the response vector.
#include <optional>

#include "common/fortran_io/conversions.hpp"
#include "kalvor/state/control_settings.hpp"

namespace kalvor {

// Cells of a column from its stored interface count: NC when NC >= 0; a column whose
// last interface carries flag -1 is stored as -n and has n - 1 cells (the bitwise
// complement of NC).
constexpr int cell_count(int NC) { return NC >= 0 ? NC : ~NC; }

// Index along one grid axis of a coordinate v given relative to the origin:
// nearest((v - d/2 - vmin)/d) + 1, halves away from zero. No value when the quotient
// is not finite or has no 32-bit nearest whole number. The caller checks 1..n.
std::optional<int> axis_index(double v, double d, double vmin);

struct GridColumn {
    int IX = 0;   // 1 .. NLX, west to east
    int IY = 0;   // 1 .. NLY, south to north
    int LIX = 0;  // IX + (IY - 1) * NLX
};

// The column of the active grid that holds the absolute position (E, N); no value
// for a position outside 1..NLX, 1..NLY or a non-finite one.
std::optional<GridColumn> column_of_position(double E, double N, const CONTROL_SETTINGS& s);

// A column record's interface flag value F = f + u/100 (f >= 0) or f - u/100 (f < 0):
// the contact flag f is the integer part of F (truncated toward zero) and the unit
// u = nearest((|F| - |f|) * 100).
struct FlagValue {
    int flag = 0;
    int unit = 0;
};
std::optional<FlagValue> decode_flag_value(double F);

// A heterogeneous cell's PFLAG: the unit is its integer part; the flag digit is the
// integer part of 10 * (PFLAG - unit + 0.000004), the small offset lifting a stored
// x.1 that lies just below x.1 to digit 1 (1 = fixed cell, 0 = free).
// Inline: the parameter walk decodes the flags of every cell of a column each time it
// visits it.
struct PflagValue {
    int unit = 0;
    int digit = 0;
};
inline std::optional<PflagValue> decode_pflag(double PFLAG) {
    const auto u = common::fio::int_checked(PFLAG);
    if (!u) return std::nullopt;
    const auto d = common::fio::int_checked(10 * (PFLAG - *u + 0.000004));
    if (!d) return std::nullopt;
    return PflagValue{*u, *d};
}

// Datum j of station i and channel k (k = 1 .. NCOMP) in the response vector.
constexpr int datum_index(int i, int k, int NCOMP) { return (i - 1) * NCOMP + k; }

}  // namespace kalvor
