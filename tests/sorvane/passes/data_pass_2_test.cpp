// Data pass 2: which records become stations, the labels of the "Line " records, missing
// values, words that are not numbers, and the transmitter and receiver positions.
#include <cmath>
#include <random>
#include <sstream>

#include "../support/sorvane_support.hpp"
#include "common/text/text_basics.hpp"
#include "common/fortran_io/stream_record_reader.hpp"
#include "sorvane/passes/data_pass_2.hpp"

using namespace sorvane_test;
using namespace sorvane::passes;
using sorvane::parameters::AEM_PARAMETERS;
using sorvane::parameters::ROTATION_SETTINGS;

namespace {

// Columns: LINE X Y ALT CH1; one channel of 1 ms at 1 ms, B-field data, so that the moment
// of a station is 1e-3 times its channel value: the value tells which record it was.
struct Pass2 {
    TempFolder dir{"pass2"};
    Console con;
    AEM_PARAMETERS P;
    ROTATION_SETTINGS ROT;
    SURVEY_GEOMETRY geo;
    bool LINEREC = false;
    DATA_RECORD r;
    sorvane::moments::MOMENT_STATE M;
    sorvane::moments::CHANNEL_VALUES DB{150, 3};
    PASS2_STATE s;
    Lines file;

    Pass2() {
        P.NVAR = 5;
        P.ILINE = 1;
        P.IX = 2;
        P.IY = 3;
        P.IALT = 4;
        P.IDATI = P.IDATF = 5;
        P.IDCOL = {5, 0, 0};
        P.NCHNL = 1;
        P.NCMPT = 1;
        P.NTGMIN = 0;
        P.MODE = 2;
        P.IDAT = 2;
        P.ISTEP = 50;
        P.TIMES(1) = 1e-3;
        P.CHW(1) = 1e-3;
        P.LMIN = 0;
        P.LMAX = 1000000;
        P.XMIN = P.YMIN = -1e8f;
        P.XMAX = P.YMAX = 1e8f;
        P.ALT0 = 30.0f;
    }
    void labels(std::vector<std::pair<int, std::string>> l) {
        for (auto& [n, t] : l) geo.LINELABEL.push_back(LINE_LABEL{t + std::string(10 - t.size(), ' '), n});
    }
    bool run(const Lines& data) {
        write_file(dir.path() / "data.xyz", data);
        auto in = common::fio::StreamRecordReader::open(dir / "data.xyz", con.ctx);
        sorvane::output::MOMENT_FILE mom;
        sorvane::output::open_moment_file(con.ctx, mom, dir / "job.par", {});
        bool ok = true;
        try {
            DATA_PASS_2(con.ctx, *in, P, ROT, geo, LINEREC, r, mom, M, DB, s);
        } catch (const common::FatalStop&) {
            ok = false;
        }
        mom.out.publish();
        file = read_file(dir.path() / "job_MOM.XYZ");
        return ok;
    }
    // The channel values of the stations written, "L<label>" for each "Line " record.
    std::vector<std::string> stations() const {
        std::vector<std::string> out;
        for (const auto& l : file) {
            if (l.rfind("Line ", 0) == 0) {
                out.push_back("L" + std::string(common::text::trim_right(l.substr(5))));
                continue;
            }
            std::istringstream in(l);
            std::vector<double> v;
            for (double x; in >> x;) v.push_back(x);
            out.push_back(std::to_string(int(std::lround(v[3] * 1e3))));
        }
        return out;
    }
    std::vector<std::vector<double>> rows() const {
        std::vector<std::vector<double>> out;
        for (const auto& l : file) {
            if (l.rfind("Line ", 0) == 0) continue;
            std::istringstream in(l);
            std::vector<double> v;
            for (double x; in >> x;) v.push_back(x);
            out.push_back(v);
        }
        return out;
    }
};

// Record k of line L at northing 1000 + 10 k, channel value v.
std::string rec(int L, int k, int v, double x = 500.0) {
    return std::to_string(L) + " " + std::to_string(x) + " " + std::to_string(1000 + 10 * k) + " 30 " + std::to_string(v);
}

using V = std::vector<std::string>;

}  // namespace

