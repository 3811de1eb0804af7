#pragma once
// Primary field of one transmitter of the run at one point, chosen by its kind:
//   ITX = 1       closed loop: REGULARLOOP for a horizontal rectangle in exactly four
//                 vertex slots (ISREGULARLOOP), else GENERALLOOP;
//   ITX = 2       horizontal circular loop of radius TXRADIUS (CIRCULARLOOP);
//   ITX = 3       vertical magnetic dipole of moment TXMOMENT (VMD);
//   ITX = -1, 4   open loop closed by two semi-infinite leads: REGULARDIP or GENERALDIP.
// Any other kind leaves B as the caller set it. Units as in point_fields.hpp.
#include "common/io_context.hpp"
#include "kalvor/fields/loop_vertices.hpp"
#include "kalvor/fields/point_fields.hpp"
#include "kalvor/state/control_settings.hpp"
#include "kalvor/state/tx_loops.hpp"

namespace kalvor::fields {

// View of the vertex slots of loop NG; the polygon routines take N = 4 vertices when
// FTYPE is 1, else JVERT(NG).
LoopVertices loop_vertices(const TX_LOOPS& tx, int NG, int FTYPE);

// ISREGULARLOOP for loop NG of the run's transmitter arrays.
bool ISREGULARLOOP(const TX_LOOPS& tx, int NG);

void PRIMARYFIELD(int ITX, int NG, const Vec3& P, Vec3& B, const TX_LOOPS& tx, const CONTROL_SETTINGS& cs,
                  common::IoContext& io);

// Whether PRIMARYFIELD writes lines for transmitter NG of kind ITX (the notes of a rectangle
// with a side shorter than 1 m, written at every point); it writes nothing else.
bool primary_field_writes(int ITX, int NG, const TX_LOOPS& tx, const CONTROL_SETTINGS& cs);

}  // namespace kalvor::fields
