/*
 * Checks the stop-on-error routine, the pattern replacement, the number readers, the string
 * rearrangers and the word counter. STOPONERROR writes three fixed lines to the console and throws
 * FatalStop with status 1, which a program's main turns into its exit status. REPLACESTR stops the
 * same way, after its own error block, when the pattern and the replacement differ in length. The
 * number readers return a status whose sign tells the outcome, and they leave a fill value for
 * texts they cannot read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/io_context.hpp"
#include "common/text/numbers.hpp"
#include "common/text/replace.hpp"
#include "common/text/stop_on_error.hpp"
#include "common/text/words.hpp"

using namespace common::text;
using Lines = std::vector<std::string>;

namespace {
// These are the lines every stop writes to the console, after any message already there.
const Lines kStopLines = {"  ", " Stopped on error", "  "};
}

TEST(TextStopOnError, WritesTheStopLinesAndThrows) {
    common::StringSink con, log;
    common::IoContext ctx{con, log};
    ctx.console.line(" >>>>> ERROR (Example):");
    try {
        STOPONERROR(ctx);
        FAIL() << "STOPONERROR returned";
    } catch (const common::FatalStop& stop) {
        EXPECT_EQ(stop.status(), 1);
    }
    Lines want = {" >>>>> ERROR (Example):"};
    want.insert(want.end(), kStopLines.begin(), kStopLines.end());
    EXPECT_EQ(con.lines(), want);
    // The stop writes nothing to the log.
    EXPECT_TRUE(log.lines().empty());
}

// As a program's main runs it: the stop becomes exit status 1 and nothing follows
// the stop lines.
TEST(TextStopOnError, ProgramEndsWithStatusOne) {
    auto program = [] {
        // The console writes to standard error, whose captured text EXPECT_EXIT matches against
        // the pattern.
        common::StreamSink con(stderr);
        common::NullSink log;
        common::IoContext ctx{con, log};
        try {
            STOPONERROR(ctx);
        } catch (const common::FatalStop& stop) {
            // The console is flushed before leaving, as a program's main does, so its lines are in
            // the captured output.
            con.flush();
            std::exit(stop.status());
        }
        // This is reached only if no stop was thrown, and the expected exit code 1 rules that out.
        std::exit(0);
    };
    EXPECT_EXIT(program(), ::testing::ExitedWithCode(1), "^  \n Stopped on error\n  \n$");
}

TEST(TextReplaceStr, LastNonBlankCharacterNeverChanges) {
    common::StringSink con, log;
    common::IoContext ctx{con, log};
    struct Case {
        std::string in, pattern, with, out;
    };
    const std::vector<Case> cases = {
        {"A\tB\t", "\t", " ", "A B\t"},
        {"A\tB\t   ", "\t", " ", "A B\t   "},
        {"\t", "\t", " ", "\t"},
        {"XAXA", "A", "B", "XBXA"},
        {"a b c", " ", "_", "a_b_c"},
    };
    for (const auto& c : cases) EXPECT_EQ(REPLACESTR(ctx, c.in, c.pattern, c.with), c.out) << c.in;
    // A replacement that succeeds writes nothing to the console.
    EXPECT_TRUE(con.lines().empty());
}

TEST(TextReplaceStr, LengthMismatchStopsWithTheErrorBlock) {
    common::StringSink con, log;
    common::IoContext ctx{con, log};
    // The pattern has one character and the replacement two, so the lengths differ and the call
    // stops.
    EXPECT_THROW(REPLACESTR(ctx, "A\tB", "\t", "  "), common::FatalStop);
    Lines want = {"  ",
                  " ERROR(ReplaceStr@modUtils):",
                  " 2nd argument does not have the same size as the 3rd argument ",
                  " The pattern length should match the replacement length",
                  " Leaving now..."};
    want.insert(want.end(), kStopLines.begin(), kStopLines.end());
    EXPECT_EQ(con.lines(), want);
}

TEST(TextNumbers, Char2RealScalarTable) {
    struct Case {
        std::string text;
        int statusSign;   // -1, 0, +1
        double value;     // checked when the status is 0
    };
    const std::vector<Case> cases = {
        {"12.5", 0, 12.5},   {"   ", -1, 0.0},  {"", -1, 0.0},   {"ABC", 1, 0.0},
        {"1.5,2", 0, 1.5},   {"1.0D3", 0, 1000.0}, {"1/2", 0, 1.0}, {"2.5\t", 0, 2.5},
        {"  -7e-2  x", 0, -0.07},
    };
    for (const auto& c : cases) {
        // v and status start at values no case expects, so a reader that leaves them unset fails
        // the check.
        double v = -1.0;
        int status = 12345;
        CHAR2REALSCALAR(c.text, v, status);
        EXPECT_EQ((status > 0) - (status < 0), c.statusSign) << "[" << c.text << "] status " << status;
        if (c.statusSign == 0) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(TextNumbers, Char2RealArrayLeavesTheFillForUnreadableTexts) {
    common::Array2<std::string> in(2, 2);
    in(1, 1) = "1.5";
    in(2, 1) = "abc";
    in(1, 2) = "";
    in(2, 2) = "-3";
    // out is resized from 7x7 to match the 2x2 input.
    common::Array2<double> out(7, 7, 0.0);
    CHAR2REALARRAY(in, out);
    ASSERT_EQ(out.size1(), 2);
    ASSERT_EQ(out.size2(), 2);
    EXPECT_EQ(out(1, 1), 1.5);
    // Unreadable and empty texts both leave the fill value.
    EXPECT_EQ(out(2, 1), -999999.0);
    EXPECT_EQ(out(1, 2), -999999.0);
    EXPECT_EQ(out(2, 2), -3.0);
}

TEST(TextRearrange, InvertAndDeleteLeadingBlanks) {
    // Both results keep the input length, with the blanks moved to the end.
    EXPECT_EQ(INVERTSTRING("AB CD"), "DCBA ");
    EXPECT_EQ(INVERTSTRING("  X  "), "X    ");
    EXPECT_EQ(DELLEADINGBLANKS("  AB C"), "AB C");
    // A blank-only string comes back unchanged.
    EXPECT_EQ(DELLEADINGBLANKS("   "), "   ");
}

TEST(TextWords, NumberOfWordsSkipsAOneCharacterLastWord) {
    common::StringSink con, log;
    common::IoContext ctx{con, log};
    EXPECT_EQ(NUMBEROFWORDS(ctx, "A BC", " "), 2);
    EXPECT_EQ(con.lines().size(), 2u);   // one debug line per word start examined
    // In "A B" the last word has a single character and is skipped, so only A counts.
    EXPECT_EQ(NUMBEROFWORDS(ctx, "A B", " "), 1);
    EXPECT_EQ(NUMBEROFWORDS(ctx, "AB,CD,E", ","), 2);
    // A lone one-character word counts as none.
    EXPECT_EQ(NUMBEROFWORDS(ctx, "X", " "), 0);
    EXPECT_EQ(NUMBEROFWORDS(ctx, "", " "), 0);
}
