/*
 * Scales down the weights of heterogeneous-cell parameters by how strong each transmitter loop's
 * primary field is at their cell, weighted by the cell's thickness. Per loop it refills the cell
 * fields through primaryField, then walks every parameter of the active columns with
 * for_each_parameter, so parameter indices match the rest of the inversion. WTEMP keeps each
 * parameter's largest value over all loops, and the final pass turns it into a multiplier on the
 * existing WEIGHT.
 */
#include "kalvor/inversion/loop_weights.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kalvor/inversion/parameter_walk.hpp"

namespace kalvor::inversion {

void SET_LOOP_WTS(const common::Array1<int>& ICELL_LIX, int ITX, int& IB0SET, TX_LOOPS& tx,
                  const COLUMN_GRID& grid, const UNIT_TABLE& units, const HET_UNITS& het,
                  const CONTROL_SETTINGS& cs, CELL_FIELDS& cells, SENS_MATRIX& sm,
                  const PrimaryFieldFn& primaryField) {
    // Without a loop the normaliser would never be set: leave the weights alone.
    if (cs.NTXG < 1) return;
    const int NPAR = cs.NPAR;
    std::vector<double> WTEMP(std::size_t(std::max(NPAR, 0)), 0.0);
    double AB0MAX = 0.0;
    for (int I = 1; I <= cs.NTXG; ++I) {
        // The cell field arrays hold one loop at a time, so with several loops each one is
        // recomputed; with one loop and IB0SET already 1 the stored field is reused.
        if (IB0SET == 0 || cs.NTXG > 1) {
            IB0SET = 1;
            cells.B0X.fill(0.0);
            cells.B0Y.fill(0.0);
            cells.B0Z.fill(0.0);
            primaryField(ITX, I, tx, grid, cs, cells);
        }
        const double q = 4000000.0 / tx.TXPERIMETER(I);
        // The per-loop floor depends only on the perimeter: for example, a 4000 m perimeter gives
        // q = 1000 and AB0MAX = 1e6.
        AB0MAX = q * q;
        for (int L = 1; L <= cs.NPACT; ++L) {
            for_each_parameter(L, ICELL_LIX, grid, units, het, [&](int k, int K, int, int u) {
                const int c = grid.IC(L) + K;
                const double b1 = cells.B0X(c), b2 = cells.B0Y(c), b3 = cells.B0Z(c);
                double E;
                if (double(cs.ILINEAR) * units.Q(u) < -0.9) {
                    const double along = b1 * units.JMAG(1, u) + b2 * units.JMAG(2, u) + b3 * units.JMAG(3, u);
                    E = along * along;
                } else {
                    E = b1 * b1 + b2 * b2 + b3 * b3;
                }
                // Cell thickness in units of DL, from the top ZL(L, K) down to ZL(L, K + 1);
                // squaring makes the sign of the difference irrelevant.
                const double t = (grid.ZL(L, K) - grid.ZL(L, K + 1)) / cs.DL;
                const double V = E * (t * t);
                WTEMP[std::size_t(k - 1)] = std::max(WTEMP[std::size_t(k - 1)], V);
                AB0MAX = std::max(AB0MAX, V);
            });
        }
    }
    // The 0.1 keeps the divisor positive when every field is zero, so that each multiplier is then
    // 1.
    const double norm = std::sqrt(AB0MAX) + 0.1;
    for (int i = 1; i <= NPAR; ++i) {
        // Example: sqrt(AB0MAX) = 10 and sqrt(WTEMP) = 5 give w = 1 - 5/10.1, about 0.505. The
        // 1e-4 floor keeps a weight from reaching zero or turning negative.
        double w = 1.0 - std::sqrt(WTEMP[std::size_t(i - 1)]) / norm;
        w = std::max(w, 1e-4);
        sm.WEIGHT(i) = sm.WEIGHT(i) * w;
    }
}

}  // namespace kalvor::inversion
