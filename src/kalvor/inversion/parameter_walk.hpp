#pragma once
// Shared numbering helpers of the inversion: the parameter walk of a heterogeneous-cell
// inversion, the plan-grid row and position of a column, and the clamped window of
// columns around a column. The weight routines, the model update and the sensitivity
// rows all number parameters and visit neighbouring columns through these, so that
// every routine of a run agrees on which cell is parameter k.
#include <optional>

#include "common/arrays.hpp"
#include "kalvor/state/column_grid.hpp"
#include "kalvor/state/control_settings.hpp"
#include "kalvor/state/encodings.hpp"
#include "kalvor/state/het_units.hpp"
#include "kalvor/state/limits.hpp"
#include "kalvor/state/unit_table.hpp"

namespace kalvor::inversion {

// ---------------------------------------------------------------------------------------
// Parameter walk (heterogeneous-cell inversion).
//
// Cell K of column L is a parameter when it is heterogeneous (INDD(L, K) = -h < 0), the
// unit u of its PFLAG(h) (integer part) is free (IDD(u) > 0) and its flag digit
// (integer part of 10 (PFLAG(h) - u + 4e-6)) is 0. Only cells K = 1 .. n - 1 of a column
// are candidates, n = cell_count(NC(L)): the basement cell n never is one.
// The parameters of column L are numbered ICELL_LIX(L) .. ICELL_LIX(L + 1) - 1, top
// down; a column with ICELL_LIX(L + 1) <= ICELL_LIX(L) has none and is skipped whole.
// This is the numbering the active-cell loader gives; every routine that maps a cell
// to its parameter index must go through for_each_parameter.
// ---------------------------------------------------------------------------------------

struct ParameterCell {
    int h = 0;     // entry of PHET and PFLAG
    int unit = 0;  // unit number, 1 .. 99
};

// The heterogeneous cell K of column L when it is a free parameter cell (see above).
// A PFLAG whose unit lies outside 1 .. 99 is not a parameter.
inline std::optional<ParameterCell> parameter_cell(int L, int K, const COLUMN_GRID& grid,
                                                   const UNIT_TABLE& units, const HET_UNITS& het) {
    const int ind = grid.INDD(L, K);
    if (ind >= 0) return std::nullopt;
    const int h = -ind;
    const auto pv = decode_pflag(het.PFLAG(h));
    if (!pv || pv->unit < 1 || pv->unit > MAX_UNITS) return std::nullopt;
    if (units.IDD(pv->unit) <= 0 || pv->digit != 0) return std::nullopt;
    return ParameterCell{h, pv->unit};
}

// Calls fn(k, K, h, u) for every parameter of column L in order: k the parameter index,
// K the cell (layer) index, h its heterogeneous-cell entry, u its unit. ICELL_LIX needs
// entries L and L + 1 (the driver creates NLP + 1).
template <class Fn>
void for_each_parameter(int L, const common::Array1<int>& ICELL_LIX, const COLUMN_GRID& grid,
                        const UNIT_TABLE& units, const HET_UNITS& het, Fn&& fn) {
    if (ICELL_LIX(L + 1) <= ICELL_LIX(L)) return;
    int k = ICELL_LIX(L) - 1;
    const int n = cell_count(grid.NC(L));
    for (int K = 1; K <= n - 1; ++K) {
        const auto pc = parameter_cell(L, K, grid, units, het);
        if (!pc) continue;
        ++k;
        fn(k, K, pc->h, pc->unit);
    }
}

// ---------------------------------------------------------------------------------------
// Plan grid: column L = (r - 1) NLX + p lies in row r (along y, south to north) at
// position p (along x, west to east).
// ---------------------------------------------------------------------------------------

constexpr int grid_row(int L, int NLX) { return (L - 1) / NLX + 1; }
constexpr int grid_position(int L, int NLX) { return L - (grid_row(L, NLX) - 1) * NLX; }
constexpr int grid_column(int r, int p, int NLX) { return (r - 1) * NLX + p; }

// Chebyshev distance in columns between columns L and L0: max(|dr|, |dp|). Neighbours of
// L0 (the eight around it) are at 1.
int grid_separation(int L, int L0, int NLX);

// The 0.01 m added to a window radius: the single-precision value in the cell weights and
// the downhole geometry weights, the double value in the pierce-point weights.
inline constexpr double WINDOW_PAD_SINGLE = double(0.01f);  // 0.009999999776482582
inline constexpr double WINDOW_PAD_DOUBLE = 0.01;

// Rows r1 .. r2 and positions p1 .. p2 of a window, already cut at the grid edge.
struct ColumnWindow {
    int r1 = 1, r2 = 0, p1 = 1, p2 = 0;
};

// The window of columns around L0 for radius R: row reach NR = int((R + pad)/DY) and
// position reach NP = int((R + pad)/DX) (truncated), cut at rows 1 .. NLY and positions
// 1 .. NLX: rows r0 - min(NR, r0 - 1) .. r0 + min(NR, NLY - r0), likewise positions. The
// window never wraps into the next row. A reach beyond the grid (or a non-finite one) is
// cut to the grid.
ColumnWindow clamped_window(int L0, double R, double pad, const CONTROL_SETTINGS& cs);

// Calls fn(L) for every column of the window, row by row (ascending), positions ascending.
template <class Fn>
void for_each_window_column(const ColumnWindow& w, int NLX, Fn&& fn) {
    for (int r = w.r1; r <= w.r2; ++r)
        for (int p = w.p1; p <= w.p2; ++p) fn(grid_column(r, p, NLX));
}

}  // namespace kalvor::inversion
