/*
 * Checks case conversion, delimiter counting and string splitting. The case maps change only ASCII
 * letters and drop trailing blanks. The delimiter routines count a run of delimiters once, at its
 * last character, and ignore one at the last non-blank character. The split routines return the
 * parts between those positions; a part can be cut to a given length.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text/case_conversion.hpp"
#include "common/text/split.hpp"

using namespace common::text;
using Parts = std::vector<std::string>;

TEST(TextCase, UpperAndLower) {
    struct Case {
        std::string in, upper, lower;
    };
    const std::vector<Case> cases = {
        {"ab1 c  ", "AB1 C", "ab1 c"},
        {"\xC3\xA9", "\xC3\xA9", "\xC3\xA9"},   // an accented letter is left alone
        {"     ", "", ""},
        {"  Mixed\tCase ", "  MIXED\tCASE", "  mixed\tcase"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TOUPPERCASE(c.in), c.upper);
        EXPECT_EQ(TOLOWERCASE(c.in), c.lower);
    }
}

TEST(TextSplit, DelimiterCountsAndPositions) {
    struct Case {
        std::string text, delim;
        int count;
        std::vector<int> idx;
    };
    const std::vector<Case> cases = {
        {"A,B,", ",", 1, {2}},       // a delimiter at the last non-blank character never counts
        {",A", ",", 1, {1}},         // a leading one does
        {"A,,B,,,C", ",", 2, {3, 7}},// a run counts once, at its last character
        {"A  B C  ", " ", 2, {3, 5}},
        {"A,B", ",,", 0, {}},        // two non-blank characters never match
        {"A", ",", 0, {}},
        {"", " ", 0, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NROFDELIMITERS(c.text, c.delim), c.count) << c.text;
        EXPECT_EQ(IDXOFDELIMITERS(c.text, c.delim), c.idx) << c.text;
    }
}

TEST(TextSplit, SplitStringTable) {
    struct Case {
        std::string text, delim;
        Parts parts;
    };
    const std::vector<Case> cases = {
        {"ABC", ",", {}},
        {"A, B, C", ",", {"A", " B", "C"}},      // a middle part keeps its leading blank
        {"A,B,,C", ",", {"A", "B,", "C"}},
        {"  AB CD", " ", {"", "AB", "CD"}},
        {"EAST  NORTH   RL CH1   ", " ", {"EAST", "NORTH", "RL", "CH1"}},
        {"    ", " ", {}},
        {"X", " ", {}},
        {"A,  B  ", ",", {"A", "B"}},             // last part left-adjusted and trimmed
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SPLITSTRING(c.text, c.delim), c.parts) << c.text;
        EXPECT_EQ(SPLITSTRINGDELIMITERS(c.text, c.delim), c.parts) << c.text;
    }
}

TEST(TextSplit, PartsAreCutToTheElementLengthWhenOneIsGiven) {
    // Each part is cut to four characters; the last part loses its leading blank before the cut.
    EXPECT_EQ(SPLITSTRING("ABCDEFGH,IJ, KLMNO", ",", 4), (Parts{"ABCD", "IJ", "KLMN"}));
    const std::string word(25, 'W');
    // Without a length a part is not cut, even one of 25 characters.
    EXPECT_EQ(SPLITSTRING(word + " X", " "), (Parts{word, "X"}));
}
