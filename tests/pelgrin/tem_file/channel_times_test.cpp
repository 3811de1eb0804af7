/*
 * Tests the times records. READTIMESSTRING takes the first and second /TIMES... records in order,
 * GETCHANNELS parses a record into channel times in seconds, and CONVERTTIMESFROMSTARTEND rewrites
 * a /TIMESSTART, /TIMESEND pair as centre and width records. channels_of passes a record through
 * READTIMESSTRING as the first record before parsing it, so it also tests what READTIMESSTRING
 * stores. The tests cover separators, empty and NaN-ended lists, malformed lists that stop with a
 * getChannels error block, and the kind and order of the records. They also cover the
 * single-precision arithmetic of the start/end conversion and its count limits.
 */
#include "pelgrin/tem_file/channel_times.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "common/text/case_conversion.hpp"
#include "tem_test_support.hpp"

using namespace pelgrin::tem_file;
using namespace pelgrin::tem_file::testing;

namespace {

// A times record passed through READTIMESSTRING as the first record, then read.
common::Array1<double> channels_of(Console& con, std::string record) {
    std::string t, w;
    int n = 0;
    bool se = false;
    // READTIMESSTRING stores the record in t and counts the records read so far in n.
    READTIMESSTRING(con.ctx, record, t, w, n, se);
    EXPECT_EQ(n, 1);
    common::Array1<double> ch;
    // The channels are parsed from the copy stored in t, not from the caller's string.
    GETCHANNELS(con.ctx, t, ch);
    return ch;
}

// Gives "/TIMES(MS)=1,2,...,n". A list of 999 values is accepted, while 1000 stops.
std::string values_record(int n) {
    std::ostringstream s;
    s << "/TIMES(MS)=";
    for (int i = 1; i <= n; ++i) s << (i > 1 ? "," : "") << i;
    return s.str();
}

}  // namespace

TEST(TimesRecords, AnySeparatorGivesTheSameChannelsInSeconds) {
    // Commas, blanks, underscores and mixed comma, blank and tab all separate the values, and the
    // lower-case "Times(ms)" is accepted.
    for (const char* r : {"/TIMES(MS)=0.1,0.2,0.4", "/Times(ms)=0.1 0.2 0.4", "/TIMES(MS)=0.1_0.2_0.4",
                          "/Times(ms)=0.1, 0.2\t0.4"}) {
        Console con;
        const auto ch = channels_of(con, r);
        ASSERT_EQ(ch.size(), 3) << r;
        // The value 0.1 ms must come back exactly as the double 0.1*0.001 s.
        EXPECT_EQ(ch(1), 0.1 * 0.001) << r;
        EXPECT_EQ(ch(2), 0.2 * 0.001) << r;
        EXPECT_EQ(ch(3), 0.4 * 0.001) << r;
    }
    Console con;
    // An empty list gives zero channels without an error.
    EXPECT_EQ(channels_of(con, "/TIMES(MS)=").size(), 0);
    // A trailing NaN ends the list at two channels, whereas a NaN in the middle stops (see the
    // cases below).
    EXPECT_EQ(channels_of(con, "/TIMES(MS)=0.1,0.2,NaN").size(), 2);
    EXPECT_EQ(channels_of(con, values_record(999)).size(), 999);
    EXPECT_TRUE(con.lines().empty());
}

TEST(TimesRecords, MalformedListsStop) {
    struct Case {
        std::string record;
        std::string line;  // explanation line
    };
    // A blank right after "=" makes channel 1 not a number. NaN or Inf inside the list, and 1e400,
    // which overflows a double, are flagged at their channel number. A trailing letter cannot be
    // converted, and 1000 values exceed the limit of 999.
    const std::vector<Case> cases = {
        {"/TIMES(MS)= 0.1 0.2", common::fio::freeLine("      Channel is not a number", 1)},
        {"/TIMES(MS)=0.1,NaN,0.3", common::fio::freeLine("      Channel is not a number", 2)},
        {"/TIMES(MS)=0.1,Inf,0.3", common::fio::freeLine("      Channel is not a number", 2)},
        {"/TIMES(MS)=0.1,0.2,1e400", common::fio::freeLine("      Channel is not a number", 3)},
        {"/TIMES(MS)=0.1X", "       Could not convert channel to numerical value"},
        {values_record(1000), common::fio::freeLine("      Number of channels exceeds", 999)},
    };
    for (const auto& c : cases) {
        Console con;
        const auto lines = expect_stop(con, [&] { channels_of(con, c.record); });
        ASSERT_EQ(lines.size(), 7u) << c.record;
        EXPECT_EQ(lines[1], " >>>>> ERROR (getChannels@m_TemFile):");
        EXPECT_EQ(lines[2].substr(0, c.line.size()), c.line) << c.record;
        EXPECT_EQ(lines[4], " Leaving now...");
    }
    Console con;
    common::Array1<double> ch;
    // Without "=" after the tag, GETCHANNELS stops with a format error.
    const auto lines = expect_stop(con, [&] { GETCHANNELS(con.ctx, "/TIMES(MS) 0.1", ch); });
    EXPECT_EQ(lines[2], "       Channels not in format \"/TIMES(ms)=\"");
}

