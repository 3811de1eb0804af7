#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "common/fortran_io/fio.hpp"

using namespace common::fio;

namespace {
// Non-finite inputs for the cases: NaN prints as "NaN" and infinity as "Inf" or "Infinity" by
// width, right-adjusted.
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
}  // namespace

// One value under one descriptor; output compared exactly.
TEST(EditFormat, SingleFields) {
    // Exact binary ties round to even (0.125 to 0.12, 0.375 to 0.38, 12.5 to 12., 37.5 to 38.),
    // while 0.015 and 0.025 round by their stored values, below and above the tie. A leading zero
    // is dropped when the width cannot hold it, and a field that still does not fit is all
    // asterisks.
    struct Case {
        const char* fmt;
        double x;
        const char* want;
    } reals[] = {
        {"(F5.2)", 0.125, " 0.12"},   {"(F5.2)", 0.375, " 0.38"},   {"(F6.1)", 2.25, "   2.2"},
        {"(F5.0)", 12.5, "  12."},    {"(F5.0)", 37.5, "  38."},    {"(F4.0)", 2.5, "  2."},
        {"(F4.0)", 3.5, "  4."},      {"(F4.0)", -0.5, " -0."},     {"(F10.2)", 0.015, "      0.01"},
        {"(F10.2)", 0.025, "      0.03"},                           {"(F8.2)", -1.125, "   -1.12"},
        {"(F10.3)", -0.0001, "    -0.000"},                         {"(F10.3)", -0.0, "    -0.000"},
        {"(F5.3)", 0.5, "0.500"},     {"(F4.3)", 0.5, ".500"},      {"(F5.3)", -0.5, "-.500"},
        {"(F4.3)", -0.5, "****"},     {"(F7.2)", 1000, "1000.00"},  {"(F7.2)", -1000, "*******"},
        {"(F11.2)", 1e10, "***********"},                           {"(F10.3)", kNaN, "       NaN"},
        {"(F8.1)", kInf, "Infinity"}, {"(F7.1)", kInf, "    Inf"},  {"(F2.1)", kInf, "**"},
        {"(F8.1)", -kInf, "    -Inf"},                              {"(F9.1)", -kInf, "-Infinity"},
        {"(E13.6)", 12.3456789, " 0.123457E+02"},                   {"(E13.6)", -12.3456789, "-0.123457E+02"},
        {"(E13.6)", 0.0, " 0.000000E+00"},                          {"(E13.6)", -0.0, "-0.000000E+00"},
        {"(E13.6)", 0.8773199, " 0.877320E+00"},                    {"(E13.6)", 1.5e120, " 0.150000+121"},
        {"(E13.6)", 1e-100, " 0.100000E-99"},                       {"(E13.6)", 1e-101, " 0.100000-100"},
        {"(E13.6)", 9.9999995e99, " 0.100000+101"},                 {"(E12.6)", 1, "0.100000E+01"},
        {"(E12.6)", -1, "-.100000E+01"},                            {"(E10.3)", 1.0625, " 0.106E+01"},
        {"(E9.1)", 2.5, "  0.2E+01"}, {"(E20.8)", 0, "      0.00000000E+00"},
        {"(E13.6)", kNaN, "          NaN"},                         {"(E13.6)", kInf, "     Infinity"},
        {"(D14.7)", 12.3456789, " 0.1234568D+02"},                  {"(ES13.6)", 12.3456789, " 1.234568E+01"},
        {"(e13.6)", 0.0015, " 0.150000E-02"},                       {"(D13.6)", 1.5e120, " 0.150000+121"},
        {"(ES13.6)", 1.5e-120, " 1.500000-120"},                    {"(ES10.3)", 9.9996e99, " 1.000+100"},                       {"(F0.3)", -2.5, "-2.500"},
        {"(F0.3)", 0.5, ".500"},      {"(F0.3)", -0.5, "-.500"},    {"(F0.3)", 0.0, ".000"},
        {"(F0.0)", 0.4, "0."},
    };
    // An E exponent of three digits loses its letter (1.5e120 gives "+121", 1e-101 gives "-100"),
    // and 9.9999995e99 rounds up into the next exponent. F0 takes the least width, which leaves
    // out the leading zero (0.5 gives ".500").
    for (const auto& c : reals) EXPECT_EQ(formatLine(c.fmt, c.x), c.want) << c.fmt << " " << c.x;

    // I3.3 needs three digits, so -5 (four characters with its sign) overflows; I5.0 writes zero
    // as blanks, and I0 takes the least width.
    struct IntCase {
        const char* fmt;
        long long v;
        const char* want;
    } ints[] = {
        {"(I3)", 1234, "***"}, {"(I3)", -99, "-99"}, {"(I3)", -100, "***"}, {"(I3.3)", 19, "019"},
        {"(I3.3)", 1000, "***"}, {"(I3.3)", -5, "***"}, {"(I4.4)", 7, "0007"}, {"(I0)", 42, "42"},
        {"(I0)", -3, "-3"},     {"(I5.0)", 0, "     "}, {"(i6)", -2147483648LL, "******"},
        {"(I11)", -2147483648LL, "-2147483648"},
    };
    for (const auto& c : ints) EXPECT_EQ(formatLine(c.fmt, c.v), c.want) << c.fmt << " " << c.v;

    // Floats are formatted as their exact double value, never rounded to 7 digits first.
    EXPECT_EQ(formatLine("(F20.15)", 0.1f), "   0.100000001490116");
    // 1e12f is stored as 999999995904, which F15.1 shows in full.
    EXPECT_EQ(formatLine("(F15.1)", 1e12f), " 999999995904.0");
    EXPECT_EQ(formatLine("(A6)", "ab"), "    ab");
    // A12 cuts a 256-character name to its width; (A) without a width writes the whole text,
    // trailing blanks included.
    const std::string name(256, 'n');
    EXPECT_EQ(formatLine("(A12)", name), std::string(12, 'n'));
    EXPECT_EQ(formatLine("(A)", std::string("tail  ")), "tail  ");
    EXPECT_EQ(formatLine("(A,A)", "a\nb", "c"), "a\nbc");  // embedded LF written as it stands
}

