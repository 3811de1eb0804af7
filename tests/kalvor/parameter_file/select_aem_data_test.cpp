// Airborne data selection: the kept station of every column run (checked against a
// brute-force selection), its move onto the column centre, ZREF, the file layout, and
// the reuse and rewrite rules.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/fortran_io/fio.hpp"
#include "kalvor/parameter_file/select_aem_data.hpp"
#include "kalvor/state/state.hpp"
#include "work_folder.hpp"

namespace kalvor::parameter_file {
namespace {

using namespace kalvor_parameter_file_test;

constexpr double X0 = 1000.0, Y0 = 5000.0;  // origin; the grid is 5 x 3 columns of 100 m

// One data record as the test writes it (positions relative to the origin).
struct Rec {
    double rx, ry, rz, value, tx, ty, tz;
};

std::string recordText(const Rec& r) {
    std::ostringstream o;
    o.precision(17);
    o << r.rx + X0 << ' ' << r.ry + Y0 << ' ' << r.rz << ' ' << r.value << ' ' << r.tx + X0 << ' ' << r.ty + Y0
      << ' ' << r.tz;
    return o.str();
}

// The airborne survey: a line across row 2 with the transmitter 10 m behind, a return
// line across row 3, a line that enters column 2 of row 1, leaves it and comes back,
// after a line record directly followed by another one, and a line outside the grid.
struct Survey {
    Lines file = {"/ synthetic airborne survey", "/ X Y Z RLZ VDX VDY VDZ"};
    std::vector<Rec> recs;  // data records in file order
    int serial = 0;
    void add(double rx, double ry, double tx, double ty) {
        ++serial;
        Rec r{rx, ry, 30 + 0.1 * serial, double(serial), tx, ty, 60 + 0.2 * serial};
        recs.push_back(r);
        file.push_back(recordText(r));
    }
    Survey() {
        file.push_back("Line 10");
        for (double x = 0; x <= 500; x += 10) add(x, 150, x - 10, 150);  // midpoints 5, 15, ..., 495 (and -5)
        file.push_back("Line 20");
        for (double x = 500; x >= 0; x -= 10) add(x, 250, x + 10, 250);  // 505 (outside), 495, ..., 5
        file.push_back("Line 30");
        file.push_back("Line 31");  // read as a data record: dropped
        file.push_back("");
        for (double x : {120.0, 140.0, 160.0, 180.0, 220.0, 240.0, 170.0, 150.0}) add(x, 50, x + 4, 56);
        file.push_back("/ a comment");
        file.push_back("Line 40");
        for (double x : {100.0, 200.0}) add(x, 350, x, 350);  // north of the grid
    }
};

struct Selection {
    WorkFolder dir;
    Context c;
    CONTROL_SETTINGS s;
    DATA_POINTS pts;
    DRIVER_TABLES tables;
    common::fio::RecordSource data;
    int NUMID = 4, NVAR = 7, NHEAD = 2, INEW = -1, ITMAX = 0;

