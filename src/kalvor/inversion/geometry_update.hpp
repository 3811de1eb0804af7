#pragma once
// The contact-geometry update of an inversion iteration (ILD 2): the free interfaces move by
// their share of the update, every column is kept in order, heterogeneous sub-cell stacks
// whose bounding contact moved are rebuilt, and SOLN receives the relative move made.
#include "common/arrays.hpp"
#include "common/io_context.hpp"
#include "kalvor/state/column_grid.hpp"
#include "kalvor/state/control_settings.hpp"
#include "kalvor/state/het_units.hpp"
#include "kalvor/state/sens_matrix.hpp"

namespace kalvor::inversion {

// For each column record L = 1 .. NP (placeholders, IDSCAN <= 0, are skipped and own no
// slots), NLYR = |NC(LIX)| (kept when NUNITS < 2), interfaces K = 2 .. NLYR:
//  - a flagged interface (its slot next in IS) stays; a free one, parameter j, moves by
//    SOLN(j) d WEIGHT(j) with d = ZL(LIX, 1) - ZL(LIX, K) + DEPTH0 (depth before the move),
//    at most PERT d up or down, and is clamped to ZMIN .. ZL(LIX, 1);
//  - an interface above its upper neighbour: the one with the higher code (fixed 1 > free 0
//    > sub-cell boundary -3) holds and the other is set to it; a higher-code interface lifts
//    the interfaces above it (down to interface 2) that now lie above their upper neighbour;
//  - the sub-cell boundaries next to a moved contact of a heterogeneous stack are spread at
//    the unit's DZSC from the first intact boundary, or laid on the contact when less than
//    DZSC - TOLZ remains;
//  - an interface more than TOLZ above its upper neighbour stops the run (overlap), as does a
//    stack whose cell is not heterogeneous (contradiction); both wait for Enter on a terminal.
// Then SOLN(j) = (new - old)/(e WEIGHT(j)), e the new depth + DEPTH0, at least 0.001 DL.
// Nothing happens when NFREE < 1 or NP < 1. The slot base advances from column to column only
// with the layout code NHREC 2 (the model reader's value). ZLAYER keeps the old elevations of
// the last column, NLYR its count.
void update_contact_geometry(int NP, common::Array1<double>& SOLN, double PERT, double DEPTH0, CONTROL_SETTINGS& cs,
                             COLUMN_GRID& grid, const HET_UNITS& het, const SENS_MATRIX& sm, common::IoContext& ctx);

}  // namespace kalvor::inversion
