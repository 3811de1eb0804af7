/*
 * Tests GETDATALINE, which reads one space-delimited data record and finds each field by its
 * column header name: station, coordinates, height, line index and channel values. It also tests
 * CHECKALTERNATIVECOORD, CHECKHEIGHTPRESENT and GETDATACHANNEL. state_with_columns builds a
 * ReaderState from short strings: the column names, the channel window, the component factors and
 * optional header keyword values. read_line runs GETDATALINE into a fresh Line. The expected
 * values show each channel multiplied by the factor of the record's component, X 2, Y 3 and Z 5.
 * Channels that are unreadable or past NCHN become NaN with flag -1.
 */
#include "pelgrin/tem_file/data_records.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "pelgrin/tem_file/reader_text.hpp"
#include "tem_test_support.hpp"

using namespace pelgrin::tem_file;
using namespace pelgrin::tem_file::testing;

namespace {

// Reader state with the given column names, the channel columns CH1.. and factors (2, 3, 5).
ReaderState state_with_columns(const std::string& cols, const std::string& config = "FL",
                               const std::string& kv = "") {
    ReaderState st;
    const auto words = txt::SPLITSTRING(cols, ' ');
    st.header.text.COLNDEFS.resize(std::ptrdiff_t(words.size()));
    int nch = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
        st.header.text.COLNDEFS(std::ptrdiff_t(i) + 1) = words[i];
        // Any column whose name starts with CH counts as a channel, and the first one sets the
        // 1-based FIRSTCHNCOL. For example, "STN COMP CH1 CH2" gives FIRSTCHNCOL 3 and NCHN 2.
        if (words[i].rfind("CH", 0) == 0) {
            if (nch == 0) st.header.channels.FIRSTCHNCOL = int(i) + 1;
            ++nch;
        }
    }
    st.header.channels.NCHN = nch;
    st.survey.CONFIGURATION = config;
    // These factors are 1-based: the cases below show that the X component is scaled by factor 1,
    // Y by factor 2 and Z by factor 3.
    st.survey.CONVFACTOR = common::Array1<double>(3, 1.0);
    st.survey.CONVFACTOR(1) = 2.0;
    st.survey.CONVFACTOR(2) = 3.0;
    st.survey.CONVFACTOR(3) = 5.0;
    if (!kv.empty()) {
        // Each "KEY:VALUE" pair is split at ':' into the two rows of TEMVALS, and a PAD:0 pair is
        // added after the given ones.
        const auto pairs = txt::SPLITSTRING(kv + " PAD:0", ' ');
        st.header.text.TEMVALS.resize(2, std::ptrdiff_t(pairs.size()));
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            const auto p = txt::SPLITSTRING(pairs[i], ':');
            st.header.text.TEMVALS(1, std::ptrdiff_t(i) + 1) = p[0];
            st.header.text.TEMVALS(2, std::ptrdiff_t(i) + 1) = p[1];
        }
    }
    return st;
}

struct Line {
    double stn = 0, x = 0, y = 0, z = 0;
    // chn and valid have room for five channels, more than any record here fills, so the unfilled
    // slots can be checked.
    common::Array1<double> chn{5, 0.0};
    common::Array1<int> valid{5, 0};
    // lineIndex starts at -7, so a record without a LINEINDEX column shows that the value is left
    // unchanged.
    int lineIndex = -7;
};

Line read_line(Console& con, ReaderState& st, std::string rec, const std::string& comp, bool alt,
               bool& useAlt, int lineNo = 0, int dir = 0, bool height = true) {
    Line l;
    GETDATALINE(con.ctx, st, rec, comp, 1, l.stn, l.x, l.y, l.z, l.chn, l.valid, alt, useAlt, lineNo, dir,
                height, int(st.header.text.COLNDEFS.size()), l.lineIndex);
    return l;
}

}  // namespace

