/*
 * Fills BT from the station components BX, BY, BZ, one entry per station and channel at the
 * position datum_index gives, choosing the source by each channel's IDCH code. With IFLAG = 1 it
 * also fills BCK from BACKG scaled by BACK_SCALE.
 */
#include "kalvor/parameter_file/load_bt.hpp"

#include "kalvor/state/encodings.hpp"

namespace kalvor::parameter_file {

void LOAD_BT(double BACK_SCALE, int IFLAG, const CONTROL_SETTINGS& s, const OBS_DATA& obs,
             MODEL_RESPONSE& resp) {
    // A negative ND is taken as zero, so BCK is never given a negative size.
    if (IFLAG == 1) resp.BCK.resize(s.ND > 0 ? s.ND : 0);
    const auto& JIM = s.JIM;
    for (int i = 1; i <= s.NSTAT; ++i) {
        for (int k = 1; k <= s.NCOMP; ++k) {
            const int j = datum_index(i, k, s.NCOMP);
            switch (obs.IDCH(k)) {
                case 1:
                    resp.BT(j) = resp.BX(i);
                    if (IFLAG == 1) resp.BCK(j) = BACK_SCALE * resp.BACKG(i, 1);
                    break;
                case 2:
                    resp.BT(j) = resp.BY(i);
                    if (IFLAG == 1) resp.BCK(j) = BACK_SCALE * resp.BACKG(i, 2);
                    break;
                case 3:
                    resp.BT(j) = resp.BZ(i);
                    if (IFLAG == 1) resp.BCK(j) = BACK_SCALE * resp.BACKG(i, 3);
                    break;
                case 4:
                    if (IFLAG == 1) {
                        // The projected total already holds the background of the
                        // first component (added with IFLAG = 0): take it off again.
                        resp.BCK(j) = BACK_SCALE * resp.BACKG(i, 1);
                        // BCK(j) is set first so the subtraction removes exactly the stored
                        // background; for example, BACK_SCALE 2 and BACKG 0.5 give BCK 1.0, and a
                        // BT of 5.0 becomes 4.0.
                        resp.BT(j) = resp.BT(j) - resp.BCK(j);
                    } else {
                        resp.BT(j) = JIM(1) * resp.BX(i) + JIM(2) * resp.BY(i) + JIM(3) * resp.BZ(i) +
                                     BACK_SCALE * resp.BACKG(i, 1);
                    }
                    break;
                default:
                    break;  // no component: the entry keeps its value
            }
        }
    }
}

}  // namespace kalvor::parameter_file
