/*
 * Adds a conductive half-space's response to each station's BACKG row. Loop transmitters sum
 * INITEHSMOM per station, grouped by loop; otherwise half_space_dipole_moment is evaluated once
 * per station for its own transmitter. Rows are added to, so a negative IBACKG builds on earlier
 * values.
 */
#include "kalvor/driver/background_response.hpp"

#include <cmath>
#include <numbers>

#include "common/fortran_io/fio.hpp"
#include "kalvor/halfspace/initehsmom.hpp"

namespace kalvor::driver {

using common::fio::freeLine;

std::array<double, 3> half_space_dipole_moment(double MOM, double SIGMA, double DZT, double DZR, double DX,
                                               double DY) {
    const double CK = 10 * MOM * SIGMA * std::numbers::pi;
    const double R = std::sqrt(DX * DX + DY * DY);
    const double H = DZT + DZR;
    const double RR = std::sqrt(R * R + H * H);
    const double CT = H / RR;
    const double S = DX < 0 ? -1.0 : 1.0;
    // Straight above or below the receiver the horizontal moment vanishes by symmetry.
    const double x = R == 0.0 ? 0.0 : -(1 - CT) * S * CK / R;
    return {x, 0.0, CK / RR};
}

void add_half_space_background(RUN_STATE& st, common::IoContext& io) {
    auto& s = st.s;
    auto& d = st.d;
    auto& BACKG = st.resp.BACKG;
    if (d.ITMAX0 < 0 || s.IBACKG > 0 || s.ISTYLE != -2) return;

    io.log.line("");
    io.console.line(freeLine(" Begin conductive half-space calculation ..."));
    io.log.line(freeLine(" Computing conductive half-space response:"));
    // Only IBACKG 0 zeroes BACKG here, so when BDEN then proves near zero those rows stay zero.
    if (s.IBACKG == 0)
        for (int L = 1; L <= s.NSTAT; ++L)
            for (int K = 1; K <= 3; ++K) BACKG(L, K) = 0.0;
    if (std::fabs(s.BDEN) <= 0.001) return;

    const double SIGMA = s.BDEN / 1000;  // mS/m to S/m
    std::array<double, 3> HSMOM{};
    if (d.par.ITX < 2) {
        const bool project = s.IDH == -5 || s.IDH == -4;
        for (int ILOOP = 1; ILOOP <= s.NTXG; ++ILOOP) {
            // A loop's stations run from its LNGS entry to one before the next loop's, and the
            // last loop runs to NSTAT. For example, LNGS (1,5) with NSTAT 9 gives stations 1-4 and
            // 5-9.
            const int last = ILOOP < s.NTXG ? st.tx.LNGS(ILOOP + 1) - 1 : s.NSTAT;
            for (int IPOINT = st.tx.LNGS(ILOOP); IPOINT <= last; ++IPOINT) {
                halfspace::INITEHSMOM(HSMOM, SIGMA, ILOOP, IPOINT, st.tx, st.pts, s, io);
                for (int K = 1; K <= 3; ++K) BACKG(IPOINT, K) += HSMOM[std::size_t(K - 1)];
                // Only column 1 is replaced, by the dot product of the accumulated row with JIM;
                // columns 2 and 3 keep their sums.
                if (project)
                    BACKG(IPOINT, 1) =
                        s.JIM(1) * BACKG(IPOINT, 1) + s.JIM(2) * BACKG(IPOINT, 2) + s.JIM(3) * BACKG(IPOINT, 3);
            }
        }
    } else {
        for (int J = 1; J <= s.NSTAT; ++J) {
            // Transmitter and receiver heights are both measured from row 1 of ZL for the
            // station's column (LIX_STAT).
            const double top = st.grid.ZL(st.pts.LIX_STAT(J), 1);
            HSMOM = half_space_dipole_moment(d.txMoment, SIGMA, st.tx.TXZ(J, 1) - top, st.pts.ZG(J) - top,
                                             st.tx.TXX(J, 1) - st.pts.XG(J), st.tx.TXY(J, 1) - st.pts.YG(J));
            for (int K = 1; K <= 3; ++K) BACKG(J, K) += HSMOM[std::size_t(K - 1)];
        }
    }
}

}  // namespace kalvor::driver
