#pragma once
// The enclosing half-space's moment added to the background response BACKG of every station,
// once per run, for the model style of a local model alone (ISTYLE -2).
#include <array>

#include "common/io_context.hpp"
#include "kalvor/driver/run_state.hpp"

namespace kalvor::driver {

// Runs when ITMAX0 >= 0, IBACKG <= 0 and ISTYLE = -2; otherwise changes and prints nothing.
// IBACKG 0 clears BACKG first, a negative IBACKG adds to it. With |BDEN| > 0.001 mS/m the
// half-space of conductivity BDEN/1000 S/m adds, for loop transmitters (ITX < 2), INITEHSMOM
// of every station of every loop (the x column replaced by the projection on JIM when IDH is
// -4 or -5); for one small transmitter per station, the closed form of a vertical dipole of
// moment MOM (txMoment) over the half-space whose surface is the station's column top
// (half_space_dipole_moment).
void add_half_space_background(RUN_STATE& st, common::IoContext& io);

// The resistive-limit moment of a vertical dipole of moment MOM (A m^2) at height DZT over a
// half-space of conductivity SIGMA (S/m), at a receiver at height DZR and horizontal offset
// (DX, DY) from the transmitter's foot (transmitter minus receiver), in pT ms: with
// CK = 10 MOM SIGMA pi, R the horizontal and RR the total distance to the image (height
// DZT + DZR): x = -(1 - (DZT + DZR)/RR) sign(DX) CK/R (sign +1 for DX = 0), y = 0, z = CK/RR.
// A transmitter straight above or below the receiver (R = 0) has no horizontal moment.
std::array<double, 3> half_space_dipole_moment(double MOM, double SIGMA, double DZT, double DZR, double DX,
                                               double DY);

}  // namespace kalvor::driver
