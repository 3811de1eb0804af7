// Half-space moment of one loop at one station, on the run's state.
#include "kalvor/halfspace/initehsmom.hpp"

#include <cassert>

namespace kalvor::halfspace {

loop_vertices loop_of(const TX_LOOPS& tx, int ILOOP) {
    // The three tables share their (loop, vertex slot) extents.
    assert(tx.TXY.size1() == tx.TXX.size1() && tx.TXZ.size1() == tx.TXX.size1());
    // The assert lets the one extent of TXX stand for all three tables. The loop's vertices are
    // passed as pointers to its first vertex slot, together with that extent and JVERT(ILOOP).
    return {&tx.TXX(ILOOP, 1), &tx.TXY(ILOOP, 1), &tx.TXZ(ILOOP, 1), tx.TXX.size1(), tx.JVERT(ILOOP)};
}

receiver_point receiver_of(const DATA_POINTS& pts, int IPOINT) {
    return {pts.XG(IPOINT), pts.YG(IPOINT), pts.ZG(IPOINT)};
}

void EHSMOMENT(std::array<double, 3>& MOMENT, double SIGMA, int ILOOP, int IPOINT, const TX_LOOPS& tx,
               const DATA_POINTS& pts) {
    EHSMOMENT(MOMENT, SIGMA, loop_of(tx, ILOOP), receiver_of(pts, IPOINT));
}

void EHSMOMENT2(std::array<double, 3>& MOMENT, double SIGMA, int ILOOP, int IPOINT, const TX_LOOPS& tx,
                const DATA_POINTS& pts, const CONTROL_SETTINGS& cs, common::IoContext& ctx) {
    // Only the window T1..T2 and the data type IDBDT are taken from the settings.
    EHSMOMENT2(MOMENT, SIGMA, loop_of(tx, ILOOP), receiver_of(pts, IPOINT), {cs.T1, cs.T2, cs.IDBDT}, ctx);
}

void INITEHSMOM(std::array<double, 3>& MOM, double SIGMA, int ILOOP, int IPOINT, const TX_LOOPS& tx,
                const DATA_POINTS& pts, const CONTROL_SETTINGS& cs, common::IoContext& ctx) {
    // With no window (T2 <= T1, e.g. T1 = T2) or SIGMA <= 0, the closed form is taken, and it
    // writes nothing through ctx.
    if (cs.T2 > cs.T1 && SIGMA > 0.0)
        EHSMOMENT2(MOM, SIGMA, ILOOP, IPOINT, tx, pts, cs, ctx);
    else
        EHSMOMENT(MOM, SIGMA, ILOOP, IPOINT, tx, pts);
}

}  // namespace kalvor::halfspace