TEST(DataPass2, Stationing) {
    struct Case {
        const char* name;
        int NSKIP;
        Lines data;
        V labels;  // by hand, as pass 1 would give them
        V expected;
    } cases[] = {
        {"every record (NSKIP 0)", 0, {"/ header", rec(10, 0, 1), rec(10, 1, 2), rec(10, 2, 3)}, {"10>"},
         {"L10>", "1", "2", "3"}},
        {"every third record, across lines", 2,
         {rec(10, 0, 1), rec(10, 1, 2), rec(10, 2, 3), rec(10, 3, 4), rec(20, 0, 5), rec(20, 1, 6), rec(20, 2, 7),
          rec(20, 3, 8), rec(20, 4, 9)},
         {"10>", "20>"},
         {"L10>", "3", "L20>", "6", "9"}},
        {"line record in the skip stage", 2,
         {"Line 10", rec(99, 0, 1), rec(99, 1, 2), rec(99, 2, 3), rec(99, 3, 4), "Line 20", rec(99, 0, 5), rec(99, 1, 6),
          rec(99, 2, 7), rec(99, 3, 8), rec(99, 4, 9)},
         {"10>", "20>"},
         {"L10>", "3", "L20>", "5", "8"}},
        {"line record in the station stage", 1,
         {"Line 10", rec(99, 0, 1), rec(99, 1, 2), rec(99, 2, 3), "Line 20", rec(99, 0, 5), rec(99, 1, 6), rec(99, 2, 7)},
         {"10>", "20>"},
         {"L10>", "2", "L20>", "6"}},
        {"a station outside the window starts no line", 0,
         {rec(10, 0, 1), rec(10, 1, 2), rec(10, 2, 3, 1e9), rec(10, 3, 4)},
         {"10>"},
         {"L10>", "1", "2", "4"}},
        {"a single-station line counts in the next", 0,
         {rec(10, 0, 1), rec(10, 1, 2), rec(15, 0, 3), rec(20, 0, 4), rec(20, 1, 5)},
         {"10>", "15>", "20>"},
         {"L10>", "1", "2", "L20>", "3", "4", "5"}},
        {"a word that is not a number", 0, {rec(10, 0, 1), rec(10, 1, 2), "10 500 1020 30 x3", rec(10, 3, 4)},
         {"10>"},
         {"L10>", "1", "2", "4"}},
        {"a missing value drops its station only", 0, {rec(10, 0, 1), "10 500 1010 30 *", rec(10, 2, 3)}, {"10>"},
         {"L10>", "1", "3"}},
        {"labels by line number, a line pass 1 never saw", 0,
         {rec(10, 0, 1), rec(10, 1, 2), rec(30, 0, 3), rec(30, 1, 4), rec(20, 1, 5), rec(20, 0, 6)},
         {"10>", "20<"},
         {"L10>", "1", "2", "L30>", "3", "4", "L20<", "5", "6"}},
    };
    for (const auto& c : cases) {
        Pass2 p;
        p.P.NSKIP = c.NSKIP;
        std::vector<std::pair<int, std::string>> l;
        for (const auto& t : c.labels) l.emplace_back(std::stoi(t), t);
        p.labels(l);
        ASSERT_TRUE(p.run(c.data)) << c.name;
        EXPECT_EQ(p.stations(), c.expected) << c.name;
    }
    // The messages of the single-station line and of the word that is not a number.
    Pass2 single;
    single.labels({{10, "10>"}, {20, "20>"}});
    ASSERT_TRUE(single.run({rec(10, 0, 1), rec(10, 1, 2), rec(15, 0, 3), rec(20, 0, 4)}));
    EXPECT_TRUE(contains(single.con.lines(), " >>>>> WARNING : only a single station on FLTLINE          15"));
    Pass2 word;
    word.labels({{10, "10>"}});
    ASSERT_TRUE(word.run({rec(10, 0, 1), rec(10, 1, 2), "10 500 1020 30 x3", rec(10, 3, 4)}));
    EXPECT_TRUE(contains(word.con.lines(), " >>>>> WARNING: data record 3, column 5: \"x3\" is not a number; the record "
                                           "is skipped."));
    Pass2 unseen;
    unseen.ROT.SINREF = 0.0f;  // the reference direction of north-south lines
    unseen.ROT.COSREF = 1.0f;
    unseen.labels({{10, "10>"}});
    ASSERT_TRUE(unseen.run({rec(10, 0, 1), rec(10, 1, 2), rec(30, 1, 3), rec(30, 0, 4)}));
    EXPECT_EQ(unseen.stations(), (V{"L10>", "1", "2", "L30<", "3", "4"}));
    // Print level 1: four trace lines per station in the log, none on the console.
    Pass2 trace;
    trace.P.IPRINT = 1;
    trace.labels({{10, "10>"}});
    ASSERT_TRUE(trace.run({rec(10, 0, 1), rec(10, 1, 2), rec(10, 2, 3)}));
    const Lines log = trace.con.logLines();
    ASSERT_EQ(log.size(), 12u);
    EXPECT_EQ(log[4], "");
    EXPECT_EQ(log[5].substr(0, 6), " LINE=");
    EXPECT_EQ(log[6].substr(0, 3), " X=");
    EXPECT_EQ(log[7].substr(0, 7), " DISTX=");
    for (const auto& l : trace.con.lines()) EXPECT_EQ(l.find("DISTX="), std::string::npos);
    // Header records only.
    Pass2 empty;
    ASSERT_TRUE(empty.run({"/ a", "\\ b"}));
    EXPECT_TRUE(empty.s.nodata);
    EXPECT_TRUE(empty.file.empty());
}

