#pragma once
// Area and orientation of a transmitter loop polygon, and the two four-vertex
// approximations of a fixed loop that the "#KALV#" moment file form needs (every
// station there carries exactly four loop corners).
#include "common/arrays.hpp"
#include "common/io_context.hpp"

namespace pelgrin::geometry {

// Signed shoelace area of the polygon given by rows 1..NRVERTICES of VERTEXARRAY
// (columns easting, northing), formed edge by edge as trapezoids, starting with the
// closing edge n -> 1. LOOPAREA is its magnitude; CLOCKWISEFLAG is -1 for a negative
// (clockwise) sum and 0 otherwise. With REPORTYN the orientation note is printed.
void CALCULATETXAREAMETHOD2(common::IoContext& ctx, int NRVERTICES, const common::Array2<double>& VERTEXARRAY,
                            double& LOOPAREA, bool REPORTYN, int& CLOCKWISEFLAG);

// Method 1: the N-S/E-W bounding rectangle of the loop, corners SW, SE, NE, NW at the
// middle of the loop's elevation range, the same at every station.
void APPROXTXCOORDINATESRECTANGLENSEW(int NRSTATIONS, common::Array2<double>& TXX, common::Array2<double>& TXY,
                                      common::Array2<double>& TXZ, int NRVERTICES,
                                      const common::Array2<double>& VERTEXARRAY, double& APPROXAREA);

// Method 2: the west-, south-, east- and north-most vertices (the first on ties, one
// vertex may serve two corners), each with its own elevation; APPROXAREA is the area
// of that quadrilateral.
void APPROXTXCOORDINATESPICKVERTICES(common::IoContext& ctx, int NRSTATIONS, common::Array2<double>& TXX,
                                     common::Array2<double>& TXY, common::Array2<double>& TXZ, int NRVERTICES,
                                     const common::Array2<double>& VERTEXARRAY, double& APPROXAREA);

// Which approximation a fixed loop keeps: 2 when method 2's area is closer to the
// exact area, 1 when method 1's is; on a tie the larger area wins, method 2 when the
// two areas are equal as well.
int choose_approximation_method(double exactArea, double A1, double A2);

}  // namespace pelgrin::geometry
