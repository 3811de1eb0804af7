// Model body after the basement section: the core and the columns outside it, the tops
// lowered under stations at each basement record, the data block of an earlier run in
// its modes and errors, the trailers, and the hand-over of the inversion parameters.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "model_body_fixture.hpp"

namespace kalvor::model_file {
namespace {

using common::fio::freeLine;
using testing::BodyRun;
using testing::ModelText;

// Builds one column record whose x steps by 50 from 1025 and y by 50 from 2025, so at(2, 1, "300
// 5") gives "1075 2025 300 5", the column logged as X=1075 Y=2025 in the basement-record test.
std::string at(int ix, int iy, const std::string& rest) {
    return std::to_string(1025 + 50 * (ix - 1)) + " " + std::to_string(2025 + 50 * (iy - 1)) + " " + rest;
}

// Six columns, the basement keyword, then what follows.
ModelText with_tail(const std::vector<std::string>& tail, int skipColumn = 0) {
    // Columns are numbered ix + 3*(iy - 1), so a skipColumn of 4 drops the record at 1025 2075.
    // The default 0 matches no column and keeps all six.
    ModelText t;
    for (int iy = 1; iy <= 2; ++iy)
        for (int ix = 1; ix <= 3; ++ix)
            if (ix + 3 * (iy - 1) != skipColumn) t.body.push_back(at(ix, iy, "400 3.0 350 0.01 300 0.02"));
    // The tail goes after the basement keyword, so every data block, trailer or heterogeneous
    // section a test passes is read as the part after the basement section.
    t.body.push_back(testing::basement_keyword());
    t.body.insert(t.body.end(), tail.begin(), tail.end());
    return t;
}

// Twelve fields per row: position, then an observed and computed pair for each of three channels,
// then three backgrounds.
const std::string TEM_HEADER =
    "   EAST       NORTH        ELEVATION  RLXobs RLXcal RLYobs RLYcal RLZobs RLZcal RLXbkg RLYbkg RLZbkg";
// Each row sits exactly on one TemRun station. Its computed values are 11-13 and 14-16, and its
// backgrounds are 0.1-0.3 and 0.4-0.6, so each expected BT or BACKG value traces back to one
// field.
const std::string ROW1 = "1030.00 2030.00 410.00 1.0 11.0 2.0 12.0 3.0 13.0 0.1 0.2 0.3";
const std::string ROW2 = "1130.00 2080.00 410.00 4.0 14.0 5.0 15.0 6.0 16.0 0.4 0.5 0.6";

// Two TEM stations of three channels; the data block and its trailers.
struct TemRun : BodyRun {
    // The channel codes are read at indices 0 to 2, so a codes vector needs at least three
    // entries. The two stations match ROW1 and ROW2.
    TemRun(int IBACKG, std::vector<int> codes = {1, 2, 3}) {
        s.NCOMP = s.NCH = 3;
        for (int j = 1; j <= 3; ++j) obs.IDCH(j) = codes[std::size_t(j - 1)];
        stations({{1030, 2030, 410}, {1130, 2080, 410}});
        // The first field of the base line is the IBACKG mode under test; text() copies this line
        // into every model it builds.
        base = std::to_string(IBACKG) + " 0 0 0";
    }
    ModelText text(const std::vector<std::string>& block) {
        auto t = with_tail(block);
        t.base = base;
        return t;
    }
    // run() calls the hook after header() and before readBody(). The preset is therefore the value
    // readBody finds, which shows whether backgrounds are added to it or overwrite it.
    void presetBackground(double v) {
        allocateHook = [this, v] { resp.BACKG.fill(v); };
    }
    void run(const ModelText& t, HeaderRole role = HeaderRole::LocalModel) {
        header(t, role);
        if (allocateHook) allocateHook();
        readBody();
    }
    std::string base;
    std::function<void()> allocateHook;
};

TEST(ReadModDataBlock, TemModes) {
    const std::vector<std::string> block = {TEM_HEADER, ROW1, ROW2, "DC_SHIFT 0.25", "DAT_NORM 1.5"};
    {  // IBACKG 1: backgrounds and computed responses copied, x and y signed
        TemRun r(1);
        r.s.INLINE_SIGN = -1;
        r.run(r.text(block));
        EXPECT_EQ(r.resp.BACKG(1, 1), 0.1);
        EXPECT_EQ(r.resp.BACKG(2, 3), 0.6);
        // BT runs station by station, x, y, z. With INLINE_SIGN -1 the x and y channels of both
        // rows are negated and z is kept, so station 2's y value of 15 becomes -15.
        const double bt[] = {-11, -12, 13, -14, -15, 16};
        for (int k = 1; k <= 6; ++k) EXPECT_EQ(r.resp.BT(k), bt[k - 1]);
        EXPECT_EQ(r.resp.BX(1), -11);
        EXPECT_EQ(r.resp.BY(2), -15);
        EXPECT_EQ(r.resp.BZ(2), 16);
        // C00 takes the DC_SHIFT trailer value.
        EXPECT_EQ(r.body.C00, 0.25);
        EXPECT_EQ(r.s.FG_FACT, -1.0);  // DAT_NORM is read only in the linear mode
    }
    {  // IBACKG -1: backgrounds added; the computed response is read but not used
        TemRun r(-1);
        r.s.INLINE_SIGN = -1;
        // In the adding mode each background is the preset plus the row value: 1.0 + 0.1 = 1.1 and
        // 1.0 + 0.6 = 1.6. BX stays 0 because the computed response is not copied.
        r.presetBackground(1.0);
        r.run(r.text(block));
        EXPECT_DOUBLE_EQ(r.resp.BACKG(1, 1), 1.1);
        EXPECT_DOUBLE_EQ(r.resp.BACKG(2, 3), 1.6);
        EXPECT_EQ(r.resp.BT(1), 11);
        EXPECT_EQ(r.resp.BX(1), 0);
    }
    for (int IDH : {-5, 0}) {  // a code-4 channel adds to x with IDH -4/-5 only
        TemRun r(-1, {4, 2, 3});
        r.s.IDH = IDH;
        r.presetBackground(1.0);
        r.run(r.text(block));
        // With IDH -5 the code-4 slot takes 1.0 + 0.1. With IDH 0 it keeps the preset 1.0. The
        // code-2 slot adds 0.2 in both cases.
        EXPECT_DOUBLE_EQ(r.resp.BACKG(1, 1), IDH == -5 ? 1.1 : 1.0);
        EXPECT_DOUBLE_EQ(r.resp.BACKG(1, 2), 1.2);
    }
    {  // the set mode with a code-4 channel: background only, response not signed
        TemRun r(1, {4, 2, 5});
        r.s.IDH = -4;
        r.s.INLINE_SIGN = -1;
        r.run(r.text(block));
        // The code-4 slot takes its background, but BT keeps the raw 11 despite INLINE_SIGN -1,
        // and BX is not filled.
        EXPECT_EQ(r.resp.BACKG(1, 1), 0.1);
        EXPECT_EQ(r.resp.BT(1), 11);
        EXPECT_EQ(r.resp.BX(1), 0);
        EXPECT_EQ(r.resp.BACKG(1, 3), 0);  // code 5 is passed over
        EXPECT_EQ(r.resp.BT(3), 13);
    }
    {  // IPFL_RD 0: no trailers
        TemRun r(1);
        r.body.IPFL_RD = 0;
        r.s.ILINEAR = 1;
        r.run(r.text(block));
        // With IPFL_RD 0 the trailers are ignored, so C00 keeps 1.0e10 and FG_FACT keeps -1 even
        // with ILINEAR 1. The data rows are still read.
        EXPECT_EQ(r.body.C00, 1.0e10);
        EXPECT_EQ(r.s.FG_FACT, -1.0);
        EXPECT_EQ(r.resp.BACKG(1, 1), 0.1);
    }
    {  // the output model file: its data block is never read, not even looked for
        TemRun r(1);
        r.s.ILINEAR = 1;
        // The text holds only trailers. Since the block is not searched for, these lines are read
        // directly as DC_SHIFT and DAT_NORM, and BACKG and BT stay zero.
        r.run(r.text({"DC_SHIFT 0.25", "DAT_NORM 1.5"}), HeaderRole::OutputModel);
        EXPECT_EQ(r.resp.BACKG(1, 1), 0);
        EXPECT_EQ(r.resp.BT(1), 0);
        EXPECT_EQ(r.body.C00, 0.25);
        EXPECT_EQ(r.s.FG_FACT, 1.5);
    }
}

TEST(ReadModDataBlock, LineRecordsAndTheAirborneSign) {
    for (int IAEM : {0, 1}) {
        TemRun r(1);
        r.body.PARFLAG = 1;
        r.body.IAEM = IAEM;
        // With PARFLAG 1 the block carries line records between rows; the keyword case does not
        // matter. A line record after the last row does not stop the DC_SHIFT trailer from being
        // read.
        r.run(r.text({TEM_HEADER, "Line 100<", ROW1, "line 200", ROW2, "LINE 300", "DC_SHIFT 0.25"}));
        // Airborne: a "<" reverses the in-line sign on its own line only.
        EXPECT_EQ(r.resp.BT(1), IAEM == 1 ? -11 : 11);
        // The reversal applies to the x channel only; z on the same line keeps 13.
        EXPECT_EQ(r.resp.BT(3), 13);
        EXPECT_EQ(r.resp.BT(4), 14);
        EXPECT_EQ(r.body.C00, 0.25);
    }
}

// A magnetic row is position, observed, computed, three components and three backgrounds.
TEST(ReadModDataBlock, MagneticRowsWithoutComputedResponseSwitchToAdding) {
    BodyRun r;
    r.s.IGRAV = 0;
    r.stations({{1030, 2030, 410}, {1130, 2080, 410}});
    auto t = with_tail({"   EAST          NORTH        ELEVATION  OBSERVED CALCULATED BX(nT) BY(nT) BZ(nT)",
                        "1030 2030 410 5.0 6.0 1.0 2.0 3.0 0.1 0.2 0.3",
                        "1130 2080 410 5.0 6.0 -999.25 -999.25 -999.25 0.4 0.5 0.6"});
    t.base = "2 0 0 0";
    r.header(t);
    r.resp.BACKG.fill(1.0);
    // The second row has -999.25 in its computed and component fields. The first row still sets
    // its backgrounds (0.2), while the second row adds to the preset: 1.0 + 0.5 = 1.5. IBACKG ends
    // at 0.
    r.readBody();
    EXPECT_EQ(r.s.IBACKG, 0);
    EXPECT_EQ(r.resp.BACKG(1, 2), 0.2);
    EXPECT_DOUBLE_EQ(r.resp.BACKG(2, 2), 1.5);
    EXPECT_EQ(r.resp.BT(1), 6);
    EXPECT_EQ(r.resp.BX(1), 1);
}

TEST(ReadModDataBlock, HeaderSearch) {
    // A header is accepted after up to three leading blanks or a TAB, and "EASTING" counts too.
    for (const char* h : {"EAST", "  EAST  NORTH", "   EAST", "EASTING", "\tEAST"}) {
        TemRun r(1);
        r.run(r.text({h, ROW1, ROW2}));
        EXPECT_EQ(r.resp.BT(3), 13) << h;
        // The log echoes the header's first eight characters padded with blanks, so "EAST" is
        // expected as "EAST" followed by four blanks.
        std::string word = std::string(h).substr(0, 8);
        word.resize(8, ' ');
        std::replace(word.begin(), word.end(), '\t', ' ');  // the echo shows a TAB as a blank
        EXPECT_TRUE(BodyRun::holds(r.log, {" DBLOCK:", word})) << h;
    }
}

TEST(ReadModDataBlock, Errors) {
    struct Case {
        std::vector<std::string> block;
        // code is the IERR printed. L is the row index reported in the log: 0 when no header was
        // found, else the station being read.
        int PARFLAG, code, L;
    };
    const Case cases[] = {
        {{"    EAST", ROW1, ROW2}, 0, 565, 0},           // no header
        {{TEM_HEADER, ROW1}, 0, 565, 2},                 // a row short
        {{TEM_HEADER, ROW1, "DC_SHIFT 0.2"}, 1, 872, 2}, // a row short, parameter file
        {{TEM_HEADER, ROW1}, 1, 872, 2},                 // end of file before the line record
        {{TEM_HEADER, "1030 2030 410 1 nan 2 12 3 13 0.1 0.2 0.3", ROW2}, 0, 565, 1},
    };
    for (const auto& c : cases) {
        TemRun r(1);
        r.body.PARFLAG = c.PARFLAG;
        EXPECT_THROW(r.run(r.text(c.block)), common::FatalStop);
        const std::string first = "***** Problem reading data block at end of model file: IERR=";
        const std::string advice =
            "       Perhaps number of data in data block differs from number of data in data file?";
        const std::string stop = " ***** STOP 567 called from subr. READ_MOD *****";
        // The console and the log carry the same four lines, except that only the log line adds L.
        EXPECT_EQ(r.console.lines(), (std::vector<std::string>{"", freeLine(first, int32_t(c.code)), advice, stop}));
        EXPECT_EQ(r.tailOf(r.log, 4), (std::vector<std::string>{"", freeLine(first, int32_t(c.code), "      L=", int32_t(c.L)),
                                                                 advice, stop}));
    }
    {  // a data type without a row layout
        TemRun r(1);
        // IGRAV -2 has no row layout, so the block fails with IERR 565 even though the rows are
        // well formed.
        r.s.IGRAV = -2;
        EXPECT_THROW(r.run(r.text({TEM_HEADER, ROW1, ROW2})), common::FatalStop);
        EXPECT_EQ(r.console.lines()[1], freeLine("***** Problem reading data block at end of model file: IERR=", int32_t(565)));
    }
}

TEST(ReadModDataBlock, LocationCheck) {
    {
        TemRun r(1);
        // An x offset of 0.015 only writes a warning to the log; the console stays empty.
        r.run(r.text({TEM_HEADER, "1030.015 2030 410 1 11 2 12 3 13 0.1 0.2 0.3", ROW2}));
        EXPECT_TRUE(r.console.lines().empty());
        EXPECT_TRUE(BodyRun::holds(
            r.log, {"", " **** Data locations at end of active model fileinconsistent with data file",
                    freeLine("     L = ", int32_t(1), "   XG: ", 1030.0, 1030.015, "   YG: ", 2030.0, 2030.0)}));
    }
    {
        TemRun r(1);
        // An x offset of 0.11 stops the run. The console gets the full report with the IBACKG=0
        // advice, while the log ends with only a blank line and the stop line.
        EXPECT_THROW(r.run(r.text({TEM_HEADER, "1030.11 2030 410 1 11 2 12 3 13 0.1 0.2 0.3", ROW2})),
                     common::FatalStop);
        const std::string where = freeLine("     L = ", int32_t(1), "   XG: ", 1030.0, 1030.11, "   YG: ", 2030.0, 2030.0);
        EXPECT_EQ(r.console.lines(),
                  (std::vector<std::string>{"", " **** Data locations at end of active model fileinconsistent with data file",
                                            where, " Possible solution: set IBACKG=0", " **** STOP called ****"}));
        EXPECT_EQ(r.tailOf(r.log, 2), (std::vector<std::string>{"", " **** STOP called ****"}));
    }
}

TEST(ReadModTrailers, DcShiftAndDataNormalisation) {
    for (int ILINEAR : {0, 1}) {
        BodyRun r;
        r.s.ILINEAR = ILINEAR;
        // DC_SHIFT is read in both modes. DAT_NORM reaches FG_FACT only when ILINEAR is 1;
        // otherwise FG_FACT keeps -1.
        r.read(with_tail({"DC_SHIFT -0.75", "DAT_NORM 2.5"}));
        EXPECT_EQ(r.body.C00, -0.75);
        EXPECT_EQ(r.s.FG_FACT, ILINEAR == 1 ? 2.5 : -1.0);
    }
    {  // the keyword forms with leading blanks match only when quoted
        BodyRun r;
        r.s.ILINEAR = 1;
        // A comma after the quoted keyword is accepted as a separator.
        r.read(with_tail({"' DC_SHIF' 3.5", "'  DAT_NO', 4.5"}));
        EXPECT_EQ(r.body.C00, 3.5);
        EXPECT_EQ(r.s.FG_FACT, 4.5);
    }
    {
        BodyRun r;
        // A non-finite value stops the run, and the console names the model file.
        EXPECT_THROW(r.read(with_tail({"DC_SHIFT inf"})), common::FatalStop);
        EXPECT_EQ(r.console.lines()[0], " **** Bad value in model file: model.mod");
    }
}

TEST(ReadModCore, ColumnsOutsideTheCoreAreAppended) {
    BodyRun r;
    // Column 4 is missing from the records, so only five columns form the core.
    auto t = with_tail({}, 4);
    t.body.insert(t.body.begin(), "1025 1975 400 2.0 300 0.01");  // outside the grid, counted by the driver
    r.stations({{1030, 2080, 350}});                                // over column 4, below its top
    r.read(t);
    EXPECT_TRUE(r.logHas(" >>>>> Actual NP for active model (core) =      5"));
    const int order[] = {1, 2, 3, 5, 6, 4};
    // Core columns keep their order, and the missing column 4 is appended after them.
    for (int k = 1; k <= 6; ++k) EXPECT_EQ(r.grid.IDSCAN(k), order[k - 1]);
    EXPECT_TRUE(BodyRun::holds(r.log, {" Data point outside \"core\" of active model:",
                                       freeLine(" XG=", 1030.0, "  YG=", 2080.0, "  Index=", int32_t(1)),
                                       " This point should be deleted from the data file",
                                       " Basement lowered to accommodate extraneous data point",
                                       freeLine("ZL=", 400.0, "  L=", int32_t(1), "  ZG=", 350.0), ""}));
    // The basement of the appended column is moved from 400 to just below the station: 350 - 0.001
    // = 349.999.
    EXPECT_EQ(r.grid.ZL(4, 1), 350 - 0.001);
}

TEST(ReadModCore, AirborneAdviceAndDownholeData) {
    {
        BodyRun r;
        r.body.IAEM = 1;
        // Indices 1-97 sit in column 1, and 98-100 sit in column 4 at x 1030, 1031, 1032. Index
        // 100 is logged at 1032.
        std::vector<std::array<double, 3>> st(97, {1030, 2030, 500});
        for (int k = 0; k < 3; ++k) st.push_back({1030.0 + k, 2080, 500});
        r.stations(st);
        r.read(with_tail({}, 4));
        EXPECT_TRUE(BodyRun::holds(r.log, {freeLine("Rx at XG=", 1032.0, " YG=", 2080.0, " Index=", int32_t(100)),
                                           freeLine("Delete point with index ", int32_t(100),
                                                    " from the RESAMPLED_AEM.DAT file")}));
        // The header count advice is the 100 stations minus the 3 outside the core, giving 97.
        EXPECT_TRUE(BodyRun::holds(r.log, {"", freeLine("Total number of data reduced by ", int32_t(3)),
                                           " Edit the header in RESAMPLED_AEM.DAT accordingly:",
                                           freeLine(" First number on 3rd line should be ", int32_t(97)), ""}));
    }
    {
        BodyRun r;
        r.s.IDH = 1;
        r.stations({{1030, 2080, 350}});
        r.read(with_tail({}, 4));
        EXPECT_TRUE(r.logHas("This point should be deleted from the data file"));
        // With IDH 1 the point is still reported, but the basement of column 4 stays at 400.
        EXPECT_EQ(r.grid.ZL(4, 1), 400);
    }
    {  // every column with a record: the core line alone
        BodyRun r;
        r.stations({{1030, 2080, 500}});
        r.read(with_tail({}));
        EXPECT_FALSE(r.logHas("outside"));
    }
}

TEST(ReadModCore, TopsLoweredAtEachBasementRecord) {
    BodyRun r;
    ModelText t;
    t.count = "1";
    t.units = {"5 5 5 0 0 0 Basement"};
    t.body = {"Basement", at(1, 1, "300 5"), at(2, 1, "300 5")};
    // Both stations lie below the top of 300: one by 0.005, the other by 0.02.
    r.stations({{1030, 2030, 299.995}, {1080, 2030, 299.98}});
    r.read(t);
    // Each top is lowered to 0.01 below its own station, even the one only 0.005 under.
    EXPECT_EQ(r.grid.ZL(1, 1), 299.995 - 0.01);
    EXPECT_EQ(r.grid.ZL(2, 1), 299.98 - 0.01);
    EXPECT_TRUE(BodyRun::holds(r.log, {" Active model top lowered to accommodate data",
                                       freeLine("X=", 1075.0, "  Y=", 2025.0),
                                       freeLine("ZL=", 300.0, "  L=", int32_t(2), "  ZG=", 299.98)}));
    // Only the column whose station lies 0.02 below the top is logged; the one at 0.005 is lowered
    // without a log entry.
    EXPECT_FALSE(r.logHas("X=   1025"));
    EXPECT_EQ(r.body.NP, 2);  // one unit: the basement records are the core
}

TEST(ReadModHandOver, FreeUnitsRenumberedForUnitPropertyInversion) {
    for (int ISTYLE : {-2, 3}) {
        BodyRun r;
        r.s.ISTYLE = ISTYLE;
        if (ISTYLE == 3) {
            r.s.IREGNL = 3;
            r.s.X0 = 1000;
            r.s.Y0 = 2000;
        }
        r.s.ILD = 1;
        r.s.ITMAX = 1;
        r.NHETC = 1;
        auto t = with_tail({"Heterogn     1     1     1", "1025 2025 1 1 400 350 1 10.0 0"});
        t.count = "4";
        t.units = {"10 1 100 0 0 0 A", "10 10 10 0 0 0 B", "10 1 100 0 0 0 C", "5 1 100 0 0 0 D"};
        r.header(t);
        // The IDD presets are nonzero for units 1, 3 and 4. Units 1 and 3 are renumbered 1 and 2,
        // and unit 2 keeps 0.
        r.u.IDD(1) = 5;
        r.u.IDD(2) = 0;
        r.u.IDD(3) = 9;
        r.u.IDD(4) = 4;
        r.readBody();
        EXPECT_EQ(r.u.IDD(1), 1);
        EXPECT_EQ(r.u.IDD(2), 0);
        EXPECT_EQ(r.u.IDD(3), 2);
        // Unit 4 becomes 3 with ISTYLE -2, giving NDACTIVE 3. With ISTYLE 3 it becomes 4 and
        // NDACTIVE stays 2.
        EXPECT_EQ(r.u.IDD(4), ISTYLE == -2 ? 3 : 4);
        EXPECT_EQ(r.s.NDACTIVE, ISTYLE == -2 ? 3 : 2);
        EXPECT_EQ(r.grid.INDD(1, 1), -1);
        EXPECT_TRUE(r.logHas("Heterogeneous unit detected in local model file"));
    }
}

// The temporary FIXED_CELL file of a test.
struct TempFile {
    // The process id in the name keeps test processes that run at once from sharing the file. The
    // destructor deletes it however the test ends.
    std::string path = ::testing::TempDir() + "kalvor_" + std::to_string(::getpid()) + "_FIXED_CELL.LK";
    ~TempFile() { std::remove(path.c_str()); }
};

TEST(ReadModHandOver, ActiveCellsForHeterogeneousInversionAndTheCatchmentOnce) {
    TempFile tmp;
    auto file = common::fio::UnformattedFile::open(tmp.path, common::fio::UnformattedFile::Mode::Replace);
    ASSERT_TRUE(file);
    BodyRun r;
    r.s.ILD = -1;
    r.s.ITMAX = 1;
    r.s.DISTMAX = 1;
    r.s.DISTMAX2 = 1;
    r.NHETC = 2;
    r.s.NCH = 3;
    // The hand-over with ILD -1 writes to this file; without it the read stops, as the closed run
    // below shows.
    r.fixedCells = &*file;
    r.stations({{1030, 2030, 500}});
    // Two heterogeneous cells whose last fields are 0 and 1; the expected fixed-cell count is 1.
    const auto t = with_tail({"Heterogn     1     2     1", "1025 2025 1 1 400 350 1 10.0 0", "1125 2075 1 1 400 350 1 10.0 1"});
    r.read(t);
    EXPECT_EQ(r.s.NCATCH, 9);
    EXPECT_EQ(r.s.NPAR, 1);
    EXPECT_EQ(r.body.NFIXC, 1);
    EXPECT_EQ(r.tables.ICELL_LIX(1), 1);
    EXPECT_EQ(r.tables.ICELL_LIX(2), 2);
    // IA steps by NCH per parameter: one parameter and three channels put IA(2) at 3.
    EXPECT_EQ(r.sens.IA(2), 3);  // one parameter, three channels

    // A reload: the stencil stays; the fixed-cell list is written afresh.
    r.s.DISTMAX = r.s.DISTMAX2 = 3;
    r.tables.ICELL_LIX.fill(0);
    // The first read used up the source, so the same lines are loaded again for the second
    // readBody.
    r.src = common::fio::RecordSource::fromLines(t.lines(), "model.mod");
    r.readBody();
    // The larger DISTMAX does not change NCATCH, so the catchment is not rebuilt on the reload.
    EXPECT_EQ(r.s.NCATCH, 9);
    EXPECT_EQ(r.sens.MAXI.size(), 2);
    file->rewind();
    int32_t lk[2] = {0, 0};
    ASSERT_EQ(file->readInts(lk), common::fio::Ok);
    EXPECT_EQ(lk[0], 6);
    EXPECT_EQ(lk[1], 1);
    // The file holds exactly one two-integer record after two reads, so the second read replaced
    // the first record instead of appending.
    EXPECT_EQ(file->readInts(lk), common::fio::End);

    // This run has no FIXED_CELL file; with ILD -1 and heterogeneous cells the read stops with a
    // write error.
    BodyRun closed;  // the file must be open for this hand-over
    closed.s.ILD = -1;
    closed.s.ITMAX = 1;
    closed.NHETC = 2;
    EXPECT_THROW(closed.read(t), common::FatalStop);
    EXPECT_EQ(closed.console.lines()[0], " **** Error writing FIXED_CELL.LK ****");
}

}  // namespace
}  // namespace kalvor::model_file
