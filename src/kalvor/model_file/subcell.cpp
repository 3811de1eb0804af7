/*
 * Divides a heterogeneous cell into sub-cells: either uniform thicknesses, or geometric growth
 * from D, with the last two sub-cells evened out or merged. For example, T = 10 and S = 3.5 give D
 * = 3 and r = 1.5. The boundaries are 3 and 7.5, and the third sum, 14.25, becomes 10. Evening
 * uses h = 3.5 >= c = 3 and gives 3, 6.5, 10.
 */
#include "kalvor/model_file/subcell.hpp"

#include <cmath>

#include "common/fortran_io/conversions.hpp"

namespace kalvor::model_file {

std::optional<std::vector<double>> subcell_boundaries(double T, double S, int maxCells) {
    const double D = std::trunc(S);
    const double G = S - D;
    // An empty result means T/D has no 32-bit integer value.
    const auto nn = common::fio::nint_checked(T / D);
    if (!nn) return std::nullopt;
    int n = *nn < 1 ? 1 : *nn;

    std::vector<double> CELL;  // CELL[k - 1] is the boundary k
    if (G <= 0.001) {
        if (n > maxCells) return std::nullopt;
        CELL.resize(std::size_t(n));
        for (int k = 1; k <= n; ++k) CELL[std::size_t(k - 1)] = k * (T / n);
        return CELL;
    }

    const double r = 1 + G;
    double s = 0;
    bool reached = false;
    for (int k = 1; k <= n; ++k) {
        // Evening out can merge one pair, so one boundary beyond the limit may still fit.
        if (k > maxCells + 1) return std::nullopt;
        s = s + D * std::exp((k - 1) * std::log(r));
        CELL.push_back(s);
        // The 0.001 tolerance snaps a sum just short of T onto T, so no sliver of a sub-cell is
        // left.
        if (s - T > -0.001) {
            CELL.back() = T;
            reached = true;
            break;
        }
    }
    if (!reached) CELL.push_back(T);
    n = int(CELL.size());
    if (n > maxCells + 1) return std::nullopt;

    const auto C = [&](int k) -> double& { return CELL[std::size_t(k - 1)]; };
    if (n == 2) {
        if (C(1) > C(2) - C(1)) C(1) = T / 2;
    } else if (n >= 3) {
        const double a = C(n) - C(n - 1);
        const double b = C(n - 1) - C(n - 2);
        const double c = C(n - 2) - (n >= 4 ? C(n - 3) : 0.0);
        const double h = (a + b) / 2;
        // Merging happens only when evening would make the last but one thinner than the one above
        // it.
        if (h >= c) {
            C(n - 1) = C(n - 2) + h;  // the last two sub-cells become equal
        } else {
            C(n - 1) = T;  // the last two merge
            CELL.pop_back();
            --n;
        }
    }
    if (n > maxCells) return std::nullopt;
    return CELL;
}

}  // namespace kalvor::model_file