// Missing values are never sign-flipped nor summed into a total field; a missing ground
// elevation operand gives the marker.
TEST(DataPass2, MissingValues) {
    Pass2 p;
    p.P.NVAR = 7;
    p.P.IDATI = p.P.IDATF = 6;
    p.P.IDATI2 = 7;
    p.P.IDCOL = {6, 7, 0};
    p.P.NCMPT = 2;
    p.P.MODE = 3;
    p.P.ISTEP = -4;
    p.P.ITXRL = 5;
    p.labels({{10, "10>"}});
    ASSERT_TRUE(p.run({"10 500 1000 30 330 4 -2", "10 500 1010 30 * 4 *"}));
    EXPECT_EQ(p.DB(1, 2), -9999999.0);  // kept, not flipped
    EXPECT_EQ(p.s.DEM, -9999999.0);     // TXRL - ALT with TXRL missing
    const auto rows = p.rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][3], -4e-3);  // flipped by ISTEP -4 with MODE 3
    EXPECT_EQ(rows[0][4], 2e-3);

    // A transmitter elevation or channel value beyond single precision is no number: the
    // record is skipped with the warning, and no row holds an infinity.
    Pass2 big;
    big.P.NVAR = 6;
    big.P.ITXRL = 6;
    big.labels({{10, "10>"}});
    ASSERT_TRUE(big.run({"10 500 1000 30 1 330", "10 500 1010 30 2 330", "10 500 1020 30 3 1e39",
                         "10 500 1030 30 -5e38 330", "10 500 1040 30 5 330"}));
    EXPECT_EQ(big.stations(), (V{"L10>", "1", "2", "5"}));
    EXPECT_TRUE(contains(big.con.lines(), " >>>>> WARNING: data record 3, column 6: \"1e39\" is not a number; the "
                                          "record is skipped."));
    for (const auto& row : big.rows())
        for (double v : row) EXPECT_TRUE(std::isfinite(v));

    Pass2 total;
    total.P.NVAR = 6;
    total.P.IDATI2 = 6;
    total.P.IDCOL = {5, 6, 0};
    total.P.MODE = 0;
    total.P.NCMPT = 1;
    total.P.NCMPT0 = 2;
    total.labels({{10, "10>"}});
    ASSERT_TRUE(total.run({"10 500 1000 30 3 4", "10 500 1010 30 * 4"}));
    const auto trows = total.rows();
    ASSERT_EQ(trows.size(), 1u);
    EXPECT_EQ(trows[0][3], 5e-3);
    EXPECT_EQ(total.con.logLines().size(), 2u);
    // A total field whose square sum overflows single precision stops the run at its
    // station, before its log line.
    Pass2 over;
    over.P = total.P;
    over.labels({{10, "10>"}});
    ASSERT_FALSE(over.run({"10 500 1000 30 3 4", "10 500 1010 30 2e19 3e19"}));
    EXPECT_EQ(over.con.logLines().size(), 1u);
    EXPECT_EQ(tail(over.con.lines(), 10)[1], " >>>>> ERROR: the station at (500.00, 1010.00) on line 10 (data record 2) "
                                             "gives values that are not finite:");
}

