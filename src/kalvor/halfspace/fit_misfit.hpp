#pragma once
// Pieces shared by the background fits: the misfit measures over the data, the guarded
// normalised residual, the stall test and the stations of one transmitter loop.
#include <cmath>

#include "kalvor/state/control_settings.hpp"
#include "kalvor/state/tx_loops.hpp"

namespace kalvor::halfspace {

// A datum's residual over its standard deviation. A datum with SD = 0 (accepted by a
// forward-modelling run) has no normalised residual: it weighs 0 in every 1/SD-weighted sum.
inline double per_sd(double value, double SD) { return SD == 0.0 ? 0.0 : value / SD; }

// The misfit measures over datum i = 1..ND with residual d = GOBS(i) - BT(i), each term divided
// by ND as it is added: X2 = sum (d/SD)^2 / ND, X1 = sum |d/SD| / ND, MS = sum d^2 / ND.
struct misfit_sums {
    double X2 = 0.0, X1 = 0.0, MS = 0.0;
    void add(double d, double SD, int ND) {
        const double e = per_sd(d, SD);
        X2 += e * e / ND;
        X1 += std::fabs(e) / ND;
        MS += d * d / ND;
    }
};

// |X2OLD/X2 - 1| < tol: the misfit changed by less than the fraction tol. Two zero misfits
// have not changed; a zero misfit after a non-zero one has changed without bound.
inline bool changed_less_than(double X2OLD, double X2, double tol) {
    if (X2 == 0.0) return X2OLD == 0.0;
    return std::fabs(X2OLD / X2 - 1.0) < tol;
}

// The last station of loop L: LNGS(L + 1) - 1, or NSTAT for the last loop.
inline int last_station(const TX_LOOPS& tx, int L, int NTXG, int NSTAT) {
    return L < NTXG ? tx.LNGS(L + 1) - 1 : NSTAT;
}

// Item 6 of control record 1 with magnitude 100: the DC shift is fitted.
inline bool fits_dc_shift(const CONTROL_SETTINGS& cs) { return cs.IDCFIX == 100 || cs.IDCFIX == -100; }

}  // namespace kalvor::halfspace