    Selection() {
        s.X0 = X0;
        s.Y0 = Y0;
        s.XPMAX = 500;
        s.YPMAX = 300;
        s.DX = s.DY = 100;
        s.NLX = 5;
        s.NLY = 3;
        s.NLP = 15;
        s.NCH = 1;
        const char* ids[] = {"RLZ ", "VDX ", "VDY ", "VDZ "};
        for (int j = 1; j <= 4; ++j) {
            tables.NAME_CH(j) = ids[j - 1];
            tables.JCH(j) = 3 + j;
        }
    }
    void select(const Lines& lines, const std::string& name = "airborne.xyz", std::string folder = "") {
        dir.write("airborne.xyz", lines);
        auto opened = common::fio::RecordSource::openOld(dir.file("airborne.xyz"));
        ASSERT_TRUE(opened);
        data = std::move(*opened);
        if (folder.empty()) folder = dir.path();
        SELECT_AEM_DATA(NHEAD, NUMID, tables.NAME_CH, tables.JCH, NVAR, name, INEW, ITMAX, s, pts, data, folder,
                        {dir.file("airborne.xyz")}, c.ctx);
    }
};

// Values of a station record read back free-form.
std::vector<double> values(const std::string& rec) {
    std::vector<double> v(11, 0.0);
    EXPECT_EQ(common::fio::listRead(std::string_view(rec), std::span<double>(v.data(), 8)), common::fio::Ok);
    v.resize(8);
    return v;
}

TEST(SelectAemData, KeepsTheStationNearestEachColumnCentrePerRun) {
    Survey survey;
    Selection sel;
    sel.select(survey.file);
    EXPECT_EQ(sel.INEW, 1);
    EXPECT_EQ(sel.NHEAD, 4);

    // Brute force: the in-grid stations in file order, cut into runs of one column; each
    // run keeps its nearest station (squared distances; the first of equal ones).
    struct Kept {
        int serial, lix;
    };
    std::vector<Kept> expected;
    int runLix = 0;
    double best = 0;
    for (const auto& r : survey.recs) {
        const double mx = (r.rx + r.tx) / 2, my = (r.ry + r.ty) / 2;
        if (mx <= 0 || mx >= 500 || my <= 0 || my >= 300) continue;
        const int ix = int(std::floor(mx / 100)) + 1, iy = int(std::floor(my / 100)) + 1;
        const int lix = (iy - 1) * 5 + ix;
        const double d2 = std::pow(mx - (ix - 0.5) * 100, 2) + std::pow(my - (iy - 0.5) * 100, 2);
        if (lix != runLix) {
            expected.push_back({int(r.value), lix});
            runLix = lix;
            best = d2;
        } else if (d2 < best) {
            expected.back().serial = int(r.value);
            best = d2;
        }
    }
    ASSERT_EQ(sel.s.NSTAT, int(expected.size()));
    EXPECT_EQ(sel.s.NSTAT, 5 + 5 + 3);  // rows 2 and 3: five columns; row 1: columns 2, 3, 2

    // The file as the driver reads it: name, header copies, count, line and station records.
    const Lines out = sel.dir.read(RESAMPLED_FILE);
    ASSERT_GE(out.size(), 4u);
    EXPECT_EQ(out[0], "airborne.xyz");
    EXPECT_EQ(out[1], "/ synthetic airborne survey" + std::string(128 - 27, ' '));
    EXPECT_EQ(out[2].size(), 128u);
    int count = 0;
    ASSERT_EQ(common::fio::listRead(std::string_view(out[3]), count), common::fio::Ok);
    EXPECT_EQ(count, sel.s.NSTAT);

    std::map<int, double> zref;
    std::vector<std::string> lineRecords;
    std::size_t j = 0;
    for (std::size_t i = 4; i < out.size(); ++i) {
        if (out[i].rfind("Line", 0) == 0) {
            lineRecords.push_back(out[i]);
            continue;
        }
        ASSERT_LT(j, expected.size());
        EXPECT_EQ(out[i].size(), std::size_t(13 * (1 + 6) + 8));
        const auto v = values(out[i]);
        EXPECT_EQ(int(v[3]), expected[j].serial);
        EXPECT_EQ(int(v[7]), int(j) + 1);
        const Rec& src = survey.recs[std::size_t(expected[j].serial - 1)];
        const int lix = expected[j].lix, ix = (lix - 1) % 5 + 1, iy = (lix - 1) / 5 + 1;
        // The midpoint is the column centre; the offset is the source record's.
        EXPECT_NEAR((v[0] + v[4]) / 2 - X0, (ix - 0.5) * 100, 0.0005);
        EXPECT_NEAR((v[1] + v[5]) / 2 - Y0, (iy - 0.5) * 100, 0.0005);
        EXPECT_NEAR(v[4] - v[0], src.tx - src.rx, 0.0011);
        EXPECT_NEAR(v[5] - v[1], src.ty - src.ry, 0.0011);
        EXPECT_NEAR(v[2], src.rz, 0.0005);
        EXPECT_NEAR(v[6], src.tz, 0.0005);
        zref[lix] = (src.rz + src.tz) / 2;  // the last kept station of a column counts
        ++j;
    }
    EXPECT_EQ(j, expected.size());
    EXPECT_EQ(lineRecords, (Lines{"Line " + std::string(" 10") + std::string(57, ' '),
                                  "Line " + std::string(" 20") + std::string(57, ' '),
                                  "Line " + std::string(" 30") + std::string(57, ' ')}));

    // The tie in column 1 of row 2 (midpoints 45 and 55) keeps the earlier station.
    EXPECT_EQ(expected[0].lix, 6);
    EXPECT_EQ(survey.recs[std::size_t(expected[0].serial - 1)].rx, 50.0);
    // Column 2 of row 1 was entered twice: ZREF holds the later visit.
    EXPECT_EQ(expected[10].lix, 2);
    EXPECT_EQ(expected[12].lix, 2);
    ASSERT_EQ(sel.pts.ZREF.size(), 16);
    for (int lix = 1; lix <= 15; ++lix) {
        SCOPED_TRACE(lix);
        if (zref.count(lix))
            EXPECT_DOUBLE_EQ(sel.pts.ZREF(lix), zref[lix]);
        else
            EXPECT_EQ(sel.pts.ZREF(lix), NO_ZREF);
    }

    // The data source is the resampled file at its first record.
    std::string rec;
    ASSERT_EQ(sel.data.read(rec), common::fio::Ok);
    EXPECT_EQ(rec, "airborne.xyz");
    EXPECT_TRUE(sel.c.console.lines().empty());
    EXPECT_TRUE(sel.c.log.lines().empty());
}

// No line records: one "Line NO_ID"; three decimals (0.0004 gives 0.000); a value too
// wide for F12.3 widens its field instead of asterisks.
TEST(SelectAemData, LayoutWithoutLineRecords) {
    Selection sel;
    sel.NHEAD = 0;
    Lines file;
    std::vector<Rec> recs = {{50, 50, 10, 0.0004, 50, 50, 20}, {150, 50, 10, 1.5e12, 150, 50, 20}};
    for (const auto& r : recs) file.push_back(recordText(r));
    sel.select(file, "  airborne.xyz  ");
    EXPECT_EQ(sel.NHEAD, 2);
    const Lines out = sel.dir.read(RESAMPLED_FILE);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0], "airborne.xyz");
    EXPECT_EQ(out[2], "Line NO_ID" + std::string(55, ' '));
    EXPECT_EQ(out[3], "    1050.000     5050.000       10.000        0.000     1050.000     5050.000       20.000        1");
    EXPECT_EQ(out[4], "    1150.000     5050.000       10.000  1500000000000.000     1150.000     5050.000       20.000        2");
}

