#include "pelgrin/tem_file/tem_header.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "tem_test_support.hpp"

using namespace pelgrin::tem_file;
using namespace pelgrin::tem_file::testing;

namespace {

const std::string kTitle = "Test survey";
const std::string kKv = "UNITS:nV/A CURRENT:10 CONFIG:MOVINGLOOP RXAREA:100 LINE:100E";
const std::string kTimes = "/TIMES(ms)=0.1,0.2,0.4";
const std::string kWidths = "/TIMESWIDTH(ms)=0.05,0.1,0.2";
const std::string kCols = "STN COMP CH1 CH2 CH3";
const std::string kData = "100 Z 1 2 3";

struct Result {
    ReaderState st;
    bool utem = false;
    int cha = 0, chb = 0, ncol = 0;
    std::string datatype = "UNKNOWN";
    double area = 0;
    std::string next;  // the record after the header
};

Result read_header(Console& con, const std::vector<std::string>& records, int cha = 0, int chb = 0,
                   bool quiet = true) {
    Result r;
    r.st.SUPPRESSINFO = quiet;
    r.cha = cha;
    r.chb = chb;
    TemFileChannel ch(lines_source(records));
    GETTEMHEADER(con.ctx, r.st, ch, "/d/a.tem", r.utem, r.cha, r.chb, r.ncol, r.datatype, r.area);
    ch.src.read(r.next);
    return r;
}

std::string list(const std::vector<double>& v, const char* head) {
    std::ostringstream s;
    s << head;
    for (std::size_t i = 0; i < v.size(); ++i) s << (i ? "," : "") << v[i];
    return s.str();
}

// A header with n channels whose first time is t1 (ms), the others 0.1, 0.2, ...
std::vector<std::string> channels_header(int n, double t1, int nwidths = -1) {
    std::vector<double> t{t1}, w;
    for (int i = 2; i <= n; ++i) t.push_back(0.1 * (i - 1));
    for (int i = 1; i <= (nwidths < 0 ? n : nwidths); ++i) w.push_back(0.05);
    std::string cols = "STN COMP";
    for (int i = 1; i <= n; ++i) cols += " CH" + std::to_string(i);
    return {kTitle, kKv, list(t, "/TIMES(ms)="), list(w, "/TIMESWIDTH(ms)="), cols, kData};
}

void expect_same_header(const Result& a, const Result& b) {
    const auto &ha = a.st.header, &hb = b.st.header;
    EXPECT_EQ(ha.text.TITLESTR, hb.text.TITLESTR);
    EXPECT_EQ(ha.text.COLNDEFSSTR, hb.text.COLNDEFSSTR);
    EXPECT_EQ(ha.text.COLNDEFS.vec(), hb.text.COLNDEFS.vec());
    EXPECT_EQ(ha.text.TEMVALS.size2(), hb.text.TEMVALS.size2());
    for (std::ptrdiff_t i = 1; i <= ha.text.TEMVALS.size2(); ++i) {
        EXPECT_EQ(ha.text.TEMVALS(1, i), hb.text.TEMVALS(1, i));
        EXPECT_EQ(ha.text.TEMVALS(2, i), hb.text.TEMVALS(2, i));
    }
    EXPECT_EQ(ha.channels.FIRSTCHNCOL, hb.channels.FIRSTCHNCOL);
    EXPECT_EQ(ha.channels.NCHN, hb.channels.NCHN);
    EXPECT_EQ(ha.channels.CHNTIMESSTR, hb.channels.CHNTIMESSTR);
    EXPECT_EQ(ha.channels.CHNWIDTHSTR, hb.channels.CHNWIDTHSTR);
    EXPECT_EQ(ha.channels.CHNTIMES.vec(), hb.channels.CHNTIMES.vec());
    EXPECT_EQ(ha.channels.CHNWDTHS.vec(), hb.channels.CHNWDTHS.vec());
    EXPECT_EQ(a.st.survey.CONFIGURATION, b.st.survey.CONFIGURATION);
    EXPECT_EQ(a.st.survey.TIMEPOWER, b.st.survey.TIMEPOWER);
    EXPECT_EQ(a.st.survey.CONVFACTOR.vec(), b.st.survey.CONVFACTOR.vec());
}

}  // namespace

