#pragma once
// Transmitter-wire weights of a heterogeneous-cell inversion: parameters close to a
// transmitter wire, where the primary field is far stronger than elsewhere, get smaller
// weights.
#include <functional>

#include "common/arrays.hpp"
#include "kalvor/fields/cell_primary_fields.hpp"
#include "kalvor/state/cell_fields.hpp"
#include "kalvor/state/column_grid.hpp"
#include "kalvor/state/control_settings.hpp"
#include "kalvor/state/het_units.hpp"
#include "kalvor/state/sens_matrix.hpp"
#include "kalvor/state/tx_loops.hpp"
#include "kalvor/state/unit_table.hpp"

namespace kalvor::inversion {

// Adds the primary field of loop NG of kind ITX at every cell centre to B0X, B0Y, B0Z
// (fields::PRIMARYFIELD2 in a run).
using PrimaryFieldFn = std::function<void(int ITX, int NG, TX_LOOPS& tx, const COLUMN_GRID& grid,
                                          const CONTROL_SETTINGS& cs, CELL_FIELDS& cells)>;

// Multiplies WEIGHT(k) of every parameter k by max(1e-4, 1 - sqrt(WTEMP(k))/(sqrt(AB0MAX) + 0.1)).
// For each loop I = 1 .. NTXG: unless there is one loop and IB0SET is already 1, B0X..B0Z
// are zeroed and filled with the loop's primary field (IB0SET := 1); AB0MAX starts at
// (4e6/TXPERIMETER(I))^2; for every parameter of columns L = 1 .. NPACT (the parameter
// walk), at cell c = IC(L) + K of unit u: E = |B0(c)|^2, or (B0(c) . JMAG(., u))^2 when
// ILINEAR * Q(u) < -0.9; V = E ((ZL(L, K) - ZL(L, K+1))/DL)^2; WTEMP(k) = max over loops,
// AB0MAX = max(AB0MAX, V). The normaliser is thus that of the last loop only.
// NTXG and ILINEAR come from the settings. With NTXG < 1 nothing is done.
void SET_LOOP_WTS(const common::Array1<int>& ICELL_LIX, int ITX, int& IB0SET, TX_LOOPS& tx,
                  const COLUMN_GRID& grid, const UNIT_TABLE& units, const HET_UNITS& het,
                  const CONTROL_SETTINGS& cs, CELL_FIELDS& cells, SENS_MATRIX& sm,
                  const PrimaryFieldFn& primaryField = fields::PRIMARYFIELD2);

}  // namespace kalvor::inversion
