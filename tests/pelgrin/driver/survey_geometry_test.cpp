/*
 * Tests SET_SURVEY_GEOMETRY. From the first line's end points and proxy station count, the
 * configuration, the header keywords, the declination DEC, the reference XREF/YREF and the line
 * spacing LSPAC, it derives station spacing, the rotation of receiver coordinates into a local
 * frame with their extents, a line direction flag and, for slingram data, the Tx-Rx separation.
 * Geo holds the inputs with defaults, run builds a one-line SURVEY_LINES and a reader state, calls
 * the routine and records whether it stopped. Outputs are read from g, the rewritten EAST/NRTH and
 * the in-out arguments.
 */
#include "pelgrin/driver/survey_geometry.hpp"

#include <cmath>
#include <cstdlib>
#include <random>

#include "pelgrin/driver/survey_lines.hpp"
#include "processing_support.hpp"

using namespace pelgrin_driver_test;
using pelgrin::driver::SURVEY_GEOMETRY;

namespace {

struct Geo {
    // Inputs.
    double e1 = 1000, n1 = 5000, z1 = 0, e2 = 1000, n2 = 5400, z2 = 0;
    // Five proxy stations make four intervals, 100 m each on the default line.
    int proxies = 5;
    std::string config = "ML";
    std::vector<std::string> keywords;
    bool multi = false;
    // DEC 90 leaves coordinates unrotated in the cases below, and -999 makes the routine take the
    // bearing from the data.
    double DEC = 90.0, XREF = 0.0, YREF = 0.0, LSPAC = 0.0;
    int IADD = 0;
    std::vector<double> east{1000, 1000}, north{5000, 5100};
    // Results.
    Console con;
    SURVEY_GEOMETRY g;
    common::Array1<double> EAST, NRTH;
    bool stopped = false;

    Geo& run() {
        pelgrin::driver::SURVEY_LINES L;
        L.create(1);
        L.LINESTARTEAST(1) = e1;
        L.LINESTARTNORTH(1) = n1;
        L.LINESTARTLEVEL(1) = z1;
        L.LINEENDEAST(1) = e2;
        L.LINEENDNORTH(1) = n2;
        L.LINEENDLEVEL(1) = z2;
        L.LINEPROXYSTNCOUNT(1) = proxies;
        pelgrin::tem_file::ReaderState st;
        st.survey.CONFIGURATION = config;
        // Row 1 holds each keyword's name and row 2 its value, split at the first colon.
        st.header.text.TEMVALS.resize(2, std::ptrdiff_t(keywords.size()));
        for (std::size_t i = 0; i < keywords.size(); ++i) {
            const auto c = keywords[i].find(':');
            st.header.text.TEMVALS(1, std::ptrdiff_t(i + 1)) = keywords[i].substr(0, c);
            st.header.text.TEMVALS(2, std::ptrdiff_t(i + 1)) = keywords[i].substr(c + 1);
        }
        EAST.resize(std::ptrdiff_t(east.size()));
        NRTH.resize(std::ptrdiff_t(north.size()));
        for (std::size_t i = 0; i < east.size(); ++i) {
            EAST(std::ptrdiff_t(i + 1)) = east[i];
            NRTH(std::ptrdiff_t(i + 1)) = north[i];
        }
        // stopped is true when the call ended by a stop.
        stopped = stops([&] {
            pelgrin::driver::SET_SURVEY_GEOMETRY(con.ctx, st, L, multi, DEC, XREF, YREF, IADD, LSPAC, EAST, NRTH, g);
        });
        return *this;
    }
    bool has_prefix(const std::string& p) const {
        for (const auto& l : con.lines())
            if (l.rfind(p, 0) == 0) return true;
        return false;
    }
};

}  // namespace

TEST(SurveyGeometry, StationAndLineSpacing) {
    struct Case {
        double length;
        int proxies;
        double lspac;
        double spacing;
        int sam;
    } cases[] = {{400, 5, 200, 100, 0}, {400, 5, 600, 120, 1}, {400, 5, 500, 100, 0},
                 {25, 3, 10, 13, 0},    {24.98, 3, 10, 12, 0}};
    for (const Case& c : cases) {
        Geo r;
        r.n2 = r.n1 + c.length;
        r.proxies = c.proxies;
        r.LSPAC = c.lspac;
        r.run();
        ASSERT_FALSE(r.stopped);
        EXPECT_EQ(r.g.STATIONSPACING, c.spacing) << c.length << " " << c.lspac;
        EXPECT_EQ(r.g.SAMFLAG, c.sam);
    }
}

