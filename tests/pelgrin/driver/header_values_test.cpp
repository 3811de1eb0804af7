/*
 * Tests two header parsers. CHECKHEADERDIPAZ reads dip, azimuth and configuration keys from one
 * header record into its output arguments and may rewrite the record in place. GETTIMESFROMSTRING
 * reads a list of channel times or widths into a 1000-entry array and returns a count. Each call
 * gets its own StringSink console and log, so warnings and error blocks can be compared line by
 * line. A fatal stop arrives as common::FatalStop, which the helper catches and records so the
 * test can go on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/arrays.hpp"
#include "common/io_context.hpp"
#include "pelgrin/driver/header_values.hpp"

using pelgrin::driver::CHECKHEADERDIPAZ;
using pelgrin::driver::GETTIMESFROMSTRING;
using Lines = std::vector<std::string>;

namespace {
// These three lines follow every fatal error block on the console.
const Lines kStopLines = {"  ", " Stopped on error", "  "};
// Dip and azimuth start with this value and keep it when no key sets them.
constexpr float kUnset = -999999.0f;
}  // namespace

TEST(CheckHeaderDipAz, KeysOfOneHeaderRecord) {
    // A record before and after the call, then the dip, azimuth, flag and configuration the call
    // should leave.
    struct Case {
        std::string record, recordAfter;
        float dip, az;
        int flag;
        std::string config;
    };
    // A DIPUP key is rewritten in place to "DIP:-" followed by the old value, padded with one
    // trailing blank to keep the length, and sets flag to -1. The table also shows the other
    // rules: DIPANGLE beats DIP in either order, and AZIMUTH beats AZ. The first of two DIP keys
    // counts. Keys match in any case. A CONFIG value is upper-cased and cut to 20 characters. A
    // value such as "75.5&" that is not wholly a number leaves dip unset.
    const std::vector<Case> cases = {
        {"DIPUP:60 AZ:10", "DIP:-60 AZ:10 ", -60.0f, 10.0f, -1, "PRE"},
        {"DIPUP:-60", "DIP:--60 ", -60.0f, kUnset, -1, "PRE"},
        {"x dipup:30 y", "x DIP:-30 y ", -30.0f, kUnset, -1, "PRE"},   // the rest keeps its case
        {"dip:45 azimuth:120 config:dh", "dip:45 azimuth:120 config:dh", 45.0f, 120.0f, 0, "DH"},
        {"DIP:-70 DIPANGLE:-65", "DIP:-70 DIPANGLE:-65", -65.0f, kUnset, 0, "PRE"},
        {"DIPANGLE:-65 DIP:-70", "DIPANGLE:-65 DIP:-70", -65.0f, kUnset, 0, "PRE"},
        {"AZ:10 AZIMUTH:20", "AZ:10 AZIMUTH:20", kUnset, 20.0f, 0, "PRE"},
        {"AZIMUTH:20 AZ:10", "AZIMUTH:20 AZ:10", kUnset, 20.0f, 0, "PRE"},
        {"DIP:10 DIP:20", "DIP:10 DIP:20", 10.0f, kUnset, 0, "PRE"},          // first occurrence counts
        {"HOLE:DH1 STN:5", "HOLE:DH1 STN:5", kUnset, kUnset, 0, "PRE"},
        {"DIPANGLE:30 AZIMUTH:200", "DIPANGLE:30 AZIMUTH:200", 30.0f, 200.0f, 0, "PRE"},   // no DIP: or AZ: inside
        {"CONFIG:DOWNHOLE_LOOP_WITH_A_LONG_NAME", "CONFIG:DOWNHOLE_LOOP_WITH_A_LONG_NAME", kUnset, kUnset, 0,
         "DOWNHOLE_LOOP_WITH_A"},
        {"DIP:75.5&", "DIP:75.5&", kUnset, kUnset, 0, "PRE"},   // "75.5&" is no number: warning
    };
    // Each case starts from unset dip and azimuth, flag 0 and "PRE", so the expected values show
    // only what the call changed.
    for (const auto& c : cases) {
        common::StringSink con, log;
        common::IoContext ctx{con, log};
        std::string rec = c.record;
        float dip = kUnset, az = kUnset;
        int flag = 0;
        std::string config = "PRE";
        CHECKHEADERDIPAZ(ctx, rec, dip, az, flag, config);
        EXPECT_EQ(rec, c.recordAfter) << c.record;
        // The record keeps its length in every case, including a DIPUP rewrite.
        EXPECT_EQ(rec.size(), c.record.size()) << c.record;
        EXPECT_EQ(dip, c.dip) << c.record;
        EXPECT_EQ(az, c.az) << c.record;
        EXPECT_EQ(flag, c.flag) << c.record;
        EXPECT_EQ(config, c.config) << c.record;
    }
}

// A key with nothing readable right after its colon, a leading blank included, prints a two-line
// warning that echoes the record. It changes nothing. Starting from 12, 34 and "FIXEDLOOP" makes
// any change visible.
TEST(CheckHeaderDipAz, EmptyOrUnreadableValueWarnsAndChangesNothing) {
    struct Case {
        std::string record, key;
    };
    const std::vector<Case> cases = {{"DIP:abc", "DIP:"}, {"DIP: 60", "DIP:"}, {"DIPUP: 60", "DIPUP:"},
                                     {"AZ:north", "AZ:"}, {"CONFIG: DH", "CONFIG:"}};
    for (const auto& c : cases) {
        common::StringSink con, log;
        common::IoContext ctx{con, log};
        std::string rec = c.record;
        float dip = 12.0f, az = 34.0f;
        int flag = 0;
        std::string config = "FIXEDLOOP";
        CHECKHEADERDIPAZ(ctx, rec, dip, az, flag, config);
        EXPECT_EQ(rec, c.record);
        EXPECT_EQ(dip, 12.0f);
        EXPECT_EQ(az, 34.0f);
        EXPECT_EQ(flag, 0);
        EXPECT_EQ(config, "FIXEDLOOP");
        EXPECT_EQ(con.lines(), (Lines{" >>>>> WARNING (CheckHeaderDipAz): no readable value after " + c.key +
                                          " in header record:",
                                      c.record}));
    }
}

namespace {

// Count starts at -7 and every entry at NaN, so a count or entry that the call leaves alone can be
// told apart. Stopped is set only for a stop with status 1.
struct TimesResult {
    int count = -7;
    common::Array1<float> times{1000, std::nanf("")};
    bool stopped = false;
    Lines console;
};

// The console is captured after the call whether it returned or threw.
TimesResult read_times(const std::string& record) {
    common::StringSink con, log;
    common::IoContext ctx{con, log};
    TimesResult r;
    try {
        GETTIMESFROMSTRING(ctx, record, r.times, r.count);
    } catch (const common::FatalStop& stop) {
        r.stopped = stop.status() == 1;
    }
    r.console = con.lines();
    return r;
}

// Builds a list of n entries, for example n = 3 gives "TIMES(MS)=1,2,3".
std::string list_of(int n) {
    std::string s = "TIMES(MS)=";
    for (int i = 1; i <= n; ++i) s += (i > 1 ? "," : "") + std::to_string(i);
    return s;
}

}  // namespace

// An empty entry between commas counts but leaves its slot NaN. "3*0.5" repeats 0.5 three times,
// and a blank separates like a comma. A slash ends the list and leaves the count at 1000, the
// array size, while keeping the entries read before it. "TIMES(MS)=" with nothing after it gives
// 0.
TEST(GetTimesFromString, CountsTheEntriesOfTheList) {
    struct Case {
        std::string record;
        int count;
        std::vector<float> head;   // leading entries; NaN = unchanged
    };
    const float nan = std::nanf("");
    const std::vector<Case> cases = {
        {"TIMES(MS)=0.1,0.2,0.3", 3, {0.1f, 0.2f, 0.3f, nan}},
        {"TIMES(MS)=0.1,,0.3", 3, {0.1f, nan, 0.3f, nan}},
        {"WIDTHS(MS)=3*0.5", 3, {0.5f, 0.5f, 0.5f, nan}},
        {"TIMES(MS)=0.1 0.2", 2, {0.1f, 0.2f, nan}},
        {"/TIMES 0.1,0.2", 1000, {nan, nan}},           // no "=": a leading slash ends the list at once
        {"TIMES(MS)=0.1,0.2/,0.5", 1000, {0.1f, 0.2f, nan}},
        {"TIMES(MS)=", 0, {nan}},
        {list_of(1000), 1000, {1.0f, 2.0f}},
    };
    for (const auto& c : cases) {
        const TimesResult r = read_times(c.record);
        ASSERT_FALSE(r.stopped) << c.record;
        EXPECT_EQ(r.count, c.count) << c.record;
        // The times array is indexed from 1, so entry i of the expected head is checked at i + 1.
        for (std::size_t i = 0; i < c.head.size(); ++i) {
            if (std::isnan(c.head[i]))
                EXPECT_TRUE(std::isnan(r.times(std::ptrdiff_t(i + 1)))) << c.record << " entry " << i + 1;
            else
                EXPECT_EQ(r.times(std::ptrdiff_t(i + 1)), c.head[i]) << c.record << " entry " << i + 1;
        }
    }
    // Exactly 1000 entries fit, and the last one lands at index 1000.
    EXPECT_EQ(read_times(list_of(1000)).times(1000), 1000.0f);
}

// 1001 entries, or 1000 followed by an empty entry and another, stop with status 1, as does an
// entry that is not a number. The error block gives the reason, echoes the record and ends with
// the common stop lines.
TEST(GetTimesFromString, TooManyEntriesOrAnUnreadableEntryStops) {
    struct Case {
        std::string record, why;
    };
    const std::vector<Case> cases = {
        {list_of(1001), "       More than 1000 channel times or widths in the record:"},
        {list_of(1000) + ",,7", "       More than 1000 channel times or widths in the record:"},
        {"TIMES(MS)=0.1,x", "       A channel time or width does not read as a number in the record:"},
    };
    for (const auto& c : cases) {
        const TimesResult r = read_times(c.record);
        EXPECT_TRUE(r.stopped) << c.why;
        Lines want = {"  ", " >>>>> ERROR (GetTimesFromString):", c.why, c.record, " Leaving now..."};
        want.insert(want.end(), kStopLines.begin(), kStopLines.end());
        EXPECT_EQ(r.console, want);
    }
}
