/*
 * Checks the three header readers. GETHEADERLINE reads one logical record from a channel, joining
 * records through '&', upper-casing, collapsing whitespace, turning commas into underscores and
 * counting them. GETHEADERVALUES splits a record into a two-row keyword/value table with one
 * delimiter per record. GETHEADERLINETIMES reads a times record into comma-separated values and
 * raises a start/end flag. The stops are checked against the printed error blocks.
 */
#include "pelgrin/tem_file/header_records.hpp"

#include <gtest/gtest.h>

#include "tem_test_support.hpp"

using namespace pelgrin::tem_file;
using namespace pelgrin::tem_file::testing;

TEST(GetHeaderLine, NormalisesAndJoinsContinuedRecords) {
    struct Case {
        std::vector<std::string> records;
        std::string rec;
        int commas;
        int nextRecord;  // record read after the logical one
    };
    // 2998 characters in all, to show a long record is read whole.
    const std::string longRec = std::string(2990, 'X') + " KEY:VAL";
    const std::vector<Case> cases = {
        {{"A:1 &", "B:2 &", "C:3", "NEXT"}, "A:1  B:2  C:3", 0, 4},
        {{"a,1 &", "b:2, &", "c,3", "NEXT"}, "A_1  B:2_  C_3", 3, 4},
        {{"ABC&", "DEF"}, "ABC DEF", 0, 3},
        {{"ABC &", "DEF"}, "ABC  DEF", 0, 3},
        {{"a,b\tc"}, "A_B C", 1, 2},
        {{""}, "", 0, 2},
        {{"  lead   and\t\ttabs  "}, " LEAD AND TABS", 0, 2},
        {{"smith & jones survey", "next"}, "SMITH   JONES SURVEYNEXT", 0, 3},
        {{longRec}, std::string(2990, 'X') + " KEY:VAL", 0, 2},
    };
    for (const auto& c : cases) {
        Console con;
        TemFileChannel ch(lines_source(c.records));
        std::string rec = "junk";
        int commas = 99;
        GETHEADERLINE(con.ctx, ch, "mem.tem", rec, commas);
        EXPECT_EQ(rec, c.rec) << c.records[0];
        EXPECT_EQ(commas, c.commas) << c.records[0];
        // The cursor shows how many records one logical line used, for example 4 after three
        // joined records.
        EXPECT_EQ(ch.src.cursor(), c.nextRecord) << c.records[0];
        // The continuation flag must be clear once the logical record ends, or the next read would
        // join onto it.
        EXPECT_FALSE(ch.continuation);
        EXPECT_TRUE(con.lines().empty());
    }
}

TEST(GetHeaderLine, CrlfRecordEqualsLfTwin) {
    auto read = [](std::string_view text) {
        Console con;
        TemFileChannel ch(common::fio::RecordSource::fromText(text, "mem.tem"));
        std::string rec;
        int commas = 0;
        GETHEADERLINE(con.ctx, ch, "mem.tem", rec, commas);
        return rec;
    };
    // Carriage returns are dropped, so a CRLF file reads the same as its LF twin.
    EXPECT_EQ(read("units:nV/A &\r\ncurrent:10\r\n"), read("units:nV/A &\ncurrent:10\n"));
    EXPECT_EQ(read("units:nV/A &\r\ncurrent:10\r\n"), "UNITS:NV/A  CURRENT:10");
}

TEST(GetHeaderLine, EndOfFileInsideContinuationStops) {
    Console con;
    TemFileChannel ch(lines_source({"title &", "more &"}));
    std::string rec;
    int commas = 0;
    // The path is split into file and directory in the block, and the last record read is shown
    // upper-cased.
    const auto lines = expect_stop(con, [&] { GETHEADERLINE(con.ctx, ch, "C:\\DATA\\LINE1.TEM", rec, commas); });
    const std::vector<std::string> expected = {
        "",
        " >>>>> ERROR (getHeaderLine@m_TemFile):",
        "       An IO error occurred when reading a header line.",
        common::fio::freeLine("      IO status is ", -1),
        " File: LINE1.TEM",
        " Path: C:\\DATA\\",
        "       (Last read record was):",
        "MORE &",
        "",
        " Leaving now...",
        "",
    };
    EXPECT_EQ(lines, expected);

    // Nothing read yet: the last record shown is empty.
    Console con2;
    TemFileChannel empty(lines_source({}));
    // An empty source stops the same way; only the last-record line is empty.
    const auto l2 = expect_stop(con2, [&] { GETHEADERLINE(con2.ctx, empty, "a.tem", rec, commas); });
    ASSERT_EQ(l2.size(), expected.size());
    EXPECT_EQ(l2[7], "");
}

