/*
 * Tests of READ_SURVEY_LINES and REPORT_LINE_COUNT. Each case writes temp_line_endpoints.txt and
 * temp_proxystation_list.txt into a fresh WorkFolder. It then reads them into a SURVEY_LINES table
 * and a total length, and checks the table, the two report files and the captured console. Fault
 * cases check that the run stops and that the console shows exactly the expected error block.
 */
#include "pelgrin/driver/survey_lines.hpp"

#include <cmath>
#include <limits>

#include "processing_support.hpp"

using namespace pelgrin_driver_test;
using pelgrin::driver::READ_SURVEY_LINES;
using pelgrin::driver::REPORT_LINE_COUNT;
using pelgrin::driver::SURVEY_LINES;

namespace {

// This block is shared by three end-point faults: a line count of 0, a file with fewer records
// than the count, and a record that cannot be parsed.
const Lines kStatsBlock = {"",
                           " >>>>> ERROR (Pelgrin):",
                           "       Error reading line start/end stats into arrays.",
                           "       This could be either;",
                           "       - a problem with a LINE header record in the data.",
                           "       - a programming error.",
                           "",
                           "       Check that LINE headers include the colon, for example \"LINE:8500\"",
                           "       and if the error still occurs contact Brenwick Geophysics.",
                           "",
                           " Leaving now...",
                           ""};

}  // namespace

TEST(SurveyLines, SingleLineTableAndReportFilesAreExact) {
    WorkFolder wf("lines_single");
    // The length of 400 is exactly the 5000 to 5400 difference, so the differing 10 and 12 do not
    // enter it.
    write_file("temp_line_endpoints.txt",
               endpoint_file({endpoint_record(1000, 5000, 10, 1000, 5400, 12, 0.0, 1, "L1200N")}));
    // Proxies 7..12 in any order; a record outside every line (index 0) takes no part.
    write_file("temp_proxystation_list.txt",
               proxy_file({proxy_record(1, 1000, 5000, 10, 9), proxy_record(1, 1000, 5100, 10, 12),
                           proxy_record(1, 1000, 5200, 10, 7), proxy_record(1, 1000, 5300, 10, 11),
                           proxy_record(1, 1000, 5300, 10, 8), proxy_record(1, 1000, 5400, 10, 10)}));
    Console con;
    SURVEY_LINES L;
    double len = 0.0;
    // Passing false for a single-line file prints nothing, which the empty console below confirms.
    REPORT_LINE_COUNT(con.ctx, false, 1);
    READ_SURVEY_LINES(con.ctx, 1, false, L, len);
    EXPECT_TRUE(con.lines().empty());
    ASSERT_EQ(L.rows(), 1);
    EXPECT_EQ(L.LINEKEEP(1), 1);
    // The name is stored with one leading space.
    EXPECT_EQ(L.LINENAME(1), " L1200N");
    // The count is the span of the last proxy field: 12 - 7 + 1 = 6. The two records at 5300 still
    // count separately.
    EXPECT_EQ(L.LINEPROXYSTNCOUNT(1), 6);
    EXPECT_DOUBLE_EQ(len, 400.0);
    // The azimuth column shows the end-point bearing (0.0 here), and the name is written with a
    // trailing space. The station count file has none.
    EXPECT_EQ(read_file("temp_line_reject_flags.txt"),
              (Lines{"LineIndex  LineKeep  Azimuth  Line/Hole_Name", "--------- --------- --------- -------------->",
                     "       1         1     0.00   L1200N "}));
    EXPECT_EQ(read_file("temp_line_stations_count.txt"),
              (Lines{"LineIndex  Unique Stations Line/Hole_Name", "--------- ---------------- -------------->",
                     "       1                6   L1200N"}));
}

