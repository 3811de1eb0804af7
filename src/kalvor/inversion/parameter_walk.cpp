#include "kalvor/inversion/parameter_walk.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kalvor::inversion {

int grid_separation(int L, int L0, int NLX) {
    return std::max(std::abs(grid_row(L, NLX) - grid_row(L0, NLX)),
                    std::abs(grid_position(L, NLX) - grid_position(L0, NLX)));
}

namespace {

// int(q) (truncated) for a reach q, cut at +-limit (the window clamps to the grid anyway),
// so that a huge or non-finite quotient never reaches an undefined conversion.
int reach(double q, int limit) {
    if (!(q < double(limit))) return limit;
    if (q <= -double(limit)) return -limit;
    return int(q);
}

}  // namespace

ColumnWindow clamped_window(int L0, double R, double pad, const CONTROL_SETTINGS& cs) {
    const double Rp = R + pad;
    const int NR = reach(Rp / cs.DY, cs.NLY);
    const int NP = reach(Rp / cs.DX, cs.NLX);
    const int r0 = grid_row(L0, cs.NLX);
    const int p0 = grid_position(L0, cs.NLX);
    ColumnWindow w;
    w.r1 = r0 - std::min(NR, r0 - 1);
    w.r2 = r0 + std::min(NR, cs.NLY - r0);
    w.p1 = p0 - std::min(NP, p0 - 1);
    w.p2 = p0 + std::min(NP, cs.NLX - p0);
    return w;
}

}  // namespace kalvor::inversion