TEST(GetHeaderValues, SplitsPairsWithOneDelimiterPerRecord) {
    struct Case {
        std::string rec;
        // The table always has one column per pair found, plus blank columns where a pair had no
        // value.
        std::vector<std::pair<std::string, std::string>> cols;  // every column, blanks included
    };
    const std::vector<Case> cases = {
        {"UNITS:PV/A CURRENT:10.0 CONFIG:ML", {{"UNITS", "PV/A"}, {"CURRENT", "10.0"}, {"CONFIG", "ML"}}},
        {"DATE:9TH_FEB_2010 X:1", {{"DATE", "9TH_FEB_2010"}, {"X", "1"}}},
        {"UNITS:(PV/A)_CURRENT:10.0 X:1", {{"UNITS", "(PV/A)_CURRENT"}, {"X", "1"}}},
        {"TIME:10:30 X:1", {{"TIME", "10"}, {"X", "1"}}},
        {"A=1 B=2", {{"A", "1"}, {"B", "2"}}},
        {"A:1 B: C:3", {{"A", "1"}, {"C", "3"}, {"", ""}}},
        {"A:1 A:2", {{"A", "1"}, {"A", "2"}}},
        {"A:1  B:2", {{"A", "1"}, {"B", "2"}}},
    };
    for (const auto& c : cases) {
        Console con;
        common::Array2<std::string> T;
        GETHEADERVALUES(con.ctx, "mem.tem", c.rec, T);
        ASSERT_EQ(T.size1(), 2) << c.rec;
        ASSERT_EQ(T.size2(), std::ptrdiff_t(c.cols.size())) << c.rec;
        for (std::size_t i = 0; i < c.cols.size(); ++i) {
            EXPECT_EQ(T(1, std::ptrdiff_t(i) + 1), c.cols[i].first) << c.rec;
            EXPECT_EQ(T(2, std::ptrdiff_t(i) + 1), c.cols[i].second) << c.rec;
        }
    }
}

TEST(GetHeaderValues, RefusesRecordsThatAreNotPairs) {
    {
        Console con;
        common::Array2<std::string> T;
        // A record holding a single pair is refused outright.
        const auto lines = expect_stop(con, [&] { GETHEADERVALUES(con.ctx, "/d/a.tem", "CONFIG:ML", T); });
        const std::vector<std::string> expected = {
            "", " >>>>> ERROR (getHeaderValues@m_TemFile):", "       Could not determine header keywords.",
            " Record read was: CONFIG:ML", " File: a.tem", " Path: /d/", "", " Leaving now...", ""};
        EXPECT_EQ(lines, expected);
    }
    struct Case {
        std::string rec, near;
    };
    // The near text joins the words up to the first one without the record's delimiter, with the
    // spaces removed.
    for (const Case& c : std::vector<Case>{{"A:1 B=2", "A:1B=2"}, {"A: 1", "A:1"}, {"A:1 B 2", "A:1B"},
                                           {"NODELIM X", "NODELIM"}}) {
        Console con;
        common::Array2<std::string> T;
        const auto lines = expect_stop(con, [&] { GETHEADERVALUES(con.ctx, "a.tem", c.rec, T); });
        ASSERT_GE(lines.size(), 5u);
        EXPECT_EQ(lines[2], "       Could not find a delimiter in a keyword:value pair of TEM header");
        EXPECT_EQ(lines[4], " Error occurred at or near: " + c.near) << c.rec;
    }
}

TEST(GetHeaderLineTimes, CommaSeparatedValuesAndStartEndFlag) {
    Console con;
    // "Start" in the keyword sets the start/end flag, and spaces and commas both separate values.
    TemFileChannel ch(lines_source({"/TimesStart(ms)= 0.1  0.2,0.3", "/times=1 2"}));
    std::string rec;
    bool se = false;
    GETHEADERLINETIMES(con.ctx, ch, "a.tem", rec, se);
    EXPECT_EQ(rec, "/TIMESSTART(MS)=,0.1,0.2,0.3");
    EXPECT_TRUE(se);
    // A times record without (MS) stops; the flag set by the first call is not cleared.
    const auto lines = expect_stop(con, [&] { GETHEADERLINETIMES(con.ctx, ch, "a.tem", rec, se); });
    EXPECT_TRUE(se);  // never set back to false
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[2], "       Times do not appear to be in milliseconds (MS).");
    EXPECT_EQ(lines[4], " /TIMES=1,2");
}
