#pragma once
// Transmitter fields at the centres of the model cells.
//
// Cells: column I (1..NLP) holds n = NC(I) cells, or -NC(I) - 1 when NC(I) is negative;
// cell J (top down) is element IC(I) + J of the per-cell arrays. A column with IC < 0
// has no cells in those arrays and is skipped. The centre of cell J is
// (XP(I), YP(I), zc) with zc halfway between interfaces J and J+1; the bottom cell is
// centred at ZL(I, n)/2 by the polygon routines and at (ZL(I, n) + ZMIN)/2 by the
// dipole, circular-loop and per-point routines.
#include "common/io_context.hpp"
#include "kalvor/fields/point_fields.hpp"
#include "kalvor/state/cell_fields.hpp"
#include "kalvor/state/column_grid.hpp"
#include "kalvor/state/control_settings.hpp"
#include "kalvor/state/tx_loops.hpp"

namespace kalvor::fields {

// Adds the field of polygon loop NG (kind 1: closed, kind 4 or -1: open) at every
// cell centre to B0X, B0Y, B0Z and then scales the whole arrays by 1e5 (pT/A); the
// callers zero them first. Kinds 2 and 3 and any other kind leave the arrays alone.
// Writes the closing copy of vertex slot 1 into slot N + 1 of the loop. No rectangle
// test: a clockwise rectangle gets the sign of its vertex order here. The columns are shared
// out over the runtime's default team of threads (one when the cells and sides are few);
// every cell gets the same bits for any thread count.
void PRIMARYFIELD2(int ITX, int NG, TX_LOOPS& tx, const COLUMN_GRID& grid, const CONTROL_SETTINGS& cs,
                   CELL_FIELDS& cells);
void GENERALLOOP2(int NG, TX_LOOPS& tx, const COLUMN_GRID& grid, const CONTROL_SETTINGS& cs, CELL_FIELDS& cells);
void GENERALDIP2(int NG, TX_LOOPS& tx, const COLUMN_GRID& grid, const CONTROL_SETTINGS& cs, CELL_FIELDS& cells);

// PRIMARYFIELD2 on `threads` threads (0: the runtime's default team, one when the cells and
// sides are few), e.g. 1 for a caller that computes several loops side by side.
void primary_field_cells(int ITX, int NG, TX_LOOPS& tx, const COLUMN_GRID& grid, const CONTROL_SETTINGS& cs,
                         CELL_FIELDS& cells, int threads);

// Assigns PRIMARYFIELD at every cell centre (bottom cell at (ZL + ZMIN)/2) to
// B0X, B0Y, B0Z. Not used by the forward calculation.
void PRIMARYBFIELDNEW(int ITX, int NG, const TX_LOOPS& tx, const COLUMN_GRID& grid, const CONTROL_SETTINGS& cs,
                      CELL_FIELDS& cells, common::IoContext& io);

// B = M (B0X, B0Y, B0Z)(K), M the symmetric tensor of cell K with diagonal
// (DHX, DHY, DHZ)(K) and off-diagonal DHXY, DHXZ, DHYZ.
void ROT_B(int K, Vec3& B, const CELL_FIELDS& cells);

// A uniform vertical inducing field in every cell: B0 = (0, 0, 842.3 in single precision).
void UNIFORMPRIMARYBFIELD(const COLUMN_GRID& grid, const CONTROL_SETTINGS& cs, CELL_FIELDS& cells);

// Inducing field of the vertical dipole NG at the cells of the processed column window
// (LIX_FIRST, LIX_ROWEND, LIX_LAST, rows NLX apart) into DHX, DHY, DHZ, zero elsewhere.
// Distances in units of 3*DL and no moment: (3 DL)^3 / TXMOMENT times VMD.
void VMD1(int NG, const TX_LOOPS& tx, const COLUMN_GRID& grid, const CONTROL_SETTINGS& cs, CELL_FIELDS& cells);

// Field of the circular loop NG (CIRCULARLOOP, pT/A over 4*pi) at the cells of the
// processed column window into DHX, DHY, DHZ, zero elsewhere.
void CIRCULAR(int NG, const TX_LOOPS& tx, const COLUMN_GRID& grid, const CONTROL_SETTINGS& cs, CELL_FIELDS& cells);

}  // namespace kalvor::fields
