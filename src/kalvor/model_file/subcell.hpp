#pragma once
// Sub-celling of a cell of a heterogeneous unit in the creation mode: the depths below
// the cell top at which it is divided into thinner cells.
#include <optional>
#include <vector>

namespace kalvor::model_file {

// The boundaries, as depths below the top of a cell of thickness T (metres), that
// divide it for the sub-cell setting S = D + G: D, the integer part (at least 1,
// checked by the caller), is the base sub-cell thickness and G the growth of the
// thickness from one sub-cell to the next (G <= 0.001: uniform sub-cells). The last
// boundary is T; one boundary means the cell stays whole.
//   uniform: n = nearest(T/D), at least 1, boundaries k*T/n;
//   growing: sub-cells D, D*r, D*r^2, ... (r = 1 + G) until the running sum comes
//   within 0.001 of T (that boundary becomes T), one more boundary T when n terms do not
//   reach it; then the last two sub-cells are evened out, or merged when evening would
//   leave the last but one thinner than the one before.
// No value when more than maxCells sub-cells would result (or n has no 32-bit value):
// the caller stops the run before anything moves.
std::optional<std::vector<double>> subcell_boundaries(double T, double S, int maxCells);

}  // namespace kalvor::model_file
