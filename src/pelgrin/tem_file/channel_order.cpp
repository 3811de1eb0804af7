/*
 * Puts the channels into forward time order when the first channel time is later than the last.
 * CHECKCHANNELTIMESINCREASE reverses the header's times and widths, then hands each component with
 * rows to reverse_rows, which reverses its data and validity flags. Header, data and flags thus
 * stay aligned by channel index.
 */
#include "pelgrin/tem_file/channel_order.hpp"

#include <algorithm>
#include <vector>

#include "pelgrin/tem_file/messages.hpp"

namespace pelgrin::tem_file {

namespace {

void reverse_first(common::Array1<double>& a, int n) {
    // The reversal is clamped to the array length, so a shorter array is reversed over its own
    // elements only.
    std::reverse(a.begin(), a.begin() + std::min<std::ptrdiff_t>(n, a.size()));
}

// Reverses channels 1..n of rows 1..rows; the flag of a valid channel follows it and takes
// its new index, so VALID(m) = m or -1 still holds.
void reverse_rows(common::Array2<double>& DAT, common::Array2<int>& MASK, int rows, int n) {
    // Rows and channels are clamped to each array's own extent, so DAT and MASK are each reversed
    // within the columns they hold.
    const std::ptrdiff_t rd = std::min<std::ptrdiff_t>(rows, DAT.size1());
    const std::ptrdiff_t nd = std::min<std::ptrdiff_t>(n, DAT.size2());
    std::vector<double> tmp(std::size_t(std::max<std::ptrdiff_t>(nd, 0)));
    for (std::ptrdiff_t r = 1; r <= rd; ++r) {
        // The row goes through tmp because reversing it in place by plain copying would overwrite
        // channels not yet read.
        for (std::ptrdiff_t i = 1; i <= nd; ++i) tmp[std::size_t(i - 1)] = DAT(r, nd - i + 1);
        for (std::ptrdiff_t i = 1; i <= nd; ++i) DAT(r, i) = tmp[std::size_t(i - 1)];
    }
    const std::ptrdiff_t rm = std::min<std::ptrdiff_t>(rows, MASK.size1());
    const std::ptrdiff_t nm = std::min<std::ptrdiff_t>(n, MASK.size2());
    std::vector<int> ftmp(std::size_t(std::max<std::ptrdiff_t>(nm, 0)));
    for (std::ptrdiff_t r = 1; r <= rm; ++r) {
        for (std::ptrdiff_t i = 1; i <= nm; ++i) ftmp[std::size_t(i - 1)] = MASK(r, nm - i + 1);
        for (std::ptrdiff_t i = 1; i <= nm; ++i) {
            const int f = ftmp[std::size_t(i - 1)];
            // With n = 3, flags 1, -1, 3 reverse to 3, -1, 1 and are renumbered 1, -1, 3.
            MASK(r, i) = f > 0 ? int(i) : f;
        }
    }
}

}  // namespace

void CHECKCHANNELTIMESINCREASE(common::IoContext& ctx, TEM_HEADER& header,
                               common::Array2<double>& DATX, common::Array2<double>& DATY,
                               common::Array2<double>& DATZ, common::Array2<int>& MASKCHNX,
                               common::Array2<int>& MASKCHNY, common::Array2<int>& MASKCHNZ,
                               const common::Array1<int>& NROWS) {
    auto& h = header.channels;
    const int n = h.NCHN;
    // Nothing happens without channels or with fewer times than NCHN.
    if (n < 1 || h.CHNTIMES.size() < n) return;
    // Only the first and last times are compared: equal end times, or a list out of order only in
    // between, are left as they are.
    if (!(h.CHNTIMES(1) > h.CHNTIMES(n))) return;
    reverse_first(h.CHNTIMES, n);
    reverse_first(h.CHNWDTHS, n);
    common::Array2<double>* dat[3] = {&DATX, &DATY, &DATZ};
    common::Array2<int>* mask[3] = {&MASKCHNX, &MASKCHNY, &MASKCHNZ};
    // Components 1 to 3 are X, Y and Z; one with no rows is skipped.
    for (int k = 1; k <= 3 && k <= NROWS.size(); ++k)
        if (NROWS(k) > 0) reverse_rows(*dat[k - 1], *mask[k - 1], NROWS(k), n);
    msg::empty(ctx);
    msg::text(ctx, " info: Channel times were in reverse order (CH1 was later than CHn)");
    msg::text(ctx, " info: Channels reorganised into forward order (CH1 is now earliest)");
    // CHNTIMES is in seconds, hence the factor 1000 for the note in ms.
    msg::items(ctx, " info: First and last times are now:", float(h.CHNTIMES(1) * 1000.0),
              float(h.CHNTIMES(n) * 1000.0), " ms");
    msg::empty(ctx);
}

}  // namespace pelgrin::tem_file
