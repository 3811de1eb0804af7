/*
 * Tests word counting on space-separated text, where runs of spaces and leading or trailing blanks
 * add no words, and tests comma replacement.
 */
#include <gtest/gtest.h>

#include "sorvane/passes/words.hpp"

using namespace sorvane::passes;

TEST(SorvaneWords, CountAndCommas) {
    struct Case {
        std::string text;
        int words;
    } cases[] = {{"1.5 2.5 3", 3}, {"12.5    3.0      7", 3}, {"", 0}, {"     ", 0}, {"7", 1}, {"  7  ", 1},
                 {"a  b   c  ", 3}};
    for (const auto& c : cases) EXPECT_EQ(NUMBEROFWORDS(c.text, " "), c.words) << "[" << c.text << "]";
    // Each comma becomes one space, so ",," leaves two spaces and the length is unchanged.
    std::string s = "1,2,,3";
    REPLACECOMMASWITHSPACES(s);
    EXPECT_EQ(s, "1 2  3");
}
