// Data pass 1: record classification and selection, flightlines and their labels, and the
// survey geometry in the header of the moment data file.
#include <cmath>
#include <sstream>

#include "../support/sorvane_support.hpp"
#include "common/fortran_io/stream_record_reader.hpp"
#include "sorvane/passes/data_pass_1.hpp"

using namespace sorvane_test;
using namespace sorvane::passes;
using sorvane::parameters::AEM_PARAMETERS;
using sorvane::parameters::ROTATION_SETTINGS;

namespace {

struct Pass1 {
    TempFolder dir{"pass1"};
    Console con;
    AEM_PARAMETERS P;
    ROTATION_SETTINGS ROT;
    SURVEY_GEOMETRY geo;
    bool LINEREC = false;
    DATA_RECORD r;
    Lines header;  // the records pass 1 wrote

    Pass1() {
        P.NVAR = 5;
        P.ILINE = 1;
        P.IX = 2;
        P.IY = 3;
        P.IALT = 4;
        P.LMIN = 0;
        P.LMAX = 1000000;
        P.XMIN = P.YMIN = -1e8f;
        P.XMAX = P.YMAX = 1e8f;
        P.ISTEP = 50;
        P.X0 = 20.0f;
        P.OFFSET = 20;
    }
    // Runs pass 1 over the data records; false when it stopped the run.
    bool run(const Lines& data) {
        write_file(dir.path() / "data.xyz", data);
        auto in = common::fio::StreamRecordReader::open(dir / "data.xyz", con.ctx);
        sorvane::output::MOMENT_FILE mom;
        sorvane::output::open_moment_file(con.ctx, mom, dir / "job.par", {});
        bool ok = true;
        try {
            DATA_PASS_1(con.ctx, *in, P, ROT, mom, geo, LINEREC, r);
        } catch (const common::FatalStop&) {
            ok = false;
        }
        mom.out.publish();
        header = read_file(dir.path() / "job_MOM.XYZ");
        return ok;
    }
    std::vector<std::string> labels() const {
        std::vector<std::string> l;
        for (const auto& x : geo.LINELABEL) l.push_back(x.text);
        return l;
    }
};

// Line L at easting x from northing y0 to y1 in five records; altitude alt.
Lines line_records(int L, double x, double y0, double y1, double alt = 30.0, int n = 5) {
    Lines out;
    for (int k = 0; k < n; ++k) {
        const double y = y0 + (y1 - y0) * k / (n - 1);
        out.push_back(std::to_string(L) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
                      std::to_string(alt) + " 1.5");
    }
    return out;
}

Lines join(std::initializer_list<Lines> parts) {
    Lines all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

}  // namespace

// The worked example: three north-south lines 200 m apart, the middle one flown south.
TEST(DataPass1, WorkedGeometry) {
    Pass1 p;
    ASSERT_TRUE(p.run(join({{"/ LINE X Y ALT CH1"}, line_records(10, 1000, 5000, 7000),
                            line_records(20, 1200, 7000, 5000), line_records(30, 1400, 5000, 7000)})));
    EXPECT_EQ(p.labels(), (std::vector<std::string>{"10>       ", "20<       ", "30>       "}));
    EXPECT_EQ(p.header, (Lines{"/Data easting min & max:    1000.00     1400.00   Data northing min & max:    5000.00     7000.00",
                               "/Estimated line spacing:   200 (m)   Flight lines accepted:   3",
                               "/System altitude estimate:   30.00 (m)   Number of stations accepted:     15",
                               "/Across-line prism dimension:  200.0 (m)   Along-line prism dimension:  13.0",
                               "/N-S survey lines without rotation: Yes",
                               "/Model easting min & max:     500.00     1900.00   Model northing min & max:    4504.50     "
                               "7494.50"}));
    EXPECT_EQ(p.con.lines(), (Lines{"", " Scanning flightlines ............. (data pass 1)",
                                    " Flightlines in specified min/max range :           3"}));
    EXPECT_EQ(p.geo.PADALONG, 13.0f * 38.5f);
    EXPECT_FALSE(p.LINEREC);
}

TEST(DataPass1, MoreGeometry) {
    {  // Lines at 45 degrees without rotation: no model extents.
        Pass1 p;
        Lines d;
        for (int L = 0; L < 3; ++L)
            for (int k = 0; k < 4; ++k)
                d.push_back(std::to_string(10 + 10 * L) + " " + std::to_string(1000 + 100 * k + 300 * L) + " " +
                            std::to_string(5000 + 100 * k - 300 * L) + " 30 1");
        ASSERT_TRUE(p.run(d));
        EXPECT_EQ(p.header[4], "/N-S survey lines without rotation: No");
        EXPECT_EQ(p.header[5], "/Data rotation into survey line coordinates is recommended");
        EXPECT_EQ(p.header[6], "/Model easting min & max:    -999.25     -999.25   Model northing min & max:    -999.25     "
                               "-999.25");
        EXPECT_TRUE(contains(p.con.lines(), "       Data rotation into survey line coordinates is recommended."));
    }
    {  // A rotation origin near the largest double: extents that overflow stop the run before
       // the extents record, so that no infinity reaches the file.
        Pass1 p;
        p.ROT.ROTKEY = "#ROTATE#";
        p.ROT.BEARING = 30.0f;
        p.ROT.SINB = 0.5;
        p.ROT.COSB = std::sqrt(0.75);
        p.ROT.XORIG = -1.7e308;
        p.ROT.YORIG = 1.7e308;
        EXPECT_FALSE(p.run(line_records(10, 1000, 5000, 7000)));
        EXPECT_TRUE(contains(p.con.lines(), " >>>>> ERROR: the data extents in survey-line coordinates are not finite:"));
        EXPECT_TRUE(p.header.empty());
    }
    {  // One line: no spacing, prism or model-extents records.
        Pass1 p;
        ASSERT_TRUE(p.run(line_records(10, 1000, 5000, 7000)));
        EXPECT_EQ(p.header.size(), 2u);
        EXPECT_EQ(p.header[1].substr(0, 26), "/System altitude estimate:");
    }
    for (int nlines : {1, 2}) {  // The bearing from the first line, written once before record 13.
        Pass1 p;
        p.ROT.ROTKEY = "#ROTATE#";
        p.ROT.BEARING = -999.0f;
        p.ROT.IDEF = 1;
        Lines d = line_records(10, 1000, 5000, 5000 + 2000 / std::sqrt(3.0));  // 30 degrees east of north
        for (auto& rec : d) {
            std::istringstream in(rec);
            int L;
            double x, y;
            in >> L >> x >> y;
            rec = "10 " + std::to_string(1000 + (y - 5000) * std::tan(M_PI / 6)) + " " + std::to_string(y) + " 30 1";
        }
        if (nlines == 2) {
            const Lines more = line_records(20, 1200, 5000, 6000);
            d.insert(d.end(), more.begin(), more.end());
        }
        ASSERT_TRUE(p.run(d));
        EXPECT_EQ(p.header[0], "/Flight line orientation:   30.00 (deg)") << nlines;
        EXPECT_EQ(p.header[1], "/Local coord origin: (    1000.00,    5000.00)");
        EXPECT_EQ(p.header[2], "/Add local origin: N");
        EXPECT_EQ(p.header[3].substr(0, 24), "/Data easting min & max:");
        EXPECT_EQ(p.header[4], "/>>> N.B.: coordinates are rotated, with local east along bearing   30.00 (deg) <<<");
        EXPECT_EQ(std::count(p.header.begin(), p.header.end(), p.header[0]), 1);
        EXPECT_EQ(p.header.back(), p.header[4]);
        EXPECT_NEAR(p.ROT.BEARING, 30.0f, 1e-4f);
        EXPECT_EQ(p.ROT.XORIG, 1000.0);
    }
    {  // A bearing of 89.6 counts as 90 for the note, while coordinates rotate by 89.6 degrees.
        Pass1 p;
        p.ROT.ROTKEY = "#ROTATE#";
        p.ROT.BEARING = 89.6f;
        p.ROT.SINB = double(std::sin(89.6f * 0.017453292f));
        p.ROT.COSB = double(std::cos(89.6f * 0.017453292f));
        p.ROT.SINREF = float(p.ROT.SINB);
        p.ROT.COSREF = float(p.ROT.COSB);
        ASSERT_TRUE(p.run(join({line_records(10, 1000, 5000, 7000), line_records(20, 1200, 5000, 7000)})));
        for (const auto& h : p.header) EXPECT_EQ(h.find("N.B."), std::string::npos);
        double XL, YL;
        LOCAL(1000, 5000, p.ROT.SINB, p.ROT.COSB, 0, 0, 0, XL, YL);
        EXPECT_NEAR(p.geo.XLOW, XL, 1e-6);
        EXPECT_NE(XL, 1000.0);
    }
    {  // No record in the windows: a warning and a normal end.
        Pass1 p;
        p.P.LMIN = 50;
        p.P.ALT0 = 45.0f;  // the altitude estimate falls back on the nominal altitude
        ASSERT_TRUE(p.run(line_records(10, 1000, 5000, 7000)));
        EXPECT_EQ(p.geo.LCOUNT, 0);
        EXPECT_EQ(p.header, (Lines{"/Data easting min & max:    -999.25     -999.25   Data northing min & max:    -999.25  "
                                   "   -999.25",
                                   "/System altitude estimate:   45.00 (m)   Number of stations accepted:      0"}));
        EXPECT_EQ(p.con.lines()[3], " >>>>> WARNING: no data record of the data file lies in the line and coordinate");
    }
}

// Record classification: one small file per case.
TEST(DataPass1, Classification) {
    const std::string slashWarning = " >>>> WARNING.";
    {  // A blank then a slash: skipped with the warning, once and only in the search stage.
        Pass1 p;
        ASSERT_TRUE(p.run(join({{" / not a comment", " /again", "10 1000 5000 30 1", "10 1000 5100 30 1", " / later",
                                 "a date 2024/01/05"},
                                line_records(10, 1000, 5200, 6000)})));
        const Lines c = p.con.lines();
        EXPECT_EQ(std::count(c.begin(), c.end(), slashWarning), 1);
        EXPECT_EQ(p.geo.NUMTXALT, 7);
    }
    {  // A colon in a search-stage data record: blanked, and the colon warning after record 16.
        Pass1 p;
        p.P.NVAR = 6;
        ASSERT_TRUE(p.run({"10 1000 5000 30 12:00 1", "10 1000 5100 30 1 1", "10 1000 5200 30 12:30:45 1",
                           "10 1000 5300 30 1 1"}));
        const Lines c = p.con.lines();
        EXPECT_TRUE(contains(c, " >>>> COLON(s) WERE DETECTED in some data records."));
        EXPECT_TRUE(contains(c, " >>>> ERROR reading data values: LINE =          10"));  // "30:45" does not read
        EXPECT_EQ(p.geo.NUMTXALT, 3);
    }
    {  // "line" is data; "Line" and "LINE" are line records, after which the line column is ignored.
        Pass1 p;
        ASSERT_TRUE(p.run({"Line 7", "99 1000 5000 30 1", "99 1000 5100 30 1", "line 1000 5200 30 1", "LINE 8",
                           "99 1200 5000 30 1", "99 1200 5100 30 1"}));
        EXPECT_TRUE(p.LINEREC);
        EXPECT_EQ(p.labels(), (std::vector<std::string>{"7>        ", "8>        "}));
        EXPECT_TRUE(contains(p.con.lines(), " >>>> ERROR reading data values: LINE =           7"));
        EXPECT_TRUE(contains(p.con.logLines(), " First read, new line:  LINE=           8"));
    }
    {  // More words than NVAR raise it in the search stage only.
        Pass1 p;
        p.P.NVAR = 10;
        ASSERT_TRUE(p.run({"10 1000 5000 30 1 2 3 4 5 6 7 8", "10 1000 5100 30 1 2 3 4 5 6 7 8 9 10"}));
        EXPECT_EQ(p.P.NVAR, 12);
        const Lines c = p.con.lines();
        EXPECT_EQ(std::count(c.begin(), c.end(), " ****WARNING: number of columns not equal to specified NVAR in PAR file"),
                  1);
    }
    {  // "*" is missing: an easting of -9999999 is selected only when the window admits it.
        Pass1 p;
        p.P.XMIN = -1e8f;
        ASSERT_TRUE(p.run({"10 * 5000 * 1", "10 1000 5100 30 1"}));
        EXPECT_EQ(p.geo.NUMTXALT, 2);
        EXPECT_EQ(p.geo.XLOW, -9999999.0);
        EXPECT_EQ(p.geo.ALTEST, 30.0);  // the missing altitude is not summed
        Pass1 q;
        q.P.XMIN = 0.0f;
        ASSERT_TRUE(q.run({"10 * 5000 * 1", "10 1000 5100 30 1"}));
        EXPECT_EQ(q.geo.NUMTXALT, 1);
    }
    {  // A value beyond single precision in an altitude or channel column reads as no number
       // (pass 2 drops the same records); elsewhere any finite value is taken.
        Pass1 p;
        p.P.NVAR = 6;
        p.P.IDATI = p.P.IDATF = 5;
        p.P.IDCOL = {5, 0, 0};
        p.P.NCHNL = p.P.NCMPT = 1;
        p.P.MODE = 2;
        ASSERT_TRUE(p.run({"10 1000 5000 30 1 1e300", "10 1000 5100 1e39 1 1", "10 1000 5200 30 -4e38 1",
                           "10 1000 5300 30 1 1"}));
        EXPECT_EQ(p.geo.NUMTXALT, 2);
        EXPECT_EQ(p.geo.ALTEST, 30.0);
        const Lines c = p.con.lines();
        EXPECT_EQ(std::count(c.begin(), c.end(), " >>>> ERROR reading data values: LINE =           0"), 2);
    }
    {  // Lines 10, 20, 30 in the range 15 to 25: the first record of line 30 ends the scan.
        Pass1 p;
        p.P.LMIN = 15;
        p.P.LMAX = 25;
        ASSERT_TRUE(p.run(join({line_records(10, 1000, 5000, 7000), line_records(20, 1200, 5000, 7000),
                                line_records(30, 1400, 5000, 7000), line_records(20, 1600, 5000, 7000)})));
        EXPECT_EQ(p.geo.LCOUNT, 1);
        EXPECT_EQ(p.geo.NUMTXALT, 5);
    }
    {  // A line that returns is a new line with its own label.
        Pass1 p;
        ASSERT_TRUE(p.run(join({line_records(10, 1000, 5000, 7000), line_records(20, 1200, 7000, 5000),
                                line_records(10, 1400, 5000, 7000)})));
        EXPECT_EQ(p.labels(), (std::vector<std::string>{"10>       ", "20<       ", "10>       "}));
        EXPECT_EQ(p.geo.LINELABEL[2].LINE, 10);
    }
}

TEST(DataPass1, Stops) {
    {  // A word that is not a number before the first record in range.
        Pass1 p;
        p.P.LMIN = 20;
        EXPECT_FALSE(p.run({"10 1000 5000 30 x1", "20 1000 5000 30 1"}));
        EXPECT_EQ(p.con.lines(), withStop({"", " Scanning flightlines ............. (data pass 1)", "",
                                           ">>>>> ERROR: reading data from column  5",
                                           "             Non-numeric characters in this column may have caused the "
                                           "error?"}));
    }
    {  // A line column without a 32-bit nearest integer counts as a word that is not a number.
        Pass1 p;
        EXPECT_FALSE(p.run({"3e9 1000 5000 30 1"}));
        EXPECT_TRUE(contains(p.con.lines(), ">>>>> ERROR: reading data from column  1"));
        Pass1 q;
        ASSERT_TRUE(q.run({"10 1000 5000 30 1", "3e9 1000 5100 30 1", "10 1000 5200 30 1"}));
        EXPECT_EQ(q.geo.NUMTXALT, 2);
    }
    {  // A line record without an integer line number.
        Pass1 p;
        EXPECT_FALSE(p.run({"10 1000 5000 30 1", "Line L20"}));
        EXPECT_EQ(tail(p.con.lines(), 6)[0], " >>>>> ERROR: line record 2 of data file " + p.dir / "data.xyz" +
                                                 ": the line number \"L20\" is not an integer.");
    }
    {  // More than 500 words.
        Pass1 p;
        std::string rec = "10 1000 5000 30";
        for (int k = 0; k < 497; ++k) rec += " 1";
        EXPECT_FALSE(p.run({rec}));
        EXPECT_TRUE(contains(p.con.lines(), " >>>>> ERROR: record 1 of data file " + p.dir / "data.xyz" +
                                                " holds 501 words; the limit is 500."));
    }
    {  // More than 1000 lines.
        Pass1 p;
        Lines d;
        for (int L = 1; L <= 1001; ++L) d.push_back(std::to_string(L) + " 1000 5000 30 1");
        EXPECT_FALSE(p.run(d));
        EXPECT_TRUE(contains(p.con.lines(), " >>>>> ERROR: more than 1000 flight lines in data file " +
                                                p.dir / "data.xyz" + " (record 1001); the limit is 1000."));
    }
}