TEST(SurveyLines, BearingTestComparesAngles) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double b1, b2;
        int keep;
    } cases[] = {{10.0, 12.5, 1},   {10.0, 12.51, 0}, {10.0, 7.5, 1},  {-179.9, 179.9, 1},
                 {179.9, -179.9, 1}, {10.0, -170.0, 0}, {0.0, 180.0, 0}, {10.0, nan, 1}};
    for (const Case& c : cases) {
        // A new folder per case keeps one case's working files from reaching the next.
        WorkFolder wf("lines_bearing");
        write_file("temp_line_endpoints.txt",
                   endpoint_file({endpoint_record(0, 0, 0, 0, 400, 0, c.b1, 1, "L1"),
                                  endpoint_record(100, 0, 0, 100, 400, 0, c.b2, 2, "L2")}));
        write_file("temp_proxystation_list.txt",
                   proxy_file({proxy_record(1, 0, 0, 0, 1), proxy_record(1, 0, 400, 0, 2), proxy_record(2, 100, 0, 0, 3)}));
        Console con;
        SURVEY_LINES L;
        double len = 0.0;
        READ_SURVEY_LINES(con.ctx, 2, true, L, len);
        EXPECT_EQ(L.LINEKEEP(1), 1);
        EXPECT_EQ(L.LINEKEEP(2), c.keep) << c.b1 << " vs " << c.b2;
        // The line index (not 1) is written in a multi-line file; a line without
        // a second proxy record counts 1.
        EXPECT_EQ(read_file("temp_line_stations_count.txt")[3], "       2                1   L2");
    }
}

TEST(SurveyLines, LineWithoutProxyRecordsKeepsItsFills) {
    WorkFolder wf("lines_noproxy");
    write_file("temp_line_endpoints.txt", endpoint_file({endpoint_record(0, 0, 0, 0, 400, 0, 0, 1, "A"),
                                                         endpoint_record(9, 0, 0, 9, 400, 0, 0, 2, "B")}));
    write_file("temp_proxystation_list.txt",
               proxy_file({proxy_record(0, 5, 5, 0, 1), proxy_record(1, 0, 0, 0, 2), proxy_record(1, 0, 400, 0, 5)}));
    Console con;
    SURVEY_LINES L;
    double len = 0.0;
    READ_SURVEY_LINES(con.ctx, 2, true, L, len);
    EXPECT_EQ(L.LINEPROXYSTNCOUNT(1), 4);  // the reading before the first line is left out
    EXPECT_EQ(L.LINEPROXYSTNCOUNT(2), -1999997);
}

// Each case must stop the run, and its console must equal the expected block wrapped by with_stop.
TEST(SurveyLines, FaultsStopWithTheirBlocks) {
    const Lines twoLines = endpoint_file(
        {endpoint_record(0, 0, 0, 0, 400, 0, 0, 1, "A"), endpoint_record(9, 0, 0, 9, 400, 0, 0, 3, "B")});
    struct Case {
        const char* what;
        int count;
        Lines endpoints;
        Lines expected;
    } cases[] = {
        {"index out of sequence", 2, twoLines,
         with_stop({"", " >>>>> ERROR - survey line index calculation:", "       A programming error may have occurred when",
                    "       determining survey line statistics.", "", " Leaving now...", "", "", ""})},
        {"no line record", 0, twoLines, with_stop(kStatsBlock)},
        {"short file", 2, endpoint_file({endpoint_record(0, 0, 0, 0, 400, 0, 0, 1, "A")}), with_stop(kStatsBlock)},
        {"unreadable record", 1, endpoint_file({"   abc"}), with_stop(kStatsBlock)},
        {"no end-point file", 1, {}, with_stop({"", " >>>>> ERROR opening temp working file \"temp_line_endpoints.txt\"",
                                                "       Error code =           2", ""})},
    };
    for (const Case& c : cases) {
        WorkFolder wf("lines_fault");
        if (!c.endpoints.empty()) write_file("temp_line_endpoints.txt", c.endpoints);
        // An empty proxy file is written, so every fault here comes from the end-point file.
        write_file("temp_proxystation_list.txt", proxy_file({}));
        Console con;
        SURVEY_LINES L;
        double len = 0.0;
        EXPECT_TRUE(stops([&] { READ_SURVEY_LINES(con.ctx, c.count, true, L, len); })) << c.what;
        EXPECT_EQ(con.lines(), c.expected) << c.what;
    }
}

// Passing true prints the count line followed by a blank line.
TEST(SurveyLines, LineCountIsReportedForMultiLineFilesOnly) {
    Console con;
    REPORT_LINE_COUNT(con.ctx, true, 3);
    EXPECT_EQ(con.lines(), (Lines{" Number of survey lines in file:           3", ""}));
}