// A record whose values end at a slash is no station: it would carry the channel and
// transmitter values of the record before it.
TEST(SelectAemData, RecordCutShortBySlashIsDropped) {
    Selection sel;
    sel.NHEAD = 0;
    Lines file = {recordText({50, 50, 10, 7.5, 50, 50, 20}), "1250 5050 10 / no values", "Line 2",
                  "1350 5050 10 3.25 /", recordText({250, 50, 10, 2.5, 250, 50, 20})};
    sel.select(file);
    EXPECT_EQ(sel.s.NSTAT, 2);
    const Lines out = sel.dir.read(RESAMPLED_FILE);
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(values(out[3])[3], 7.5);
    EXPECT_EQ(out[4], "Line  2" + std::string(58, ' '));
    EXPECT_EQ(values(out[5])[0], 1250.0);
    EXPECT_EQ(values(out[5])[3], 2.5);
}

TEST(SelectAemData, ReuseAndRewrite) {
    Survey survey;
    Selection first;
    first.select(survey.file, " airborne.xyz");
    const int kept = first.s.NSTAT;
    const Lines written = first.dir.read(RESAMPLED_FILE);

    struct Case {
        const char* what;
        int NSTAT, ITMAX;
        std::string name;
        int INEW;
        bool logged;
    };
    const std::vector<Case> cases = {
        {"same name and count: reused", kept, 0, "airborne.xyz", 0, true},
        {"another count: rewritten", kept + 1, 0, "airborne.xyz", 1, true},
        {"another name: rewritten", kept, 0, "other.xyz", 1, true},
        {"heterogeneous depth weighting: always rewritten", kept, -22, "airborne.xyz", 1, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        Selection sel;
        sel.dir.write(RESAMPLED_FILE, written);
        sel.dir.write("other.xyz", survey.file);
        sel.s.NSTAT = k.NSTAT;
        sel.ITMAX = k.ITMAX;
        sel.select(survey.file, k.name);
        EXPECT_EQ(sel.INEW, k.INEW);
        EXPECT_EQ(sel.NHEAD, 4);  // the count record: name, two headers, count
        const Lines log = sel.c.log.lines();
        if (k.logged) {
            ASSERT_EQ(log.size(), 2u);
            EXPECT_EQ(log[0], " Old data file=airborne.xyz  Current data file=" + k.name);
            EXPECT_EQ(log[1], common::fio::freeLine("Old # data=", kept, "  Current # data=", k.NSTAT));
        } else {
            EXPECT_TRUE(log.empty());
        }
        std::string rec;
        ASSERT_EQ(sel.data.read(rec), common::fio::Ok);
        if (k.INEW == 0) {
            EXPECT_EQ(sel.s.NSTAT, k.NSTAT);
            for (double z : sel.pts.ZREF) EXPECT_EQ(z, NO_ZREF);
            EXPECT_EQ(sel.dir.read(RESAMPLED_FILE), written);
        } else {
            EXPECT_EQ(sel.s.NSTAT, kept);
            EXPECT_NE(sel.pts.ZREF(6), NO_ZREF);
            EXPECT_EQ(rec, k.name);
        }
    }
}

TEST(SelectAemData, DamagedFileIsRewritten) {
    Survey survey;
    for (const Lines& old : {Lines{}, Lines{"airborne.xyz", "/ h", "X Y RXX", "twelve"}, Lines{"airborne.xyz"}}) {
        Selection sel;
        sel.dir.write(RESAMPLED_FILE, old);
        sel.s.NSTAT = 13;
        sel.select(survey.file);
        EXPECT_EQ(sel.INEW, 1);
        EXPECT_TRUE(sel.c.log.lines().empty());
        EXPECT_EQ(sel.dir.read(RESAMPLED_FILE).size(), 4u + 13u + 3u);
    }
}

TEST(SelectAemData, Stops) {
    Survey survey;
    {
        Selection sel;
        sel.tables.NAME_CH(3) = "VDQ ";
        EXPECT_THROW(sel.select(survey.file), common::FatalStop);
        const Lines lines = {
            "**** Transmitter position columns missing in parameter file (VDX/CLX, VDY/CLY, VDZ/CLZ)",
            "**** STOP called from subr. SELECT_AEM_DATA ****"};
        EXPECT_EQ(sel.c.console.lines(), lines);
        EXPECT_EQ(sel.c.log.lines(), lines);
        EXPECT_FALSE(fs::exists(sel.dir.file(RESAMPLED_FILE)));
    }
    {
        Selection sel;
        EXPECT_THROW(sel.select(survey.file, "airborne.xyz", sel.dir.file("no/such/folder")), common::FatalStop);
        EXPECT_EQ(sel.c.console.lines(), (Lines{"**** Error opening RESAMPLED_AEM.DAT: STOP called ****"}));
        EXPECT_EQ(sel.c.log.lines(), sel.c.console.lines());
    }
    {
        // The data file itself named RESAMPLED_AEM.DAT: never written over.
        Selection sel;
        sel.dir.write(RESAMPLED_FILE, survey.file);
        auto opened = common::fio::RecordSource::openOld(sel.dir.file(RESAMPLED_FILE));
        sel.data = std::move(*opened);
        EXPECT_THROW(SELECT_AEM_DATA(sel.NHEAD, sel.NUMID, sel.tables.NAME_CH, sel.tables.JCH, sel.NVAR,
                                     RESAMPLED_FILE, sel.INEW, sel.ITMAX, sel.s, sel.pts, sel.data,
                                     sel.dir.path(), {sel.dir.file(RESAMPLED_FILE)}, sel.c.ctx),
                     common::FatalStop);
        EXPECT_EQ(sel.c.console.lines().at(0),
                  "**** RESAMPLED_AEM.DAT would overwrite the input file " + sel.dir.file(RESAMPLED_FILE));
        EXPECT_EQ(sel.dir.read(RESAMPLED_FILE), survey.file);
    }
}

}  // namespace
}  // namespace kalvor::parameter_file
