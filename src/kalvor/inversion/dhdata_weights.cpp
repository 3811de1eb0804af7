/*
 * Sets downhole proximity weights. SET_DHDATA_WTS picks the weighting mode from USER_ROI. Only in
 * the function-based mode does it find the data cells, drop repeated ones and lower WEIGHT for
 * each parameter whose cell centre lies within ROI of a data cell centre. The lists LDHDC and
 * KDHDC come from find_data_cells and remove_repeated_cells. The nearby parameters are visited
 * through clamped_window, for_each_window_column and for_each_parameter. WEIGHT is only lowered,
 * so the weights from several data cells combine by their minimum.
 */
#include "kalvor/inversion/dhdata_weights.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/fortran_io/free_form.hpp"
#include "kalvor/inversion/data_cells.hpp"
#include "kalvor/inversion/parameter_walk.hpp"

namespace kalvor::inversion {

namespace {

// At d = ROI the sine argument is this single-precision value rather than exact pi/2.
constexpr double HALF_PI_SINGLE = double(1.5707963705062866f);  // pi/2 held in single precision

}  // namespace

void SET_DHDATA_WTS(const common::Array1<int>& ICELL_LIX, double X, const DATA_POINTS& stations,
                    COLUMN_GRID& grid, const UNIT_TABLE& units, const HET_UNITS& het,
                    CONTROL_SETTINGS& cs, SENS_MATRIX& sm, common::IoContext& ctx) {
    using common::fio::freeLine;
    const double USER_ROI = cs.USER_ROI;
    double ROI = 0.0, w0 = 0.0;
    if (USER_ROI < -0.1) {
        cs.IDHWT = 2;
        ROI = 2.5 * cs.DL;
        w0 = 0.05;
        ctx.log.line(freeLine("Function-based data proximity weights adopted in SET_DHDATA_WTS"));
        ctx.log.line(freeLine(" Default ROI adopted =", ROI, " (m)"));
        ctx.log.line(freeLine(" Default baseline weight adopted =", w0));
    } else if (USER_ROI >= 1.0) {
        cs.IDHWT = 2;
        // 200.3 gives ROI = 200 m and w0 close to 0.3, within double rounding of the fraction.
        ROI = std::trunc(USER_ROI);
        w0 = USER_ROI - ROI;
        ctx.log.line(freeLine("Function-based data proximity weights adopted in SET_DHDATA_WTS"));
        ctx.log.line(freeLine(" User specified ROI =", ROI, " (m)"));
        ctx.log.line(freeLine(" User specified baseline weight adopted:  w0=", w0));
    } else if (USER_ROI > 0.0) {
        if (std::trunc(X) == 299.0) {
            cs.IDHWT = 0;
            ctx.log.line(freeLine("0 < USER_ROI < 1 in control file: USER_ROI =", USER_ROI));
            ctx.log.line(freeLine("Derivative-based data proximity weights incompatible with compact body inversion"));
            ctx.log.line(freeLine("Apply function-based data proximity weights by setting USER_ROI > 1"));
        } else {
            cs.IDHWT = 1;
            ctx.log.line(freeLine("Derivative-based data proximity weights selected."));
            ctx.log.line(freeLine(" User specified threshold applied to max summed derivative^2 =", USER_ROI));
        }
        // The derivative mode returns with LDHDC and KDHDC untouched and finds no data cells here.
        return;
    } else {
        // Reached for USER_ROI from -0.1 up to 0 and for NaN.
        cs.IDHWT = 0;
        ctx.log.line(freeLine(" "));
        ctx.log.line(freeLine("SET_DHDATA_WTS:  ROI =", int32_t(std::trunc(USER_ROI)), " (m)"));
        ctx.log.line(freeLine("No proximity weights applied around downhole data if USER_ROI = 0"));
        ctx.log.line(freeLine(" "));
        sm.LDHDC.release();
        sm.KDHDC.release();
        return;
    }

    find_data_cells(DataCellRule::CellProperties, stations, grid, cs, sm, ctx);
    if (cs.NDHDC == 0) {
        sm.LDHDC.release();
        sm.KDHDC.release();
        return;
    }
    for (common::LineSink* sink : {&ctx.console, &ctx.log}) {
        sink->line(freeLine(" "));
        sink->line(freeLine(" Assigning downhole data weights ..."));
    }
    remove_repeated_cells(cs, sm, ctx);

    for (int t = 1; t <= cs.NDHDC; ++t) {
        const int L0 = sm.LDHDC(t), K0 = sm.KDHDC(t);
        // The data cell's centre is taken as the midpoint of its top and bottom interfaces.
        const double z0 = (grid.ZL(L0, K0) + grid.ZL(L0, K0 + 1)) / 2;
        const ColumnWindow win = clamped_window(L0, ROI, WINDOW_PAD_SINGLE, cs);
        for_each_window_column(win, cs.NLX, [&](int L) {
            const double dx = grid.XP(L) - grid.XP(L0), dy = grid.YP(L) - grid.YP(L0);
            for_each_parameter(L, ICELL_LIX, grid, units, het, [&](int k, int K, int, int) {
                const double dz = (grid.ZL(L, K) + grid.ZL(L, K + 1)) / 2 - z0;
                // A straight-line distance between cell centres in three dimensions.
                const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
                if (d < ROI) {
                    const double s = std::sin(HALF_PI_SINGLE * d / ROI);
                    // With w0 = 0.05 and d = ROI/2: sin(pi/4)^3 = 0.354, so w = 0.05 + 0.95 *
                    // 0.354 = 0.386; w is w0 at d = 0 and rises to 1 as d reaches ROI.
                    const double w = w0 + (1 - w0) * (s * s * s);
                    sm.WEIGHT(k) = std::min(sm.WEIGHT(k), w);
                }
            });
        });
    }
    // Released only after every data cell is processed; NDHDC still holds the count afterwards.
    sm.LDHDC.release();
    sm.KDHDC.release();
}

}  // namespace kalvor::inversion