// Whole statements: groups, reversion, early stop, literals, X and /.
TEST(EditFormat, Statements) {
    // Sixteen values from 1.25 to 20.00. The group takes six per record, so reversion to the
    // repeated group gives records of six, six and four, with "ROW" only in the first.
    std::vector<double> pairs;
    for (int i = 1; i <= 16; ++i) pairs.push_back(1.25 * i);
    EXPECT_EQ(format("(A,3(F9.2,1X,F5.2,1X))", "ROW", std::span<const double>(pairs)),
              (std::vector<std::string>{"ROW     1.25  2.50      3.75  5.00      6.25  7.50",
                                        "     8.75 10.00     11.25 12.50     13.75 15.00",
                                        "    16.25 17.50     18.75 20.00"}));
    // Reversion starts each new record at the 2(I3) group, so "x" is not repeated for the later
    // pairs.
    EXPECT_EQ(format("(A,2(I3))", "x", 1, 2, 3, 4, 5), (std::vector<std::string>{"x  1  2", "  3  4", "  5"}));
    // A literal after the last item is still written, as no data descriptor comes before it.
    EXPECT_EQ(format("(I4,'%')", 50), (std::vector<std::string>{"  50%"}));
    // Output stops at the I6, which has no item left.
    EXPECT_EQ(format("(1X,A,I4,A,I4,A,I6)", "A", 1, "B", 2, "C"), (std::vector<std::string>{" A   1B   2C"}));
    // The literal ' mid' before the next I3 is written; output stops at that I3 with no item, so '
    // end' never appears.
    EXPECT_EQ(format("(I3,' mid',I3,' end')", 7), (std::vector<std::string>{"  7 mid"}));
    EXPECT_EQ(format("(3F10.1)", 1.0, 2.0), (std::vector<std::string>{"       1.0       2.0"}));
    // Each leading slash ends a record, giving two empty records before the text.
    EXPECT_EQ(format("(/,/,\" ***\",I6,\" CYCLES INSUFFICIENT: SUBR. ISORT ***\")", 123),
              (std::vector<std::string>{"", "", " ***   123 CYCLES INSUFFICIENT: SUBR. ISORT ***"}));
    // A trailing 3X at the end of the record writes nothing.
    EXPECT_EQ(format("(F5.1,3X)", 1.0), (std::vector<std::string>{"  1.0"}));
    // A final slash adds one empty record.
    EXPECT_EQ(format("(A/)", "one"), (std::vector<std::string>{"one", ""}));
    // 1000 under I3 overflows to asterisks while the other fields keep their widths.
    EXPECT_EQ(format("(I12,2F13.2,I8,I3)", 12345, 1.5, -2.25, 7, 1000),
              (std::vector<std::string>{"       12345         1.50        -2.25       7***"}));
    EXPECT_EQ(format("(2(A,I3.3))", "CH_", 7, " / ", 19), (std::vector<std::string>{"CH_007 / 019"}));
    // A doubled quote inside a literal stands for one quote, for either quote character.
    EXPECT_EQ(format("(' It''s',2X,\"a \"\"q\"\"\")"), (std::vector<std::string>{" It's  a \"q\""}));
    // With no items, the statement still yields one empty record.
    EXPECT_EQ(format("(I5)"), (std::vector<std::string>{""}));
    // Each item after the first reverts to the whole edit list and so opens a new record.
    EXPECT_EQ(format("(I2)", 1, 2, 3), (std::vector<std::string>{" 1", " 2", " 3"}));
    // nX before an empty text item is written; at the end of a record it is not.
    EXPECT_EQ(format("(A,1X,A)", "abc", ""), (std::vector<std::string>{"abc "}));
    EXPECT_EQ(format("(1X,A)", ""), (std::vector<std::string>{" "}));
    // Reversion to the last top-level group keeps the text before it out of later records.
    EXPECT_EQ(format("('H',2(I2),'|',(I3))", 1, 2, 3, 4),
              (std::vector<std::string>{"H 1 2|  3", "  4"}));
    // formatLine joins records; formatAppend ends each with LF.
    EXPECT_EQ(formatLine("(A/A)", "a", "b"), "a\nb");
    // formatAppend keeps the existing text and adds each record followed by LF.
    std::string out = "x\n";
    formatAppend(out, Overflow::Asterisks, "(I2/I2)", 1, 2);
    EXPECT_EQ(out, "x\n 1\n 2\n");
}