TEST(SurveyGeometry, MissingLineSpacingWarns) {
    Geo r;
    r.run();
    const Lines l = r.con.lines();
    ASSERT_GE(l.size(), 3u);
    EXPECT_EQ(l[0], " >>>>> WARNING : Line spacing not defined");
    ASSERT_EQ(l[1].rfind("       LSPAC = ", 0), 0u);
    // The value after the 15-character label reads back as 0.
    EXPECT_EQ(std::strtod(l[1].c_str() + 15, nullptr), 0.0);
    EXPECT_EQ(l[2], "  ");
    EXPECT_EQ(r.g.STATIONSPACING, 100.0);
}

TEST(SurveyGeometry, DownholeSpacingAndLength) {
    Geo r;
    r.config = "DH";
    r.e1 = r.n1 = 0;
    r.e2 = 0;
    r.n2 = 300;
    r.z1 = 0;
    r.z2 = -400;
    r.proxies = 6;
    r.LSPAC = 250;
    r.DEC = 30;
    r.run();
    EXPECT_EQ(r.LSPAC, 100.0);
    // sqrt(300² + 400²) = 500 over 5 intervals gives 100, and LSPAC is rewritten to 100.
    EXPECT_EQ(r.g.STATIONSPACING, 100.0);  // 3-D length 500 over 5 intervals
    EXPECT_EQ(r.EAST(2), 1000.0);          // never rotated
    EXPECT_FALSE(r.g.rxTransform.applied);
    EXPECT_FALSE(r.has_prefix(" First and last"));
}

TEST(SurveyGeometry, BearingOriginAndRotation) {
    {  // Default bearing: no rotation, no origin line, IADD always 0.
        Geo r;
        r.XREF = 500;
        r.YREF = 600;
        r.IADD = 1;
        r.run();
        EXPECT_EQ(r.EAST(2), 1000.0);
        EXPECT_EQ(r.XREF, 500.0);
        EXPECT_EQ(r.YREF, 600.0);
        EXPECT_EQ(r.IADD, 0);
        EXPECT_TRUE(r.con.has("/Survey line orientation:   90.00 (deg)"));
        EXPECT_FALSE(r.has_prefix("/Local coord origin"));
        EXPECT_FALSE(r.g.rxTransform.applied);
    }
    {  // DEC:30 with XREF:500: the origin is the first row.
        // With a rotation, the first receiver becomes the origin and XREF/YREF are overwritten
        // with its coordinates.
        Geo r;
        r.DEC = 30;
        r.XREF = 500;
        r.YREF = 600;
        r.run();
        EXPECT_NEAR(r.EAST(1), 0.0, 1e-12);
        EXPECT_NEAR(r.NRTH(1), 0.0, 1e-12);
        EXPECT_EQ(r.XREF, 1000.0);
        EXPECT_EQ(r.YREF, 5000.0);
        EXPECT_TRUE(r.con.has("/Local coord origin: (    1000.00,    5000.00)"));
        EXPECT_TRUE(r.g.rxTransform.applied);
    }
    {  // DEC:0: north becomes local x; east becomes local -y.
        // Receiver 3 (east +10) maps to local y -10, and that value sets NORTHMIN.
        Geo r;
        r.DEC = 0;
        r.east = {1000, 1000, 1010};
        r.north = {5000, 5010, 5000};
        r.run();
        EXPECT_NEAR(r.EAST(2), 10.0, 1e-12);
        EXPECT_NEAR(r.NRTH(2), 0.0, 1e-12);
        EXPECT_NEAR(r.EAST(3), 0.0, 1e-12);
        EXPECT_NEAR(r.NRTH(3), -10.0, 1e-12);
        EXPECT_NEAR(r.g.NORTHMIN, -10.0, 1e-12);
        EXPECT_NEAR(r.g.EASTMAX, 10.0, 1e-12);
    }
    struct Bearing {
        double de, dn;
        const char* line;
        bool rotated;
    } bearings[] = {{100, 100, "/Survey line orientation:   45.00 (deg)", true},
                    {0, 400, "/Survey line orientation:    0.00 (deg)", true},
                    {400, 5e-8, "/Survey line orientation:   90.00 (deg)", false}};
    for (const Bearing& b : bearings) {  // the data's own bearing
        Geo r;
        r.DEC = -999;
        r.e2 = r.e1 + b.de;
        r.n2 = r.n1 + b.dn;
        r.run();
        EXPECT_TRUE(r.con.has(b.line)) << b.line;
        EXPECT_TRUE(r.con.has("/Local coord origin: (    1000.00,    5000.00)"));
        EXPECT_EQ(r.g.rxTransform.applied, b.rotated);
        EXPECT_EQ(r.g.DECCOPY, r.g.DECUSED);
    }
    // 89.6 rounds to 90 and stays unrotated; 89.4 rounds to 89 and is rotated.
    for (auto [dec, rotated] : {std::pair{89.6, false}, std::pair{89.4, true}}) {
        Geo r;
        r.DEC = dec;
        r.run();
        EXPECT_EQ(r.g.rxTransform.applied, rotated) << dec;
        EXPECT_EQ(r.EAST(2) != 1000.0, rotated);
    }
}

