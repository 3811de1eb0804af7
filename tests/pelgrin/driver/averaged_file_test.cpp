// The averaged working files: temp3.tem rows, the proxy-station list, and whole runs
// of the averaging stretch.
#include <gtest/gtest.h>

#include "common/text/missing_value.hpp"
#include "driver_test_support.hpp"
#include "pelgrin/driver/averaged_file.hpp"
#include "pelgrin/driver/repeat_groups.hpp"
#include "pelgrin/driver/run.hpp"

namespace {

using namespace pelgrin_test;
using pelgrin::driver::CLEANED_HEADER;
using pelgrin::driver::COLUMN_LAYOUT;
using pelgrin::driver::REPEAT_GROUPS;

// The missing northing; it comes out in the rows as the text NaN.
const double NaN = common::text::SETNAN();

// One group, one row: channel 1 averages 3.0 over 2 readings while channel 2 has a count of 0, so
// its average is printed as a lone "*"; AVGDIP is set only on request.
REPEAT_GROUPS one_group(const std::string& comp, bool dip) {
    REPEAT_GROUPS g;
    g.REPEATGROUPCOUNT = 1;
    g.AVGLINEINDEX = common::Array1<double>(1, 3.0);
    g.AVGEAST = common::Array1<double>(1, 1000.0);
    g.AVGNORTH = common::Array1<double>(1, NaN);
    g.AVGLEVEL = common::Array1<double>(1, -0.0);
    g.AVGSTATION = common::Array1<double>(1, 12.0);
    g.AVGCOMPONENT = common::Array1<std::string>(1, comp);
    if (dip) g.AVGDIP = common::Array1<double>(5, -60.0);
    g.AVGCHANNELDATA.resize(1, 2, 0.0);
    g.AVGCHANNELDATA(1, 1) = 3.0;
    g.AVGCOUNTVALUES.resize(1, 2, 0);
    g.AVGCOUNTVALUES(1, 1) = 2;
    g.AVGRAWRESLIMEPS = common::Array1<double>(1, 2.5);
    return g;
}

TEST(PelgrinAveragedFile, RowsOfTemp3) {
    CLEANED_HEADER single, multi;
    single.MULTILINECOUNT = 1;
    multi.MULTILINECOUNT = 4;
    // The level -0.0 keeps its sign in the E format.
    const std::string position = "  0.100000000000E+04                 NaN -0.000000000000E+00";
    const std::string tail = "      0.30000000E+01                   *         0.25000000E+01  0.120000000000E+02";
    struct Case {
        const CLEANED_HEADER* hdr;
        std::string comp;
        bool dip;
        std::string want;
    };
    // A single-line header prints line index 1, a multi-line one the group's AVGLINEINDEX 3; the
    // component is padded to 10 columns, a longer name is printed whole and shifts the rest, and a
    // dip is written just before the channel fields.
    const Case cases[] = {
        {&single, "Z", false, "     1    " + position + std::string(10, ' ') + "Z         " + tail},
        {&multi, "Z", false, "     3    " + position + std::string(10, ' ') + "Z         " + tail},
        {&multi, "LONGCOMPNAME", false, "     3    " + position + std::string(10, ' ') + "LONGCOMPNAME" + tail},
        {&single, "A", true,
         "     1    " + position + std::string(10, ' ') + "A         " + " -0.600000000000E+02" + tail},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pelgrin::driver::averaged_row(*c.hdr, one_group(c.comp, c.dip), 1), c.want) << c.comp;
}

TEST(PelgrinAveragedFile, ProxyStationList) {
    CLEANED_HEADER hdr;
    hdr.MULTILINECOUNT = 0;
    COLUMN_LAYOUT cols;
    cols.COLUMNNAMES = {"EASTING", "NORTH", "RL"};
    cols.COLNUMEAST = 1;
    cols.COLNUMNORTH = 2;
    cols.COLNUMLEVEL = 3;
    // Each position column name fills 20 columns; PROXYSTN follows the level name.
    const std::string title = "LineIndex " + std::string(10, ' ') + "EASTING" + std::string(13, ' ') + "NORTH" +
                              std::string(15, ' ') + "RL          PROXYSTN";
    // With MULTILINECOUNT 0 the row carries line index 1, not the group's 3, and the station 12
    // ends the row as an integer.
    EXPECT_EQ(pelgrin::driver::proxy_station_list(hdr, cols, one_group("Z", false)),
              (std::vector<std::string>{title, "     1      0.100000000000E+04                 NaN -0.000000000000E+00"
                                               "        12"}));
    REPEAT_GROUPS none;
    // With no groups only the title line is written.
    EXPECT_EQ(pelgrin::driver::proxy_station_list(hdr, cols, none), std::vector<std::string>{title});
}

// Runs the averaging stretch on a TEM text in a folder of its own; returns temp3.tem and
// the proxy-station list.
std::pair<std::string, std::string> average(const std::string& text) {
    TempFolder dir;
    Console con;
    Phases p;
    run_phases(con.ctx, dir, text, p);
    pelgrin::driver::RUN_SETTINGS set;
    set.PCERR = 5.0;
    set.SDMIN = 0.01;
    pelgrin::tem_file::ReaderState st;
    REPEAT_GROUPS g;
    pelgrin::driver::MOMENT_OUTPUT out;
    // Stations are numbered before the groups are averaged; the working header is read again so
    // st.DATATYPE is set before raw_moment_errors works on the groups, and only then are the
    // averaged files written.
    pelgrin::driver::number_stations_and_groups(con.ctx, set, p.tab);
    pelgrin::driver::average_repeat_groups(con.ctx, set, p.cols, p.tab, g, out);
    pelgrin::driver::reread_working_header(con.ctx, set, st, p.work);
    pelgrin::driver::raw_moment_errors(con.ctx, set, st.DATATYPE, p.hdr, g);
    pelgrin::driver::write_averaged_files(con.ctx, p.hdr, p.cols, g, p.work);
    const auto l = con.lines();
    // The last two console lines show that writing the averaged files also produces
    // temp_line_endpoints.txt.
    EXPECT_EQ(std::vector<std::string>(l.end() - 2, l.end()),
              (std::vector<std::string>{" ...writing temp3 file...", " ...getting line endpoint coords..."}));
    EXPECT_TRUE(fs::exists(dir.file("temp_line_endpoints.txt")));
    return {read_file(dir.file("temp3.tem")), read_file(dir.file("temp_proxystation_list.txt"))};
}

TEST(PelgrinAveragedFile, RepeatingEveryRecordChangesNothing) {
    const std::vector<std::string> data{"LINE:10N", "100 10 5 Z 10 5 2.5", "100 10 5 X 4 * 1",
                                        "150 10 5 Z 8 4 2",  "LINE:20N", "100 20 5 Z 9 6 3"};
    std::vector<std::string> twice;
    for (const auto& d : data) {
        twice.push_back(d);
        // A prefix test: line records stay single, every data record appears twice.
        if (d.rfind("LINE", 0) != 0) twice.push_back(d);
    }
    const std::string kw = "LINE:MULTI CONFIG:MOVINGLOOP UNITS:nV/A CURRENT:10 LSIDE:100 LSIDEACROSS:100 RXAREA:1";
    const auto once = average(tem_text("E N RL C CH1 CH2 CH3", data, kw));
    const auto doubled = average(tem_text("E N RL C CH1 CH2 CH3", twice, kw));
    EXPECT_EQ(once, doubled);
    // Without repeats every reading is its own averaged row.
    std::istringstream s(once.first);
    std::vector<std::string> l;
    for (std::string x; std::getline(s, x);) l.push_back(x);
    // Five header lines, then one row for each of the four readings; the X reading is a row of its
    // own, and the last row belongs to the second line.
    ASSERT_EQ(l.size(), 9u);
    EXPECT_EQ(l[5].substr(0, 30), "     1      0.100000000000E+03");
    EXPECT_EQ(l[8].substr(0, 10), "     2    ");
    EXPECT_NE(l[6].find("                   *"), std::string::npos);
}

TEST(PelgrinAveragedFile, RunFromAParentFolder) {
    const std::string text = tem_text("STN E N RL C CH1 CH2 CH3", {"1 100 10 5 Z 10 5 2.5", "2 150 10 5 Z 8 4 2"});
    std::string reference;
    // Both separators must find the input in sub/ and give byte-identical temp3.tem.
    for (const std::string arg : {"sub/line.tem", "sub\\line.tem"}) {
        TempFolder dir;
        write_file(dir.file("sub/line.tem"), text);
        // The run is started from the folder above the input's, so the checks below show that the
        // working files land beside the input and not in the current folder.
        fs::current_path(dir.path());
        Console con;
        EXPECT_EQ(pelgrin::driver::run(con.ctx, {arg, "SUPPRESS"}, {"Jun  5 2019", "07:08:09"}), 0) << arg;
        for (const char* f : {"temp2.tem", "temp3.tem", "temp_line_endpoints.txt", "temp_proxystation_list.txt",
                              "temp_line_stn_pairs_at_input.txt", "line_MOM.XYZ"})
            EXPECT_TRUE(fs::exists(dir.file(std::string("sub/") + f))) << arg << " " << f;
        EXPECT_FALSE(fs::exists(dir.file("temp2.tem")));
        const std::string temp3 = read_file(dir.file("sub/temp3.tem"));
        // The first argument's output becomes the reference the second is compared with.
        if (reference.empty())
            reference = temp3;
        else
            EXPECT_EQ(temp3, reference);
    }
}

}  // namespace

namespace {

TEST(PelgrinAveragedFile, WorkingFileWriteFailureStops) {
    Console con;
    TempFolder dir;
    fs::create_directories(dir.file("gone"));
    auto g = common::fio::RecordSource::openForWrite(dir.file("gone/temp3.tem"), common::fio::RecordSource::Mode::Replace);
    ASSERT_TRUE(g.has_value());
    g->write("row");
    // Removing the folder after the file was opened makes the flush fail, which must throw
    // FatalStop and print the error code 2.
    fs::remove_all(dir.file("gone"));
    EXPECT_THROW(pelgrin::driver::flush_working_file(con.ctx, *g, "temp3.tem", true), common::FatalStop);
    EXPECT_EQ(con.lines(), withStop({"", " >>>>> ERROR writing temp working file \"temp3.tem\"",
                                     "       Error code =           2", ""}));
}

}  // namespace
