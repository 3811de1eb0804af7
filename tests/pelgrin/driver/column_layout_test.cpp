// Column look-up of the data records, drill-angle source and channel run.
#include <gtest/gtest.h>

#include <cstdio>

#include "driver_test_support.hpp"

namespace {

using namespace pelgrin_test;
using pelgrin::driver::CLEANED_HEADER;
using pelgrin::driver::COLUMN_LAYOUT;

// Builds an expected report line: a blank, the text, then the value right-aligned after one blank
// in 11 places. For 2 this gives eleven blanks before the digit.
std::string numbered(const std::string& text, long v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, " %11ld", v);
    return " " + text + buf;
}

// Only the column names, channel-time count and configuration are set. Every other header field
// keeps its default, so no header dip applies unless a test sets one.
CLEANED_HEADER header(const std::string& columns, int ntimes, const std::string& config = "MOVINGLOOP") {
    CLEANED_HEADER h;
    h.RECIN = columns;
    h.NTIMES = ntimes;
    h.CONFIGTEXT = config;
    return h;
}

// Names match in any letter case, and the leading blank is ignored. The report order is fixed
// (Easting, Northing, Level, Station, Component, CH1, Last CH) whatever the column order.
// COLUMNNAMES is zero-based and upper-cased, so [1] is column 2. Channels are 8 - 6 + 1 = 3.
TEST(PelgrinColumns, LookUpReportsEveryColumn) {
    Console con;
    COLUMN_LAYOUT c;
    pelgrin::driver::find_data_columns(con.ctx, header(" Station Easting  northing Level comp ch1 ch2 ch3", 3), c);
    EXPECT_EQ(con.lines(), (std::vector<std::string>{
                               numbered("Column number for Easting   =  ", 2),
                               numbered("Column number for Northing  =  ", 3),
                               numbered("Column number for Level     =  ", 4),
                               numbered("Column number for Station   =  ", 1),
                               numbered("Column number for Component =  ", 5),
                               numbered("Column number for CH1       =  ", 6),
                               numbered("Column number for Last CH   =  ", 8),
                               "",
                           }));
    EXPECT_EQ(c.NCOLUMNS, 8);
    EXPECT_EQ(c.COLUMNNAMES[1], "EASTING");
    EXPECT_TRUE(c.COLUMNPRESENTSTATION_YN);
    EXPECT_EQ(c.NUMBEROFCHANNELS, 3);
}

// Zero means a column was not found. The channel run starts at CH1 and continues over names made
// of CH and a digit. In the last row CH1 is column 5 and CH7 is column 6; CHX9 ends the run, so
// the later CH2 is ignored and there are 2 channels.
TEST(PelgrinColumns, AcceptedNamesAndChannelRun) {
    struct Case {
        std::string columns;
        int east, north, level;
        int64_t station, ch1, last;
    };
    const Case cases[] = {
        {"EASTING_M E N Z C CH1", 2, 3, 4, 0, 6, 6},           // EASTING_M is no easting name
        {"X EAST Y NORTH RL C CH1 CH2", 1, 3, 5, 0, 7, 8},      // the leftmost synonym wins
        {"E N C CH1 CH2 CH3 LINE CH4", 1, 2, 0, 0, 4, 6},      // the run ends at LINE
        {"STN E N CMP CH1 CH7 CHX9 CH2", 2, 3, 0, 1, 5, 6},    // CH and a digit; CHX9 ends it
    };
    for (const Case& k : cases) {
        Console con;
        COLUMN_LAYOUT c;
        // NTIMES is set to the expected run length so that the discrepancy warning never appears
        // in these cases.
        pelgrin::driver::find_data_columns(con.ctx, header(k.columns, int(k.last - k.ch1 + 1)), c);
        SCOPED_TRACE(k.columns);
        EXPECT_EQ(c.COLNUMEAST, k.east);
        EXPECT_EQ(c.COLNUMNORTH, k.north);
        EXPECT_EQ(c.COLNUMLEVEL, k.level);
        EXPECT_EQ(c.COLNUMSTATION, k.station);
        EXPECT_EQ(c.COLNUMCH1, k.ch1);
        EXPECT_EQ(c.COLNUMLASTCH, k.last);
        EXPECT_EQ(c.NUMBEROFCHANNELS, k.last - k.ch1 + 1);
        // With no level column, the third report line says so in place of a column number.
        if (k.level == 0) {
            EXPECT_EQ(con.lines()[2], " CANNOT FIND Column number for Level");
        }
    }
}

