/*
 * Tests CHECKCHANNELTIMESINCREASE. When the header's channel times run latest first, it reverses
 * the channel times, widths, data columns and validity flags of all three components. make builds
 * a header and three components' data whose every cell holds a distinct value, so each moved cell
 * can be traced back to where it came from. The first test compares the result with a copy taken
 * before the call. The second test shows which time orders trigger the reversal and which leave
 * the data alone.
 */
#include "pelgrin/tem_file/channel_order.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "tem_test_support.hpp"

using namespace pelgrin::tem_file;
using namespace pelgrin::tem_file::testing;

namespace {

// Holds a header, a data array and a mask array for each of three components, and the count of
// used rows per component; every count starts at 0.
struct Data {
    TEM_HEADER h;
    common::Array2<double> dat[3];
    common::Array2<int> mask[3];
    common::Array1<int> nrows{3, 0};
};

// Rows of component k hold 10k + r + channel/10; flags m, with channel 2 of row 1 missing.
Data make(const std::vector<double>& timesMs, const std::vector<int>& rows, int allocRows = 4) {
    Data d;
    const int n = int(timesMs.size());
    d.h.channels.NCHN = n;
    d.h.channels.CHNTIMES.resize(n);
    d.h.channels.CHNWDTHS.resize(n);
    for (int i = 1; i <= n; ++i) {
        // Times are given in ms and stored in seconds, so 0.5 becomes 0.0005.
        d.h.channels.CHNTIMES(i) = timesMs[std::size_t(i) - 1] * 0.001;
        // Widths of i*0.01 differ per channel, so a reversal of the widths shows.
        d.h.channels.CHNWDTHS(i) = i * 0.01;
    }
    for (int k = 0; k < 3; ++k) {
        d.nrows(k + 1) = rows[std::size_t(k)];
        // allocRows (4 by default) exceeds the used rows, so rows past nrows can be checked for
        // staying in place.
        d.dat[k].resize(allocRows, n);
        d.mask[k].resize(allocRows, n);
        for (int r = 1; r <= allocRows; ++r)
            for (int m = 1; m <= n; ++m) {
                // For example, component 2 (k = 1), row 3, channel 2 holds 20 + 3 + 0.2 = 23.2.
                d.dat[k](r, m) = 10 * (k + 1) + r + m / 10.0;
                // Each flag starts equal to its channel number.
                d.mask[k](r, m) = m;
            }
        if (n >= 2) {
            d.dat[k](1, 2) = std::nan("");
            d.mask[k](1, 2) = -1;
        }
    }
    return d;
}

void check(Console& con, Data& d) {
    CHECKCHANNELTIMESINCREASE(con.ctx, d.h, d.dat[0], d.dat[1], d.dat[2], d.mask[0], d.mask[1], d.mask[2], d.nrows);
}

}  // namespace

TEST(ChannelOrder, LatestFirstChannelsAreReversedEverywhere) {
    Console con;
    // The times 0.5, 0.3, 0.1 ms run latest first. The rows 2, 0, 3 leave component 2 with no used
    // rows at all.
    Data d = make({0.5, 0.3, 0.1}, {2, 0, 3});
    const Data before = d;
    check(con, d);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(d.h.channels.CHNTIMES(i), before.h.channels.CHNTIMES(4 - i));
        EXPECT_EQ(d.h.channels.CHNWDTHS(i), before.h.channels.CHNWDTHS(4 - i));
    }
    for (int k = 0; k < 3; ++k)
        for (int r = 1; r <= 4; ++r)
            for (int m = 1; m <= 3; ++m) {
                // Only rows up to nrows are reordered. Rows 3–4 of component 1, every row of
                // component 2 and row 4 of component 3 keep their values.
                const bool moved = r <= d.nrows(k + 1);
                // With three channels, channel m now holds old channel 4-m: 1 and 3 swap, and 2
                // stays put.
                const int from = moved ? 4 - m : m;
                const double want = before.dat[k](r, from);
                if (std::isnan(want))
                    EXPECT_TRUE(std::isnan(d.dat[k](r, m)));
                else
                    EXPECT_EQ(d.dat[k](r, m), want) << k << r << m;
                const int f = before.mask[k](r, from);
                // In moved rows a positive flag is renumbered to the new channel, while a flag
                // like -1 is carried unchanged. For example, row 2, channel 1 of component 1 came
                // from channel 3 with flag 3 and now has flag 1.
                EXPECT_EQ(d.mask[k](r, m), moved ? (f > 0 ? m : f) : f) << k << r << m;
            }
    // The missing channel 2 of row 1 stays missing and its flag stays -1.
    EXPECT_EQ(d.mask[0](1, 2), -1);
    const auto l = con.lines();
    // The reversal is reported in five lines. The fourth gives the new first and last times in ms,
    // 0.1 and 0.5, as floats.
    ASSERT_EQ(l.size(), 5u);
    EXPECT_EQ(l[1], "  info: Channel times were in reverse order (CH1 was later than CHn)");
    EXPECT_EQ(l[2], "  info: Channels reorganised into forward order (CH1 is now earliest)");
    EXPECT_EQ(l[3], common::fio::freeLine(" info: First and last times are now:", float(0.1e-3 * 1000.0),
                                          float(0.5e-3 * 1000.0), " ms"));
}

TEST(ChannelOrder, OnlyTheEndChannelsDecide) {
    struct Case {
        std::vector<double> times, after;
        bool reversed;
    };
    // Only the first and last times decide. 0.3, 0.5, 0.1 is reversed to 0.1, 0.5, 0.3, but 0.1,
    // 0.5, 0.3 is left alone. A NaN at either end, equal ends or a single channel cause no
    // reversal.
    const std::vector<Case> cases = {{{0.1, 0.3, 0.5}, {0.1, 0.3, 0.5}, false},
                                     {{0.3, 0.5, 0.1}, {0.1, 0.5, 0.3}, true},
                                     {{0.1, 0.5, 0.3}, {0.1, 0.5, 0.3}, false},
                                     {{std::nan(""), 0.5, 0.1}, {std::nan(""), 0.5, 0.1}, false},
                                     {{0.5, 0.3, std::nan("")}, {0.5, 0.3, std::nan("")}, false},
                                     {{0.2, 0.2}, {0.2, 0.2}, false},
                                     {{0.4}, {0.4}, false}};
    for (const auto& c : cases) {
        Console con;
        // Each component has one used row.
        Data d = make(c.times, {1, 1, 1});
        const bool reversed = c.reversed;
        check(con, d);
        for (std::size_t i = 0; i < c.after.size(); ++i) {
            const double t = d.h.channels.CHNTIMES(std::ptrdiff_t(i) + 1);
            if (std::isnan(c.after[i]))
                EXPECT_TRUE(std::isnan(t));
            else
                EXPECT_EQ(t, c.after[i] * 0.001);
        }
        // The console stays empty exactly when no reversal took place.
        EXPECT_EQ(con.lines().empty(), !reversed);
    }
}
