/*
 * Checks list-directed reading with listRead and ListReader: real, float and integer items,
 * character items with and without delimiters, arrays, and reads from a RecordSource that continue
 * over records. Blanks, commas and tabs separate items, and a slash ends the read. r*v repeats a
 * value, while r* or an empty field leaves its targets unchanged. The last test passes many texts
 * through both ListReader and listRead and wants the same status and value from each.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <variant>

#include "common/fortran_io/fio.hpp"

using namespace common::fio;

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
// A value no case produces, so a target still holding it was left unchanged by the read.
constexpr double kUnset = -777.0;

// NaNs match whatever their payload, and the sign bit tells 0.0 from -0.0, which == alone would
// call equal.
bool sameDouble(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}
}  // namespace

// Internal reads of one real item: status and value (kUnset: unchanged).
TEST(ListRead, RealItems) {
    struct Case {
        const char* text;
        Status st;
        double want;
    } cases[] = {
        {"1.0D+03", Ok, 1000},      {"1.5-3", Ok, 0.0015},       {"1.5q3", Ok, 1500},
        {"+.5e1", Ok, 5},           {"5.", Ok, 5},               {"-.5", Ok, -0.5},
        {"0.123456-100", Ok, 0.123456e-100},                     {"1.5+2", Ok, 150},
        {"1.5e", BadValue, kUnset}, {"e5", BadValue, kUnset},    {".", BadValue, kUnset},
        {"-", BadValue, kUnset},    {"abc", BadValue, kUnset},   {"T", BadValue, kUnset},
        {"\"1.5\"", BadValue, kUnset},                           {"INF", Ok, kInf}, {"nan()", Ok, std::nan("")},
        {"-Infinity", Ok, -kInf},   {"nan(0x1)", Ok, std::nan("")}, {"NaN", Ok, std::nan("")},
        {"INFO", BadValue, kUnset}, {"NANA", BadValue, kUnset},  {"INFINITE", BadValue, kUnset},
        {"1e400", Ok, kInf},        {"-1e400", Ok, -kInf},       {"1e-400", Ok, 0.0},
        {"1.5 d3", Ok, 1.5},        {"  7 ", Ok, 7},             {"", End, kUnset},
        {"4.9e-324", Ok, 4.9e-324},
    };
    // The exponent letter may be D, E or Q, or left out when a sign follows ("1.5-3" is 0.0015). A
    // blank ends the item, so "1.5 d3" gives 1.5, and out-of-range values become infinity or zero.
    // A failing text leaves v at kUnset.
    for (const auto& c : cases) {
        double v = kUnset;
        EXPECT_EQ(listRead(c.text, v), c.st) << c.text;
        EXPECT_TRUE(sameDouble(v, c.want)) << c.text << " gave " << v;
    }
}

TEST(ListRead, FloatItemsRoundOnce) {
    float f = 0;
    ASSERT_EQ(listRead("1.0000001788139343", f), Ok);
    EXPECT_EQ(double(f), 1.0000001192092896);
    // 1e39 is beyond the largest float, so the read gives float infinity rather than an error.
    ASSERT_EQ(listRead("1e39", f), Ok);
    EXPECT_EQ(f, std::numeric_limits<float>::infinity());
    ASSERT_EQ(listRead("0.1", f), Ok);
    EXPECT_EQ(f, 0.1f);
}

TEST(ListRead, IntegerItems) {
    struct Case {
        const char* text;
        Status st;
        std::vector<int> want;  // three items, -99 unchanged
    } cases[] = {
        {"3.0", BadValue, {-99, -99, -99}},
        {"1e3", BadValue, {-99, -99, -99}},
        {"2147483648", BadValue, {-99, -99, -99}},
        {"-2147483648 2147483647 +0", Ok, {-2147483647 - 1, 2147483647, 0}},
        {"+12", End, {12, -99, -99}},
        {"2*5 9", Ok, {5, 5, 9}},
        {"3*", Ok, {-99, -99, -99}},
        {"0*5", BadValue, {-99, -99, -99}},
        {"2*,4", Ok, {-99, -99, 4}},
        {"1,,6", Ok, {1, -99, 6}},
        {"1 , , 6", Ok, {1, -99, 6}},
        {",2", End, {-99, 2, -99}},
        {"1 / 6 7", Ok, {1, -99, -99}},
        {"/", Ok, {-99, -99, -99}},
        {"1\t2\t3", Ok, {1, 2, 3}},
        {"1,2,3,4", Ok, {1, 2, 3}},
        {"10   ! NVAR", BadValue, {10, -99, -99}},
        {"1 2 x", BadValue, {1, 2, -99}},
    };
    // "2147483648" is one past the 32-bit maximum and fails, and "0*5" fails on its zero repeat.
    // "2*,4" gives two nulls and then 4. "+12" runs out after one item and reports End with that
    // item stored. In "10   ! NVAR" the "!" is no value, so the second item fails.
    for (const auto& c : cases) {
        int a = -99, b = -99, d = -99;
        EXPECT_EQ(listRead(c.text, a, b, d), c.st) << c.text;
        EXPECT_EQ((std::vector<int>{a, b, d}), c.want) << c.text;
    }
    int64_t big = 0;
    ASSERT_EQ(listRead("-9000000000", big), Ok);
    EXPECT_EQ(big, -9000000000LL);
    int one = 0;
    EXPECT_EQ(listRead("10   ! NVAR", one), Ok);  // values beyond those asked for are ignored
    EXPECT_EQ(one, 10);
}

TEST(ListRead, CharacterItems) {
    struct Case {
        const char* text;
        std::string a, b;  // "-" unchanged
    } cases[] = {
        {"hello world", "hello   ", "world   "},
        {"'quoted text' next", "quoted t", "next    "},
        {"a/b c", "a       ", "-"},
        {"' it''s' z", " it's   ", "z       "},
        {"L1 1 2", "L1      ", "1       "},
        {"2*ab", "ab      ", "ab      "},
        {"\"x,y/z\",w", "x,y/z   ", "w       "},
    };
    // An undelimited word ends at a blank, comma or slash, and a slash ends the read, so "a/b c"
    // leaves b unchanged. A quoted value keeps its commas and slashes, a doubled apostrophe inside
    // it reads as one, and chars(., 8) pads or cuts the result to 8 characters.
    for (const auto& c : cases) {
        std::string a = "-", b = "-";
        listRead(c.text, chars(a, 8), chars(b, 8));
        EXPECT_EQ(a, c.a) << c.text;
        EXPECT_EQ(b, c.b) << c.text;
    }
    std::string word;
    ASSERT_EQ(listRead("  longer_than_eight_characters x", word), Ok);
    EXPECT_EQ(word, "longer_than_eight_characters");
}

TEST(ListRead, FileReadsContinueAcrossRecords) {
    // Continuation over blank and empty records; values beyond those asked are ignored.
    auto src = RecordSource::fromLines({"1 2", "", "   ", "3, 4 ! x", "9"});
    int a = 0, b = 0, c = 0;
    // Empty and blank records are passed over while items remain. Once c is filled, the rest of
    // "3, 4 ! x" is dropped, so the next record read is "9".
    ASSERT_EQ(listRead(src, a, b, c), Ok);
    EXPECT_EQ((std::vector<int>{a, b, c}), (std::vector<int>{1, 2, 3}));
    std::string r;
    ASSERT_EQ(src.read(r), Ok);
    EXPECT_EQ(r, "9");

    // A comma alone is a null value; the read goes on to the next record.
    auto nul = RecordSource::fromLines({",", "8"});
    a = b = -1;
    ASSERT_EQ(listRead(nul, a, b), Ok);
    EXPECT_EQ(a, -1);
    EXPECT_EQ(b, 8);

    // CRLF input, TAB separators; a file that runs out gives End with the items read stored.
    auto crlf = RecordSource::fromText("1\t2\r\n3\r\n");
    int v[4] = {0, 0, 0, -5};
    // The CR of each CRLF is dropped and tabs separate items. Only three values are found before
    // the text ends, so v[3] keeps -5, the end-of-file flag is set, and a further read gives
    // AfterEnd.
    EXPECT_EQ(listRead(crlf, v[0], v[1], v[2], v[3]), End);
    EXPECT_EQ(v[0] + v[1] + v[2], 6);
    EXPECT_EQ(v[3], -5);
    EXPECT_TRUE(crlf.atEndFlag());
    EXPECT_EQ(listRead(crlf, v[0]), AfterEnd);
}

TEST(ListRead, ReReadUsesTheSavedRecord) {
    // The longer form read from the saved text gives End instead of swallowing the next record.
    auto src = RecordSource::fromLines({"1 2", "3 4"});
    std::string rec;
    ASSERT_EQ(src.read(rec), Ok);
    int a = 0, b = 0, c = 0;
    // A string holds only one record, so asking for three items from "1 2" ends with End, and the
    // source's second record is left untouched.
    EXPECT_EQ(listRead(rec, a, b, c), End);
    EXPECT_EQ(listRead(rec, a, b), Ok);
    ASSERT_EQ(src.read(rec), Ok);
    EXPECT_EQ(rec, "3 4");
}

// A section reader: the first record giving 5010 ends the section and is consumed,
// so the reader steps back to read it as the next header.
TEST(ListRead, SectionEndsAtFirstBadRecord) {
    auto src = RecordSource::fromLines({"1 2.5", "", "/", "2 NaN", "3", "HEADER 7", "x"});
    std::vector<std::pair<int, double>> rows;
    // Trace: "1 2.5" gives (1, 2.5). The empty record is passed over, and "/" ends the next read
    // with k and v as they were set before it. "2 NaN" gives the NaN row. "3" then reaches "HEADER
    // 7" for v and fails.
    for (;;) {
        int k = 0;
        double v = -1;
        Status s = listRead(src, k, v);
        if (s == BadValue) {
            src.backspace();
            break;
        }
        ASSERT_NE(s, End);
        rows.push_back({k, v});
    }
    std::string header;
    ASSERT_EQ(src.read(header), Ok);
    EXPECT_EQ(header, "HEADER 7");
    // "/" reads and changes nothing; "3" takes its second value from the word record.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::pair<int, double>{1, 2.5}));
    EXPECT_EQ(rows[1], (std::pair<int, double>{0, -1}));
    EXPECT_TRUE(std::isnan(rows[2].second));
}

TEST(ListRead, ArrayItems) {
    std::vector<double> v(3, 0.0);
    int n = 0;
    // n takes 2 but does not size the span, which stays at three elements; "2*3" fills its last
    // two.
    ASSERT_EQ(listRead("2 1.5 2*3", n, std::span<double>(v)), Ok);
    EXPECT_EQ(v, (std::vector<double>{1.5, 3, 3}));
    common::Array1<float> f(2);
    // Array1 is indexed from 1 here; the slash stops the read after f(1), so f(2) keeps its 0.
    ASSERT_EQ(listRead("0.25 / 9", f), Ok);
    EXPECT_EQ(f(1), 0.25f);
    EXPECT_EQ(f(2), 0.0f);
    std::array<int, 2> two{};
    ASSERT_EQ(listRead("3 4", two), Ok);
    EXPECT_EQ(formatLine("(2I2)", two), " 3 4");
    int32_t w[2] = {0, 0};
    Skip skip;
    // Skip takes the first item, "x", and stores nothing, so w gets 4 and 5.
    ASSERT_EQ(listRead("x 4 5", skip, std::span<int32_t>(w)), Ok);
    EXPECT_EQ(w[1], 5);
}

// One statement read item by item: a count, then that many (integer, real) pairs,
// continuing across records like listRead; a slash leaves the rest unchanged.
TEST(ListRead, ItemByItemStatement) {
    struct Case {
        std::vector<std::string> records;
        Status st;
        std::vector<std::pair<int, double>> pairs;  // (-1, -1): unchanged
        std::string nextRecord;                     // what a whole-record read gives next
    } cases[] = {
        {{"-3 2 5 0.5", "7, 2.5", "next"}, Ok, {{5, 0.5}, {7, 2.5}}, "next"},
        {{"-3 2 5 0.5 /", "next"}, Ok, {{5, 0.5}, {-1, -1}}, "next"},
        {{"-3 2 5 0.5 7"}, End, {{5, 0.5}, {7, -1}}, ""},
        {{"-3 2 5 x", "next"}, BadValue, {{5, -1}, {-1, -1}}, "next"},
    };
    for (const auto& c : cases) {
        auto src = RecordSource::fromLines(c.records);
        ListReader list(src);
        // begin starts the statement before any read. first then takes -3 and n takes the count,
        // which every case sets to 2.
        Status st = list.begin();
        int first = 0, n = 0;
        if (st == Ok) st = list.read(first, n);
        ASSERT_EQ(n, 2) << c.records[0];
        std::vector<std::pair<int, double>> got(std::size_t(n), {-1, -1.0});
        for (auto& p : got)
            if (st == Ok && !list.stopped()) st = list.read(p.first, p.second);
        EXPECT_EQ(st, c.st) << c.records[0];
        EXPECT_EQ(got, c.pairs) << c.records[0];
        std::string r;
        // An empty nextRecord marks the End case, after which the source is in the end-of-file
        // state and a record read gives AfterEnd. The BadValue case consumed its bad record, so
        // "next" follows it.
        EXPECT_EQ(src.read(r), c.nextRecord.empty() ? AfterEnd : Ok) << c.records[0];
        if (!c.nextRecord.empty()) {
            EXPECT_EQ(r, c.nextRecord);
        }
    }
}

// One real from one text: the direct conversion of plain decimal words gives exactly the
// list reader's value and status, on the edges of the syntax and of the range too.
TEST(ListRead, SingleRealTextEqualsTheListReader) {
    std::vector<std::string> texts = {"0",      "-0",       "1.",         "-1.5",       "007",     "1e5",
                                      "1E+05",  "2.5e-3",   "1.7e308",    "1.8e308",    "1e400",   "4.9e-324",
                                      "1e-400", "-1e-330",  "1.5+3",      "1.5d3",      ".5",      "+5",
                                      "5/",     "2*3",      "1e",         "1.5e+",      "-",       "abc",
                                      "nan",    "-Inf",     " 3",         "3 ",         "3,",      "",
                                      "123456789012345678901234567890.123456789e-10",   "0.1e-9999999999",
                                      "9007199254740992", "9007199254740993", "1e22",   "1e23",      "1.5e-22",
                                      "1234567890123456789", "12345678901234567890",  "-0.0",      "0e5",
                                      "0.0000000000000000000000001", "0.400000000000E+04", "-0.12345678E-05"};
    std::mt19937_64 rng(7);
    for (int k = 0; k < 2000; ++k) {
        // rng() >> 11 is a 53-bit integer, scaled by a power of two from -1126 to 873. Some values
        // fall below the smallest subnormal and round to zero, and others reach about 2 to the
        // 926th, with the sign alternating by k. The fixed seed gives the same texts on every run.
        const double x = std::ldexp(double(rng() >> 11), int(rng() % 2000) - 1074 - 52) * (k % 2 ? -1 : 1);
        char buf[64];
        // The three forms give round-trip 17-digit texts, 7-significant-digit exponent texts and
        // 3-decimal fixed texts. %.3f writes long digit strings for large values and 0.000 or
        // -0.000 for small ones.
        std::snprintf(buf, sizeof buf, k % 3 == 0 ? "%.17g" : k % 3 == 1 ? "%.6E" : "%.3f", x);
        texts.emplace_back(buf);
    }
    for (const std::string& t : texts) {
        double fast = kUnset, slow = kUnset;
        ListReader r{std::string_view(t)};
        // ListReader on the text gives the reference status and value. Both targets start at
        // kUnset, so a failing text must leave each of them unchanged in the same way.
        const Status want = r.read(slow);
        EXPECT_EQ(listRead(std::string_view(t), fast), want) << t;
        EXPECT_TRUE(sameDouble(fast, slow)) << t << ": " << fast << " vs " << slow;
    }
}