// Edit lists built at run time parse like constant ones; repeat count 0 is a format error.
TEST(EditFormat, RunTimeEditLists) {
    // The repeat count comes from the vector's size, here 3(F12.3,1X); the last 1X is not written.
    std::vector<double> v{1.5, -2.25, 3.0};
    const std::string f = "(" + std::to_string(v.size()) + "(F12.3,1X))";
    EXPECT_EQ(formatLine(f, v), "       1.500       -2.250        3.000");
    std::vector<int> ids{1, 22, 333};
    // A span of ints fills the three I11 fields in turn.
    EXPECT_EQ(formatLine("(3(I11))", std::span<const int>(ids)), "          1         22        333");
    std::vector<std::string> names{"ab", "cde"};
    EXPECT_EQ(formatLine("(2(A4,1X))", names), "  ab  cde");
    // A scalar, a span and a scalar fill one statement in order. I0 gives each id its least width,
    // and I4.3 writes 7 as " 007" after the 1X.
    EXPECT_EQ(formatLine("(A," + std::to_string(ids.size()) + "(1X,I0),1X,I4.3)", "N", std::span<const int>(ids), 7),
              "N 1 22 333  007");
    // A repeat count of 0 is rejected with a FormatError whose status is BadFormat.
    try {
        formatLine("(0(F12.3,1X))", 1.0);
        ADD_FAILURE() << "a repeat count of 0 is a format error";
    } catch (const FormatError& e) {
        EXPECT_EQ(e.status(), BadFormat);
    }
    // Rejected edit lists: no parentheses, F without a decimal count, an unknown letter, an
    // unclosed list, text after the closing parenthesis, and an unclosed literal.
    for (const char* bad : {"F10.2", "(F10)", "(Q5)", "(I3", "(A)x", "('abc)"})
        EXPECT_THROW(formatLine(bad, 1), FormatError) << bad;
    // An item whose type does not fit its descriptor throws, as does an item with no data
    // descriptor to take it; an integer under F does not throw.
    EXPECT_THROW(formatLine("(I5)", 1.5), FormatError);
    EXPECT_THROW(formatLine("(F5.1)", "text"), FormatError);
    EXPECT_THROW(formatLine("('no data')", 1), FormatError);
    EXPECT_EQ(formatLine("(F6.1)", 3), "   3.0");  // an integer under F is its value
}