TEST(DataRecords, FieldsFoundByColumnName) {
    {
        Console con;
        ReaderState st = state_with_columns("E N RL STATION COMP LINEINDEX CH1 CH2 CH3");
        bool useAlt = false;
        // The Y factor is 3, so 1.5 becomes 4.5 and -5 becomes -15. Channels 4 and 5 lie past
        // NCHN.
        const Line l = read_line(con, st, "500.5 6000 12.5 250 Y 4 1.5 -5 0", "Y", false, useAlt);
        EXPECT_EQ(l.x, 500.5);
        EXPECT_EQ(l.y, 6000.0);
        EXPECT_EQ(l.z, 12.5);
        EXPECT_EQ(l.stn, 250.0);
        EXPECT_EQ(l.lineIndex, 4);
        EXPECT_EQ(l.chn(1), 4.5);
        EXPECT_EQ(l.chn(2), -15.0);
        EXPECT_EQ(l.chn(3), 0.0);
        EXPECT_EQ(l.valid.vec(), (std::vector<int>{1, 2, 3, -1, -1}));
        EXPECT_TRUE(std::isnan(l.chn(4)) && std::isnan(l.chn(5)));
        EXPECT_TRUE(con.lines().empty());
    }
    {
        // PROXYSTN beats STATION whatever their order; DEPTH is taken unchanged.
        Console con;
        ReaderState st = state_with_columns("STATION X Y DEPTH PROXYSTN C LINEINDEX CH1");
        bool useAlt = false;
        // The Z factor is 5, so 7 becomes 35.
        const Line l = read_line(con, st, "100 1 2 -30 105 Z 1 7", "Z", false, useAlt);
        EXPECT_EQ(l.stn, 105.0);
        EXPECT_EQ(l.z, -30.0);
        EXPECT_EQ(l.chn(1), 35.0);
    }
}

TEST(DataRecords, ChannelFields) {
    Console con;
    ReaderState st = state_with_columns("STN COMP LINEINDEX E N CH1 CH2 CH3 CH4 CH5");
    bool useAlt = false;
    const std::string longField = "1." + std::string(28, '0') + "E+005";  // 35 characters
    ASSERT_EQ(longField.size(), 35u);
    // The fields "*", "N/A", "NaN" and "/" each leave a channel missing.
    const Line l = read_line(con, st, "1 X 1 0 0 * N/A NaN / " + longField, "X", false, useAlt);
    for (int m = 1; m <= 4; ++m) {
        EXPECT_TRUE(std::isnan(l.chn(m))) << m;
        EXPECT_EQ(l.valid(m), -1) << m;
    }
    EXPECT_EQ(l.chn(5), 2.0);  // read from its first 30 characters: 1.0, not 1e5
    EXPECT_EQ(l.valid(5), 5);

    // Channels taken from FIRSTCHNCOL on, as the channel window leaves it.
    ReaderState w = state_with_columns("STN COMP LINEINDEX E N A B CH1 CH2 CH3 CH4");
    // The window is narrowed to three channels from column 8. The values 1, 2 and 3 are read
    // (scaled by 2), and the 4 in CH4 is ignored.
    w.header.channels.FIRSTCHNCOL = 8;
    w.header.channels.NCHN = 3;
    const Line m = read_line(con, w, "1 X 1 0 0 9 9 1 2 3 4", "X", false, useAlt);
    EXPECT_EQ(m.chn(1), 2.0);
    EXPECT_EQ(m.chn(3), 6.0);
    EXPECT_EQ(m.valid.vec(), (std::vector<int>{1, 2, 3, -1, -1}));
}

TEST(DataRecords, TabsSeparateAndBecomeBlanks) {
    Console con;
    ReaderState st = state_with_columns("STN COMP LINEINDEX E N CH1 CH2");
    bool useAlt = false;
    // The record's own tabs separate fields, and 7 is passed as the field count.
    std::string rec = "1\tX\t1\t10\t20\t3\t4\t";
    Line l;
    GETDATALINE(con.ctx, st, rec, "X", 1, l.stn, l.x, l.y, l.z, l.chn, l.valid, false, useAlt, 0, 0, true, 7,
                l.lineIndex);
    // The tabs between fields become blanks in the caller's record, but the trailing tab stays.
    EXPECT_EQ(rec, "1 X 1 10 20 3 4\t");
    EXPECT_EQ(l.x, 10.0);
    EXPECT_EQ(l.chn(2), 8.0);
    EXPECT_EQ(l.valid(2), 2);
}

