/*
 * Tests GETSURVEYLINEENDPOINTS, which reads TEM records and writes an end-points file. The file
 * holds three title lines, then one row per survey line with start and end E, N and level,
 * azimuth, a 1-based line index and the line name. run_endpoints drives fixture files inside a
 * temporary folder named by process id and catches a fatal stop. It then records whether the input
 * was read to its end, what the file holds and what the console shows. Rows are checked as exact
 * text and also read back as numbers, with the azimuth recomputed independently.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/fortran_io/record_source.hpp"
#include "common/io_context.hpp"
#include "pelgrin/driver/line_endpoints.hpp"
#include "pelgrin/tem_file/survey_line_records.hpp"

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

// Every end-points file starts with these lines, even when the run stops or writes no rows. The
// second line marks the starts of the 10-wide fields at columns 1, 11, and so on up to 81.
const Lines kTitles = {
    "E-start   N-start   LEV-start E-end     N-end     LEV-end  AzimuthDEG LineIndex Line/Hole_Name",
    "1         11        21        31        41        51        61        71        81",
    "==========----------==========----------==========----------==========----------==================>"};
// These are the lines printed after every fatal error block.
const Lines kStopLines = {"  ", " Stopped on error", "  "};

// inputAtEnd is true when a read after the call no longer returns Ok, showing the routine consumed
// all of its input.
struct EndpointsRun {
    Lines file;       // records of the end-points file
    Lines console;
    bool stopped = false;
    bool inputAtEnd = false;
};

// Gives an empty list when the file does not exist.
Lines read_lines(const fs::path& p) {
    std::ifstream in(p);
    Lines out;
    for (std::string s; std::getline(in, s);) out.push_back(s);
    return out;
}

// colLevel is the level column, and passing 0 makes every written level zero.
EndpointsRun run_endpoints(const std::string& fixture, int colLevel = 3) {
    const fs::path dir = fs::temp_directory_path() / ("pelgrin_endpoints_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path out = dir / "temp_line_endpoints.txt";
    // An output left by an earlier run is removed first, so a stale file cannot satisfy the
    // checks.
    fs::remove(out);
    auto in = common::fio::RecordSource::openOld(std::string(TEM_TEST_DATA_DIR) + "/pelgrin/driver/fixtures/" + fixture);
    EXPECT_TRUE(in.has_value()) << fixture;
    common::StringSink con, log;
    common::IoContext ctx{con, log};
    EndpointsRun r;
    try {
        pelgrin::driver::GETSURVEYLINEENDPOINTS(ctx, *in, out.string(), 20, 1, 2, colLevel);
    } catch (const common::FatalStop& stop) {
        r.stopped = stop.status() == 1;
    }
    std::string rec;
    // Checked after any stop, so it also shows how far a stopped run read.
    r.inputAtEnd = in->read(rec) != common::fio::Ok;
    r.file = read_lines(out);
    r.console = con.lines();
    // The folder is removed only after the file and console have been captured.
    fs::remove_all(dir);
    return r;
}

struct Row {
    double e1, n1, l1, e2, n2, l2, az;
    int index;
    std::string name;
    std::string azText;
};

// A row read back as the driver reads it: eight numbers, then the name after column 81.
Row parse_row(const std::string& rec) {
    Row r{};
    std::istringstream in(rec);
    in >> r.e1 >> r.n1 >> r.l1 >> r.e2 >> r.n2 >> r.l2 >> r.az >> r.index;
    r.name = rec.size() > 81 ? rec.substr(81) : "";
    r.azText = rec.substr(60, 10);
    return r;
}

// The azimuth column computed here on its own: clockwise from north, two decimals.
std::string expected_azimuth(const Row& r) {
    // atan2 of the E difference over the N difference gives degrees clockwise from north in (-180,
    // 180]. For example dE = 100, dN = 100 gives 45.00. dE = -100, dN = -100 gives -135.00. A line
    // with equal ends gives atan2(0, 0) = 0.00.
    const double deg = std::atan2(r.e2 - r.e1, r.n2 - r.n1) * 57.29577951308232;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%10.2f", deg);
    return buf;
}

}  // namespace

TEST(GetSurveyLineEndPoints, SingleLineFile) {
    const EndpointsRun r = run_endpoints("single_line.tem");
    ASSERT_FALSE(r.stopped) << ::testing::PrintToString(r.console);
    Lines want = kTitles;
    // The row runs from (0, 0, 350) to (100, 100, 352.5), giving azimuth 45.00, index 1 and name
    // L100.
    want.push_back("       0.0       0.0     350.0     100.0     100.0     352.5     45.00         1 L100");
    EXPECT_EQ(r.file, want);
    EXPECT_TRUE(r.console.empty());
    EXPECT_TRUE(r.inputAtEnd);
}

TEST(GetSurveyLineEndPoints, MultiLineFile) {
    const EndpointsRun r = run_endpoints("multi_line.tem");
    ASSERT_FALSE(r.stopped) << ::testing::PrintToString(r.console);
    // Seven records means the 3 titles plus one row for each of 4 lines.
    ASSERT_EQ(r.file.size(), 7u);
    EXPECT_EQ(Lines(r.file.begin(), r.file.begin() + 3), kTitles);
    EXPECT_EQ(r.file[3], "     100.0       0.0     350.0       0.0       0.0     352.0    -90.00         1 100N");
    EXPECT_EQ(r.file[4], "       5.0       5.0     300.0       5.0       5.0     300.0      0.00         2 200N");
    EXPECT_EQ(r.file[5], "       0.0     100.0     310.0       0.0       0.0     312.0    180.00         3 300N");
    EXPECT_EQ(r.file[6], "       0.0       0.0     320.0    -100.0    -100.0     322.0   -135.00         4 400N");
    for (std::size_t i = 3; i < r.file.size(); ++i) {
        const Row row = parse_row(r.file[i]);
        // The index counts lines from 1, so row i of the file holds index i - 2.
        EXPECT_EQ(row.index, int(i) - 2);
        EXPECT_EQ(row.azText, expected_azimuth(row)) << r.file[i];
    }
    EXPECT_TRUE(r.inputAtEnd);

    // One row per record that the shared line-record test accepts after the "LINE:" key.
    auto in = common::fio::RecordSource::openOld(std::string(TEM_TEST_DATA_DIR) + "/pelgrin/driver/fixtures/multi_line.tem");
    ASSERT_TRUE(in.has_value());
    ASSERT_TRUE(pelgrin::tem_file::find_line_key(*in).has_value());
    std::size_t lineRecords = 0;
    for (std::string rec; in->read(rec) == common::fio::Ok;) lineRecords += pelgrin::tem_file::is_survey_line_record(rec);
    EXPECT_EQ(lineRecords, r.file.size() - 3);
}

TEST(GetSurveyLineEndPoints, NoLevelColumnGivesLevelsOfZero) {
    // Same fixture with colLevel 0: the coordinates and azimuth stay, and both levels become 0.0.
    const EndpointsRun r = run_endpoints("multi_line.tem", 0);
    ASSERT_EQ(r.file.size(), 7u);
    for (std::size_t i = 3; i < r.file.size(); ++i) {
        const Row row = parse_row(r.file[i]);
        EXPECT_EQ(row.l1, 0.0);
        EXPECT_EQ(row.l2, 0.0);
    }
    EXPECT_EQ(r.file[6], "       0.0       0.0       0.0    -100.0    -100.0       0.0   -135.00         4 400N");
}

TEST(GetSurveyLineEndPoints, SingleLineFileWithoutLineNameStops) {
    // With no LINE: name the titles are still written before the run stops.
    const EndpointsRun r = run_endpoints("no_line_name.tem");
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.file, kTitles);
    Lines want = {"  ", " >>>>> ERROR finding LINE: name on TEM file.",
                  "       Cannot find header record containing \"LINE:\" name.", "  "};
    want.insert(want.end(), kStopLines.begin(), kStopLines.end());
    EXPECT_EQ(r.console, want);
}

TEST(GetSurveyLineEndPoints, LineWithoutDataRecordsStops) {
    // Line A1 is written before the run reaches B2, which has no data and stops the run.
    const EndpointsRun r = run_endpoints("empty_line.tem");
    EXPECT_TRUE(r.stopped);
    Lines wantFile = kTitles;
    wantFile.push_back("       0.0       0.0       1.0      10.0       0.0       1.0     90.00         1 A1");
    EXPECT_EQ(r.file, wantFile);
    Lines want = {"  ", " >>>>> ERROR (GetSurveyLineEndPoints):", "       Survey line B2 has no data records.",
                  " Leaving now..."};
    want.insert(want.end(), kStopLines.begin(), kStopLines.end());
    EXPECT_EQ(r.console, want);
}

TEST(GetSurveyLineEndPoints, MultiLineHeaderWithoutLineRecordsWritesTitlesOnly) {
    const fs::path out = fs::temp_directory_path() / ("pelgrin_endpoints_none_" + std::to_string(::getpid()) + ".txt");
    // An in-memory source whose LINE: key names MULTI but holds no line records produces the
    // titles and no stop, since this call is not wrapped in a try.
    auto in = common::fio::RecordSource::fromLines({"HEAD &", "LINE:MULTI", "EAST NORTH ELEV CH1", "1 2 3 4"});
    common::StringSink con, log;
    common::IoContext ctx{con, log};
    pelgrin::driver::GETSURVEYLINEENDPOINTS(ctx, in, out.string(), 20, 1, 2, 3);
    EXPECT_EQ(read_lines(out), kTitles);
    fs::remove(out);
}

// Coordinates wider than their fields are written whole after a blank, so the row still
// reads back as numbers.
TEST(GetSurveyLineEndPoints, WideCoordinatesStaySeparated) {
    const fs::path out = fs::temp_directory_path() / ("pelgrin_endpoints_wide_" + std::to_string(::getpid()) + ".txt");
    // 1234567890.5 is too wide for a 10-character field. The N value is allowed 0.051 of error for
    // rounding to one decimal. The two points differ only by 100 in E, so the azimuth is 90.
    auto in = common::fio::RecordSource::fromLines(
        {"HEAD", "LINE:L1", "E N Z", "1234567890.5 -987654321.25 10", "1234567990.5 -987654321.25 10"});
    common::StringSink con, log;
    common::IoContext ctx{con, log};
    pelgrin::driver::GETSURVEYLINEENDPOINTS(ctx, in, out.string(), 20, 1, 2, 3);
    const Lines file = read_lines(out);
    ASSERT_EQ(file.size(), 4u);
    std::istringstream row(file[3]);
    double v[7];
    int index = 0;
    std::string name;
    for (double& x : v) row >> x;
    row >> index >> name;
    ASSERT_TRUE(row) << file[3];
    EXPECT_DOUBLE_EQ(v[0], 1234567890.5);
    EXPECT_NEAR(v[1], -987654321.25, 0.051);
    EXPECT_DOUBLE_EQ(v[3], 1234567990.5);
    EXPECT_DOUBLE_EQ(v[6], 90.0);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(name, "L1");
    fs::remove(out);
}