// Transmitter and receiver against their definition: TX - RX = OFFSET along the flight
// direction, the midpoint POSLAG half separations behind the station, and the rotation
// applied independently; two stations at one point give no NaN.
TEST(DataPass2, GeometryProperty) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> angle(-M_PI, M_PI), offset(-60, 60);
    for (int k = 0; k < 60; ++k) {
        Pass2 p;
        const double th = angle(rng);  // flight direction, from north
        const int OFFSET = int(offset(rng));
        const int lag = int(rng() % 3) - 1;
        p.P.OFFSET = OFFSET;
        p.P.POSLAG = lag;
        const bool rotate = k % 2 == 1;
        double B = 0, XO = 0, YO = 0;
        if (rotate) {
            B = 25.0 + k;
            XO = 1000;
            YO = -500;
            p.ROT.ROTKEY = "#ROTATE#";
            p.ROT.BEARING = float(B);
            p.ROT.SINB = double(std::sin(float(B) * 0.017453292f));
            p.ROT.COSB = double(std::cos(float(B) * 0.017453292f));
            p.ROT.XORIG = XO;
            p.ROT.YORIG = YO;
            p.ROT.IADD = k % 4 == 1;
        }
        Lines data;
        std::vector<std::pair<double, double>> pts;
        for (int i = 0; i < 4; ++i) {
            const double x = 5000 + 12.5 * i * std::sin(th), y = 7000 + 12.5 * i * std::cos(th);
            pts.emplace_back(x, y);
            std::ostringstream s;
            s.precision(17);
            s << "10 " << x << " " << y << " 30 " << (i + 1);
            data.push_back(s.str());
        }
        data.push_back(data.back());  // a second station at the last point
        p.labels({{10, "10>"}});
        ASSERT_TRUE(p.run(data));
        const auto rows = p.rows();
        ASSERT_EQ(rows.size(), 5u);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const auto [x, y] = pts[std::min<std::size_t>(i, 3)];
            const double ux = std::sin(th), uy = std::cos(th);
            const double txX = x + (1 - lag) * 0.5 * OFFSET * ux, txY = y + (1 - lag) * 0.5 * OFFSET * uy;
            const double rxX = x - (1 + lag) * 0.5 * OFFSET * ux, rxY = y - (1 + lag) * 0.5 * OFFSET * uy;
            auto rot = [&](double px, double py, double& qx, double& qy) {
                if (!rotate) {
                    qx = px;
                    qy = py;
                    return;
                }
                const double s = p.ROT.SINB, c = p.ROT.COSB;
                qx = s * (px - XO) + c * (py - YO) + (p.ROT.IADD ? XO : 0);
                qy = s * (py - YO) - c * (px - XO) + (p.ROT.IADD ? YO : 0);
            };
            double eX, eY, tX, tY;
            rot(rxX, rxY, eX, eY);
            rot(txX, txY, tX, tY);
            EXPECT_NEAR(rows[i][0], eX, 0.006) << k << " station " << i;
            EXPECT_NEAR(rows[i][1], eY, 0.006) << k;
            EXPECT_NEAR(rows[i][4], tX, 0.006) << k;
            EXPECT_NEAR(rows[i][5], tY, 0.006) << k;
            for (double v : rows[i]) EXPECT_TRUE(std::isfinite(v));
        }
    }
    // Two records at one point as a line's first two, with an offset: a warning, no NaN.
    Pass2 p;
    p.P.OFFSET = 20;
    p.labels({{10, "10>"}});
    ASSERT_TRUE(p.run({"10 500 1000 30 1", "10 500 1000 30 2"}));
    for (const auto& row : p.rows()) {
        EXPECT_EQ(row[0], 500.0);
        EXPECT_EQ(row[4], 500.0);
    }
    EXPECT_EQ(p.con.lines()[2].substr(0, 47), " >>>>> WARNING : no flight direction at station");
    // A record read ahead far outside the window (northing -1e300): no direction from it, and
    // no infinity in the trace.
    Pass2 far;
    far.P.OFFSET = 20;
    far.P.IPRINT = 1;
    far.labels({{10, "10>"}});
    ASSERT_TRUE(far.run({"10 500 1000 30 1", "10 500 -1e300 30 2", "10 500 1020 30 3"}));
    EXPECT_EQ(far.con.lines()[2].substr(0, 47), " >>>>> WARNING : no flight direction at station");
    for (const auto& l : far.con.logLines()) EXPECT_EQ(l.find("Infinity"), std::string::npos) << l;
    ASSERT_EQ(far.rows().size(), 2u);
}

