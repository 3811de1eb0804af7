/*
 * Checks how drill angles for downhole surveys are found and stored: GETDRILLCOL picks direction
 * cosines, dip/azimuth columns or header values; GETDRILLANGLES fills a 9-row table per station;
 * and GETDATALINE fills it only when the configuration is DH. The downhole helper builds a state
 * from a column list and header pairs and allocates six stations, and station reads one station's
 * nine rows. The rows form three groups of three, one group per component 1 to 3; cosines fill all
 * three rows of a group, dip and azimuth fill the first two, and untouched entries stay at -999.
 */
#include "pelgrin/tem_file/drill_angles.hpp"

#include <gtest/gtest.h>

#include "pelgrin/tem_file/data_records.hpp"
#include "pelgrin/tem_file/reader_text.hpp"
#include "tem_test_support.hpp"

using namespace pelgrin::tem_file;
using namespace pelgrin::tem_file::testing;

namespace {

// Sets the configuration to DH and allocates the angle table, so each test only has to state
// columns and header pairs.
ReaderState downhole(const std::string& cols, const std::vector<std::pair<std::string, std::string>>& kv = {}) {
    ReaderState st;
    // Column i + 1 takes word i, so COLNDEFS is 1-based like the record fields.
    const auto words = txt::SPLITSTRING(cols, ' ');
    st.header.text.COLNDEFS.resize(std::ptrdiff_t(words.size()));
    for (std::size_t i = 0; i < words.size(); ++i) st.header.text.COLNDEFS(std::ptrdiff_t(i) + 1) = words[i];
    // TEMVALS row 1 holds keywords and row 2 their values.
    st.header.text.TEMVALS.resize(2, std::ptrdiff_t(kv.size()));
    for (std::size_t i = 0; i < kv.size(); ++i) {
        st.header.text.TEMVALS(1, std::ptrdiff_t(i) + 1) = kv[i].first;
        st.header.text.TEMVALS(2, std::ptrdiff_t(i) + 1) = kv[i].second;
    }
    st.survey.CONFIGURATION = "DH";
    st.allocateDrillAngle(6);
    return st;
}

std::vector<double> station(const ReaderState& st, int i) {
    std::vector<double> v;
    // Rows 1 to 9 of station column i; the table is optional, so this assumes it was allocated.
    for (int k = 1; k <= 9; ++k) v.push_back((*st.DRILLANGLE)(k, i));
    return v;
}

}  // namespace

TEST(DrillAngles, KindOfInformation) {
    struct Case {
        std::string cols;
        std::vector<std::pair<std::string, std::string>> kv;
        std::string kind;
        std::vector<int> icol;
    };
    // All three cosine columns make COSDIR; with one missing, dip and azimuth columns win; a DIP
    // column without AZIMUTH falls back to the header pair with no column indexes; a lone header
    // DIP gives an empty kind.
    const std::vector<Case> cases = {
        {"STN DIRCOSE DIRCOSN DIRCOSZ DIP AZIMUTH", {}, "COSDIR", {2, 3, 4}},
        {"STN DIRCOSE DIRCOSN DIP AZIMUTH", {}, "DIPAZM", {4, 5}},
        {"STN DIP", {{"DIP", "-60"}, {"AZIMUTH", "45"}}, "DIPAZM", {}},
        {"STN", {{"DIP", "-60"}}, "", {}},
    };
    for (const auto& c : cases) {
        const ReaderState st = downhole(c.cols, c.kv);
        // icol and kind start with junk to show that GETDRILLCOL replaces them instead of
        // appending.
        std::vector<int> icol{99};
        std::string kind = "x";
        GETDRILLCOL(st.header, icol, kind);
        EXPECT_EQ(kind, c.kind) << c.cols;
        EXPECT_EQ(icol, c.icol) << c.cols;
    }
}

TEST(DrillAngles, ColumnsFillTheGroupOfTheRecordsComponent) {
    Console con;
    ReaderState st = downhole("STN COMP DIRCOSE DIRCOSN DIRCOSZ");
    std::string rec = "100\tV 0.1 0.2 NaN";
    // Component 2 fills rows 4 to 6 of station 5; the tab is turned into a space in the caller's
    // record, and a NaN cosine leaves its entry at -999.
    GETDRILLANGLES(con.ctx, st, rec, 5, 2);
    EXPECT_EQ(rec, "100 V 0.1 0.2 NaN");
    EXPECT_EQ(station(st, 5), (std::vector<double>{-999, -999, -999, 0.1, 0.2, -999, -999, -999, -999}));
    // Neighbouring stations are not touched.
    EXPECT_EQ(station(st, 4), std::vector<double>(9, -999.0));
    std::string full = "100 V 0.6 0.0 -0.8";
    GETDRILLANGLES(con.ctx, st, full, 6, 2);
    EXPECT_EQ(station(st, 6), (std::vector<double>{-999, -999, -999, 0.6, 0.0, -0.8, -999, -999, -999}));
    std::string other = "100 X 1 1 1";
    GETDRILLANGLES(con.ctx, st, other, 5, 4);  // a component outside 1..3 stores nothing
    EXPECT_EQ(station(st, 5)[0], -999.0);

    ReaderState d = downhole("STN COMP DIP AZIMUTH");
    for (int c = 1; c <= 3; ++c) {
        // A fresh record each pass, since the call may rewrite it; dip and azimuth fill rows 1 and
        // 2 of every group, and row 3 stays -999.
        std::string r = "100 A -70 30";
        GETDRILLANGLES(con.ctx, d, r, 2, c);
    }
    EXPECT_EQ(station(d, 2), (std::vector<double>{-70, 30, -999, -70, 30, -999, -70, 30, -999}));
    EXPECT_TRUE(con.lines().empty());
}