TEST(TimesRecords, KindAndOrderOfTheTwoRecords) {
    {
        Console con;
        // A /TIMESWIDTH record cannot come first.
        std::string r = "/TIMESWIDTH(ms)=0.1", t, w;
        int n = 0;
        bool se = true;
        const auto lines = expect_stop(con, [&] { READTIMESSTRING(con.ctx, r, t, w, n, se); });
        // The block echoes the offending record upper-cased, with one leading blank.
        const std::vector<std::string> expected = {
            "", " >>>>> ERROR reading Times",
            "       The first Times record should be /TIMES or /TIMESSTART.",
            "       Times are either missing or misplaced.", "",
            "       The record read contains the following;",
            " (the display may show different delimiters, and text converted to upper case)", "",
            " /TIMESWIDTH(MS)=0.1", "", "       Please edit the data file, then re-run.", "",
            " Leaving now...", "", "", ""};
        EXPECT_EQ(lines, expected);
    }
    {
        Console con;
        // Two /TIMES records in a row stop, because the second must be /TIMESWIDTH or /TIMESEND.
        std::string r1 = "/TIMES(ms)=1", r2 = "/TIMES(ms)=2", t, w;
        int n = 0;
        bool se = false;
        READTIMESSTRING(con.ctx, r1, t, w, n, se);
        const auto lines = expect_stop(con, [&] { READTIMESSTRING(con.ctx, r2, t, w, n, se); });
        EXPECT_EQ(lines[2], "       The second Times record should be /TIMESWIDTH or /TIMESEND,");
        EXPECT_EQ(lines[3], "       and should occur immediately after the first Times record.");
    }
    struct Case {
        const char *first, *second, *third;
        bool startEnd;
    };
    // se follows the kind of the second record: /TIMESEND sets it and /TIMESWIDTH clears it. In
    // the third case, a further /TIMESEND is upper-cased in place and still leaves se true, while
    // n stays 2 and t and w keep the first two records.
    for (const Case& c : std::vector<Case>{{"/TIMES(ms)=1", "/TIMESEND(ms)=2", nullptr, true},
                                           {"/TIMESSTART(ms)=1", "/TIMESWIDTH(ms)=2", nullptr, false},
                                           {"/TIMES(ms)=1", "/TIMESWIDTH(ms)=2", "/TIMESEND(ms)=9", true}}) {
        Console con;
        std::string t, w, r1 = c.first, r2 = c.second;
        int n = 0;
        bool se = false;
        READTIMESSTRING(con.ctx, r1, t, w, n, se);
        READTIMESSTRING(con.ctx, r2, t, w, n, se);
        if (c.third) {
            std::string r3 = c.third;
            READTIMESSTRING(con.ctx, r3, t, w, n, se);
            EXPECT_EQ(r3, "/TIMESEND(MS)=9");
        }
        EXPECT_EQ(n, 2);
        EXPECT_EQ(se, c.startEnd) << c.first << " " << c.second;
        EXPECT_EQ(t, common::text::TOUPPERCASE(c.first));
        EXPECT_EQ(w, common::text::TOUPPERCASE(c.second));
    }
}

TEST(StartEndTimes, CentresAndWidthsInSinglePrecision) {
    Console con;
    std::string t = "/TIMESSTART(MS)=0.1,0.3", w = "/TIMESEND(MS)=0.3,0.5";
    // The start/end pair is rewritten in place as a /TIMES(MS)= centre record and a
    // /TIMESWIDTH(MS)= width record.
    CONVERTTIMESFROMSTARTEND(con.ctx, "a.tem", t, w);
    common::Array1<double> c, d;
    GETCHANNELS(con.ctx, t, c);
    GETCHANNELS(con.ctx, w, d);
    // The expectations are worked out in float, because the conversion's values match float
    // arithmetic: the centre is (s+e)*0.5f and the width is e-s.
    const float s1 = 0.1f, s2 = 0.3f, e1 = 0.3f, e2 = 0.5f;
    ASSERT_EQ(c.size(), 2);
    ASSERT_EQ(d.size(), 2);
    // The rebuilt records read back to the same floats.
    EXPECT_EQ(float(c(1) * 1000.0), (s1 + e1) * 0.5f);
    EXPECT_EQ(float(c(2) * 1000.0), (s2 + e2) * 0.5f);
    EXPECT_EQ(float(d(1) * 1000.0), e1 - s1);
    EXPECT_EQ(float(d(2) * 1000.0), e2 - s2);
    // The float sum 0.3f - 0.1f gives 0.20000002f, not 0.2, and the width keeps that rounding.
    EXPECT_EQ(e1 - s1, 0.20000002f);
    EXPECT_EQ(t.substr(0, 11), "/TIMES(MS)=");
    EXPECT_EQ(w.substr(0, 16), "/TIMESWIDTH(MS)=");
    EXPECT_EQ(c(1), 0.2 * 0.001);  // the centre 0.2 is written as the decimal 0.2
}