TEST(DataRecords, AlternativeCoordinatesFromTheLine) {
    struct Case {
        std::string line;
        bool allowed;
        int number, dir;
    };
    // A whole number followed by E, W, N or S is allowed as the line, giving dir 1, -1, 2 and -2.
    // 12.5E is refused with dir left at 99. A plain number, a bare letter or MULTI is refused with
    // dir 0, and 100X is refused although 100 is read.
    const std::vector<Case> cases = {{"100E", true, 100, 1},  {"100W", true, 100, -1}, {"30S", true, 30, -2},
                                     {"-200N", true, -200, 2}, {"12.5E", false, 0, 99}, {"100", false, 0, 0},
                                     {"E", false, 0, 0},       {"MULTI", false, 0, 0},  {"100X", false, 100, 0}};
    for (const auto& c : cases) {
        Console con;
        const ReaderState st = state_with_columns("STN COMP CH1", "FL", "LINE:" + c.line);
        bool allowed = true, use = true;
        int number = 0, dir = 99;
        std::string value;
        // Whatever the LINE value, use ends false, value gets the LINE text, and a three-line info
        // block quotes the pair.
        CHECKALTERNATIVECOORD(con.ctx, st.header, allowed, use, number, dir, value, false);
        EXPECT_EQ(allowed, c.allowed) << c.line;
        EXPECT_FALSE(use);
        EXPECT_EQ(dir, c.dir) << c.line;
        if (c.allowed) {
            EXPECT_EQ(number, c.number) << c.line;
        }
        EXPECT_EQ(value, c.line);
        EXPECT_EQ(con.lines(), (std::vector<std::string>{"", "  info: Header records LINE parameter is \"LINE:" + c.line + "\"", ""}));
    }

    struct Pos {
        int number, dir;
        double stn, x, y;
    };
    for (const Pos& p : std::vector<Pos>{{100, 1, 250, 100, 250}, {100, -1, 250, -100, -250},
                                         {30, -2, 400, -400, -30}, {-200, 2, 50, 50, -200}}) {
        Console con;
        ReaderState st = state_with_columns("EASTING N STN COMP LINEINDEX CH1");
        bool useAlt = false;
        const std::string rec = "9 9 " + std::to_string(int(p.stn)) + " Z 1 1";
        const Line a = read_line(con, st, rec, "Z", true, useAlt, p.number, p.dir);
        EXPECT_TRUE(useAlt);
        EXPECT_EQ(a.x, p.x);
        EXPECT_EQ(a.y, p.y);
        const Line b = read_line(con, st, rec, "Z", true, useAlt, p.number, p.dir);
        EXPECT_EQ(b.x, p.x);
        const auto l = con.lines();
        // The missing-X warning appears once over the two calls. The second call, made with useAlt
        // already true, does not repeat it.
        EXPECT_EQ(std::count(l.begin(), l.end(), " >>>>> WARNING : Could not find X-coordinate column in TEM data file."), 1);
    }
    Console con;
    ReaderState st = state_with_columns("EASTING N STN COMP LINEINDEX CH1");
    bool useAlt = false;
    // When the alternative is not allowed, a missing X column stops.
    const auto lines = expect_stop(con, [&] { read_line(con, st, "1 2 3 Z 1 1", "Z", false, useAlt); });
    EXPECT_EQ(lines, (std::vector<std::string>{"", " >>>>> ERROR (getDataLine@m_TemFile): ",
                                               "       Could not find X-coordinate column in TEM data file.",
                                               "       Could not use LINE and STN as alternative coordinates either.",
                                               "", " Leaving now...", "", "", ""}));
}

