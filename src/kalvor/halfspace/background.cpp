// Background response of every station from the enclosing half-space.
#include "kalvor/halfspace/background.hpp"

#include <cmath>
#include <string>

#include "common/fortran_io/fio.hpp"
#include "kalvor/halfspace/initehsmom.hpp"

namespace kalvor::halfspace {

std::string background_log_record(double ZSURF, double BDEN, int IGRAV) {
    // Edit list (' ZSURF =',F11.3,'  BDEN =',F6.2,A); TEM data (IGRAV = 4) take " milli SI".
    const char* unit = IGRAV % 2 == 0 ? " milli SI" : " g/cc";
    return common::fio::formatLine("(' ZSURF =',F11.3,'  BDEN =',F6.2,A)", ZSURF, BDEN, unit);
}

void FWD_MODEL_PASSIVE_REGIONAL(CONTROL_SETTINGS& cs, COLUMN_GRID& grid, const TX_LOOPS& tx, const DATA_POINTS& pts,
                                MODEL_RESPONSE& resp, common::IoContext& ctx, int& ILOOP, int ITMAX0, int NB,
                                std::array<double, 3>& EHG, int ITX, double TXMOMENT) {
    if (cs.IBACKG > 0 || ITMAX0 < 0) return;

    // Model base elevation from the base mode.
    switch (cs.MINEL) {
        case 0: cs.ZMIN = -25000.0; break;
        case 1: cs.ZMIN = 0.0; break;
        case 2:
            cs.ZMIN = 1000.0;
            cs.DISTMAX = 1e12;
            break;
        default: break;
    }

    ctx.log.line(background_log_record(cs.ZSURF, cs.BDEN, cs.IGRAV));
    if (cs.ISTYLE == -2) return;

    if (cs.IGRAD2 != 1 && cs.IGRAV == 4 && std::fabs(cs.BDEN) > 0.001) {
        ctx.console.line(common::fio::freeLine(" "));
        ctx.console.line(" Begin enclosing half-space calculation ...");
        const double sigma = cs.BDEN / 1000.0;  // mS/m -> S/m
        if (ITX == 2 || ITX == 3) {
            // One circular loop or dipole per station (transmitter i belongs to station i): the
            // resistive-limit moment of a vertical dipole of moment TXMOMENT over the half-space
            // whose surface is the station's column top, 10 pi sigma TXMOMENT times the geometry.
            const double K = ((40.0 * TXMOMENT) * sigma) * 0.7853981633974483;
            EHG = {0.0, 0.0, 0.0};
            for (int i = 1; i <= cs.NSTAT; ++i) {
                const double ztop = grid.ZL(pts.LIX_STAT(i), 1);
                const double hT = tx.TXZ(i, 1) - ztop;
                const double hR = pts.ZG(i) - ztop;
                const double H = hT + hR;
                const double dx = tx.TXX(i, 1) - pts.XG(i);
                const double dy = tx.TXY(i, 1) - pts.YG(i);
                const double rho = std::sqrt(dx * dx + dy * dy);
                const double R = std::sqrt(rho * rho + H * H);
                const double s = dx < 0.0 ? -1.0 : 1.0;
                // A coaxial pair (rho = 0) has no horizontal moment by symmetry.
                EHG[0] = rho == 0.0 ? 0.0 : -s * K * (1.0 - H / R) / rho;
                EHG[1] = 0.0;
                EHG[2] = K / R;
                for (int j = 1; j <= NB; ++j) resp.BACKG(i, j) += EHG[std::size_t(j - 1)];
            }
        } else {
            const bool project = cs.IDH == -4 || cs.IDH == -5;
            for (ILOOP = 1; ILOOP <= cs.NTXG; ++ILOOP) {
                const int last = ILOOP < cs.NTXG ? tx.LNGS(ILOOP + 1) - 1 : cs.NSTAT;
                for (int i = tx.LNGS(ILOOP); i <= last; ++i) {
                    INITEHSMOM(EHG, sigma, ILOOP, i, tx, pts, cs, ctx);
                    for (int j = 1; j <= NB; ++j) resp.BACKG(i, j) += EHG[std::size_t(j - 1)];
                    if (project)
                        resp.BACKG(i, 1) = cs.JIM(1) * resp.BACKG(i, 1) + cs.JIM(2) * resp.BACKG(i, 2) +
                                           cs.JIM(3) * resp.BACKG(i, 3);
                }
            }
        }
    }

    // A regional model's plan grid is no longer needed.
    if (cs.ISTYLE == 3) {
        grid.XP.release();
        grid.YP.release();
        grid.ZL.release();
        grid.INDD.release();
        grid.NC.release();
    }
}

}  // namespace kalvor::halfspace
