// One long generated survey line, converted by the built program: its stations, repeat
// groups and averaged moments against what the generator put into it, so that a change that
// loses, merges or splits stations of a long line fails.
#include <cmath>
#include <sstream>

#include "end_to_end_support.hpp"

using namespace pelgrin_driver_test;

namespace {

constexpr int kStations = 1200;  // 10 m apart along the line

// Station s: one reading of X, Y and Z with the constant decay v(s) = 1 + s mod 5. Every 7th
// station (s mod 7 = 3) is read again at the same place, and every 11th (s mod 11 = 5) again
// 0.6 m further on (within the 1 m tolerance), each time with v + 2: the repeat group
// averages them. Every 13th (s mod 13 = 8) has one more Z reading 4 m further on: a
// station of its own that only Z reads, so it is no output row.
struct Generated {
    TemFile tem;
    int readings = 0, extraZ = 0;
    // The averaged value of station s: v once and v + 2 for each repeat.
    double value(int s) const {
        const int repeats = (s % 7 == 3 ? 1 : 0) + (s % 11 == 5 ? 1 : 0);
        return 1.0 + s % 5 + 2.0 * repeats / (1 + repeats);
    }

    Generated() {
        tem.keywords = {"CONFIG:MOVINGLOOP LSIDE:100 CURRENT:1 RXAREA:1 UNITS:nT/s", " LINE:L1"};
        tem.times = {0.1, 0.2, 0.4, 0.8, 1.6};
        tem.widths = {0.1, 0.1, 0.3, 0.5, 1.1};
        tem.columns = "STATION EAST NORTH RL COMPONENT CH1 CH2 CH3 CH4 CH5";
        auto add = [&](int s, double east, const char* comp, double v) {
            std::ostringstream r;
            r.precision(10);
            r << 100 + 10 * s << ' ' << east << " 5000 100 " << comp;
            for (int c = 0; c < 5; ++c) r << ' ' << v;
            tem.data.push_back(r.str());
            ++readings;
        };
        for (int s = 0; s < kStations; ++s) {
            const double east = 1000.0 + 10.0 * s, v = 1.0 + s % 5;
            for (const char* c : {"X", "Y", "Z"}) add(s, east, c, v);
            if (s % 7 == 3)
                for (const char* c : {"X", "Y", "Z"}) add(s, east, c, v + 2.0);
            if (s % 11 == 5)
                for (const char* c : {"X", "Y", "Z"}) add(s, east + 0.6, c, v + 2.0);
            if (s % 13 == 8) {
                add(s, east + 4.0, "Z", 50.0);
                ++extraZ;
            }
        }
    }
};

}  // namespace

TEST(LongLine, StationsAndRepeatGroupsAsGenerated) {
    const Generated g;
    ASSERT_GT(g.readings, 4000);
    RunFolder f("long_line");
    Lines mom;
    const ProgramRun r = f.convert(g.tem, {}, mom, "long.tem");
    ASSERT_EQ(r.status, 0);

    // Every component keeps one averaged reading per station it reads.
    auto used = [&](const std::string& text) {
        for (const auto& l : r.console)
            if (const auto p = l.find(text); p != std::string::npos) return std::atoi(l.c_str() + p + text.size());
        return -1;
    };
    EXPECT_EQ(used("no. of X or U component records used:"), kStations);
    EXPECT_EQ(used("no. of Y or V component records used:"), kStations);
    EXPECT_EQ(used("no. of Z or A component records used:"), kStations + g.extraZ);
    EXPECT_EQ(read_file(f.path() / "temp_proxystation_list.txt").size(), std::size_t(1 + 3 * kStations + g.extraZ));

    // One output row per station, in line order, each the average of its repeat group: the
    // moment of a constant decay is proportional to its value.
    const auto rows = moment_rows(mom);
    ASSERT_EQ(rows.size(), std::size_t(kStations));
    const int x = moment_column(mom, "RLX"), z = moment_column(mom, "RLZ");
    ASSERT_GE(x, 0);
    ASSERT_GE(z, 0);
    const double unit = rows[0][std::size_t(x)] / g.value(0);
    for (int s = 0; s < kStations; ++s) {
        EXPECT_EQ(rows[std::size_t(s)][0], 1000.0 + 10.0 * s) << s;
        EXPECT_NEAR(rows[std::size_t(s)][std::size_t(x)], unit * g.value(s), 1e-9 * std::fabs(unit) * 10) << s;
        EXPECT_NEAR(rows[std::size_t(s)][std::size_t(z)], unit * g.value(s), 1e-9 * std::fabs(unit) * 10) << s;
    }
}