TEST(StartEndTimes, BinaryExactPairEqualsCentreWidthForm) {
    Console con;
    std::string t = "/TIMESSTART(MS)=0.125,0.25,0.5,1.0", w = "/TIMESEND(MS)=0.25,0.5,1.0,2.0";
    // Every value here is binary exact. For example, a start of 0.125 and an end of 0.25 give a
    // centre of 0.1875 and a width of 0.125.
    CONVERTTIMESFROMSTARTEND(con.ctx, "a.tem", t, w);
    common::Array1<double> c1, w1, c2, w2;
    GETCHANNELS(con.ctx, t, c1);
    GETCHANNELS(con.ctx, w, w1);
    GETCHANNELS(con.ctx, "/TIMES(MS)=0.1875,0.375,0.75,1.5", c2);
    GETCHANNELS(con.ctx, "/TIMESWIDTH(MS)=0.125,0.25,0.5,1.0", w2);
    ASSERT_EQ(c1.size(), 4);
    for (int i = 1; i <= 4; ++i) {
        // memcmp checks that the converted records parse bit-for-bit the same as the hand-written
        // centre and width records.
        EXPECT_EQ(std::memcmp(&c1(i), &c2(i), sizeof(double)), 0) << i;
        EXPECT_EQ(std::memcmp(&w1(i), &w2(i), sizeof(double)), 0) << i;
    }
}

TEST(StartEndTimes, CountAndMalformedListsStop) {
    {
        Console con;
        std::string t = "/TIMESSTART(MS)=1,2,3", w = "/TIMESEND(MS)=2,3,4,5";
        // Start and end lists of different lengths (3 and 4) stop with both counts printed.
        const auto lines = expect_stop(con, [&] { CONVERTTIMESFROMSTARTEND(con.ctx, "a.tem", t, w); });
        const std::vector<std::string> expected = {
            "", " >>>>> ERROR", common::fio::freeLine("      Number of times on the /TIMESSTART record =", 3),
            common::fio::freeLine("      Number of times on the /TIMESEND   record =", 4),
            "       The numbers should be the same.", "", " Leaving now...", ""};
        EXPECT_EQ(lines, expected);
    }
    {
        Console con;
        std::string t = values_record(201), w = values_record(201);
        // Either list over 200 values stops. The file name is printed in two parts, "/d/a.tem"
        // becoming the file "a.tem" and the path "/d/".
        const auto lines = expect_stop(con, [&] { CONVERTTIMESFROMSTARTEND(con.ctx, "/d/a.tem", t, w); });
        const std::vector<std::string> expected = {
            "", " >>>>> ERROR", common::fio::freeLine("      Number of times on the /TIMESSTART record exceeds", 200),
            " File: a.tem", " Path: /d/", "", " Leaving now...", ""};
        EXPECT_EQ(lines, expected);
    }
    {
        Console con;
        // A valid start list of 2 values does not save an end list of 201; the end count is
        // reported.
        std::string t = values_record(2), w = values_record(201);
        const auto lines = expect_stop(con, [&] { CONVERTTIMESFROMSTARTEND(con.ctx, "a.tem", t, w); });
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[2], common::fio::freeLine("      Number of times on the /TIMESEND   record exceeds", 200));
    }
    // A malformed start or end list stops like a malformed channel list.
    struct Case {
        std::string start, end, line;
    };
    // A missing first value, a NAN inside the list, a trailing letter or a missing "=" all stop
    // through getChannels. The format message names "/TIMES(ms)=" even for a /TIMESSTART record.
    const std::vector<Case> cases = {
        {"/TIMESSTART(MS)=,0.1,0.2", "/TIMESEND(MS)=0.2,0.3", common::fio::freeLine("      Channel is not a number", 1)},
        {"/TIMESSTART(MS)=0.1,NAN,0.3", "/TIMESEND(MS)=0.2,0.3,0.4", common::fio::freeLine("      Channel is not a number", 2)},
        {"/TIMESSTART(MS)=0.1,0.2", "/TIMESEND(MS)=0.2,0.3X", "       Could not convert channel to numerical value"},
        {"/TIMESSTART(MS)0.1,0.2", "/TIMESEND(MS)=0.2,0.3", "       Channels not in format \"/TIMES(ms)=\""},
    };
    for (const auto& c : cases) {
        Console con;
        std::string t = c.start, w = c.end;
        const auto lines = expect_stop(con, [&] { CONVERTTIMESFROMSTARTEND(con.ctx, "a.tem", t, w); });
        ASSERT_EQ(lines.size(), 7u) << c.start << " " << c.end;
        EXPECT_EQ(lines[1], " >>>>> ERROR (getChannels@m_TemFile):");
        EXPECT_EQ(lines[2].substr(0, c.line.size()), c.line) << c.start << " " << c.end;
    }
}
