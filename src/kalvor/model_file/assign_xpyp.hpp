#pragma once
// Centres of the columns of the plan grid.
#include "common/arrays.hpp"

namespace kalvor::model_file {

// Fills XP(1..NX*NY) and YP(1..NX*NY) with the centres of the NX x NY columns, numbered
// LIX = i + NX*r + 1 (i = 0..NX-1 west to east, r = 0..NY-1 south to north):
// XP = XC + i*DXC, YP = YC + (r - (NY-1)/2)*DYC. The grid is anchored at its west edge
// in x (XC is the centre of the first column) and centred on the middle northing YC in y,
// so rows stay symmetric about YC when the y extent is not a whole number of rows.
// Coordinates relative to the origin, in metres.
void ASSIGN_XPYP(double YC, double XC, int NX, int NY, double DXC, double DYC,
                 common::Array1<double>& XP, common::Array1<double>& YP);

}  // namespace kalvor::model_file