// The reference position of the first station comes only from a record that passes the
// station checks; with NSKIP 1 the first record in range is skipped and, when it passes,
// still gives the reference. On a line flown north the first row, of the station at
// (500, 1010), has its receiver at (500, 1000) and its transmitter at (500, 1020) whatever
// the record before it.
TEST(DataPass2, FirstStationReference) {
    const struct {
        const char* name;
        int NSKIP;
        std::string first;  // the first record in range, before the station (none: empty)
    } cases[] = {
        {"no record before the station", 0, ""},
        {"a dummy easting", 0, "10 * 1000 30 1"},
        {"a dummy northing", 0, "10 500 * 30 1"},
        {"outside the window", 0, "10 2e9 1000 30 1"},
        {"skipped, a station record", 1, "10 500 1000 30 1"},
        {"skipped, a dummy easting", 1, "10 * 1000 30 1"},
        {"skipped, outside the window", 1, "10 500 -2e9 30 1"},
    };
    for (const auto& c : cases) {
        Pass2 p;
        p.P.NSKIP = c.NSKIP;
        p.P.OFFSET = 20;
        p.labels({{10, "10>"}});
        Lines data{"/ header", c.first, "10 500 1010 30 2", "10 500 1020 30 3", "10 500 1030 30 4"};
        if (c.first.empty()) data.erase(data.begin() + 1);
        ASSERT_TRUE(p.run(data)) << c.name;
        const auto rows = p.rows();
        ASSERT_FALSE(rows.empty()) << c.name;
        EXPECT_EQ(rows[0][0], 500.0) << c.name;
        EXPECT_EQ(rows[0][1], 1000.0) << c.name;
        EXPECT_EQ(rows[0][4], 500.0) << c.name;
        EXPECT_EQ(rows[0][5], 1020.0) << c.name;
        EXPECT_EQ(rows[0][3], 2e-3) << c.name;  // the station is the second record
    }
}

// Every station in the line window that gives no row is counted by the value it misses;
// stations outside the line or coordinate window are not (they were not asked for).
TEST(DataPass2, DroppedStationsByReason) {
    // Columns: LINE X Y ALT CH1 and column 6 for the value under test.
    const struct {
        const char* name;
        std::function<void(AEM_PARAMETERS&)> columns;
        std::string dropped;  // the record that gives no row
        DROP_REASON reason;
    } cases[] = {
        {"easting", [](AEM_PARAMETERS&) {}, "10 * 1010 30 2 0", DROP_POSITION},
        {"northing", [](AEM_PARAMETERS&) {}, "10 500 * 30 2 0", DROP_POSITION},
        {"channel", [](AEM_PARAMETERS&) {}, "10 500 1010 30 * 0", DROP_CHANNEL},
        {"record cut short", [](AEM_PARAMETERS&) {}, "10 500 1010 30", DROP_CHANNEL},
        {"too few channels", [](AEM_PARAMETERS& P) { P.NTGMIN = 1; P.SDMINABS = 5; }, "10 500 1010 30 2 0",
         DROP_FEW_CHANNELS},
        {"vertical offset", [](AEM_PARAMETERS& P) { P.IOFFZ = 6; }, "10 500 1010 30 2 *", DROP_OFFSET},
        {"transmitter elevation", [](AEM_PARAMETERS& P) { P.ITXRL = 6; }, "10 500 1010 30 2 *", DROP_TX_ELEVATION},
        {"ground elevation", [](AEM_PARAMETERS& P) { P.IDEM = 6; }, "10 500 1010 30 2 *", DROP_GROUND},
        {"transmitter altitude", [](AEM_PARAMETERS&) {}, "10 500 1010 * 2 0", DROP_TX_ALTITUDE},
        {"receiver altitude", [](AEM_PARAMETERS& P) { P.IALT = 0; P.IRXALT = 6; }, "10 500 1010 30 2 *",
         DROP_RX_ALTITUDE},
    };
    for (const auto& c : cases) {
        Pass2 p;
        p.P.NVAR = 6;
        c.columns(p.P);
        p.labels({{10, "10>"}});
        // Beside the dropped record, one outside the coordinate window and one of a line
        // beyond LMAX: neither is counted.
        p.P.LMAX = 10;
        ASSERT_TRUE(p.run({"10 500 1000 30 10 1", c.dropped, "10 2e9 1015 30 10 1", "10 500 1020 30 10 1",
                           "20 500 1030 30 10 1"}))
            << c.name;
        EXPECT_EQ(p.stations(), (V{"L10>", "10", "10"})) << c.name;
        std::array<int, DROP_REASONS> expected{};
        expected[std::size_t(c.reason)] = 1;
        EXPECT_EQ(p.s.dropped, expected) << c.name;
    }
}
