// Data loading: both passes on plain and parameter-file data (headers, blank records and
// dropped records interleaved), line tags and line starts, loops of the data file and of
// station columns, airborne resampling and field scale, the files Pelgrin writes, the
// mends and the stops.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "load_support.hpp"

namespace kalvor_driver_test {
namespace {

// Fixture data files sit under the folder the build passes in TEM_TEST_DATA_DIR.
const std::string fixtures = std::string(TEM_TEST_DATA_DIR) + "/kalvor/driver/fixtures/";

// Eastings of the kept stations, read from the 1-based XG array up to NSTAT; empty when no station
// is kept.
std::vector<double> xg(const Load& L) {
    std::vector<double> v;
    for (int i = 1; i <= L.st.s.NSTAT; ++i) v.push_back(L.st.pts.XG(i));
    return v;
}

// Both passes see the same records: headers and blank records anywhere, stations outside
// the area (exactly on its west and east edges), a header between stations.
TEST(LoadData, PlainFileBothPassesAgree) {
    Load L;
    // Of the six data records, those at x = 0, 500 and -10 lie on or outside the area's edges and
    // are dropped. The records at 150, 250 and 450 remain, with values 1, 2 and 3 in that order.
    L.plain({"/ plain data", "", "RXX X Y Z", at(0, 50, "300 9"), "/ between", at(150, 50, "300 1"), "",
             "\\ another", at(500, 50, "300 9"), at(250, 150, "300 2"), "  ", at(-10, 50, "300 9"), at(450, 250, "300 3")});
    L.go();
    ASSERT_FALSE(L.stopped) << L.con().back();
    EXPECT_EQ(L.st.s.NSTAT, 3);
    EXPECT_EQ(L.st.s.ND, 3);
    EXPECT_EQ(L.st.d.NHDR, 3);  // headers before the first station inside the area only
    EXPECT_EQ(xg(L), (std::vector<double>{150, 250, 450}));
    EXPECT_EQ(L.st.obs.GOBS(1), 1.0);
    EXPECT_EQ(L.st.obs.GOBS(3), 3.0);
    EXPECT_EQ(L.st.obs.SD(2), 0.5);  // abs(GERR)
    EXPECT_EQ(L.st.pts.LIX_STAT(2), 3 + 5);
    // GOBSAV is the mean of the kept values: (1 + 2 + 3) / 3 = 2.
    EXPECT_EQ(L.st.d.GOBSAV, (1.0 + 2.0 + 3.0) / 3);
    EXPECT_EQ(L.st.tx.LNGS(1), 1);  // the one range of a plain file
    // LNGS(n) is the first station of transmitter n, so LNGS(2) = NSTAT + 1 = 4 closes the single
    // range 1..3.
    EXPECT_EQ(L.st.tx.LNGS(2), 4);
    EXPECT_EQ(tail(L.con(), 2), (Lines{"  ", "  Total data points in active model area =           3"}));
    EXPECT_EQ(L.st.d.NDOLD, 3);
}

TEST(LoadData, ParameterFileLinesAndChannels) {
    Load L;
    L.param({"#KALV#", "data.xyz", "10", "2", "4 RLX", "5 RLZ", "6 VDX", "7 VDY", "8 VDZ", "9 RLXE", "10 RLZE"},
            {});
    // A ground file with dipole columns but no airborne kind is not what this test is
    // about: a type-2 file with two channels and standard deviations.
    Load G;
    G.param({"#KALV2", "data.xyz", "7", "2", "4 RLX", "5 RLZ", "6 RLXE", "7 RLZE"}, {});
    write_file("data.xyz", {});
    G.plain({});
    (void)L;
    Load P;
    // Data type 2 with two channels and their standard deviations. The LOOP_DEF gives loop T1 four
    // vertices, and five stations at two values each make ND 10.
    P.param({"#KALV2", "data.xyz", "7", "2", "4 RLX", "5 RLZ", "6 RLXE", "7 RLZE"},
            {"/ header", "LOOP_DEF T1 4", "1000 5000 0", "1200 5000 0", "1200 5100 0", "1000 5100 0",
             "X Y Z RLX RLZ",  // a column-name line: dropped
             "", "LINE A LOOP=T1", at(50, 50, "300 1 2 0.1 0"), "/ mid", at(150, 50, "300 3 4 0 0.2"),
             "LINE B LOOP=T1", at(250, 50, "300 5 6 0.3 0.4"), "LINE A LOOP=T1", at(350, 50, "300 7 8 0.5 0.6"),
             "LINE A LOOP=T1", at(450, 50, "300 9 10 0.7 0.8")});
    P.go();
    ASSERT_FALSE(P.stopped) << P.con().back();
    const auto& s = P.st.s;
    EXPECT_EQ(s.NSTAT, 5);
    EXPECT_EQ(s.ND, 10);
    EXPECT_EQ(P.st.d.NDOLD, 10);
    EXPECT_EQ(P.st.d.NHDR, 2);  // the header and the dropped column-name line
    EXPECT_EQ(tail(P.con(), 1), (Lines{"  Total data points in active model area =          10"}));
    // Values are stored station by station, each station's channels in column order, so the
    // numbers 1 to 10 written in the records come back as GOBS(1) to GOBS(10).
    for (int j = 1; j <= 10; ++j) EXPECT_EQ(P.st.obs.GOBS(j), double(j));
    EXPECT_EQ(P.st.obs.SD(1), 0.1);
    EXPECT_EQ(P.st.obs.SD(2), 0.5);  // a zero standard deviation takes abs(GERR)
    EXPECT_EQ(P.st.obs.SD(10), 0.8);
    // Line tags: A, B, A again (a new entry), A once more (the same line).
    EXPECT_EQ(P.st.pts.LINE_ID(1).substr(0, 10), " A LOOP=T1");
    EXPECT_EQ(P.st.pts.LINE_ID(3).substr(0, 10), " A LOOP=T1");
    EXPECT_EQ(P.st.pts.FIRST_STAT(1), 1);
    EXPECT_EQ(P.st.pts.FIRST_STAT(2), 3);
    EXPECT_EQ(P.st.pts.FIRST_STAT(3), 4);
    EXPECT_EQ(P.st.pts.FIRST_STAT(4), 5);
    EXPECT_EQ(P.st.tx.LNGS(1), 1);
    // With one loop, LNGS(2) is NSTAT + 1 = 6.
    EXPECT_EQ(P.st.tx.LNGS(2), 6);
    EXPECT_EQ(P.st.d.NLOOP, 1);
}

// Ground loops given by vertex columns: a new transmitter when a vertex moves by more
// than DL * 1e-4, with its area and 3-D perimeter.
TEST(LoadData, StationLoopsFromVertexColumns) {
    Load L;
    Lines par = {"#KALV#", "data.xyz", "16", "1", "4 RLZ"};
    for (const char* id : {"LX1", "LX2", "LX3", "LX4", "LY1", "LY2", "LY3", "LY4", "LZ1", "LZ2", "LZ3", "LZ4"})
        par.push_back(std::to_string(&id - &id + 0) + "");  // replaced below
    par.resize(5);
    // Columns 5 to 16 hold the four x, then four y, then four z vertex coordinates of the
    // station's loop.
    int col = 5;
    for (const char* id : {"LX1", "LX2", "LX3", "LX4", "LY1", "LY2", "LY3", "LY4", "LZ1", "LZ2", "LZ3", "LZ4"})
        par.push_back(std::to_string(col++) + " " + id);
    Lines data = {"LINE 1"};
    // Loop A is a flat 300 m square. Loop B is the same square moved 100 m east, with its fourth
    // vertex 3 m up.
    const std::string loopA = "1000 1300 1300 1000 5000 5000 5300 5300 0 0 0 0";
    const std::string loopB = "1100 1400 1400 1100 5000 5000 5300 5300 0 0 0 3";
    for (int i = 0; i < 10; ++i) data.push_back(at(10 + 20 * i, 50, "300 1 " + loopA));
    // The fourth station of the second ten writes its last vertex height as 3.001.
    for (int i = 0; i < 10; ++i) data.push_back(at(10 + 20 * i, 150, "300 2 " + loopB + (i == 3 ? ".001" : "")));
    L.param(par, data);
    L.go();
    ASSERT_FALSE(L.stopped) << L.con().back();
    EXPECT_EQ(L.st.s.NSTAT, 20);
    EXPECT_EQ(L.st.d.NLOOP, 2);  // a change of 0.001 m is below DL * 1e-4
    EXPECT_EQ(L.st.tx.LNGS(1), 1);
    // Stations 1 to 10 use loop A and 11 to 20 use loop B, so the ranges start at 1, 11 and 21.
    EXPECT_EQ(L.st.tx.LNGS(2), 11);
    EXPECT_EQ(L.st.tx.LNGS(3), 21);
    EXPECT_EQ(L.st.tx.TXAREA(1), 300.0 * 300.0);
    // Vertex coordinates are kept relative to the origin, as the Pelgrin case's 5030 - 4750 shows;
    // loop B's first vertex at 1100 gives 100 here.
    EXPECT_EQ(L.st.tx.TXX(2, 1), 100.0);
    EXPECT_EQ(L.st.tx.TXZ(2, 4), 3.0);
    // The sides from vertex 3 to 4 and from 4 to 1 each rise 3 m over 300 m, giving sqrt(300^2 +
    // 9); the other two sides are flat.
    EXPECT_NEAR(L.st.tx.TXPERIMETER(2), 2 * 300 + 2 * std::sqrt(300.0 * 300 + 9), 1e-9);
    EXPECT_EQ(L.st.tx.JVERT(2), 4);
}

// The moment data files as Pelgrin writes them, each with a hand-written parameter file.
TEST(LoadData, FilesAsPelgrinWritesThem) {
    {
        Load L;
        // The origin is moved so that the fixture's coordinates fall inside the area; transmitter
        // coordinates are checked relative to it.
        L.st.s.X0 = 4750;
        L.st.s.Y0 = 750;
        const Lines data = read_file(fixtures + "ml_kalv_single_line.xyz");
        L.param({"#KALV#", "data.xyz", "20", "2", "4 RLX", "5 RLZ", "6 LX1", "7 LX2", "8 LX3", "9 LX4", "10 LY1",
                 "11 LY2", "12 LY3", "13 LY4", "14 LZ1", "15 LZ2", "16 LZ3", "17 LZ4", "19 RLXE", "20 RLZE"},
                data);
        L.go();
        ASSERT_FALSE(L.stopped) << L.con().back();
        EXPECT_EQ(L.st.s.NSTAT, 2);
        EXPECT_EQ(L.st.s.IDBDT, 1);
        EXPECT_EQ(L.st.s.T1, 1.0);
        EXPECT_EQ(L.st.s.T2, -1.0);
        EXPECT_EQ(L.st.obs.GOBS(1), 1.25);
        EXPECT_EQ(L.st.obs.GOBS(4), 500.0);
        EXPECT_EQ(L.st.obs.SD(4), 0.06);
        // LNGS(2) = 2 shows that the second station begins the second transmitter's range.
        EXPECT_EQ(L.st.d.NLOOP, 2);  // each station has its own loop
        EXPECT_EQ(L.st.tx.LNGS(2), 2);
        EXPECT_EQ(L.st.tx.TXX(1, 1), 5030.0 - 4750);
        EXPECT_EQ(L.st.tx.TXAREA(2), 40.0 * 20.0);
    }
    {
        Load L;
        L.st.s.X0 = 4750;
        L.st.s.Y0 = 750;
        L.st.s.XPMAX = 600;
        L.st.s.NLX = 6;
        L.st.s.YPMAX = 500;
        L.st.s.NLY = 5;
        L.st.s.NLP = 30;
        const Lines data = read_file(fixtures + "fl_kalv2_multi_line.xyz");
        // Three channels per station, with their standard deviations in columns 8 to 10; four
        // stations give twelve values, so SD(12) is the last.
        L.param({"#KALV2", "data.xyz", "10", "3", "4 RLX", "5 RLY", "6 RLZ", "8 RLXE", "9 RLYE", "10 RLZE"}, data);
        L.go();
        ASSERT_FALSE(L.stopped) << L.con().back();
        EXPECT_EQ(L.st.s.NSTAT, 4);
        EXPECT_EQ(L.st.s.IDBDT, 1);
        EXPECT_EQ(L.st.s.T2, -1.0);
        EXPECT_EQ(L.st.d.NLOOP, 1);
        EXPECT_EQ(L.st.tx.LNGS(1), 1);
        EXPECT_EQ(L.st.tx.LNGS(2), 5);
        EXPECT_EQ(L.st.tx.TXAREA(1), 90000.0);
        EXPECT_EQ(L.st.tx.TXX(1, 1), 5200.0 - 4750);  // counter-clockwise as written
        EXPECT_EQ(L.st.obs.GOBS(5), -5.0);
        EXPECT_EQ(L.st.obs.SD(12), 0.12);
        EXPECT_EQ(L.st.s.NLINES, 2);
        EXPECT_EQ(L.st.pts.FIRST_STAT(2), 2);
    }
}

// A loop that no station inside the area names gets an empty range.
TEST(LoadData, LoopWithoutStations) {
    Load L;
    Lines data;
    for (const char* n : {"L1", "L2", "L3"}) {
        data.push_back(std::string("LOOP_DEF ") + n + " 4");
        for (const char* v : {"1000 5000 0", "1200 5000 0", "1200 5100 0", "1000 5100 0"}) data.push_back(v);
    }
    data.insert(data.end(), {"LINE 1 LOOP=L1", at(50, 50), at(150, 50), "LINE 2 LOOP=L2", at(50, 900),
                             "LINE 3 LOOP=L3", at(250, 50), at(350, 50), at(450, 50)});
    L.param({"#KALV2", "data.xyz", "4", "1", "4 RLZ"}, data);
    L.go();
    ASSERT_FALSE(L.stopped) << L.con().back();
    EXPECT_EQ(L.st.s.NSTAT, 5);
    EXPECT_EQ(L.st.d.NLOOP, 3);
    EXPECT_EQ(L.st.tx.LNGS(1), 1);
    EXPECT_EQ(L.st.tx.LNGS(2), 3);  // empty: loop 3 starts there
    EXPECT_EQ(L.st.tx.LNGS(3), 3);
    EXPECT_EQ(L.st.tx.LNGS(4), 6);
}

// Airborne data: resampled into RESAMPLED_AEM.DAT, the field scale of the transmitter,
// the catchment of a transmitter per station, one transmitter per station.
TEST(LoadData, AirborneResamplingAndScale) {
    struct Case {
        const char* kind;  // "VD" dipole, "CL" loop
        double FG;
    };
    // The expected FG uses the 1e5 of the TXradius header and DL = sqrt(5000). The loop case uses
    // pi times the squared radius of 10 m.
    for (const auto& k : {Case{"VD", 1e5 / (4 * std::numbers::pi * std::sqrt(5000.0)) / (27 * 5000.0) / 1000},
                          Case{"CL", 1e5 / (std::numbers::pi * 100) / 1000}}) {
        SCOPED_TRACE(k.kind);
        Load L;
        // 50 m cells over a 250 by 150 m area.
        L.st.s.DX = L.st.s.DY = 50;
        L.st.s.XPMAX = 250;
        L.st.s.YPMAX = 150;
        L.st.s.DL = std::sqrt(5000.0);
        const std::string K = k.kind;
        // Each record holds the height, RLX, the transmitter's x, y and z, and an RLXE value.
        L.param({"#KALV#", "data.xyz", "9", "1", "4 RLX", "5 " + K + "X", "6 " + K + "Y", "7 " + K + "Z", "8 RLXE"},
                {"/ airborne", "/TXradius: 10 1e5", "Line 1", at(20, 20, "30 1.5 1020 5030 60 0.1"),
                 at(30, 20, "30 2.5 1030 5030 60 0.1"), at(130, 20, "30 3.5 1130 5030 60 0.1"), "Line 2 <",
                 at(130, 120, "30 4.5 1130 5130 60 0.1")});
        L.go();
        ASSERT_FALSE(L.stopped) << L.con().back();
        const auto& s = L.st.s;
        EXPECT_EQ(L.st.d.IAEM, 1);
        EXPECT_EQ(L.st.d.INEW, 1);
        EXPECT_TRUE(fs::exists("RESAMPLED_AEM.DAT"));
        // The stations at x = 20 and 30 fall in the same 50 m column and are resampled into one.
        EXPECT_EQ(s.NSTAT, 3);  // the first two stations share a column
        EXPECT_NEAR(s.FG, k.FG, 1e-15 * k.FG);
        EXPECT_NEAR(s.FG, K == "VD" ? 8.33626e-07 : 0.318310, K == "VD" ? 1e-11 : 1e-6);
        EXPECT_EQ(s.FG0, s.FG);
        // 400 / sqrt(5000) = 5.65685, which is above 3.
        EXPECT_NEAR(s.DISTMAX, 5.65685, 1e-5);  // max(3, 400 / DL)
        EXPECT_TRUE(has_prefix(L.logged(), common::fio::freeLine("DISTMAX=", s.DISTMAX, "  DISTMAX2 =", s.DISTMAX2,
                                                                 "  DL=", s.DL, "  CATCHMENT RADIUS=", 400.0)));
        // EXT is (5.65685 + 0.5) times DL.
        EXPECT_EQ(L.st.d.EXT, (s.DISTMAX + 0.5) * s.DL);
        EXPECT_EQ(L.st.d.XEXT, 250.0);
        EXPECT_EQ(L.st.d.NLOOP, 3);
        // Each resampled station has its own transmitter, so LNGS(j) = j up to NLOOP + 1 = 4.
        for (int j = 1; j <= 4; ++j) EXPECT_EQ(L.st.tx.LNGS(j), j);
        EXPECT_EQ(L.st.obs.GOBS(3), -4.5);  // the "<" line reverses RLX
        EXPECT_EQ(L.st.obs.SD(1), 0.5);      // abs(GERR), with the warning
        EXPECT_TRUE(has_prefix(L.logged(), " **** WARNING: SD columns of the parameter file"));
        EXPECT_EQ(L.st.tx.TXZ(2, 1), 60.0);
        EXPECT_EQ(L.st.pts.LIX_STAT(1), 1);
        if (K == "VD") {
            EXPECT_EQ(L.st.tx.TXMOMENT, 1e5);
        } else {
            EXPECT_EQ(L.st.tx.TXRADIUS, 10.0);
        }
    }
}

TEST(LoadData, HeterogeneousUnitCreationWithoutReadableData) {
    Load L;
    // With ITMAX0 -1, a record that would otherwise stop the run (compare the Stops case of an
    // unreadable record) leaves ND 0 and no stop.
    L.st.d.ITMAX0 = -1;
    L.plain({"/ h", at(50, 50, "300 one")});
    L.go();
    EXPECT_FALSE(L.stopped);
    EXPECT_EQ(L.st.s.ND, 0);
    // GOBS still holds 100 entries, all zero.
    EXPECT_EQ(L.st.obs.GOBS.size(), 100);
    EXPECT_EQ(L.st.obs.GOBS(100), 0.0);
}

// The stops: console lines, the logged lines, status 1, no wait.
TEST(LoadData, Stops) {
    struct Stop {
        const char* what;
        std::function<void(Load&)> setup;
        Lines console, log;
    };
    const Lines readErr = {"  ", " ****** Error reading data file: STOP called ******"};
    const Lines noData = {"  ", " **** No data within active model area: STOP called"};
    const Lines moment = {" **** Tx moment must be non-zero", "      Check control file", " **** STOP called from MAIN"};
    const Lines radius = {" **** Tx radius must be positive", "      Check control file or TXradius header",
                          " **** STOP called from MAIN"};
    const Lines order = {"  ", " **** Problem with data file:",
                         "      some data for Loop #  2 listed before data for Loop #  1",
                         " **** STOP called from Ormshell"};
    const auto loops = [](Lines tail) {
        Lines d;
        for (const char* n : {"L1", "L2"}) {
            d.push_back(std::string("LOOP_DEF ") + n + " 4");
            for (const char* v : {"1000 5000 0", "1200 5000 0", "1200 5100 0", "1000 5100 0"}) d.push_back(v);
        }
        d.insert(d.end(), tail.begin(), tail.end());
        return d;
    };
    // Each stop gives the same tail to the console and to the log.
    const std::vector<Stop> stops = {
        {"an unreadable data record", [](Load& L) { L.plain({at(50, 50, "300 x")}); }, readErr, readErr},
        {"a position that is not a number", [](Load& L) { L.plain({"nan 5050 300 1"}); }, readErr, readErr},
        {"no station inside the area", [](Load& L) { L.plain({at(50, 900, "300 1")}); }, noData, noData},
        {"airborne moment zero",
         [](Load& L) {
             // FIELD 0 and no TXradius header leave a dipole run without a moment.
             L.st.d.FIELD = 0;
             L.param({"#KALV#", "data.xyz", "7", "1", "4 RLX", "5 VDX", "6 VDY", "7 VDZ"},
                     {at(50, 50, "30 1 1050 5050 60")});
         },
         moment, moment},
        {"airborne radius zero",
         [](Load& L) {
             // INCL 0 and no TXradius header leave a loop run without a radius.
             L.st.d.INCL = 0;
             L.param({"#KALV#", "data.xyz", "7", "1", "4 RLX", "5 CLX", "6 CLY", "7 CLZ"},
                     {at(50, 50, "30 1 1050 5050 60")});
         },
         radius, radius},
        {"loops out of order",
         [&](Load& L) {
             // Both loops are defined, but the first line record names L2 before any record names
             // L1.
             L.param({"#KALV2", "data.xyz", "4", "1", "4 RLZ"},
                     loops({"LINE 1 LOOP=L2", at(50, 50), "LINE 2 LOOP=L1", at(150, 50)}));
         },
         order, order},
        {"a ground loop of fewer than 3 vertex columns",
         [](Load& L) {
             // Only one column beyond the data channel, and it names no vertex.
             L.param({"#KALV#", "data.xyz", "5", "1", "4 RLZ", "5 XXX"}, {at(50, 50, "300 1 0")});
         },
         {"  ", " **** Parameter file gives no transmitter loop (a loop needs 3 vertices): run.par",
          " **** STOP called from MAIN"},
         {"  ", " **** Parameter file gives no transmitter loop (a loop needs 3 vertices): run.par",
          " **** STOP called from MAIN"}},
        {"a 501st line tag",
         [](Load& L) {
             Lines d;
             // 501 distinct line tags, one over the limit of 500.
             for (int i = 1; i <= 501; ++i) {
                 d.push_back("LINE " + std::to_string(i));
                 d.push_back(at(50, 50, "300 1 1050 5050 60"));
             }
             L.param({"#KALV#", "data.xyz", "7", "1", "4 RLZ", "5 VDX", "6 VDY", "7 VDZ"}, d);
         },
         {"  ", " **** More than 500 survey lines in file: data.xyz", " **** STOP called ****"},
         {"  ", " **** More than 500 survey lines in file: data.xyz", " **** STOP called ****"}},
        {"a loop definition after a line record",
         [](Load& L) {
             // The second LOOP_DEF is record 7: one header, three vertices, a LINE record and a
             // station come before it.
             L.param({"#KALV2", "data.xyz", "4", "1", "4 RLZ"},
                     {"LOOP_DEF L1 3", "0 0 0", "1 0 0", "0 1 0", "LINE 1 LOOP=L1", at(50, 50), "LOOP_DEF L2 3"});
         },
         {"  ", " **** Loop definition after the first line or data record in data file: data.xyz",
          "      record           7", " **** STOP called ****"},
         {"  ", " **** Loop definition after the first line or data record in data file: data.xyz",
          "      record           7", " **** STOP called ****"}},
    };
    for (const auto& k : stops) {
        SCOPED_TRACE(k.what);
        Load L;
        // The run is marked as being at a terminal, so waits 0 shows that no stop pauses even
        // there.
        L.terminal = true;
        k.setup(L);
        L.go();
        ASSERT_TRUE(L.stopped);
        EXPECT_EQ(tail(L.con(), k.console.size()), k.console);
        EXPECT_EQ(tail(L.logged(), k.log.size()), k.log);
        EXPECT_EQ(L.waits, 0);
    }
}

}  // namespace
}  // namespace kalvor_driver_test