TEST(DataRecords, HeightAndLineIndexNotes) {
    Console con;
    ReaderState st = state_with_columns("STN COMP E N CH1");
    bool height = true;
    // Neither E, N nor STN counts as a height column, so height is cleared and an info note is
    // printed.
    CHECKHEIGHTPRESENT(con.ctx, st.header, height);
    EXPECT_FALSE(height);
    EXPECT_EQ(con.lines(), (std::vector<std::string>{"", "  info: No height data column found (Z,RL,etc).",
                                                     "        RLs will all be set to 0.", ""}));
    Console con2;
    bool useAlt = false;
    // With height false, z is 0. The missing LINEINDEX leaves lineIndex at -7 and prints a 10-line
    // warning.
    const Line l = read_line(con2, st, "1 X 5 6 7", "X", false, useAlt, 0, 0, false);
    EXPECT_EQ(l.z, 0.0);
    EXPECT_EQ(l.lineIndex, -7);
    const auto w = con2.lines();
    ASSERT_EQ(w.size(), 10u);
    EXPECT_EQ(w[1], " >>>>> WARNING (getDataLine@m_TemFile): ");
    EXPECT_EQ(w[2], "       \"LineIndex\" column not found.");
    // An RL column counts as height.
    CHECKHEIGHTPRESENT(con.ctx, state_with_columns("STN RL CH1").header, height);
    EXPECT_TRUE(height);
}

TEST(DataRecords, BadRecordsStop) {
    struct Case {
        std::string rec, comp;
        std::vector<std::string> head;  // block from its first line
    };
    // A lower-case x is refused, and so is a U record read for component X. Five fields against
    // six headers stop, and so does a record of one field. A non-numeric easting stops, and so
    // does a station that is not an integer.
    const std::vector<Case> cases = {
        {"1 x 0 0 1 5", "X",
         {"", " >>>>> ERROR (getDataLine@m_TemFile): ", "       Could not find a valid component identifier in data file",
          "       (\"X\", \"Y\", \"Z\" or \"U\", \"V\", \"A\")"}},
        {"1 U 0 0 1 5", "X",
         {" >>>>> ERROR (getDataLine@m_TemFile): ", "       Could not find a valid component identifier in data file"}},
        {"1 X 0 0 5", "X",
         {"", " >>>>> ERROR (getDataLine@m_TemFile): ",
          "       Number of data columns differs from number of column headers.",
          common::fio::freeLine("      Number of data columns         =", 5), common::fio::freeLine("      Number of data columns headers =", 6)}},
        {"single", "X",
         {"", " >>>>> ERROR (getDataLine@m_TemFile): ", "       Only space-delimited files can be handled.",
          "       (Last read record was):", "single"}},
        {"1 X abc 0 1 5", "X",
         {"", " >>>>> ERROR (getDataLine@m_TemFile): ", "       Could not convert X-coordinate string to real value",
          "       Value in file: abc"}},
        {"S1 X 0 0 1 5", "X",
         {"", " >>>>> ERROR (getDataLine@m_TemFile): ", "       Could not convert Station to integer value",
          "       Value in file: S1"}},
    };
    for (const auto& c : cases) {
        Console con;
        ReaderState st = state_with_columns("STN COMP E N LINEINDEX CH1");
        bool useAlt = false;
        const auto lines = expect_stop(con, [&] { read_line(con, st, c.rec, c.comp, false, useAlt); });
        ASSERT_GE(lines.size(), c.head.size()) << c.rec;
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + std::ptrdiff_t(c.head.size())), c.head)
            << c.rec;
        // Every block ends with " Leaving now..." and three blank lines.
        EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
                  (std::vector<std::string>{" Leaving now...", "", "", ""}));
    }
}

TEST(DataRecords, UnusedChannelRoutineMatchesTheRecordReader) {
    ReaderState st = state_with_columns("STN COMP CH1 CH2 CH3");
    common::Array1<double> chn(4);
    common::Array1<int> valid(4);
    // The fields are given as a list, with component 2 (Y, factor 3). From FIRSTCHNCOL 3, "2"
    // becomes 6, "x" becomes NaN with flag -1, and "-1" becomes -3. The fourth slot, past NCHN, is
    // flagged -1.
    GETDATACHANNEL(st, {"1", "Y", "2", "x", "-1"}, 2, chn, valid);
    EXPECT_EQ(chn(1), 6.0);
    EXPECT_TRUE(std::isnan(chn(2)));
    EXPECT_EQ(chn(3), -3.0);
    EXPECT_EQ(valid.vec(), (std::vector<int>{1, -1, 3, -1}));
}