TEST(SurveyGeometry, RotationKeepsDistances) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> pos(-5000.0, 5000.0), ang(-180.0, 180.0);
    for (int trial = 0; trial < 20; ++trial) {
        Geo r;
        r.DEC = ang(gen);
        // Bearings rounding to 90 are avoided, since they would leave coordinates unrotated and
        // absolute.
        if (std::lround(r.DEC) == 90) r.DEC = 10.0;
        r.east.clear();
        r.north.clear();
        for (int i = 0; i < 8; ++i) {
            r.east.push_back(600000.0 + pos(gen));
            r.north.push_back(7000000.0 + pos(gen));
        }
        r.run();
        EXPECT_EQ(r.EAST(1), 0.0);
        EXPECT_EQ(r.NRTH(1), 0.0);
        double emin = 1e300, emax = -1e300, nmin = 1e300, nmax = -1e300;
        for (int i = 1; i <= 8; ++i) {
            emin = std::min(emin, r.EAST(i));
            emax = std::max(emax, r.EAST(i));
            nmin = std::min(nmin, r.NRTH(i));
            nmax = std::max(nmax, r.NRTH(i));
            for (int j = 1; j <= 8; ++j) {
                const double d0 = std::hypot(r.east[std::size_t(i - 1)] - r.east[std::size_t(j - 1)],
                                             r.north[std::size_t(i - 1)] - r.north[std::size_t(j - 1)]);
                // Every pairwise distance is kept to 1e-9 m after rotation.
                EXPECT_NEAR(std::hypot(r.EAST(i) - r.EAST(j), r.NRTH(i) - r.NRTH(j)), d0, 1e-9);
            }
        }
        EXPECT_EQ(r.g.EASTMIN, emin);
        EXPECT_EQ(r.g.EASTMAX, emax);
        EXPECT_EQ(r.g.NORTHMIN, nmin);
        EXPECT_EQ(r.g.NORTHMAX, nmax);
        // The loop's transform is the receivers' transform.
        double x = 0, y = 0;
        // Applying the stored transform to raw receiver 4 reproduces the routine's output for it.
        r.g.rxTransform.apply(r.east[3], r.north[3], x, y);
        EXPECT_EQ(x, r.EAST(4));
        EXPECT_EQ(y, r.NRTH(4));
    }
}

TEST(SurveyGeometry, LineDirectionFlag) {
    struct Case {
        double de, dn;
        const char* flag;
    } cases[] = {{0.001, 500, "EW"}, {-300, 0, "EW"}, {0, -10, "NS"}, {0, 0, "??"}};
    for (const Case& c : cases) {
        Geo r;
        r.e2 = r.e1 + c.de;
        r.n2 = r.n1 + c.dn;
        r.run();
        EXPECT_EQ(r.g.LINEDIRECTIONFLAG, c.flag);
    }
}

TEST(SurveyGeometry, Faults) {
    {
        Geo r;
        // One proxy station gives no interval, so the run stops.
        r.proxies = 1;
        r.run();
        EXPECT_TRUE(r.stopped);
        EXPECT_EQ(r.con.lines(), with_stop({"  ", " >>>>> Problem with data: less than 2 stations on first line ", "  "}));
    }
    {  // A bearing beyond the integer range is not converted.
        Geo r;
        r.DEC = 1e20;
        r.run();
        EXPECT_TRUE(r.stopped);
        EXPECT_TRUE(r.con.has(" >>>>> ERROR (Pelgrin): DEC cannot be rounded to a whole number:"));
    }
}

