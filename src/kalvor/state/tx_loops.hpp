#pragma once
// TX_LOOPS: transmitter loops. Vertices run counter-clockwise seen from above; the
// closing side joins the last vertex to the first. Loop names (LOOP_ID) are
// driver-held: see DRIVER_TABLES.
#include "common/arrays.hpp"

namespace kalvor {

struct TX_LOOPS {
    common::Array2<double> TXX, TXY, TXZ;  // (loop, vertex slot) easting, northing (relative), elevation;
                                           // TXX.size2() is the vertex slot count per loop
    common::Array1<int> JVERT;             // (loop) vertex count
    common::Array1<double> TXAREA;         // (loop) signed plan area, positive after reversal
    common::Array1<double> TXPERIMETER;    // (loop) 3-D perimeter, closing side included
    common::Array1<int> LNGS;              // (loop + 1) first station of each loop, 0 while unknown
    double TXRADIUS = 0.0;                 // circular-loop radius (m), from the "TXradius" header record
    double TXMOMENT = 0.0;                 // dipole moment (A*m^2), from the "TXradius" header record
};

}  // namespace kalvor