// Six CH columns against five channel times only warn: the call returns and prints the time count
// first, then the column count.
TEST(PelgrinColumns, ChannelCountDiscrepancyGoesOn) {
    Console con;
    COLUMN_LAYOUT c;
    pelgrin::driver::find_data_columns(con.ctx, header("E N C CH1 CH2 CH3 CH4 CH5 CH6", 5), c);
    const auto l = con.lines();
    const std::vector<std::string> tail(l.end() - 3, l.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        " POSSIBLE DISCREPANCY between number of channel times and channel headers",
                        "           5           6", ""}));
}

// Each case lacks one required column, and CHAN1 does not count as CH1. The stop block names the
// missing column.
TEST(PelgrinColumns, RequiredColumnsStop) {
    struct Case {
        std::string columns, missing;
    };
    const Case cases[] = {{"N Z C CH1", "Easting"},
                          {"E Z C CH1", "Northing"},
                          {"E N Z CH1", "Component"},
                          {"E N Z C CHAN1", "CH1"}};
    for (const Case& k : cases) {
        Console con;
        COLUMN_LAYOUT c;
        EXPECT_THROW(pelgrin::driver::find_data_columns(con.ctx, header(k.columns, 1), c), common::FatalStop);
        const auto want = withStop({"", " >>>>> ERROR (Pelgrin - avg section):",
                                    "       Required column not found in TEM file: " + k.missing, "",
                                    " Leaving now...", "", "", ""});
        const auto l = con.lines();
        EXPECT_EQ(std::vector<std::string>(l.end() - std::ptrdiff_t(want.size()), l.end()), want) << k.columns;
    }
}

// Angle columns are looked up only for downhole configurations; XDOWNHOLE and BOREHOLE both
// qualify here, while FIXEDLOOP leaves DIP and AZIMUTH at 0.
TEST(PelgrinColumns, DrillAngleColumnsOfDownholeSurveys) {
    {  // not downhole: angle columns are not looked up
        Console con;
        COLUMN_LAYOUT c;
        pelgrin::driver::find_data_columns(con.ctx, header("E N Z C DIP AZIMUTH CH1", 1, "FIXEDLOOP"), c);
        EXPECT_EQ(c.COLNUMDIP, 0);
        EXPECT_EQ(c.COLNUMAZ, 0);
    }
    {  // A,U,V cosines only: taken as Z,E,N under the reader's names
        Console con;
        COLUMN_LAYOUT c;
        // When only A, U and V cosines are present, their column numbers move to the Z, E and N
        // slots and the A, U and V slots end at 0. COLUMNNAMES is renamed as well, so zero-based
        // index 4 (column 5) reads DircosZ.
        pelgrin::driver::find_data_columns(con.ctx, header("E N Z C DIRCOSA DIRCOSU DIRCOSV CH1", 1, "XDOWNHOLE"), c);
        EXPECT_EQ(c.COLNUMDIRCOSZ, 5);
        EXPECT_EQ(c.COLNUMDIRCOSE, 6);
        EXPECT_EQ(c.COLNUMDIRCOSN, 7);
        EXPECT_EQ(c.COLNUMDIRCOSA + c.COLNUMDIRCOSU + c.COLNUMDIRCOSV, 0);
        EXPECT_EQ(c.COLUMNNAMES[4], "DircosZ");
        EXPECT_EQ(c.COLUMNNAMES[6], "DircosN");
        const auto l = con.lines();
        const std::vector<std::string> warn(l.begin() + 8, l.begin() + 14);
        EXPECT_EQ(warn, (std::vector<std::string>{
                            "", " >>>>> WARNING : Dircos columns A,U,V and", "                 Dircos columns Z,E,N",
                            "                 are assumed to be equivalent in normal Maxwell/EMIT usage.",
                            "                 Dircos A,U,V will be processed as Dircos Z,E,N", ""}));
    }
    {  // DIRCOSW replaces DIRCOSA
        Console con;
        COLUMN_LAYOUT c;
        // DIRCOSW takes the A slot, so COLNUMDIRCOSA becomes its column 9 instead of DIRCOSA's
        // column 8, and the equivalence note is printed.
        pelgrin::driver::find_data_columns(
            con.ctx, header("E N Z C DIRCOSZ DIRCOSE DIRCOSN DIRCOSA DIRCOSW CH1", 1, "BOREHOLE"), c);
        EXPECT_EQ(c.COLNUMDIRCOSA, 9);
        const auto l = con.lines();
        EXPECT_NE(std::find(l.begin(), l.end(),
                            "   (NOTE: DircosA and DircosW are equivalent according to Maxwell/EMIT usage)"),
                  l.end());
        EXPECT_NE(std::find(l.begin(), l.end(), numbered("Column number for DH DircosW =  ", 9)), l.end());
    }
}

