#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text/search.hpp"

using namespace common::text;

TEST(TextSearch, SearchStrTable) {
    struct Case {
        std::string text, needle;
        bool backwards;
        int want;
    };
    const std::vector<Case> cases = {
        {"A\\B\\C", "\\", true, 4},
        {"A\\B\\C", "\\", false, 2},
        {"ABC", "\\", false, 0},
        {"ABC", "\\", true, 0},
        {"XABAB", "AB", true, 5},   // backwards: the END of the last match
        {"XABAB", "AB", false, 2},
        {"AB", "ABC", false, 0},    // needle longer than the text
        {"AB   ", "ABC  ", true, 0},
        {"ABC", "   ", false, 1},   // blank needle matches at once
        {"ABC  ", "", true, 3},     // backwards at the trimmed length
        {"QX Y", " X", false, 2},   // left-adjusted needle: "X " matches X and a blank
        {"QXY", " X", false, 0},
        {"abc", "B", false, 0},     // case matters
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SEARCHSTR(c.text, c.needle, c.backwards), c.want) << c.text << " / " << c.needle;
        EXPECT_EQ(STRSEARCH(c.text, c.needle, c.backwards), c.want) << c.text << " / " << c.needle;
    }
}

TEST(TextSearch, SearchStrSpcUsesTheFullNeedleAndReachesIntoTrailingBlanks) {
    EXPECT_EQ(SEARCHSTRSPC("CH1", "CH "), 0);
    EXPECT_EQ(SEARCHSTRSPC("CH 1", "CH "), 1);
    EXPECT_EQ(SEARCHSTRSPC("A CH    ", "CH "), 3);   // the window reaches into the padding
    EXPECT_EQ(SEARCHSTRSPC("A CH", "CH "), 0);       // unpadded text: no window holds the blank
    EXPECT_EQ(SEARCHSTRSPC("CH1 CH2", "CH", true), 6);
}

TEST(TextSearch, FindStrElement) {
    const std::vector<std::string> names = {"EAST", "X", "  NORTH  "};
    EXPECT_EQ(FINDSTRELEMENT(names, " X"), 2);
    EXPECT_EQ(FINDSTRELEMENT(names, "NORTH"), 3);
    EXPECT_EQ(FINDSTRELEMENT(names, "x"), -1);
    EXPECT_EQ(FINDSTRELEMENT(std::vector<std::string>{}, "X"), -1);
}

TEST(TextSearch, SearchAllStrSkipsTheLastStartAndKeepsLaterElements) {
    std::vector<int> idx = {9, 9, 9};
    SEARCHALLSTR(idx, "ABXAB", "AB");  // g - f = 3: the match at 4 is not examined
    EXPECT_EQ(idx, (std::vector<int>{1, 9, 9}));
    idx = {7};
    SEARCHALLSTR(idx, "ABAB ", "ABAB");  // f = g: nothing found
    EXPECT_EQ(idx, (std::vector<int>{7}));
    idx.clear();
    SEARCHALLSTR(idx, "ABABABX", "AB");
    EXPECT_EQ(idx, (std::vector<int>{1, 3, 5}));
}
