/*
 * Checks the in-place character maps: the comma maps add the number of commas they replaced to a
 * running count, the one-for-one maps keep the string length, and the blank-collapsing map moves
 * the freed blanks to the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text/char_maps.hpp"

using namespace common::text;

TEST(TextCharMaps, CountingCommaMapsAddToTheCount) {
    std::string s = "A,B,C";
    int count = 5;
    REPLACECOMMASWITHUNDERSCORES(s, count);
    EXPECT_EQ(s, "A_B_C");
    // "A,B,C" has two commas, so the count goes from 5 to 7; ",X,," then adds three more, giving
    // 10.
    EXPECT_EQ(count, 7);
    s = ",X,,";
    REPLACECOMMASWITHSPACES(s, count);
    EXPECT_EQ(s, " X  ");
    EXPECT_EQ(count, 10);
}

TEST(TextCharMaps, OneForOneMapsCoverTheWholeDeclaredLength) {
    struct Case {
        // Each map under test takes the string by reference and changes it in place.
        void (*map)(std::string&);
        std::string in, out;
    };
    const std::vector<Case> cases = {
        {REPLACETABSWITHSPACES, "A\tB\t", "A B "},
        {REPLACESPACESWITHCOMMAS, "A B   ", "A,B,,,"},
        {REPLACESPACESWITHCOMMAS, "A B", "A,B"},
        {REPLACESPACESWITHUNDERSCORES, " L 1  ", "_L_1__"},
        {REPLACEUNDERSCORESWITHSPACES, "_A__B", " A  B"},
        {REPLACEMULTISPACESWITHONESPACE, "   A  B", " A B   "},
        {REPLACEMULTISPACESWITHONESPACE, "A    B C   ", "A B C      "},
        {REPLACEMULTISPACESWITHONESPACE, "     ", "     "},
        {REPLACEMULTISPACESWITHONESPACE, "A\t\tB  ", "A\t\tB  "},   // TAB is not a blank
    };
    for (const auto& c : cases) {
        std::string s = c.in;
        c.map(s);
        EXPECT_EQ(s, c.out) << "[" << c.in << "]";
    }
}

TEST(TextCharMaps, CountCharIgnoresTrailingBlanks) {
    // Only the two blanks inside the text count, not the three at its end.
    EXPECT_EQ(COUNTCHARINSTRING("EAST NORTH RL   ", " "), 2);
    EXPECT_EQ(COUNTCHARINSTRING(" A,B,C,", ","), 3);
    EXPECT_EQ(COUNTCHARINSTRING("ABC", ""), 0);
}