TEST(DrillAngles, HeaderValuesForEveryComponent) {
    Console con;
    ReaderState st = downhole("STN COMP", {{"DIP", "-60"}, {"AZIMUTH", "45"}});
    std::string rec = "100 A 1";
    // Header values fill all three groups in one call, whatever component number is passed.
    GETDRILLANGLES(con.ctx, st, rec, 3, 1);
    EXPECT_EQ(station(st, 3), (std::vector<double>{-60, 45, -999, -60, 45, -999, -60, 45, -999}));
    ReaderState none = downhole("STN COMP", {{"DIP", "-60"}});
    // With DIP but no AZIMUTH in the header, nothing is stored and nothing stops.
    GETDRILLANGLES(con.ctx, none, rec, 3, 1);
    EXPECT_EQ(station(none, 3), std::vector<double>(9, -999.0));
    // A header value is read from its first 10 characters.
    ReaderState ten = downhole("STN COMP", {{"DIP", "-60.000000123"}, {"AZIMUTH", "45"}});
    GETDRILLANGLES(con.ctx, ten, rec, 1, 1);
    EXPECT_EQ((*ten.DRILLANGLE)(1, 1), -60.0);
    EXPECT_TRUE(con.lines().empty());
}

TEST(DrillAngles, Errors) {
    struct Case {
        std::function<ReaderState()> make;
        std::string rec, line;
    };
    const std::vector<Case> cases = {
        {[] { return downhole("STN COMP", {{"DIP", "STEEP"}, {"AZIMUTH", "45"}}); }, "x",
         "       No valid drill angles defined"},
        {[] { return downhole("STN COMP DIP AZIMUTH"); }, "1 A steep 45",
         "       Could not convert drill-angle to numerical value"},
        // An angle that is not finite is no angle, in a column or in the header.
        {[] { return downhole("STN COMP DIP AZIMUTH"); }, "1 A -60 1e400",
         "       Could not convert drill-angle to numerical value"},
        {[] { return downhole("STN COMP", {{"DIP", "-Inf"}, {"AZIMUTH", "45"}}); }, "x",
         "       No valid drill angles defined"},
        {[] {
             ReaderState s = downhole("STN COMP DIP AZIMUTH");
             // Dropping the table makes the call stop instead of writing.
             s.DRILLANGLE.reset();
             return s;
         },
         "1 A 1 2", "       DrillAngle data-structure not allocated."},
    };
    for (const auto& c : cases) {
        Console con;
        ReaderState st = c.make();
        std::string rec = c.rec;
        // Every case uses station 1 and component 3; the block opens with a blank line, then the
        // error header, then the message.
        const auto lines = expect_stop(con, [&] { GETDRILLANGLES(con.ctx, st, rec, 1, 3); });
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[1], " >>>>> ERROR (getDrillAngles@m_TemFile): ");
        EXPECT_EQ(lines[2], c.line);
    }
}

TEST(DrillAngles, DataLineReadsThemOnlyInDownholeSurveys) {
    for (const char* config : {"DH", "FL"}) {
        Console con;
        ReaderState st = downhole("STN COMP LINEINDEX E N DIP AZIMUTH CH1");
        st.survey.CONFIGURATION = config;
        // Three unit conversion factors are supplied because the data line converts channel values
        // as well as reading angles.
        st.survey.CONVFACTOR = common::Array1<double>(3, 1.0);
        // CH1 is the 8th word of the column list, so the channel starts at column 8.
        st.header.channels.FIRSTCHNCOL = 8;
        st.header.channels.NCHN = 1;
        std::string rec = "100 V 1 0 0 -75 120 3.5";
        double stn, x, y, z;
        common::Array1<double> chn(1);
        common::Array1<int> valid(1);
        bool useAlt = false;
        int li = 0;
        GETDATALINE(con.ctx, st, rec, "V", 4, stn, x, y, z, chn, valid, false, useAlt, 0, 0, false, 8, li);
        // Only in a DH survey do dip -75 and azimuth 120 land in rows 4 and 5 of station 4; under
        // FL they stay -999.
        EXPECT_EQ((*st.DRILLANGLE)(4, 4), std::string(config) == "DH" ? -75.0 : -999.0) << config;
        EXPECT_EQ((*st.DRILLANGLE)(5, 4), std::string(config) == "DH" ? 120.0 : -999.0) << config;
    }
}
