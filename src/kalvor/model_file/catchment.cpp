#include "kalvor/model_file/catchment.hpp"

#include <cstdint>
#include <vector>

#include "common/fortran_io/fio.hpp"

namespace kalvor::model_file {

void build_derivative_catchment(CONTROL_SETTINGS& s, SENS_MATRIX& sens, common::IoContext& ctx) {
    const double R = s.DISTMAX * s.DL;
    const auto ni = common::fio::nint_checked(R / s.DX);
    const auto nj = common::fio::nint_checked(R / s.DY);
    // No column lies farther than the grid's extent.
    int IMAX = s.NLX - 1, JMAX = s.NLY - 1;
    if (ni && nj) {
        IMAX = *ni;
        JMAX = *nj;
    }
    // The stencil always holds the station's own column.
    if (IMAX < 0) IMAX = 0;
    if (JMAX < 0) JMAX = 0;

    const double fx = s.DX / s.DL, fy = s.DY / s.DL;
    const auto inside = [&](int i, int j) {
        const double a = i * fx, b = j * fy;
        return a * a + b * b <= s.DISTMAX2;
    };
    // For a fixed row offset the test only gets harder as the column offset grows (and
    // the converse), so the largest offset inside is found by bisection: the same entries
    // as the scan of every (i, j) of the box.
    const auto largest = [](int hi, auto&& ok) {
        if (!ok(0)) return -999;
        int lo = 0;
        while (lo < hi) {
            const int mid = lo + (hi - lo + 1) / 2;
            if (ok(mid)) lo = mid;
            else hi = mid - 1;
        }
        return lo;
    };
    sens.MAXI.resize(JMAX + 1, -999);
    sens.MAXJ.resize(IMAX + 1, -999);
    for (int j = 0; j <= JMAX; ++j) sens.MAXI(j + 1) = largest(IMAX, [&](int i) { return inside(i, j); });
    for (int i = 0; i <= IMAX; ++i) sens.MAXJ(i + 1) = largest(JMAX, [&](int j) { return inside(i, j); });

    const int J = sens.MAXJ(1);
    int64_t count = 0;
    for (int jj = -J; jj <= J; ++jj) count += 2 * int64_t(sens.MAXI(std::abs(jj) + 1)) + 1;
    if (count > INT32_MAX) {
        const std::vector<std::string> lines = {
            common::fio::freeLine("**** Derivative catchment too large:", count, " columns"),
            common::fio::freeLine("**** STOP called from subroutine READ_MOD ****")};
        common::fatalStop(ctx, lines, lines);
    }
    sens.LXDEL.resize(count);
    sens.LYDEL.resize(count);
    int n = 0;
    for (int jj = -J; jj <= J; ++jj) {
        const int I = sens.MAXI(std::abs(jj) + 1);
        for (int ii = -I; ii <= I; ++ii) {
            ++n;
            sens.LXDEL(n) = ii;
            sens.LYDEL(n) = jj;
        }
    }
    s.NCATCH = n;
    ctx.log.line("");
    ctx.log.line(common::fio::freeLine("READ_MOD: # prisms inside derivative catchment =", int32_t(s.NCATCH)));
    ctx.log.line("");
}

}  // namespace kalvor::model_file