// The header dip and azimuth, flagged by HEADERDIPAZ, are the angle source here. A dip of -60
// alone stops with a 17-line block after the first five lines. The same header with DIPUPFLAG set
// is accepted with a warning.
TEST(PelgrinColumns, HeaderDipOfAStraightHole) {
    CLEANED_HEADER h = header("E N Z C CH1", 1, "DOWNHOLE");
    h.HEADERDIP = -60.0f;
    h.HEADERAZ = 90.0f;
    h.HEADERDIPAZ = true;
    {  // DIP:-60: the hole would rise; the user must say so with DIPUP
        Console con;
        COLUMN_LAYOUT c;
        EXPECT_THROW(pelgrin::driver::find_data_columns(con.ctx, h, c), common::FatalStop);
        const auto l = con.lines();
        const std::vector<std::string> block(l.begin() + 5, l.end());
        EXPECT_EQ(block.size(), 17u);
        EXPECT_EQ(block[3], " >>>>> ERROR : Dip and Azimuth values in the TEM file header will be used.");
        EXPECT_EQ(block[5].substr(0, 32), "               Dip value read is");
        EXPECT_EQ(block[11], "     (b) If the hole is really inclined downwards: replace DIP:-nn with DIP:nn");
    }
    {  // DIPUP:60: the warning with its seven notes
        // Only DIPUPFLAG changes between the two cases, and it turns the stop into a warning; the
        // dip still prints as -60.000000.
        h.DIPUPFLAG = true;
        Console con;
        COLUMN_LAYOUT c;
        pelgrin::driver::find_data_columns(con.ctx, h, c);
        const auto l = con.lines();
        EXPECT_EQ(l[6], " >>>>> WARNING : Dip and Azimuth values in the TEM file header will be used.");
        EXPECT_EQ(l[9].substr(0, 26), "                 Dip     =");
        EXPECT_NE(l[9].find("-60.000000"), std::string::npos);
        EXPECT_EQ(l[11], "");
        EXPECT_EQ(l[16], "                The use of DIPUP tells Pelgrin that the \"nn\" value is to be");
        EXPECT_EQ(l[18], "                (for Maxwell usage the TEM file must have DIP:-nn not DIPUP:nn)");
        EXPECT_EQ(l[19], "");
        // The column reports resume with the CH1 line straight after the warning's closing blank.
        EXPECT_EQ(l[20], numbered("Column number for CH1       =  ", 5));
    }
}

// working_column_name is 1-based. EASTING becomes EAST, LEV becomes LEVEL, DIPANGLE becomes DIP
// and AZ becomes AZIMUTH, while NORTHING, C and CH1 stay as they are. COLUMNNAMES keeps the input
// spelling.
TEST(PelgrinColumns, WorkingFileNamesAreTheReadersNames) {
    Console con;
    COLUMN_LAYOUT c;
    pelgrin::driver::find_data_columns(con.ctx, header("EASTING NORTHING LEV C DIPANGLE AZ CH1", 1, "DOWNHOLE"), c);
    const std::vector<std::string> names{"EAST", "NORTHING", "LEVEL", "C", "DIP", "AZIMUTH", "CH1"};
    for (int k = 1; k <= 7; ++k) EXPECT_EQ(pelgrin::driver::working_column_name(c, k), names[std::size_t(k - 1)]);
    EXPECT_EQ(c.COLUMNNAMES[0], "EASTING");
}

}  // namespace