TEST(TemHeader, TimesRecordsMayStandAnywhereAllowed) {
    Console con;
    const Result a = read_header(con, {kTitle, kKv, kTimes, kWidths, kCols, kData});
    const Result b = read_header(con, {kTitle, kKv, kCols, kTimes, kWidths, kData});
    const Result c = read_header(con, {kTimes, kTitle, kWidths, kKv, kCols, kData});
    for (const Result* r : {&a, &b, &c}) EXPECT_EQ(r->next, kData);
    expect_same_header(a, b);
    expect_same_header(a, c);

    const auto& h = a.st.header;
    EXPECT_EQ(h.text.TITLESTR, "TEST SURVEY");
    EXPECT_EQ(h.text.COLNDEFS.vec(), (std::vector<std::string>{"STN", "COMP", "CH1", "CH2", "CH3"}));
    EXPECT_EQ(a.ncol, 5);
    EXPECT_EQ(h.channels.FIRSTCHNCOL, 3);
    EXPECT_EQ(h.channels.NCHN, 3);
    EXPECT_EQ(h.channels.CHANNELCOUNTACTIVE_STR, "003");
    EXPECT_EQ(h.channels.CHNTIMES.vec(), (std::vector<double>{0.1 * 0.001, 0.2 * 0.001, 0.4 * 0.001}));
    EXPECT_EQ(h.channels.CHNWDTHS.vec(), (std::vector<double>{0.05 * 0.001, 0.1 * 0.001, 0.2 * 0.001}));
    EXPECT_EQ(a.cha, 1);
    EXPECT_EQ(a.chb, 3);
    EXPECT_EQ(a.st.survey.CONFIGURATION, "ML");
    EXPECT_EQ(a.st.survey.TIMEPOWER, 1.0);
    EXPECT_EQ(a.st.survey.CONVFACTOR(1), 1e4);
    EXPECT_EQ(a.datatype, "dB/dt");
    EXPECT_EQ(a.area, 100.0);
    EXPECT_EQ(GETTEMVAL(h, "line"), "100E");
    EXPECT_TRUE(con.lines().empty());
}

TEST(TemHeader, StartEndTimesAreConverted) {
    Console con;
    const Result r = read_header(con, {kTitle, kKv, "/TIMESSTART(ms)=0.125,0.25", "/TIMESEND(ms)=0.25,0.5",
                                       "STN CH1 CH2", kData});
    EXPECT_EQ(r.st.header.channels.CHNTIMES.vec(), (std::vector<double>{0.1875 * 0.001, 0.375 * 0.001}));
    EXPECT_EQ(r.st.header.channels.CHNWDTHS.vec(), (std::vector<double>{0.125 * 0.001, 0.25 * 0.001}));
}

TEST(TemHeader, ContinuedColumnNamesCountEachWordOnce) {
    Console con;
    const Result r = read_header(con, {kTitle, kKv, kTimes, kWidths, "STN COMP &", "CH1 CH2 CH3", kData});
    EXPECT_EQ(r.st.header.text.COLNDEFS.size(), 5);
    EXPECT_EQ(r.ncol, 5);
    EXPECT_EQ(r.st.header.text.COLNDEFSSTR, "STN COMP CH1 CH2 CH3");
    EXPECT_EQ(r.next, kData);
}

TEST(TemHeader, MissingTimesRecordStopsAndKeepsTheOldHeader) {
    Console con;
    ReaderState st;
    st.header.text.TITLESTR = "OLD";
    st.survey.TIMEPOWER = 5;
    TemFileChannel ch(lines_source({kTitle, kKv, kTimes, kCols, kWidths, kData}));
    bool utem = false;
    int cha = 0, chb = 0, n = 0;
    std::string dt;
    double area = 0;
    const auto lines = expect_stop(con, [&] { GETTEMHEADER(con.ctx, st, ch, "a.tem", utem, cha, chb, n, dt, area); });
    const std::vector<std::string> expected = {"", " >>>>> ERROR (GetTemHeader@m_TemFile):",
                                               "       At least one time record not found amongst headers",
                                               "", " Leaving now...", "", "", ""};
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(ch.src.cursor(), 5);  // nothing after the column names was read
    EXPECT_EQ(st.header.text.TITLESTR, "OLD");
    EXPECT_EQ(st.survey.TIMEPOWER, 5);
}

