/*
 * Sets the positions of an NX by NY grid of columns, stored row by row from slot 1: x steps from
 * XC by DXC, and the rows are centred on YC.
 */
#include "kalvor/model_file/assign_xpyp.hpp"

namespace kalvor::model_file {

void ASSIGN_XPYP(double YC, double XC, int NX, int NY, double DXC, double DYC,
                 common::Array1<double>& XP, common::Array1<double>& YP) {
    const double mid = (NY - 1) / 2.0;  // exact: the middle row, or halfway between two
    for (int r = 0; r < NY; ++r) {
        // With NY = 4, mid is 1.5, so the rows sit at YC - 1.5 DYC, -0.5, +0.5 and +1.5 DYC.
        const double y = YC + (r - mid) * DYC;
        for (int i = 0; i < NX; ++i) {
            const std::ptrdiff_t LIX = std::ptrdiff_t(i) + std::ptrdiff_t(NX) * r + 1;
            XP(LIX) = XC + i * DXC;
            YP(LIX) = y;
        }
    }
}

}  // namespace kalvor::model_file
