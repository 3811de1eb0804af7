/*
 * Computes the moment of one decay. The selected channels' delay times and width-weighted readings
 * are packed into two tables and passed to S_LISTINTEGRATE with method 0, which sums t^p times
 * each weighted reading. The header overload forwards the channel tables and the time power.
 */
#include "pelgrin/moments/moments.hpp"

#include <cmath>

#include "common/fortran_io/fio.hpp"
#include "pelgrin/moments/integration.hpp"
#include "pelgrin/output/console_lines.hpp"

namespace pelgrin::moments {

namespace fio = common::fio;

double MOMENTS(common::IoContext& ctx, const Array1<int>& VALID, const Array1<double>& DAT, int row,
               const Array1<double>& CHNTIMES, const Array1<double>& CHNWDTHS, double TIMEPOWER) {
    // Truncation toward zero: 1.9 gives 1 and -0.5 gives 0.
    const int p = int(std::trunc(TIMEPOWER));
    if (CHNTIMES.size() != DAT.size()) {
        console::say(ctx, ">>>>> ERROR : (Pelgrin)");
        console::say(ctx, "      Moment integration requires equal number of delay times and channels");
        ctx.console.line(fio::freeLine("      Nr of delay times  :", int(CHNTIMES.size())));
        ctx.console.line(fio::freeLine("      Nr of data channels:", int(DAT.size())));
        console::stopWith(ctx, {});
    }
    std::ptrdiff_t k = 0;
    // k counts the selected channels over VALID's whole length and sizes both tables.
    for (std::ptrdiff_t j = 1; j <= VALID.size(); ++j)
        if (VALID(j) > 0) ++k;
    Array1<double> XT(k), ZT(k);
    std::ptrdiff_t i = 1;
    for (std::ptrdiff_t j = 1; j <= DAT.size(); ++j) {
        // Channels past VALID's end are not selected, and i <= k keeps the index inside the
        // tables.
        if (j <= VALID.size() && VALID(j) > 0 && i <= k) {
            XT(i) = CHNTIMES(j);
            ZT(i) = DAT(j) * CHNWDTHS(j);  // reading times width first
            ++i;
        }
    }
    double moment = 0.0, estimate = 0.0;
    // Method 0 takes the plain sum; the estimate is discarded.
    S_LISTINTEGRATE(ctx, row, 0, p, XT, ZT, moment, estimate);
    return moment;
}

double MOMENTS(common::IoContext& ctx, const Array1<int>& VALID, const Array1<double>& DAT, int row,
               const tem_file::TEM_HEADER& hdr, const tem_file::SURVEY_SETTINGS& survey) {
    return MOMENTS(ctx, VALID, DAT, row, hdr.channels.CHNTIMES, hdr.channels.CHNWDTHS, survey.TIMEPOWER);
}

}  // namespace pelgrin::moments
