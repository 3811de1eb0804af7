/*
 * Checks ISORT against a literal exchange sort. ISORT fills an index array with the 1-based
 * positions of the keys, ordered from largest to smallest, and uses the same pass limit as the
 * literal sort. Random keys with many ties, negative zero and infinity must give the same
 * permutation and flag, and must print nothing to the console. Equal keys and lists of zero or one
 * entry must give the identity with flag 0. A NaN key keeps every pass exchanging, so the pass
 * limit is reached and the cycle message goes to both log and console.
 */
#include "kalvor/model_file/isort.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

using common::Array1;
using kalvor::model_file::ISORT;

// The defining exchange sort with its pass limit, literally.
int literal_isort(const std::vector<double>& Y, std::vector<int>& IY) {
    const int N = int(Y.size());
    IY.resize(N);
    for (int i = 0; i < N; ++i) IY[i] = i + 1;
    // Fewer than two keys: the identity and flag 0, without any pass.
    if (N - 1 < 1) return 0;
    for (int pass = 1;; ++pass) {
        int ex = 0;
        for (int i = 0; i < N - 1; ++i) {
            // Only a smaller key before a larger one is swapped, so the order is descending and
            // ties keep their input order. Any comparison with NaN is false, so a NaN is swapped
            // on every visit.
            if (Y[IY[i] - 1] >= Y[IY[i + 1] - 1]) continue;
            std::swap(IY[i], IY[i + 1]);
            ++ex;
        }
        if (ex == 0) return 0;
        // The limit is checked only after a pass that still exchanged, so N + 1 passes are
        // allowed: 6 for five keys, the count in the message below.
        if (pass >= N + 1) return 1;
    }
}

struct Io {
    common::StringSink console, log;
    common::IoContext ctx{console, log};
};

TEST(Isort, EqualsLiteralExchangeSortOnRandomKeysWithTies) {
    std::mt19937 rng(7);
    for (int trial = 0; trial < 300; ++trial) {
        const int n = int(rng() % 60);
        std::vector<double> y(n);
        for (auto& v : y) v = double(int(rng() % 9)) - 4.0;  // many ties
        // A negative zero ties with the integer key 0 and must not pass it.
        if (trial % 5 == 0 && n > 0) y[rng() % n] = -0.0;
        if (trial % 7 == 0 && n > 0) y[rng() % n] = std::numeric_limits<double>::infinity();
        std::vector<int> want;
        const int wantFlag = literal_isort(y, want);
        Io io;
        Array1<int> iy;
        ASSERT_EQ(ISORT(y, iy, io.ctx), wantFlag);
        ASSERT_EQ(iy.vec(), want) << "trial " << trial;
        EXPECT_TRUE(io.console.lines().empty());
    }
}

TEST(Isort, EqualKeysAndShortListsGiveTheIdentityAndFlagZero) {
    for (int n : {0, 1, 4}) {
        Io io;
        std::vector<double> y(n, 2.5);
        Array1<int> iy;
        EXPECT_EQ(ISORT(y, iy, io.ctx), 0);
        ASSERT_EQ(iy.size(), n);
        for (int i = 1; i <= n; ++i) EXPECT_EQ(iy(i), i);
    }
}

TEST(Isort, NaNKeyReachesThePassLimitWithTheLiteralOrderAndMessage) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> y{3.0, nan, 1.0, 5.0, 2.0};
    std::vector<int> want;
    ASSERT_EQ(literal_isort(y, want), 1);
    Io io;
    Array1<int> iy;
    EXPECT_EQ(ISORT(y, iy, io.ctx), 1);
    EXPECT_EQ(iy.vec(), want);
    // Two blank lines precede the message, and it goes to both sinks.
    const std::vector<std::string> msg{"", "", " ***     6 CYCLES INSUFFICIENT: SUBR. ISORT ***"};
    EXPECT_EQ(io.log.lines(), msg);
    EXPECT_EQ(io.console.lines(), msg);
}

}  // namespace
