/*
 * Tests splitting a record into items at runs of a delimiter, and two small counting routines.
 * Leading delimiters give an empty first item, trailing ones give no item, and text without the
 * delimiter gives no items at all.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/io_context.hpp"
#include "pelgrin/driver/split_record.hpp"

using Items = std::vector<std::string>;

TEST(SplitStringOnDelimiter, ItemsAtRunsOfTheDelimiter) {
    const std::string word25(25, 'Q');
    struct Case {
        std::string text, delim;
        Items items;
    };
    const std::vector<Case> cases = {
        {"EAST NORTH RL CH1", " ", {"EAST", "NORTH", "RL", "CH1"}},
        {"EAST    NORTH RL     ", " ", {"EAST", "NORTH", "RL"}},
        {" A B", " ", {"", "A", "B"}},
        {"WORD", " ", {}},
        {"X", " ", {}},
        {"", " ", {}},
        {word25 + " 12.5", " ", {word25, "12.5"}},
        {"A,,B", ",", {"A,", "B"}},
    };
    for (const auto& c : cases) {
        // The output starts non-empty, so each case also checks that earlier items are replaced
        // rather than appended to.
        Items sub = {"left", "over"};
        pelgrin::driver::SPLITSTRINGONDELIMITER(c.text, c.delim, sub);
        EXPECT_EQ(sub, c.items) << "[" << c.text << "]";
    }
}

TEST(SplitStringOnDelimiter, UncalledCountingRoutines) {
    int n = -1;
    pelgrin::driver::COUNTCOLUMNNAMES("EAST NORTH RL   ", n);
    // Trailing blanks after three names still give a count of 2.
    EXPECT_EQ(n, 2);
    common::StringSink con, log;
    common::IoContext ctx{con, log};
    // This routine only prints the banner checked below.
    pelgrin::driver::COUNTUNIQUE_EN_COORDS(ctx);
    const std::string bar = "      ######################################";
    EXPECT_EQ(con.lines(), (Items{bar, bar, "       STILL TO DO;", "      (development work in progress!)",
                                  "       count number of unique E,N here", bar, bar}));
}
