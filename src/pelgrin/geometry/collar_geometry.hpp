#pragma once
// Drill-hole collar from the header, and three small geometry helpers of the loop
// module (rotation about the first loop's centre, the most active coordinate of a
// line of points, and the cross-product form of the polygon area).
#include <string>

#include "common/arrays.hpp"
#include "common/io_context.hpp"

namespace pelgrin::geometry {

using common::Array1;
using common::Array2;

// Collar east, north and elevation into COLLARS(1..3): east from COLLARX or XCOLLAR,
// north from COLLARY or YCOLLAR, elevation from COLLARZ or ZCOLLAR. Any value that
// reads as a number counts (zero and negative too); a coordinate not found keeps the
// caller's value. A coordinate given readably under both spellings stops the run.
void GETCOLLARS(common::IoContext& ctx, const Array2<std::string>& TEMVALS, Array1<double>& COLLARS);

// Moves every corner and receiver so that the centre of the first station's loop is
// the origin, and turns it clockwise by angle (radians).
void COORDINATEROTATION(double angle, Array2<double>& TXX, Array2<double>& TXY, Array1<double>& RXX,
                        Array1<double>& RXY);

// "X", "Y" or "Z": the coordinate that changes most along the line of points.
void GETLINEDIRECTION(common::IoContext& ctx, int n, const Array1<double>& RXX, const Array1<double>& RXY,
                      const Array1<double>& RXZ, std::string& direction);

// Polygon area from the cross products of the closed vertex list; clockwise when the
// signed area is negative.
void CALCULATETXAREAMETHOD1(common::IoContext& ctx, int n, const Array2<double>& VERTEXARRAY, double& area,
                            bool report, bool& clockwise);

}  // namespace pelgrin::geometry
