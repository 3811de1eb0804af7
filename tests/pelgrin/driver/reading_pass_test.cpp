// The reading pass: working-file column records and rows, the reading table, line
// indices and the named-station count.
#include <gtest/gtest.h>

#include <cmath>

#include "driver_test_support.hpp"

namespace {

using namespace pelgrin_test;

std::string field(const std::string& item) {
    return item.size() < 20 ? item + std::string(20 - item.size(), ' ') : item + " ";
}
// Each item takes field's width, so a record of short items is 20 characters per column.
std::string fields(const std::vector<std::string>& items) {
    std::string s;
    for (const auto& i : items) s += field(i);
    return s;
}

// The three records ahead of the keyword record, with the title between times and widths; records
// after it are counted from 4.
const std::string kHeader = "/TIMES(MS)=0.1,0.2,0.4\nTEST FILE\n/TIMESWIDTH(MS)=0.05,0.1,0.2\n";

TEST(PelgrinReadingPass, WorkingFilesAndTable) {
    TempFolder dir;
    Console con;
    Phases p;
    // Records 4 and 5 are keywords and column names, 6 and 8 comments, 7, 9, 10 and 11 data;
    // record 10 carries four channels against three names.
    run_phases(con.ctx, dir,
               kHeader + "LINE:100E UNITS:nV/A\nStn East North RL Comp CH1 CH2 CH3\n/ after columns\n"
                         "10 1000 5000 100 z 1.5 2.5E-1 3\n"
                         "/ skipped comment\n"
                         "10,1000,5000,100,X,1,*,3*\n"
                         "10 1000 5000 100 X 1 2 3 4\n"
                         "20\t1050  5000 101 Z 4 5 6\n",
               p);
    // The working files are streams held open in p.work, so they are flushed before being read
    // back.
    p.work.TEMP2.flush();
    p.work.TEMP3.flush();
    const auto t2 = read_lines(dir.file("temp2.tem"));
    // The comment record after the column names stays out of both working files.
    ASSERT_EQ(t2.size(), 8u);
    // The station column moves to the end as STN, the component z is upper-cased, and items such
    // as 2.5E-1, * and 3* stay as written.
    EXPECT_EQ(t2[4], fields({"EAST", "NORTH", "RL", "COMP", "CH1", "CH2", "CH3", "STN"}));
    EXPECT_EQ(t2[5], fields({"1000", "5000", "100", "Z", "1.5", "2.5E-1", "3", "10"}));
    EXPECT_EQ(t2[6], fields({"1000", "5000", "100", "X", "1", "*", "3*", "10"}));
    const auto t3 = read_lines(dir.file("temp3.tem"));
    // Only the four header records and the column record are in temp3.tem, with LineIndex ahead of
    // the names and EpsilonRL_SD and PROXYSTN after the channels.
    ASSERT_EQ(t3.size(), 5u);
    EXPECT_EQ(t3[4], "LineIndex " + std::string(10, ' ') +
                         fields({"EAST", "NORTH", "RL", "COMP", "CH1", "CH2", "CH3", "EpsilonRL_SD", "PROXYSTN"}));

    // The record with one item too many is skipped with its input record number.
    const auto l = con.lines();
    // The skip block is the last four console lines, right after the reading message.
    const std::vector<std::string> skip(l.end() - 4, l.end());
    EXPECT_EQ(skip, (std::vector<std::string>{
                        " >>>>> ERROR : Number of DATA items differs from number of column header names",
                        " " + std::string("      at input TEM file record =") + "          10",
                        "       SKIPPING THIS RECORD !", ""}));
    EXPECT_EQ(l[l.size() - 5], " ...reading file...");

    const auto& t = p.tab;
    // The table has a row for each of the 11 records but only three are filled, from records 7, 9
    // and 11.
    ASSERT_EQ(t.DATAOUTPUTCOUNT, 3);
    EXPECT_EQ(t.TMPEAST.size(), 11);  // one row per record of the TEM file
    EXPECT_EQ(t.TMPCOMPONENT(1), "Z");
    EXPECT_EQ(t.TMPCHANNELDATA(1, 2), 0.25);
    EXPECT_EQ(t.TMPCHANNELDATA(2, 1), 1.0);
    // Both * and 3* are read as missing (NaN).
    EXPECT_TRUE(std::isnan(t.TMPCHANNELDATA(2, 2)));
    EXPECT_TRUE(std::isnan(t.TMPCHANNELDATA(2, 3)));
    EXPECT_EQ(t.TMPEAST(3), 1050.0);
    EXPECT_EQ(t.TMPLEVEL(3), 101.0);
    EXPECT_EQ(t.TMPSTATION(3), 20.0);
    // An unfilled row keeps NaN positions and the UNASSIGNED proxy station.
    EXPECT_TRUE(std::isnan(t.TMPEAST(4)));
    EXPECT_EQ(t.PROXYSTN(4), pelgrin::driver::UNASSIGNED);
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(t.TMPLINEINDEX(r), 0.0);
    EXPECT_TRUE(t.TMPDIP.empty());
    EXPECT_EQ(read_lines(dir.file("temp_line_stn_pairs_at_input.txt")),
              (std::vector<std::string>{"100E 10", "100E 10", "100E 20"}));
    // Two runs of equal line and station pairs: 100E 10 twice, then 100E 20.
    EXPECT_EQ(t.NAMEDSTATIONCOUNT, 2);
}

TEST(PelgrinReadingPass, NamedStationsCountRunsOfEqualPairs) {
    using pelgrin::driver::count_named_stations;
    // Only neighbours compare: A, A, B, A gives three runs because the last A follows B.
    EXPECT_EQ(count_named_stations({"L1 A", "L1 A", "L1 B", "L1 A"}), 3);
    EXPECT_EQ(count_named_stations({"L1 A", "L1 A", "L1 A", "L1 B"}), 2);
    EXPECT_EQ(count_named_stations({}), 0);
    // Whole records compare: a difference beyond the hundredth character counts.
    const std::string longName(120, 'N');
    // The two names differ only in their 121st character.
    EXPECT_EQ(count_named_stations({longName + "1", longName + "2"}), 2);
}

TEST(PelgrinReadingPass, MultiLineIndicesAndTheSingleLineName) {
    // A single LINE record in the data sets the keyword record of temp3.tem to that line name; the
    // row before it gets index 0, the rows after it index 1.
    for (const std::string value : {"MULTI", "multiple"}) {
        TempFolder dir;
        Console con;
        Phases p;
        run_phases(con.ctx, dir,
                   kHeader + "LINE:" + value + " UNITS:nV/A\nE N C CH1\n1 2 Z 3\nLINE:200N\n1 2 Z 3\n4 5 Z 6\n", p);
        p.work.TEMP3.flush();
        EXPECT_EQ(read_lines(dir.file("temp3.tem"))[3], "LINE:200N UNITS:nV/A") << value;
        EXPECT_EQ(p.tab.TMPLINEINDEX(1), 0.0);
        EXPECT_EQ(p.tab.TMPLINEINDEX(2), 1.0);
        EXPECT_EQ(p.tab.TMPLINEINDEX(3), 1.0);
    }
    TempFolder dir;
    Console con;
    Phases p;
    run_phases(con.ctx, dir,
               kHeader + "LINE:Multi UNITS:nV/A\nE N C CH1\nLINE:1\n1 2 Z 3\nLINE:2\n1 2 Z 3\nLINE 3\n4 5 Z 6\n", p);
    p.work.TEMP2.flush();
    p.work.TEMP3.flush();
    EXPECT_EQ(read_lines(dir.file("temp3.tem"))[3], "LINE:Multi UNITS:nV/A");
    EXPECT_EQ(read_lines(dir.file("temp2.tem"))[7], "LINE:2");
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(p.tab.TMPLINEINDEX(r), double(r));
    EXPECT_FALSE(fs::exists(dir.file("temp_line_stn_pairs_at_input.txt")));
}

TEST(PelgrinReadingPass, WithoutStationOrLevelColumn) {
    TempFolder dir;
    // A stale pairs file, which the run is expected to remove.
    write_file(dir.file("temp_line_stn_pairs_at_input.txt"), "old\n");
    Console con;
    Phases p;
    // At 25 characters this item is longer than the 20-character field, so field appends just one
    // space.
    const std::string longEast = "123456.789012345678901234";  // 25 characters
    run_phases(con.ctx, dir, kHeader + "LINE:7 UNITS:nV/A\nE N C CH1\n" + longEast + " 2 Z 3\n", p);
    p.work.TEMP2.flush();
    p.work.TEMP3.flush();
    const auto t2 = read_lines(dir.file("temp2.tem"));
    EXPECT_EQ(t2[4], fields({"E", "N", "LEVEL", "C", "CH1"}) + " STATION            ");
    // The missing level is written as 0 after N, and the missing station as no_station_found in
    // the appended STATION column.
    EXPECT_EQ(t2[5], longEast + " " + fields({"2", "0", "Z", "3"}) + " no_station_found   ");
    EXPECT_EQ(read_lines(dir.file("temp3.tem"))[4],
              "LineIndex " + std::string(10, ' ') + fields({"E", "N", "LEVEL", "C", "CH1", "EpsilonRL_SD", "PROXYSTN"}));
    EXPECT_FALSE(fs::exists(dir.file("temp_line_stn_pairs_at_input.txt")));
    // With no station column the count stays at -999999.
    EXPECT_EQ(p.tab.NAMEDSTATIONCOUNT, -999999);
    EXPECT_EQ(p.tab.TMPLEVEL(1), 0.0);
    EXPECT_TRUE(std::isnan(p.tab.TMPSTATION(1)));
    EXPECT_EQ(p.tab.TMPEAST(1), 123456.789012345678901234);
}

TEST(PelgrinReadingPass, DownholeNamesTheReaderKnows) {
    TempFolder dir;
    Console con;
    Phases p;
    run_phases(con.ctx, dir,
               kHeader + "LINE:H1 UNITS:nV/A CONFIG:DOWNHOLE\nEASTING NORTH LEV COMP DIPANGLE AZ CH1 CH2\n"
                         "1 2 3 A -60 90 4 5\n",
               p);
    p.work.TEMP2.flush();
    p.work.TEMP3.flush();
    EXPECT_EQ(read_lines(dir.file("temp2.tem"))[4],
              fields({"EAST", "NORTH", "LEVEL", "COMP", "DIP", "AZIMUTH", "CH1", "CH2"}) + " STATION            ");
    EXPECT_EQ(read_lines(dir.file("temp3.tem"))[4],
              "LineIndex " + std::string(10, ' ') +
                  fields({"EAST", "NORTH", "LEVEL", "COMP", "DIP", "AZIMUTH", "CH1", "CH2", "EpsilonRL_SD", "PROXYSTN"}));
    EXPECT_EQ(read_lines(dir.file("temp2.tem"))[5], fields({"1", "2", "3", "A", "-60", "90", "4", "5"}) +
                                                        " no_station_found   ");
    EXPECT_EQ(p.tab.TMPDIP(1), -60.0);
    EXPECT_EQ(p.tab.TMPAZ(1), 90.0);
}

TEST(PelgrinReadingPass, FatalRecords) {
    struct Case {
        std::string tail;
        std::vector<std::string> block;
    };
    // Record 6 is the first record after the column names; the item read is shown upper-cased, so
    // x4 appears as X4.
    const Case cases[] = {
        {"E N C CH1 CH2\n1 2 Z 3 x4\n",
         {"", " >>>>> ERROR : DATA item is not a number in column CH2", "       at input TEM file record =           6",
          "       Item read was: X4", "", " Leaving now...", "", "", ""}},
        {"E N C CH1\n1.0.0 2 Z 3\n",
         {"", " >>>>> ERROR : DATA item is not a number in column E", "       at input TEM file record =           6",
          "       Item read was: 1.0.0", "", " Leaving now...", "", "", ""}},
        {"E N C CH1\n/ only a comment\n",
         {"", " >>>>> ERROR (Pelgrin - avg section):", "       The TEM file has no data records.", "",
          " Leaving now...", "", "", ""}},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        Console con;
        Phases p;
        EXPECT_THROW(run_phases(con.ctx, dir, kHeader + "LINE:1 UNITS:nV/A\n" + c.tail, p), common::FatalStop);
        // withStop appends the common stop lines, and the console's tail is compared with the
        // whole expected block.
        const auto want = withStop(c.block);
        const auto l = con.lines();
        EXPECT_EQ(std::vector<std::string>(l.end() - std::ptrdiff_t(want.size()), l.end()), want) << c.tail;
    }
}

}  // namespace
