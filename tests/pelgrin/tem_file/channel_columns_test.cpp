/*
 * Tests the two channel-column counters, GETNRCHN_BRIN and GETNRCHN, on data column header
 * records. The first test traces good records and checks both the count and its three-character
 * text. The second drives records that must stop, and checks the lines of the error block they
 * print. The third checks the earlier counter, which upper-cases the record in place. Each case
 * gets its own Console, so lines never carry over between cases.
 */
#include "pelgrin/tem_file/channel_columns.hpp"

#include <gtest/gtest.h>

#include "tem_test_support.hpp"

using namespace pelgrin::tem_file;
using namespace pelgrin::tem_file::testing;

namespace {
// Builds "STN CH1 CH2 ... CHn". With n = 1000 the count no longer fits the three-character text,
// which is then expected as "***" while n still holds 1000.
std::string channel_names(int n) {
    std::string s = "STN";
    for (int i = 1; i <= n; ++i) s += " CH" + std::to_string(i);
    return s;
}
}  // namespace

TEST(ChannelColumns, CountsTheChannelsThatFollowCh1) {
    struct Case {
        std::string record;
        int count;
        std::string text;
    };
    // The cases show the rules. Counting starts at CH1 and ignores the columns before it. It ends
    // at the first word that is not a channel, such as TIME or CHX. CH02 and CH3.0 read as
    // channels 2 and 3, and XCH3 still counts as channel 3.
    const std::vector<Case> cases = {
        {"STN COMP CH1 CH2 CH3", 3, "  3"},
        {"STN CH1 CH2 TIME CH3 CH4", 2, "  2"},
        {"STN CH1 CH2 CHX", 2, "  2"},
        {"STN CH1 CH2 XCH3", 3, "  3"},
        {"STN CH1 CH02 CH3.0", 3, "  3"},
        {"STN CH1", 1, "  1"},
        {channel_names(1000), 1000, "***"},
    };
    for (const auto& c : cases) {
        Console con;
        std::string text;
        // n starts at -1, so a call that left n untouched could not pass for a count.
        int n = -1;
        GETNRCHN_BRIN(con.ctx, c.record, text, n);
        // Only the first 40 characters are shown on failure, which keeps the 1000-channel record
        // readable.
        EXPECT_EQ(n, c.count) << c.record.substr(0, 40);
        EXPECT_EQ(text, c.text) << c.record.substr(0, 40);
        // A good record prints nothing at all.
        EXPECT_TRUE(con.lines().empty());
    }
}

TEST(ChannelColumns, RefusesOnTimeMissingAndDisorderedColumns) {
    struct Case {
        std::string record;
        std::string line;  // third line of the block
        bool order;        // the order error, with its two numbers
        float last, next;
    };
    // A gap (CH1 then CH3) or a fraction (CH2.5) is an order error that reports the last good and
    // the suspect channel number. A PP column is refused as an on-time channel. A record that
    // lacks CH1, or that starts with it, cannot find CH1.
    const std::vector<Case> cases = {
        {"STN CH1 CH3", "       Channel columns header problem.", true, 1.0f, 3.0f},
        {"STN CH1 CH2.5", "       Channel columns header problem.", true, 1.0f, 2.5f},
        {"STATION PP CH1 CH2", "       An on-time channel was found (with negative delay time).", false, 0, 0},
        {"CH1 CH2", "       Cannot find CH1 in data column header record.", false, 0, 0},
        {"STN C1 C2", "       Cannot find CH1 in data column header record.", false, 0, 0},
        {"STN CH2 CH3", "       Cannot find CH1 in data column header record.", false, 0, 0},
    };
    for (const auto& c : cases) {
        Console con;
        std::string text;
        int n = 0;
        const auto lines = expect_stop(con, [&] { GETNRCHN_BRIN(con.ctx, c.record, text, n); });
        // At least six lines are needed so that lines[4] and lines[5] exist for the order cases.
        ASSERT_GE(lines.size(), 6u) << c.record;
        EXPECT_EQ(lines[1], " >>>>> ERROR (GetNrChn_Brin@m_TemFile):");
        EXPECT_EQ(lines[2], c.line) << c.record;
        if (c.order) {
            EXPECT_EQ(lines[4], common::fio::freeLine("      the last correct channel number read was :", c.last));
            EXPECT_EQ(lines[5], common::fio::freeLine("      the channel number read next is suspect  :", c.next));
        }
        // Whatever its length, the block ends with " Leaving now..." three lines before the end.
        EXPECT_EQ(lines[lines.size() - 3], " Leaving now...");
    }
    Console con;
    std::string text;
    int n = 0;
    const auto lines = expect_stop(con, [&] { GETNRCHN_BRIN(con.ctx, "CH1 CH2", text, n); });
    EXPECT_EQ(lines[5], "       CH1 CH2");
}

TEST(ChannelColumns, EarlierCounterTakesTheLastTwoDigitChannel) {
    Console con;
    std::string rec = "stn ch1 ch2 ch3", text;
    int n = 0;
    GETNRCHN(con.ctx, rec, text, n);
    EXPECT_EQ(rec, "STN CH1 CH2 CH3");
    EXPECT_EQ(n, 3);
    EXPECT_EQ(text, " 3");
    // Any output that GETNRCHN gives for a good record must be debug lines; the loop also passes
    // when nothing is printed.
    for (const auto& l : con.lines()) EXPECT_NE(l.find("DEBUG>"), std::string::npos);  // word count
    Console con2;
    std::string pp = "STN PP CH1";
    // The on-time PP column stops this counter too, and the error names its own routine.
    const auto lines = expect_stop(con2, [&] { GETNRCHN(con2.ctx, pp, text, n); });
    EXPECT_EQ(lines[1], " >>>>> ERROR (GetNrChn@m_TemFile):");
}
