#pragma once
// The half-space moment of transmitter loop ILOOP at station IPOINT, on the run's state: the entry
// into the half-space code that the rest of Kalvor uses. Components x, y, z per unit current in
// the units of the moment data; SIGMA in S/m.
#include <array>

#include "common/io_context.hpp"
#include "kalvor/halfspace/ehs_moment.hpp"
#include "kalvor/state/control_settings.hpp"
#include "kalvor/state/data_points.hpp"
#include "kalvor/state/tx_loops.hpp"

namespace kalvor::halfspace {

// The vertices of loop ILOOP (a row of TXX, TXY, TXZ) and the receiver of station IPOINT.
loop_vertices loop_of(const TX_LOOPS& tx, int ILOOP);
receiver_point receiver_of(const DATA_POINTS& pts, int IPOINT);

// Closed form over all time.
void EHSMOMENT(std::array<double, 3>& MOMENT, double SIGMA, int ILOOP, int IPOINT, const TX_LOOPS& tx,
               const DATA_POINTS& pts);

// Moment over the window T1..T2 of the settings, for the data type IDBDT.
void EHSMOMENT2(std::array<double, 3>& MOMENT, double SIGMA, int ILOOP, int IPOINT, const TX_LOOPS& tx,
                const DATA_POINTS& pts, const CONTROL_SETTINGS& cs, common::IoContext& ctx);

// The windowed moment when a window is set (T2 > T1) and SIGMA > 0; otherwise the closed form, so
// a zero or negative conductivity always takes the closed form.
void INITEHSMOM(std::array<double, 3>& MOM, double SIGMA, int ILOOP, int IPOINT, const TX_LOOPS& tx,
                const DATA_POINTS& pts, const CONTROL_SETTINGS& cs, common::IoContext& ctx);

}  // namespace kalvor::halfspace