// Files read back list-directed: a value too wide is written whole after a blank,
// never as asterisks; working files keep a blank between items and never cut one.
TEST(EditFormat, OverflowModes) {
    // Asterisks fills a field that is too narrow with '*'; Widen writes the whole value after a
    // blank. A value that fits, even one fitting only without its leading zero such as -.500,
    // comes out the same in both modes.
    struct Case {
        const char* fmt;
        double x;
        const char* asterisks;
        const char* widen;
    } cases[] = {
        {"(F7.2)", -1000, "*******", " -1000.00"},
        {"(F11.2)", 1e10, "***********", " 10000000000.00"},
        {"(F4.3)", -0.5, "****", " -0.500"},
        {"(F5.3)", -0.5, "-.500", "-.500"},
        {"(F7.2)", 1000, "1000.00", "1000.00"},
        {"(F2.1)", kInf, "**", " Inf"},
        {"(E8.3)", -1.0, "********", " -0.100E+01"},
        {"(E9.3)", -1.0, "-.100E+01", "-.100E+01"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatLine(c.fmt, c.x), c.asterisks) << c.fmt;
        EXPECT_EQ(formatLine(Overflow::Widen, c.fmt, c.x), c.widen) << c.fmt;
    }
    // Under Widen the overflowing 1234 gets its blank, but -99 fits I3 and follows it directly,
    // and A3 still cuts text.
    EXPECT_EQ(formatLine(Overflow::Widen, "(I3,I3)", 1234, -99), " 1234-99");
    EXPECT_EQ(formatLine(Overflow::Widen, "(A3)", "abcdef"), "abc");  // text is still cut
    // Separate puts a blank between items that would touch and cuts no text; in the last case "
    // 1.0" already starts with blanks and gets none added.
    EXPECT_EQ(formatLine(Overflow::Separate, "(I3,I3)", 1234, -99), "1234 -99");
    EXPECT_EQ(formatLine(Overflow::Separate, "(A3,F7.2,F7.2)", "abcdef", 1000.0, -1000.0),
              "abcdef 1000.00 -1000.00");
    EXPECT_EQ(formatLine(Overflow::Separate, "(A,F5.1,1X,A)", "x", 1.0, "y"), "x  1.0 y");
    // Widened output reads back list-directed to the values that were written.
    std::vector<std::string> recs = format(Overflow::Widen, "(2F6.1)", 1e6, 2.0);
    EXPECT_EQ(recs, (std::vector<std::string>{" 1000000.0   2.0"}));
    double back[2] = {0, 0};
    ASSERT_EQ(listRead(recs[0], back[0], back[1]), Ok);
    EXPECT_EQ(back[0], 1e6);
    EXPECT_EQ(back[1], 2.0);
}

// One E field appended without an edit list: the same characters as "(Ew.d)" for every
// kind of value, in every width that holds them all.
TEST(EditFormat, AppendedEFieldEqualsTheEditList) {
    // Fixed values cover signed zeros, values that round into the next decade near 1e100 and
    // 1e-100, three-digit exponents, the largest and smallest doubles, ties, NaN and both
    // infinities.
    std::vector<double> values = {0.0,     -0.0,    1.0,    -1.0,     0.5,     9.99999995e99, 9.9999999999999e-100,
                                  1e-101,  1.5e120, 1e300,  -1e-300,  5e-324,  1.7976931348623157e308,
                                  0.125,   2.5,     12.3456789,  -0.000123456789, std::nan(""),
                                  std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    // A fixed seed keeps the random values the same on every run.
    std::mt19937_64 rng(3);
    // Random 53-bit integers, scaled by powers of two from 2^-1126 up to 2^973, spread over the
    // exponent range, with odd k negative.
    for (int k = 0; k < 3000; ++k)
        values.push_back(std::ldexp(double(rng() >> 11), int(rng() % 2100) - 1074 - 52) * (k % 2 ? -1 : 1));
    // Short decimals (readings as written), exact binary ties (2^-12 = 0.000244140625: nine
    // digits ending in 5) and decimals of d + 1 digits ending in 5.
    for (int k = 0; k < 3000; ++k) {
        // m keeps at most the first `digits` digits. With digits 3 and m = 12345678901234, eleven
        // divisions leave 123; every third k makes it 1235, and an exponent from -30 to 29 gives
        // text such as "1235e-7".
        const int digits = 1 + int(rng() % 14);
        uint64_t m = rng() % 100000000000000ull;
        for (int i = digits; i < 14; ++i) m /= 10;
        if (k % 3 == 0) m = m * 10 + 5;
        values.push_back(std::stod(std::to_string(m) + "e" + std::to_string(int(rng() % 60) - 30)));
    }
    // Powers of two from 2^-1 to 2^-40 are exact binary values with long decimal expansions.
    for (int p = 1; p <= 40; ++p) values.push_back(std::ldexp(1.0, -p));
    // Each width and decimal-count pair is checked against every value, including 13.6, where
    // three-digit exponents drop the letter.
    for (const auto& [w, d] : std::vector<std::pair<int, int>>{{20, 8}, {20, 12}, {23, 8}, {15, 8}, {13, 6}}) {
        const std::string edit = "(E" + std::to_string(w) + "." + std::to_string(d) + ")";
        for (const double x : values) {
            std::string out = "prefix";
            // appendEField appends after the existing text, which must stay in front, and must
            // match the same field formatted through the edit list in Separate mode.
            appendEField(out, x, w, d);
            EXPECT_EQ(out, "prefix" + formatLine(Overflow::Separate, edit, x)) << edit << " " << x;
        }
    }
}
