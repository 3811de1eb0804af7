// The moment data file: expected files byte for byte, extents, component layouts,
// AUV exchange, loop records, frames and failures.
#include "pelgrin/output/moment_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "../support/console_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using namespace pelgrin::output;
using pelgrin::geometry::TX_GEOMETRY;
using pelgrin_test::Console;
using pelgrin_test::temvals;
using pelgrin_test::withStop;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Reads the whole file in binary mode, so line endings and every byte reach the comparison
// unchanged. A path that cannot be opened gives an empty string.
std::string readFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// getline splits on '\n' and drops the separator. A trailing newline adds no empty last element,
// so back() is the final record.
std::vector<std::string> splitLines(const std::string& s) {
    std::vector<std::string> out;
    std::stringstream ss(s);
    std::string l;
    while (std::getline(ss, l)) out.push_back(l);
    return out;
}

// Each process gets its own directory under the system temp directory, named by its pid, so
// concurrent test runs don't collide. create_directories does nothing if the directory already
// exists. Only the path is returned; the file itself is not created.
fs::path scratchFile(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("pelgrin_writer_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir / name;
}

// A small survey: n stations along an east-west line, moments and errors per row.
struct Survey {
    // Three channels, indexed from 1: centres 1, 2 and 4 ms with widths 0.5, 1 and 2 ms.
    // RowsRoundTripAgainstColumnNames derives the expected time window from these.
    Array1<double> times{3}, widths{3};
    // The TEM key/value table built by temvals from the "KEY:value" pairs.
    // VertexValuesAreReadByKey overwrites entry (2,5), the value of the fifth pair, so row 2 holds
    // values.
    Array2<std::string> TEMVALS;
    std::string CONFIGURATION = "ML";
    TX_GEOMETRY tx;
    // Every per-station array is sized n, and the writer is expected to emit one data row per
    // station.
    MOMENT_FILE_DATA d;

    // Builds n stations 20 m apart eastward from 5010, all at northing 1040 and level 312.5, and
    // sets the header extents to match. For n = 2 that gives eastings 5010 and 5030, stations 100
    // and 120, and FIRSTLINELENGTH 20.
    explicit Survey(int n, std::vector<std::string> pairs = {}) {
        times(1) = 0.001; times(2) = 0.002; times(3) = 0.004;
        widths(1) = 0.0005; widths(2) = 0.001; widths(3) = 0.002;
        TEMVALS = temvals(pairs);
        d.TEMFILE = "C:\\work\\temp3.tem";
        d.PRESENTX = d.PRESENTY = d.PRESENTZ = true;
        d.EAST.resize(n); d.NRTH.resize(n); d.LEVL.resize(n); d.STN.resize(n);
        d.MOMX.resize(n); d.MOMY.resize(n); d.MOMZ.resize(n); d.FINALSTN.resize(n);
        // FINALEPS is indexed (station, component) but LINEINDEXAFTERAVG is indexed (component,
        // station). Keep the order straight when editing either one.
        d.FINALEPS.resize(n, 3);
        d.LINEINDEXAFTERAVG.resize(3, n);
        for (int i = 1; i <= n; ++i) {
            d.EAST(i) = 5010.0 + 20.0 * (i - 1);
            d.NRTH(i) = 1040.0;
            d.LEVL(i) = 312.5;
            d.STN(i) = d.FINALSTN(i) = 100.0 + 20.0 * (i - 1);
            // Moments differ per row and per component, so any swap or sign change shows. Row 1 is
            // 1.25, -2.5, 1000 and row 2 is 2.5, -5, 500.
            d.MOMX(i) = 1.25 * i; d.MOMY(i) = -2.5 * i; d.MOMZ(i) = 1000.0 / i;
            // Errors are 0.01·c·i, so row 1 carries 0.01, 0.02, 0.03 for X, Y, Z.
            for (int c = 1; c <= 3; ++c) d.FINALEPS(i, c) = 0.01 * c * i;
            for (int c = 1; c <= 3; ++c) d.LINEINDEXAFTERAVG(c, i) = 1;
        }
        d.HEADERLINESTRING = "L100";
        d.BUILDDATE = "Dec 13 2026";
        d.BUILDTIME = "08:00:00";
        d.DATATYPE = "dB/dt";
        d.LSPAC = 100.0;
        d.STATIONSPACING = 20.0;
        d.EASTMIN = 5010.0; d.EASTMAX = 5010.0 + 20.0 * (n - 1);
        d.NORTHMIN = d.NORTHMAX = 1040.0;
        d.FIRSTLINELENGTH = 20.0 * (n - 1);
        d.RXZMIN = 312.5;
        tx.TXCONFIG = "ML";
        // Loop side lengths 40 and 20, whose product gives the stated area of 800.
        tx.LSIDE = 40; tx.LSIDEACROSS = 20; tx.LOOPAREA = 800;
        tx.TXX.resize(n, 4); tx.TXY.resize(n, 4); tx.TXZ.resize(n, 4);
        for (int i = 1; i <= n; ++i) {
            // Corner offsets of ±20 east and ±10 north put a 40 by 20 loop centred on each
            // receiver, at the receiver's level.
            const double cx[4] = {20, -20, -20, 20}, cy[4] = {10, 10, -10, -10};
            for (int k = 1; k <= 4; ++k) {
                tx.TXX(i, k) = d.EAST(i) + cx[k - 1];
                tx.TXY(i, k) = d.NRTH(i) + cy[k - 1];
                tx.TXZ(i, k) = d.LEVL(i);
            }
        }
    }

    // Rebuilt on every call, so edits to times, TEMVALS or CONFIGURATION made after construction
    // reach the writer.
    HEADER_VIEW header() const { return HEADER_VIEW{times, widths, 3, TEMVALS, CONFIGURATION}; }

    // Writes the file; returns its text.
    std::string write(Console& con, const std::string& name) {
        d.OUTFILE = scratchFile(name).string();
        // Messages go through the console's context, so con.lines() shows anything the writer
        // printed.
        WRITEOUT(con.ctx, header(), tx, d);
        return readFile(d.OUTFILE);
    }
};

// Golden files live under TEM_TEST_DATA_DIR and are compared byte for byte with the written text.
std::string expected(const std::string& name) {
    return readFile(fs::path(TEM_TEST_DATA_DIR) / "pelgrin/output/data" / name);
}

// Two stations without a Y component must reproduce the golden file exactly and print nothing.
TEST(MomentFile, MovingLoopFourVertexSingleLine) {
    Survey s(2);
    s.d.PRESENTY = false;
    Console con;
    EXPECT_EQ(s.write(con, "ml.xyz"), expected("ml_kalv_single_line.xyz"));
    EXPECT_TRUE(con.lines().empty());
}

// Fixed loop, polygon form, two lines; the header lists its vertices clockwise.
Survey fixedLoopTwoLines() {
    // LINE:MULTI, a LOOP id and four LV vertices select the polygon loop layout. Each
    // LVnX/LVnY/LVnZ triple is one vertex.
    Survey s(4, {"LINE:MULTI", "LOOP:TX7", "LV1X:4900", "LV1Y:900", "LV1Z:300", "LV2X:4900", "LV2Y:1200",
                 "LV2Z:301", "LV3X:5200", "LV3Y:1200", "LV3Z:302", "LV4X:5200", "LV4Y:900", "LV4Z:303"});
    s.CONFIGURATION = "FL";
    s.tx.TXCONFIG = "FL";
    // A fixed loop is described by the LV keys, so the per-station corner tables are released.
    s.tx.TXX.release(); s.tx.TXY.release(); s.tx.TXZ.release();
    s.tx.LOOPAREA = 90000;
    s.tx.CLOCKWISEFLAG = -1;
    s.d.OUTFMT = "KALV2";
    s.d.MULTILINE_YN = true;
    s.d.LINENAME.resize(2);
    // A leading-space name and an embedded-space name; the golden file fixes how each is written.
    s.d.LINENAME(1) = "  L100";
    s.d.LINENAME(2) = "L200 N";
    // Row 2 is the first of line 2 in X only (X has a station there that the others lack).
    const int idx[4][3] = {{1, 1, 1}, {2, 1, 1}, {2, 2, 2}, {2, 2, 2}};
    for (int i = 1; i <= 4; ++i)
        for (int c = 1; c <= 3; ++c) s.d.LINEINDEXAFTERAVG(c, i) = idx[i - 1][c - 1];
    return s;
}

TEST(MomentFile, FixedLoopPolygonFormMultiLine) {
    Survey s = fixedLoopTwoLines();
    Console con;
    EXPECT_EQ(s.write(con, "fl.xyz"), expected("fl_kalv2_multi_line.xyz"));
}

std::vector<std::string> recordsOf(Survey& s, Console& con, const std::string& name) {
    return splitLines(s.write(con, name));
}

// Records beginning with text.
std::vector<std::string> withPrefix(const std::vector<std::string>& recs, const std::string& text) {
    // rfind with position 0 can only match at the start, so this is a prefix test.
    std::vector<std::string> out;
    for (const auto& r : recs)
        if (r.rfind(text, 0) == 0) out.push_back(r);
    return out;
}

// A downhole loop of three vertices with collar keys. DCX and DCZ come from COLLARX and COLLARZ at
// two decimals, while DCY, with no COLLARY key, is expected as the fixed fill value shown.
TEST(MomentFile, DownholePolygonLineRecordCarriesLoopAndCollar) {
    Survey s(1, {"LOOP:A1", "COLLARX:512000.5", "COLLARZ:0", "LV1X:0", "LV1Y:0", "LV1Z:0", "LV2X:10", "LV2Y:0",
                 "LV2Z:0", "LV3X:10", "LV3Y:10", "LV3Z:0"});
    s.CONFIGURATION = "DH";
    s.tx.TXCONFIG = "DH";
    s.tx.LOOPAREA = 50;
    s.d.OUTFMT = "KALV2";
    // The header line string becomes the name in the LINE record.
    s.d.HEADERLINESTRING = "DDH 7";
    Console con;
    const auto recs = recordsOf(s, con, "dh.xyz");
    EXPECT_EQ(withPrefix(recs, "LINE"),
              std::vector<std::string>{"LINE DDH 7  LOOP=A1  DCX=512000.50  DCY=-9999999.0  DCZ=0.00"});
    EXPECT_EQ(withPrefix(recs, "/N-S"), std::vector<std::string>{"/N-S survey lines without rotation: No"});
}

// A 45 degree rotation with the local origin at the first receiver. The rotation notice must
// appear twice and nothing may be printed.
TEST(MomentFile, RotatedBearingRecordsAndExtents) {
    Survey s(2);
    s.d.DECUSED = s.d.DECCOPY = 45.0;
    s.d.XREF = 5010.0;
    s.d.YREF = 1040.0;
    Console con;
    const auto recs = recordsOf(s, con, "dec45.xyz");
    // Records are checked at fixed positions from 0. The guard keeps recs[14] in range.
    ASSERT_GE(recs.size(), 15u);
    EXPECT_EQ(recs[7], "/Survey line orientation:   45.00 (deg)");
    EXPECT_EQ(recs[8], "/Local coord origin: (    5010.00,    1040.00)");
    EXPECT_EQ(recs[9], "/Add local origin: N");
    EXPECT_EQ(recs[11], "/>>> N.B.: coordinates are rotated, with local east along bearing   45.00 (deg) <<<");
    EXPECT_EQ(recs[12], "/N-S survey lines without rotation: No");
    EXPECT_EQ(recs[14], recs[11]);
    EXPECT_TRUE(con.lines().empty());
}

TEST(MomentFile, ModelExtentsByCase) {
    const std::vector<std::string> warning{"", " >>>>> WARNING : ",
                                           "       Data rotation into survey line coordinates is recommended.",
                                           "       Model extents are not estimated in Pelgrin ...",
                                           "       ... unless survey lines are ~E-W or ~N-S.", ""};
    // The record expected when no model extent is estimated: every extent written as the same fill
    // value.
    const std::string none = "/Model easting min & max:    -999.25     -999.25   Model northing min & max:    -999.25     -999.25";
    struct Case {
        double dec, lspac, length;
        std::string config;
        std::string ns, model;
        bool warns;
    };
    // Worked example: with extents 5010–5990 east and 1040–1960 north and spacing 100, the first
    // case expects eastings 4750–6270 and northings 750–2250.
    const std::vector<Case> cases{
        // Lines along east, no rotation: northings to the line spacing, eastings to the stations.
        {90, 100, 980, "ML", "No", "/Model easting min & max:    4750.00     6270.00   Model northing min & max:     750.00     2250.00", false},
        // North-south lines without rotation.
        {-90, 100, 20, "ML", "Yes", "/Model easting min & max:    4750.00     6250.00   Model northing min & max:     770.00     2230.00", false},
        // 89.6 rounds to 90 but a long line makes it neither E-W nor N-S.
        {89.6, 100, 10000, "ML", "No", none, true},
        // No line spacing with a rotation: nothing to round to.
        {30, 0, 980, "ML", "No", none, true},
        // Downhole: always along local east.
        {0, 100, 20, "DH", "No", "/Model easting min & max:    4750.00     6270.00   Model northing min & max:     750.00     2250.00", false},
    };
    for (const auto& c : cases) {
        Survey s(2);
        s.CONFIGURATION = c.config;
        // A bearing of -90 stands for an unrotated file whose tested bearing is north.
        s.d.DECUSED = c.dec == -90 ? 90 : c.dec;
        s.d.DECCOPY = c.dec == -90 ? 0 : c.dec;
        s.d.LSPAC = c.lspac;
        s.d.FIRSTLINELENGTH = c.length;
        // Replaces the extents set by Survey, so each case starts from the same ranges regardless
        // of the two stations.
        s.d.EASTMIN = 5010; s.d.EASTMAX = 5990; s.d.NORTHMIN = 1040; s.d.NORTHMAX = 1960;
        // Downhole runs here use the KALV2 layout, as the other downhole tests do.
        if (c.config == "DH") s.d.OUTFMT = "KALV2";
        Console con;
        const auto recs = recordsOf(s, con, "extents.xyz");
        EXPECT_EQ(withPrefix(recs, "/N-S"), std::vector<std::string>{"/N-S survey lines without rotation: " + c.ns}) << c.dec;
        EXPECT_EQ(withPrefix(recs, "/Model"), std::vector<std::string>{c.model}) << c.dec;
        // The expected warning block appears only for the cases marked warns. Streaming c.dec
        // labels the failing case.
        EXPECT_EQ(con.lines(), c.warns ? warning : std::vector<std::string>{}) << c.dec;
    }
}

TEST(MomentFile, ColumnRecordsAndDataType) {
    // Requesting X with the corner flags set adds the twelve LX/LY/LZ corner columns between RLX
    // and PROXYSTN. Each moment column is paired with an error column after PROXYSTN.
    EXPECT_EQ(column_name_record(true, true, false, false),
              "            RXX              RXY              RXZ                   RLX           LX1         LX2"
              "         LX3         LX4            LY1         LY2         LY3         LY4            LZ1         LZ2"
              "         LZ3         LZ4       PROXYSTN           RLXE");
    EXPECT_EQ(column_name_record(false, false, false, true),
              "            RXX              RXY              RXZ                   RLZ      PROXYSTN           RLZE");
    common::StringSink sink;
    // With format KALV2, WRITECOLINFO is expected to write exactly one record: the corner-free Z
    // layout.
    WRITECOLINFO(sink, "KALV2", true, false, false, true);
    EXPECT_EQ(sink.lines(), std::vector<std::string>{column_name_record(false, false, false, true)});

    struct Case {
        std::string type;
        int sam;
        std::string record;
    };
    // The DataType record is record 2. dB/dt with SAMFLAG 1 reads "SAM: 1", B-field with SAMFLAG 0
    // reads "B-field: 0", and B-field with SAMFLAG 1 reads "SAM: 0".
    for (const auto& c : std::vector<Case>{{"dB/dt", 1, "/DataType = SAM: 1"},
                                           {"B-field", 0, "/DataType = B-field: 0"},
                                           {"B-field", 1, "/DataType = SAM: 0"}}) {
        Survey s(1);
        s.d.DATATYPE = c.type;
        s.d.SAMFLAG = c.sam;
        Console con;
        EXPECT_EQ(recordsOf(s, con, "type.xyz")[2], c.record);
    }
}

// Items of every data row against the names of the column record.
void expectRowsMatchColumns(const std::vector<std::string>& recs) {
    // The first record whose first item is RXX sets the expected item count. Records before it are
    // headers and are skipped.
    std::size_t names = 0;
    bool seen = false;
    for (const auto& r : recs) {
        std::istringstream is(r);
        std::vector<std::string> items;
        for (std::string w; is >> w;) items.push_back(w);
        if (!seen) {
            if (!items.empty() && items[0] == "RXX") {
                names = items.size();
                seen = true;
            }
            continue;
        }
        // Blank records and LINE records after the column names are not data rows.
        if (items.empty() || items[0] == "LINE") continue;
        // A row whose numbers ran together, or that lost a column, would change the item count.
        EXPECT_EQ(items.size(), names) << r;
    }
    // Fails when no column-name record was found at all.
    EXPECT_TRUE(seen);
}

// With AUV false, X and Y are expected to be exchanged and Z negated, and errors follow the same
// exchange. Case 1 gives -2.5, 1.25, -1000 with errors 0.02, 0.01, 0.03. Without Y there is
// nothing to exchange, so X stays 1.25.
TEST(MomentFile, AuvDownExchangesMomentsWithTheirErrors) {
    struct Case {
        bool x, y, z;
        std::vector<double> row;  // RLX.., then errors
    };
    // Row 1: MOMX 1.25, MOMY -2.5, MOMZ 1000; errors 0.01, 0.02, 0.03.
    for (const auto& c : std::vector<Case>{{true, true, true, {-2.5, 1.25, -1000, 0.02, 0.01, 0.03}},
                                           {true, false, true, {1.25, -1000, 0.01, 0.03}}}) {
        Survey s(1);
        s.d.PRESENTX = c.x;
        s.d.PRESENTY = c.y;
        s.d.PRESENTZ = c.z;
        s.d.AUV = false;
        s.d.OUTFMT = "KALV2";
        Console con;
        const auto recs = recordsOf(s, con, "auv.xyz");
        // Survey(1) has one data row, and it is the last record.
        std::istringstream is(recs.back());
        std::vector<double> v;
        for (double x; is >> x;) v.push_back(x);
        // Row layout is RXX, RXY, RXZ, then nc moments, one PROXYSTN, then nc errors, as the
        // column record lists them.
        const std::size_t nc = c.row.size() / 2;
        ASSERT_EQ(v.size(), 3 + nc + 1 + nc);
        for (std::size_t k = 0; k < nc; ++k) {
            // The printed decimals parse back to the same doubles as the literals, so exact
            // comparison holds.
            EXPECT_EQ(v[3 + k], c.row[k]);
            EXPECT_EQ(v[3 + nc + 1 + k], c.row[nc + k]);
        }
    }
}

TEST(MomentFile, RowsRoundTripAgainstColumnNames) {
    Survey s(3);
    // Rows 2 and 3 share station 140, so duplicate stations must still each give a full row.
    s.d.STN(2) = s.d.STN(3) = s.d.FINALSTN(2) = s.d.FINALSTN(3) = 140.0;  // a duplicated station
    s.d.MOMX(3) = 1e25;  // wider than F20.6: widened, never starred
    Console con;
    const auto recs = recordsOf(s, con, "rt.xyz");
    expectRowsMatchColumns(recs);
    // The value is printed in fixed notation with six decimals of its exact binary value. The
    // column widens but keeps a leading space as separator.
    EXPECT_NE(recs.back().find(" 10000000000000000905969664.000000"), std::string::npos) << recs.back();
    EXPECT_EQ(recs.back().find('*'), std::string::npos);
    EXPECT_TRUE(con.lines().empty());
    // The time window: start of the first and end of the last channel, in ms.
    std::istringstream is(recs[0].substr(recs[0].find(':') + 1));
    double t1 = 0, t2 = 0;
    is >> t1 >> t2;
    EXPECT_EQ(t1, 1000 * (0.001 - 0.0005 / 2));
    EXPECT_EQ(t2, 1000 * (0.004 + 0.002 / 2));
}

TEST(MomentFile, LoopBlockIdsAndPlaceholder) {
    {
        // Polygon form with vertices and no LOOP key: a default id named by every line record.
        Survey s(2, {"LINE:MULTI", "LV1X:0", "LV1Y:0", "LV1Z:0", "LV2X:10", "LV2Y:0", "LV2Z:0", "LV3X:10",
                     "LV3Y:10", "LV3Z:0", "LV4X:0", "LV4Y:10", "LV4Z:0"});
        s.CONFIGURATION = "FL";
        s.tx.TXCONFIG = "FL";
        s.d.OUTFMT = "KALV2";
        s.d.MULTILINE_YN = true;
        s.d.LINENAME.resize(2);
        s.d.LINENAME(1) = "A";
        s.d.LINENAME(2) = "B";
        s.d.LINEINDEXAFTERAVG(1, 2) = 2;
        Console con;
        const auto recs = recordsOf(s, con, "loop1.xyz");
        // Without a LOOP key the polygon block takes the id LOOP1, followed by its vertex count of
        // 4.
        EXPECT_EQ(withPrefix(recs, "LOOP_DEF"), std::vector<std::string>{"LOOP_DEF  LOOP1  4"});
        EXPECT_EQ(withPrefix(recs, "LINE"), (std::vector<std::string>{"LINE A  LOOP=LOOP1", "LINE B  LOOP=LOOP1"}));
    }
    {
        // No vertices at all: the placeholder block; the line record names no loop.
        Survey s(1, {"LINE:"});
        s.CONFIGURATION = "FL";
        s.tx.TXCONFIG = "FL";
        s.d.OUTFMT = "KALV2";
        // With the header line string empty, the expected line name file_temp3 carries the stem of
        // TEMFILE.
        s.d.HEADERLINESTRING = "";
        Console con;
        const auto recs = recordsOf(s, con, "placeholder.xyz");
        const std::string ph =
            "  111111 2222222 333      {you still need to define Tx vertices E,N,Z and delete this comment}";
        std::vector<std::string> block{"LOOP_DEF  DUMMY_PLACEHOLDER_EXAMPLE_FOR_A_4_VERTEX_LOOP  4", ph, ph, ph, ph};
        // Records 10 to 14 hold the placeholder header followed by four identical placeholder
        // vertex lines.
        EXPECT_EQ(std::vector<std::string>(recs.begin() + 10, recs.begin() + 15), block);
        EXPECT_EQ(withPrefix(recs, "LINE"), std::vector<std::string>{"LINE file_temp3  LOOP=not_defined"});
    }
    {
        // 4-vertex form: the line record is the name alone, LOOP key or not.
        Survey s(1, {"LOOP:X9"});
        Console con;
        EXPECT_EQ(withPrefix(recordsOf(s, con, "kalv.xyz"), "LINE"), std::vector<std::string>{"LINE L100"});
    }
}

TEST(MomentFile, LoopVerticesShareTheReceiversFrame) {
    // A receiver and a loop vertex at the same survey point come out at the same place.
    struct Case {
        bool rotated;
        double dec;
        std::string vertex;
    };
    for (const auto& c : std::vector<Case>{{true, 30, "        0.00          0.00        300.00"},
                                           {false, 89.6, "   512300.00    7000000.00        300.00"},
                                           {false, 30, "   512300.00    7000000.00        300.00"}}) {
        Survey s(1, {"LOOP:L", "LV1Y:7000000", "LV1X:512300", "LV2X:512400", "LV1Z:300", "LV2Y:7000000", "LV2Z:300",
                     "LV3X:512400", "LV3Y:7000100", "LV3Z:300"});
        // Only the first case is rotated; the unrotated ones use a fixed loop at 89.6 and a
        // downhole loop at 30.
        s.CONFIGURATION = c.rotated ? "FL" : (c.dec == 30 ? "DH" : "FL");
        s.tx.TXCONFIG = s.CONFIGURATION;
        s.d.OUTFMT = "KALV2";
        s.d.DECUSED = s.d.DECCOPY = c.dec;
        s.d.XREF = 512300;
        s.d.YREF = 7000000;
        // Rotation flag, origin at the loop's survey point, then the sine and cosine of the
        // bearing in radians.
        s.d.rxTransform = RECEIVER_TRANSFORM{c.rotated, 512300, 7000000, std::sin(c.dec * M_PI / 180),
                                             std::cos(c.dec * M_PI / 180), 0};
        double x = 0, y = 0;
        // The receiver sits at the same survey point as vertex 1, so it passes through the same
        // transform.
        s.d.rxTransform.apply(512300, 7000000, x, y);
        s.d.EAST(1) = x;
        s.d.NRTH(1) = y;
        Console con;
        const auto recs = recordsOf(s, con, "frame.xyz");
        const auto it = std::find(recs.begin(), recs.end(), "LOOP_DEF  L  3");
        ASSERT_NE(it, recs.end());
        // Rotated, vertex 1 lands on the local origin like the receiver. Unrotated, the survey
        // coordinates are kept for both layouts and both bearings.
        EXPECT_EQ(*(it + 1), c.vertex);
        if (c.rotated) {
            // RXX and RXY of the only data row are both 0.000 in the rotated frame.
            EXPECT_EQ(recs.back().substr(0, 34), "          0.000            0.000  ");
        }
    }
}

TEST(MomentFile, VertexValuesAreReadByKey) {
    // The keys are out of order, so the vertex rows prove values are looked up by key name, not by
    // position.
    Survey s(1, {"LOOP:L", "LV1X:500000", "LV2X:500100", "LV1Y:1", "LV2Y:2", "LV1Z:3", "LV2Z:4", "LV3X:5",
                 "LV3Y:6", "LV3Z:7"});
    s.CONFIGURATION = "FL";
    s.tx.TXCONFIG = "FL";
    s.d.OUTFMT = "KALV2";
    Console con;
    const auto recs = recordsOf(s, con, "bykey.xyz");
    const auto it = std::find(recs.begin(), recs.end(), "LOOP_DEF  L  3");
    ASSERT_NE(it, recs.end());
    // Each vertex row is LVnX, LVnY, LVnZ at two decimals.
    EXPECT_EQ(*(it + 1), "   500000.00          1.00          3.00");
    EXPECT_EQ(*(it + 2), "   500100.00          2.00          4.00");
    EXPECT_EQ(*(it + 3), "        5.00          6.00          7.00");

    // A non-numeric LV2Y must stop the run, with the message naming that key.
    s.TEMVALS(2, 5) = "abc";  // LV2Y
    EXPECT_EQ(pelgrin_test::expectStop([&](common::IoContext& ctx) {
                  s.d.OUTFILE = scratchFile("bad.xyz").string();
                  WRITEOUT(ctx, s.header(), s.tx, s.d);
              }),
              withStop({"", " >>>>> ERROR (writeLoopInfo@m_WriteFiles):",
                        "       Tx loop vertex value cannot be read as a number: LV2Y", "", " Leaving now...\n\n", ""}));
}

// A number that is not finite never reaches the file: the run stops before the file is
// opened, naming the station and the column (or the header value); so does a file
// without any row.
TEST(MomentFile, NonFiniteNumbersAndNoRowsStopBeforeTheFile) {
    // Each case edits one value of a fresh Survey(2). The shared message tail is appended before
    // comparing.
    struct Case {
        const char* what;
        void (*edit)(Survey&);
        std::vector<std::string> lines;
    } cases[] = {
        {"NaN error", [](Survey& s) { s.d.FINALEPS(2, 2) = kNaN; },
         {"", " >>>>> ERROR (Pelgrin): The moment error RLYE (Y component) of station 120 is not a finite number.",
          "       Receiver position (RXX, RXY): 5030.000        1040.000"}},
        {"overflowing moment", [](Survey& s) { s.d.MOMZ(1) = -std::numeric_limits<double>::infinity(); },
         {"", " >>>>> ERROR (Pelgrin): The moment RLZ (Z component) of station 100 is not a finite number.",
          "       Receiver position (RXX, RXY): 5010.000        1040.000"}},
        {"infinite corner", [](Survey& s) { s.tx.TXZ(2, 4) = std::numeric_limits<double>::infinity(); },
         {"", " >>>>> ERROR (Pelgrin): A transmitter loop corner of station 120 is not a finite number.",
          "       Receiver position (RXX, RXY): 5030.000        1040.000"}},
        {"loop dimension", [](Survey& s) { s.tx.LSIDE = -1e-4; },
         {"", " >>>>> ERROR (Pelgrin): The moment data file header value \"Loop dimension\" is not a finite number."}},
        {"model extents", [](Survey& s) { s.d.LSPAC = 1e308; },
         {"", " >>>>> ERROR (Pelgrin): The moment data file header value \"Model easting/northing min & max\" is "
              "not a finite number."}},
        {"no row",
         [](Survey& s) {
             // Emptying the per-station arrays leaves zero rows. FINALEPS, LINEINDEXAFTERAVG and
             // the corner tables keep their sizes.
             for (auto* a : {&s.d.EAST, &s.d.NRTH, &s.d.LEVL, &s.d.STN, &s.d.MOMX, &s.d.MOMY, &s.d.MOMZ,
                             &s.d.FINALSTN})
                 a->resize(0);
         },
         {"", " >>>>> ERROR (Pelgrin): No station to write for line L100."}},
    };
    for (const auto& c : cases) {
        Survey s(2);
        c.edit(s);
        const fs::path p = scratchFile("notfinite.xyz");
        // Removes any file left by an earlier case, so the exists check below reflects this case
        // only.
        fs::remove(p);
        s.d.OUTFILE = p.string();
        auto lines = c.lines;
        lines.insert(lines.end(), {"       The moment data file is not written.", "", " Leaving now...", ""});
        EXPECT_EQ(pelgrin_test::expectStop([&](common::IoContext& ctx) { WRITEOUT(ctx, s.header(), s.tx, s.d); }),
                  withStop(lines))
            << c.what;
        // The stop must come before the file is created.
        EXPECT_FALSE(fs::exists(p)) << c.what;
    }
}

TEST(MomentFile, Failures) {
    {
        Survey s(1);
        // No component present: the writer stops and must not create the file.
        s.d.PRESENTX = s.d.PRESENTY = s.d.PRESENTZ = false;
        const fs::path p = scratchFile("none.xyz");
        fs::remove(p);
        s.d.OUTFILE = p.string();
        EXPECT_EQ(pelgrin_test::expectStop([&](common::IoContext& ctx) { WRITEOUT(ctx, s.header(), s.tx, s.d); }),
                  withStop({" ERROR (writePar@m_WriteFiles):", " No valid components found", " Leaving now..."}));
        EXPECT_FALSE(fs::exists(p));
    }
    {
        Survey s(1);
        // scratchFile only builds paths, so the x/no/such directories don't exist and opening
        // fails.
        s.d.OUTFILE = (scratchFile("x") / "no" / "such" / "dir.xyz").string();
        EXPECT_EQ(pelgrin_test::expectStop([&](common::IoContext& ctx) { WRITEOUT(ctx, s.header(), s.tx, s.d); }),
                  withStop({" ERROR (writePar@m_WriteFiles):", " Output file cannot be opened for writing",
                            " File: " + s.d.OUTFILE, " Leaving now..."}));
    }
    {
        Survey s(2);
        // Only row 2 overflows, but because the whole corner table is tested while writing row 1,
        // the stop comes before any row is written.
        s.tx.TXX(2, 3) = -10000000.0;  // a corner beyond F12.3: the whole table is tested at row 1
        const fs::path p = scratchFile("overflow.xyz");
        fs::remove(p);
        s.d.OUTFILE = p.string();
        EXPECT_EQ(pelgrin_test::expectStop([&](common::IoContext& ctx) { WRITEOUT(ctx, s.header(), s.tx, s.d); }),
                  withStop({"", " ERROR : Tx vertex coordinate output format overflow.",
                            "         Possibly one of the vertices is missing from the TEM file,",
                            "         or the vertex numbering increments by more than 1.",
                            "         Check your TEM file vertices.", "", ""}));
        // Stopped before the file is opened: no header and first row are left behind.
        EXPECT_FALSE(fs::exists(p));
    }
}

}  // namespace
