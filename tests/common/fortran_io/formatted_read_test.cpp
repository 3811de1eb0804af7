/*
 * Checks readFormatted, which reads a record under a parenthesised format into the given targets
 * and returns a Status. Text fields and number fields are read first from a string record, then
 * records are taken from a RecordSource. There "/" and format reversion move to the next record,
 * and a record that fails is still consumed. Each case table pairs an input with the wanted status
 * and value.
 */
#include <gtest/gtest.h>

#include "common/fortran_io/fio.hpp"

using namespace common::fio;

// With chars(s, len) the target has length len: a narrower field is padded with blanks and a wider
// one keeps its rightmost len characters, so (A10) on "abcdefghij" into 8 gives "cdefghij"; a bare
// (A) takes len characters.
TEST(FormattedRead, TextFields) {
    struct Case {
        const char* record;
        const char* fmt;
        std::size_t len;
        const char* want;
    } cases[] = {
        {"ab", "(A8)", 8, "ab      "},         {"abcdefghij", "(A8)", 8, "abcdefgh"},
        {"abcdefghij", "(A6)", 8, "abcdef  "}, {"abcdefghij", "(A10)", 8, "cdefghij"},
        {"abcdefghij", "(A)", 3, "abc"},       {"", "(A4)", 4, "    "},
        {"xy\t z", "(A5)", 5, "xy\t z"},
    };
    for (const auto& c : cases) {
        std::string s;
        EXPECT_EQ(readFormatted(c.record, c.fmt, chars(s, c.len)), Ok) << c.record << c.fmt;
        EXPECT_EQ(s, c.want) << c.record << c.fmt;
    }
    std::string a, b;
    ASSERT_EQ(readFormatted("Line 12", "(A4,1X,A12)", a, b), Ok);
    EXPECT_EQ(a, "Line");
    EXPECT_EQ(b, "12          ");
    std::vector<std::string> words(3);
    // The repeat count 20 outlasts the three strings, so reading stops when the span is full; the
    // last field gets only "cc", padded to width 4.
    ASSERT_EQ(readFormatted("aaaabbbbcc", "(20A4)", std::span<std::string>(words)), Ok);
    EXPECT_EQ(words, (std::vector<std::string>{"aaaa", "bbbb", "cc  "}));
    const std::string longRecord(300, 'r');  // records are never cut at a fixed length
    ASSERT_EQ(readFormatted(longRecord, "(A)", a), Ok);
    EXPECT_EQ(a, longRecord);
}

TEST(FormattedRead, NumberFields) {
    struct Case {
        const char* record;
        const char* fmt;
        Status st;
        double want;
    } cases[] = {
        // Integers: blanks ignored, an all-blank field is zero.
        {" 1 2", "(I4)", Ok, 12},     {"12  ", "(I4)", Ok, 12},     {"    ", "(I4)", Ok, 0},
        {"", "(I4)", Ok, 0},          {"12.5", "(I4)", BadValue, -1}, {"12.5 x", "(I4)", BadValue, -1},
        {"-7", "(I2)", Ok, -7},
    };
    for (const auto& c : cases) {
        int v = -1;
        EXPECT_EQ(readFormatted(c.record, c.fmt, v), c.st) << c.record;
        EXPECT_EQ(v, c.want) << c.record;
    }
    int i = 0, j = 0;
    ASSERT_EQ(readFormatted("1234567", "(I3,I4)", i, j), Ok);
    EXPECT_EQ(i, 123);
    EXPECT_EQ(j, 4567);

    // Fw.d reads an ordinary number: no implied decimal point (loop vertices in F20.3).
    struct RealCase {
        const char* record;
        double want;
    } reals[] = {
        {"250", 250.0},   {"250.5", 250.5}, {"-25", -25.0}, {"250.0", 250.0},
        {"1.5e2", 150.0}, {"15e2", 1500.0}, {"2 5 0", 250.0}, {"", 0.0},
        {"             -1.25D1 ignored", -12.5},
    };
    for (const auto& c : reals) {
        double x = -1;
        // The last case is 13 blanks plus "-1.25D1", exactly 20 columns, so the word after it lies
        // outside the field; D marks the exponent.
        EXPECT_EQ(readFormatted(c.record, "(F20.3)", x), Ok) << c.record;
        EXPECT_EQ(x, c.want) << c.record;
    }
    double x = -1;
    EXPECT_EQ(readFormatted("12,5", "(F20.3)", x), BadValue);
    float f = 0;
    // The text lies just below the midpoint of two neighbouring floats. Going through double would
    // land on the midpoint and tie to the upper float, so the text must be rounded only once,
    // straight to float.
    ASSERT_EQ(readFormatted("1.0000001788139343", "(F20.0)", f), Ok);
    EXPECT_EQ(double(f), 1.0000001192092896);
}

TEST(FormattedRead, FromARecordSource) {
    auto src = RecordSource::fromLines({"Line 12", "ab", "12.5 x", "next"});
    std::string a, b;
    ASSERT_EQ(readFormatted(src, "(A4/A8)", a, b), Ok);  // "/" takes the next record
    EXPECT_EQ(a, "Line");
    EXPECT_EQ(b, "ab      ");
    int v = 0;
    EXPECT_EQ(readFormatted(src, "(I4)", v), BadValue);
    ASSERT_EQ(readFormatted(src, "(A)", a), Ok);  // the bad record was consumed
    EXPECT_EQ(a, "next");
    EXPECT_EQ(readFormatted(src, "(A)", a), End);
    EXPECT_EQ(readFormatted(src, "(A)", a), AfterEnd);
    src.rewind();
    // Reversion takes a new record for the items left.
    int k[3] = {0, 0, 0};
    auto nums = RecordSource::fromLines({" 1 2", " 3"});
    // The format has two items, so the third reverts to the format's start and takes " 3" from the
    // next record.
    ASSERT_EQ(readFormatted(nums, "(2I2)", k[0], k[1], k[2]), Ok);
    EXPECT_EQ(k[2], 3);
    EXPECT_THROW(readFormatted("x", "('lit',A)", a), FormatError);
}