TEST(TemHeader, ChannelWindow) {
    {
        // A negative first time is dropped when the window starts at it, whatever SUPPRESS is.
        Console con;
        const Result r = read_header(con, channels_header(20, -0.01), 0, 0, true);
        EXPECT_EQ(con.lines(), (std::vector<std::string>{
                                   "", "  info: First channel will be excluded due to a negative delay time.",
                                   "        (eg. it may be an on-time channel)."}));
        EXPECT_EQ(r.cha, 2);
        EXPECT_EQ(r.chb, 20);
        EXPECT_EQ(r.st.header.channels.NCHN, 19);
        EXPECT_EQ(r.st.header.channels.FIRSTCHNCOL, 4);
        EXPECT_EQ(r.st.header.channels.CHANNELCOUNTACTIVE_STR, "019");
        EXPECT_TRUE(r.st.header.channels.FIRSTCHNNEGATIVEYN);
        EXPECT_EQ(r.st.header.channels.CHNTIMES(1), 0.1 * 0.001);
    }
    {
        Console con;
        const Result r = read_header(con, channels_header(20, -0.01), 5, 0, true);
        EXPECT_TRUE(con.lines().empty());
        EXPECT_TRUE(r.st.header.channels.FIRSTCHNNEGATIVEYN);
        EXPECT_EQ(r.cha, 5);
        EXPECT_EQ(r.st.header.channels.NCHN, 16);
        EXPECT_EQ(r.st.header.channels.FIRSTCHNCOL, 7);
    }
    struct Bad {
        std::vector<std::string> records;
        int cha, chb;
        std::vector<std::string> lines;  // from the second line of the block on
    };
    const std::vector<Bad> bad = {
        {channels_header(20, 0.0), 0, 0,
         {" >>>>> ERROR (GetTemHeader@m_TemFile):", "       Negative delay times being encountered."}},
        {channels_header(20, 0.05), 0, 25,
         {" >>>>> ERROR (getTemHeader@m_TemFile): ", common::fio::freeLine("      Last channel to be processed", 25),
          "       is greater than", "       the the number of channels on the TEM file."}},
        {channels_header(20, 0.05), 8, 5,
         {" >>>>> ERROR (getTemHeader@m_TemFile): ", common::fio::freeLine("      Last  channel to be processed", 5),
          "       is less than", common::fio::freeLine("      First channel to be processed", 8)}},
        {channels_header(20, 0.05), 0, -3,
         {" >>>>> ERROR (getTemHeader@m_TemFile): ", common::fio::freeLine("      Last channel to be processed", -3),
          "       is less than 1"}},
        {channels_header(20, 0.05), -2, 0,
         {" >>>>> ERROR (getTemHeader@m_TemFile): ", common::fio::freeLine("      First channel to be processed", -2),
          "       is less than 1"}},
        {channels_header(20, -0.01), 0, 1,
         {" >>>>> ERROR (getTemHeader@m_TemFile): ", common::fio::freeLine("      Last  channel to be processed", 1),
          "       is less than", common::fio::freeLine("      First channel to be processed", 2)}},
        {channels_header(4, 0.05, 3), 0, 0,
         {" >>>>> ERROR (GetTemHeader@m_TemFile):", "       Inconsistency for number of channels",
          "       Number of channel widths less than number of delay times", common::fio::freeLine("      no. widths  =", 3),
          common::fio::freeLine("      no. times   =", 4)}},
    };
    for (const auto& b : bad) {
        Console con;
        const auto lines = expect_stop(con, [&] { read_header(con, b.records, b.cha, b.chb, true); });
        // Skip the exclusion note of a negative first channel.
        std::size_t start = 0;
        while (start < lines.size() && lines[start].find(">>>>> ERROR") == std::string::npos) ++start;
        ASSERT_LT(start, lines.size()) << b.cha << " " << b.chb;
        for (std::size_t i = 0; i < b.lines.size(); ++i)
            EXPECT_EQ(lines[start + i], b.lines[i]) << b.cha << " " << b.chb;
        EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
                  (std::vector<std::string>{" Leaving now...", "", "", ""}));
    }
    {
        // More widths than times are harmless.
        Console con;
        auto rec = channels_header(3, 0.05);
        rec[3] = "/TIMESWIDTH(ms)=1,1,1,1";
        EXPECT_EQ(read_header(con, rec).st.header.channels.NCHN, 3);
    }
}

