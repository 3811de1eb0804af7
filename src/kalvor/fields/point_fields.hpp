#pragma once
// Free-space (primary) magnetic field of one transmitter at one point.
//
// Frame: metres, x easting and y northing relative to the model origin, z elevation
// (up). Loop current 1 A from vertex 1 to vertex 2 and onwards. The loop and open-loop
// routines return 1e5 times a sum of geometric terms in 1/m (1e5 = mu0/(4*pi) in
// pT*m/A), i.e. picotesla per ampere. CIRCULARLOOP returns 1/(4*pi) of that scale;
// VMD returns picotesla for the dipole moment.
#include <array>

#include "common/io_context.hpp"
#include "kalvor/fields/loop_vertices.hpp"

namespace kalvor::fields {

using Vec3 = std::array<double, 3>;

// True when the loop is a horizontal rectangle stored in exactly four vertex slots:
// seven ordered tests on the slot count, the heights, the side lengths and the right
// angles at vertices 1 and 2; the first failing test decides.
bool ISREGULARLOOP(const LoopVertices& loop);

// Closed horizontal rectangle in closed form. Circulation is always counter-clockwise
// seen from above (the rectangle's own frame is mirrored for clockwise vertices).
// A side shorter than 1 m is reported on the log and then the console ("dx=" / "dy=").
void REGULARLOOP(const LoopVertices& loop, const Vec3& P, Vec3& B, common::IoContext& io);

// Whether REGULARLOOP and REGULARDIP write their notes of a side shorter than 1 m for this
// rectangle (they do at every point, or at none).
bool rectangle_has_short_side(const LoopVertices& loop);

// Closed polygon in any orientation: the sum of its N straight sides, the last one
// from vertex N back to vertex 1.
void GENERALLOOP(const LoopVertices& loop, const Vec3& P, Vec3& B);

// Open horizontal rectangle: sides 1->2, 2->3, 3->4 and two semi-infinite vertical
// leads at vertices 4 and 1 in place of side 4->1. The leads depend on the height
// offset only through its magnitude (the point below the plane takes the values of its
// mirror point). Warns on the log and console for a side shorter than 1 m.
void REGULARDIP(const LoopVertices& loop, const Vec3& P, Vec3& B, common::IoContext& io);

// Open polygon: sides 1->2 ... (N-1)->N and two semi-infinite leads along the w axis
// of the closing side N->1, at vertex N (current away) and vertex 1 (current back).
void GENERALDIP(const LoopVertices& loop, const Vec3& P, Vec3& B);

// Horizontal circular loop of radius TXRADIUS centred on slot 1, counter-clockwise
// seen from above, by two hypergeometric series in the toroidal parameter (a separate
// expansion near the axis). Result in pT/A divided by 4*pi.
void CIRCULARLOOP(const LoopVertices& loop, double TXRADIUS, const Vec3& P, Vec3& B);

// Upward vertical magnetic dipole of moment TXMOMENT (A*m^2) at slot 1, in pT.
void VMD(const LoopVertices& loop, double TXMOMENT, const Vec3& P, Vec3& B);

}  // namespace kalvor::fields