namespace {

// Full note printed before a SEP error, checked line by line below.
const Lines kSepNote = {"",
                        "         IMPORTANT: ### Slingram Tx-Rx separation \"SEP\" ###",
                        "",
                        " For Slingram data the SIGN of the along-line Tx-Rx separation is important.",
                        " It is expected to be consistent with the definition used by Maxwell.",
                        " The line direction is determined by the sort order of coordinates in",
                        " the TEM file, starting at the top of the file.",
                        "",
                        " The Tx-Rx separation \"SEP\" is;",
                        "     +ve if the Tx is ahead of the Rx when moving in the line direction",
                        "     -ve if the Rx is ahead of the Tx when moving in the line direction",
                        "",
                        " The line direction reported above is determined from the TEM file.",
                        " You may need to change the sign of SEP if the TEM file has been re-sorted.",
                        " IF NEEDED this can be done by editing the TEM file SEP value and re-running",
                        ""};

// Sets up a slingram first line with the given offsets, header keywords and multi-line flag. LSPAC
// 100 avoids the missing-spacing warning.
void slingram(Geo& r, double de, double dn, std::vector<std::string> kw, bool multi = false) {
    r.config = "SL";
    r.e2 = r.e1 + de;
    r.n2 = r.n1 + dn;
    r.keywords = std::move(kw);
    r.multi = multi;
    r.LSPAC = 100;
}

}  // namespace

TEST(SurveyGeometry, SlingramSeparation) {
    {
        Geo r;
        // A westward line has bearing -90, so SEP 50 becomes an along-line separation of -50.
        slingram(r, -400, 0, {"SEP:50"});
        r.run();
        ASSERT_FALSE(r.stopped);
        EXPECT_TRUE(r.con.has(" Line direction is WEST"));
        EXPECT_TRUE(r.con.has(" Line bearing (degrees) of first line:  -90.00"));
        EXPECT_TRUE(r.con.has(" Delta East :             -400.00"));
        EXPECT_EQ(r.g.TxRxSeparationAlong[0], -50.0f);
        EXPECT_EQ(r.g.TxRxSeparationAlong[1], 0.0f);
    }
    {  // Angled line: a warning in a multi-line file, a stop in a single-line file.
        Geo m;
        slingram(m, 300, 300, {"SEP:50"}, true);
        m.run();
        EXPECT_FALSE(m.stopped);
        EXPECT_TRUE(m.con.has(" >>>>> WARNING : Cannot yet handle ANGLED LINES for SLINGRAM data"));
        Geo s;
        slingram(s, 300, 300, {"SEP:50"});
        s.run();
        EXPECT_TRUE(s.stopped);
        EXPECT_EQ(tail(s.con.lines(), 8),
                  with_stop({"", " >>>>> ERROR : Cannot yet handle ANGLED LINES for SLINGRAM data",
                             "               where Delta East AND Delta North both exceed 1 metre.", " Leaving now...",
                             ""}));
        // A Delta East of exactly 1.0 does not exceed 1 m, so there is no angled-line warning and
        // SEP keeps its sign, +50.
        Geo edge;
        slingram(edge, 1.0, 300, {"SEP:50"});
        edge.run();
        EXPECT_FALSE(edge.stopped);
        EXPECT_FALSE(edge.has_prefix(" >>>>> WARNING : Cannot yet"));
        EXPECT_EQ(edge.g.TxRxSeparationAlong[0], 50.0f);
    }
    {  // No SEP: the whole note first, then the error.
        Geo r;
        // LSIDE is present but SEP is not, so the note is printed and then the run stops.
        slingram(r, 0, 400, {"LSIDE:50"});
        r.run();
        EXPECT_TRUE(r.stopped);
        Lines expected = kSepNote;
        expected.insert(expected.end(), {" >>>>> ERROR : Tx-Rx separation parameter SEP was not detected on TEM file.",
                                         "               Edit the TEM file and re-run.", ""});
        EXPECT_EQ(tail(r.con.lines(), expected.size() + 3), with_stop(expected));
        EXPECT_TRUE(r.con.has(" Line direction is NORTH"));
    }
    {
        Geo r;
        slingram(r, 0, -400, {"SEP:ABC"});
        r.run();
        EXPECT_TRUE(r.stopped);
        EXPECT_EQ(tail(r.con.lines(), 6),
                  with_stop({" >>>>> ERROR : Tx-Rx separation parameter SEP could not be read as a number.",
                             "               Edit the TEM file and re-run.", ""}));
    }
    {
        Geo r;
        // A zero-length line gives no direction, so the run stops.
        slingram(r, 0, 0, {"SEP:50"});
        r.run();
        EXPECT_TRUE(r.stopped);
        EXPECT_TRUE(r.con.has(" Cannot determine LINE DIRECTION for SLINGRAM data"));
    }
}
