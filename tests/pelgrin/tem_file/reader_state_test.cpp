/*
 * Checks the default values of a new ReaderState, the drill-angle table allocation, and the
 * keyword look-up GETTEMVAL over the header's keyword/value table.
 */
#include "pelgrin/tem_file/reader_state.hpp"

#include <gtest/gtest.h>

using namespace pelgrin::tem_file;

TEST(ReaderState, InitialValues) {
    ReaderState st;
    // The configuration starts as two NUL characters, not an empty string.
    EXPECT_EQ(st.survey.CONFIGURATION, std::string(2, '\0'));
    EXPECT_EQ(st.survey.TIMEPOWER, 0.0);
    ASSERT_EQ(st.survey.CONVFACTOR.size(), 3);
    ASSERT_EQ(st.ERRFACTOR.size(), 3);
    for (int c = 1; c <= 3; ++c) {
        EXPECT_EQ(st.survey.CONVFACTOR(c), 0.0);
        EXPECT_EQ(st.ERRFACTOR(c), 0.0f);
    }
    EXPECT_FALSE(st.SUPPRESSINFO);
    EXPECT_FALSE(st.SUPPRESSINFO_SAVED);
    EXPECT_EQ(st.DATATYPE, "UNKNOWN");
    EXPECT_FALSE(st.DRILLANGLE.has_value());
    // The table is only created on request: 9 rows by the given number of stations, with -999 in
    // its entries.
    st.allocateDrillAngle(4);
    ASSERT_TRUE(st.DRILLANGLE.has_value());
    EXPECT_EQ(st.DRILLANGLE->size1(), 9);
    EXPECT_EQ(st.DRILLANGLE->size2(), 4);
    EXPECT_EQ((*st.DRILLANGLE)(9, 4), -999.0);
}

TEST(ReaderState, GetTemValFirstMatchCaseAndBlanks) {
    TEM_HEADER h;
    h.text.TEMVALS.resize(2, 4);
    auto& T = h.text.TEMVALS;
    T(1, 1) = "LINE"; T(2, 1) = "100E";
    T(1, 2) = "UNITS"; T(2, 2) = "NV/A";
    T(1, 3) = "LINE"; T(2, 3) = "200E";
    // Keys match without regard to case and the first match wins; trailing blanks in the key are
    // ignored but a leading blank makes it miss, and a missing key gives an empty string.
    EXPECT_EQ(GETTEMVAL(h, "line"), "100E");
    EXPECT_EQ(GETTEMVAL(h, "UNITS  "), "NV/A");
    EXPECT_EQ(GETTEMVAL(h, "CURRENT"), "");
    EXPECT_EQ(GETTEMVAL(h, " LINE"), "");
}