TEST(TemHeader, ChannelNotesAndCounts) {
    Console con;
    read_header(con, {kTitle, "UNITS:nV/A CONFIG:FIXED RXAREA:1", "/TIMES(ms)=0.05,0.1,0.2",
                      kWidths, kCols, kData},
                2, 0, false);
    const std::vector<std::string> expected = {
        "", " Data converted from NV/A to (pT.ms/A)",
        "", common::fio::freeLine("no. channel times on TEM file =", 3),
        "", "  info: First channel being used is :   2      (   0.10000 ms)",
        "  info: Last  channel being used is :   3      (   0.20000 ms)", "",
        "", " Survey configuration: Fixed-Loop (FL)"};
    EXPECT_EQ(con.lines(), expected);
}

TEST(TemHeader, UtemDetectionAndCommaWarning) {
    {
        Console con;
        const Result r = read_header(con, {kTitle, "UNITS:nV/A XRECEIVER:UTEM2 CONFIG:FIXED", kTimes, kWidths,
                                           kCols, kData});
        EXPECT_TRUE(r.utem);
        EXPECT_EQ(r.st.survey.TIMEPOWER, 0.0);
        EXPECT_EQ(r.datatype, "B-field");
        const auto l = con.lines();
        ASSERT_GE(l.size(), 3u);
        EXPECT_EQ(l[0], "  info: UTEM detected; \"RECEIVER:UTEM\"");
        EXPECT_EQ(l[1], "  info: UTEM data will be treated as Teslas not Volts");
    }
    {
        Console con;
        const Result r = read_header(
            con, {kTitle, "UNITS:nV/A INSTRUMENT:UTEM TXWAVEFORM:UTEM RECEIVER:UTEM CONFIG:FIXED", kTimes,
                  kWidths, kCols, kData});
        const auto l = con.lines();
        ASSERT_GE(l.size(), 5u);
        EXPECT_EQ(l[0], "  info: UTEM detected; \"INSTRUMENT:UTEM\"");
        EXPECT_EQ(l[1], "  info: UTEM detected; \"TXWAVEFORM:UTEM\"");
        EXPECT_EQ(l[2], "  info: UTEM detected; \"RECEIVER:UTEM\"");
        EXPECT_EQ(l[3], "  info: UTEM data will be treated as Teslas not Volts");
        EXPECT_EQ(l[4], "");
    }
    {
        Console con;
        const auto lines = expect_stop(con, [&] {
            read_header(con, {kTitle, "UNITS:nV/A RECEIVER: UTEM", kTimes, kWidths, kCols, kData});
        });
        for (const auto& l : lines) EXPECT_EQ(l.find("UTEM detected"), std::string::npos);
    }
    {
        Console con;
        read_header(con, {kTitle, "UNITS:nV/A CONFIG:FIXED DATE:9th_Feb,2010 CLIENT:A,B", kTimes, kWidths,
                          kCols, kData});
        const auto l = con.lines();
        ASSERT_GE(l.size(), 4u);
        EXPECT_EQ(l[1], " >>>>> WARNING : ");
        EXPECT_EQ(l[3], common::fio::freeLine("      The number of commas detected here is:", 2));
        EXPECT_EQ(l.size(), 23u);
    }
    {
        Console con;
        read_header(con, {kTitle, kTimes, "UNITS:nV/A CONFIG:FIXED DATE:9th_Feb,2010", kWidths, kCols, kData});
        EXPECT_TRUE(con.lines().empty());
    }
}

TEST(TemHeader, QuietReadPrintsNoGuardedLine) {
    // Units normalised by area, no area keyword: the area warning is a guarded line.
    Console con;
    const Result r = read_header(con, {kTitle, "UNITS:nV/A CONFIG:FIXED", kTimes, kWidths, kCols, kData}, 0, 0, true);
    EXPECT_TRUE(con.lines().empty());
    EXPECT_TRUE(r.st.SUPPRESSINFO);
    EXPECT_FALSE(r.st.SUPPRESSINFO_SAVED);
}
