// End-to-end conversions by the built program: moments against closed forms, invariances
// of the moment file (scaling, duplicated records, channel order, frames, component
// direction, the quiet flag) and the exit status.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "end_to_end_support.hpp"

using namespace pelgrin_driver_test;

namespace {

// Twelve significant digits in the default float format, so 7000.0 is written as 7000 and computed
// readings such as the exponential decays keep enough digits for the 1e-9 and 1e-3 relative checks
// below.
std::string num(double v) {
    std::ostringstream s;
    s.precision(12);
    s << v;
    return s.str();
}

// Field order STATION EAST NORTH RL COMPONENT and then the channels, matching the column record
// that every builder in this file writes; the station is written as a whole number.
std::string record(int stn, double e, double n, double z, const std::string& comp, const std::vector<double>& ch) {
    std::string r = std::to_string(stn) + " " + num(e) + " " + num(n) + " " + num(z) + " " + comp;
    for (double v : ch) r += " " + num(v);
    return r;
}

// Each name carries a leading space so the result can be appended to the fixed names; n = 3 gives
// " CH1 CH2 CH3".
std::string channel_columns(std::size_t n) {
    std::string s;
    for (std::size_t c = 1; c <= n; ++c) s += " CH" + std::to_string(c);
    return s;
}

// A moving-loop line running north: stations 100, 200, ... at 100 m spacing; every
// station gets the readings of values(component, station index).
TemFile moving_loop(const std::string& units, const std::vector<double>& times, const std::vector<double>& widths,
                    const std::vector<std::string>& comps, int stations,
                    const std::function<std::vector<double>(const std::string&, int)>& values) {
    TemFile t;
    // TemFile::lines joins keyword records with " &" on all but the last, so the LINE keyword
    // arrives in the second block.
    t.keywords = {"CONFIG:MOVINGLOOP LSIDE:100 CURRENT:1 RXAREA:1 UNITS:" + units, " LINE:L10"};
    t.times = times;
    t.widths = widths;
    t.columns = "STATION EAST NORTH RL COMPONENT" + channel_columns(times.size());
    // Station s sits at 100 s with north 7000 + 100 (s - 1) and fixed east and RL, giving one
    // record per component per station in the order of comps.
    for (int s = 1; s <= stations; ++s)
        for (const auto& c : comps) t.data.push_back(record(100 * s, 5000.0, 7000.0 + 100.0 * (s - 1), 300.0, c, values(c, s)));
    return t;
}

// n channels tiling [t1, t1 + n w] (ms).
void tiling(double t1, double w, int n, std::vector<double>& times, std::vector<double>& widths) {
    // Centres are at the middle of each tile, so t1 = 0.1, w = 0.1, n = 10 gives 0.15 … 1.05 ms
    // with all widths 0.1 and outer edges 0.1 and 1.1 ms.
    times.clear();
    widths.clear();
    for (int i = 0; i < n; ++i) {
        times.push_back(t1 + w * (i + 0.5));
        widths.push_back(w);
    }
}

std::vector<double> column(const Lines& mom, const std::string& name) {
    const int k = moment_column(mom, name);
    std::vector<double> v;
    // An absent column gives an empty vector, so size checks on the result also catch a missing
    // name.
    if (k < 0) return v;
    for (const auto& r : moment_rows(mom)) v.push_back(r[std::size_t(k)]);
    return v;
}

// The moment file without its build-stamp record.
Lines stable(Lines mom) {
    if (mom.size() > 1) mom.erase(mom.begin() + 1);
    return mom;
}

}  // namespace

// A constant reading c integrates exactly under the tiling: for nT/A the moment is c·CF·(T2 − T1)
// = 1000·1e6·1e-3 = 1e6, and for nV/AM2 it is c·CF·(T2² − T1²)/2 = 1e12·1.2e-6/2 = 6e5. The
// midpoint sum of a linear integrand is exact, hence the 1e-9 tolerance.
TEST(EndToEnd, ConstantDecayMoments) {
    std::vector<double> times, widths;
    tiling(0.1, 0.1, 10, times, widths);  // T1 = 0.1 ms, T2 = 1.1 ms
    const double T1 = 0.1e-3, T2 = 1.1e-3;
    struct Case {
        const char* units;
        double c, CF, expected;
    } cases[] = {{"nT/A", 1000.0, 1e6, 1000.0 * 1e6 * (T2 - T1)},
                 {"nV/AM2", 1.0e6, 1e6, 1.0e6 * 1e6 * (T2 * T2 - T1 * T1) / 2.0}};
    for (const Case& c : cases) {
        RunFolder f("constant");
        Lines mom;
        const ProgramRun r = f.convert(moving_loop(c.units, times, widths, {"Z"}, 3,
                                                   [&](const std::string&, int) {
                                                       return std::vector<double>(10, c.c);
                                                   }),
                                       {}, mom);
        ASSERT_EQ(r.status, 0) << c.units;
        ASSERT_FALSE(mom.empty());
        // The window printed is the outer tile edges (0.1 and 1.1 ms), not the first and last
        // channel centres (0.15 and 1.05).
        EXPECT_EQ(mom[0], "/!!IntegrationTimeWindow #KALV#  (start-end time in milliseconds):     0.1000     1.1000");
        const auto z = column(mom, "RLZ");
        ASSERT_EQ(z.size(), 3u);
        for (double m : z) EXPECT_NEAR(m, c.expected, 1e-9 * c.expected) << c.units;
    }
}

TEST(EndToEnd, ExponentialDecayMoment) {
    std::vector<double> times, widths;
    // Sixty narrow channels keep the midpoint-sum error of the decaying integrand inside the 1e-3
    // relative tolerance.
    tiling(0.1, 0.05, 60, times, widths);  // 0.1 .. 3.1 ms
    const double tau = 0.5e-3, A = 2.0e5, T1 = 0.1e-3, T2 = 3.1e-3;
    RunFolder f("exponential");
    Lines mom;
    const ProgramRun r = f.convert(moving_loop("nV/AM2", times, widths, {"Z"}, 2,
                                               [&](const std::string&, int) {
                                                   std::vector<double> v;
                                                   // Times are in ms and tau in s, hence the 1e-3 on t.
                                                   for (double t : times) v.push_back(A * std::exp(-t * 1e-3 / tau));
                                                   return v;
                                               }),
                                   {}, mom);
    ASSERT_EQ(r.status, 0);
    // The closed form is the integral of A·e^(−t/tau)·t from T1 to T2, which is A·tau·[(T1 +
    // tau)e^(−T1/tau) − (T2 + tau)e^(−T2/tau)], scaled by CF 1e6.
    const double expected =
        A * 1e6 * tau * ((T1 + tau) * std::exp(-T1 / tau) - (T2 + tau) * std::exp(-T2 / tau));
    for (double m : column(mom, "RLZ")) EXPECT_NEAR(m, expected, 1e-3 * expected);
}

namespace {

// These channels overlap rather than tile; they are the same times and widths as the README
// example.
std::vector<double> times5() { return {0.1, 0.2, 0.4, 0.8, 1.6}; }
std::vector<double> widths5() { return {0.1, 0.1, 0.3, 0.5, 1.1}; }

// Readings of a three-component line: a different decay per component and station.
std::vector<double> decay(const std::string& comp, int s, double scale = 1.0) {
    // Amplitude is linear in the station index and tau is in ms like the times; for example, X at
    // s = 1 starts at −90 with tau 0.35 ms, and Z at s = 4 starts at 1700.
    const double a = comp == "X" ? -150.0 + 60.0 * s : comp == "Y" ? 20.0 + 3.0 * s : 2500.0 - 200.0 * s;
    const double tau = comp == "X" ? 0.35 : comp == "Y" ? 0.3 : 0.45;
    std::vector<double> v;
    for (double t : times5()) v.push_back(scale * a * std::exp(-t / tau));
    return v;
}

TemFile xyz_line(double scale = 1.0) {
    return moving_loop("nV/AM2", times5(), widths5(), {"X", "Y", "Z"}, 4,
                       [&](const std::string& c, int s) { return decay(c, s, scale); });
}

}  // namespace

// A percentage error grows with the readings, so with PCERR:5 every column triples when the data
// are tripled; with SDMIN:0.5 alone the test expects the error columns to stay unchanged.
TEST(EndToEnd, LinearityOfMomentsAndErrors) {
    struct Variant {
        std::vector<std::string> keywords;
        bool errorsScale;
    } variants[] = {{{"PCERR:5"}, true}, {{"SDMIN:0.5"}, false}};
    for (const Variant& v : variants) {
        RunFolder f1("linear1"), f3("linear3");
        Lines m1, m3;
        ASSERT_EQ(f1.convert(xyz_line(1.0), v.keywords, m1).status, 0);
        ASSERT_EQ(f3.convert(xyz_line(3.0), v.keywords, m3).status, 0);
        for (const char* name : {"RLX", "RLY", "RLZ", "RLXE", "RLYE", "RLZE"}) {
            const auto a = column(m1, name), b = column(m3, name);
            ASSERT_EQ(a.size(), 4u) << name;
            ASSERT_EQ(b.size(), 4u) << name;
            // Error columns are the moment names with a trailing E.
            const bool error = std::string(name).back() == 'E';
            const double factor = error && !v.errorsScale ? 1.0 : 3.0;
            // The averaged working file keeps 8 significant digits of every reading.
            for (std::size_t i = 0; i < a.size(); ++i)
                EXPECT_NEAR(b[i], factor * a[i], 2e-6 + 3e-8 * std::fabs(b[i])) << name << " " << v.keywords[0];
        }
    }
}

// Each record appears twice in a row, and the test expects averaging to leave both the moments and
// their errors unchanged.
TEST(EndToEnd, DuplicatedRecordsChangeNothing) {
    TemFile once = xyz_line(), twice = once;
    twice.data.clear();
    for (const auto& d : once.data) {
        twice.data.push_back(d);
        twice.data.push_back(d);
    }
    RunFolder f1("dup1"), f2("dup2");
    Lines m1, m2;
    const ProgramRun r1 = f1.convert(once, {"PCERR:5"}, m1);
    const ProgramRun r2 = f2.convert(twice, {"PCERR:5"}, m2);
    ASSERT_EQ(r1.status, 0);
    ASSERT_EQ(r2.status, 0);
    EXPECT_EQ(stable(m1), stable(m2));
    // Everything from the processing of the averaged file on, the record counts and the
    // final report included, is the same.
    auto processing = [](const Lines& c) {
        // If the marker is missing, find yields end and the slice is empty; the size check on the
        // next line catches that case.
        const auto it = std::find(c.begin(), c.end(), " ...processing data...");
        return Lines(it, c.end());
    };
    EXPECT_GT(processing(r1.console).size(), 10u);
    EXPECT_EQ(processing(r1.console), processing(r2.console));
}

TEST(EndToEnd, CommentRecordsInTheHeaderChangeNothing) {
    // Comment records before the title, between two keyword records, before the channel-time
    // records and before the column names; and, with the channel-time records after the
    // column names, before and after them. The working files are read back as without them.
    const TemFile plain = xyz_line();
    // The indices of base are 0 title, 1–2 keyword records, 3 times, 4 widths, 5 columns and 6
    // onward data.
    const Lines base = plain.lines();  // title, two keyword records, times, widths, columns
    ASSERT_EQ(base[5], plain.columns);
    Lines inHeader = base;
    // Insertions go from the highest index down, so each index still refers to its position in
    // base.
    inHeader.insert(inHeader.begin() + 5, "/ loop 1 layout checked");
    inHeader.insert(inHeader.begin() + 3, "/ receiver notes: coil 2");
    inHeader.insert(inHeader.begin() + 2, "/ client notes");
    inHeader.insert(inHeader.begin(), "/ survey by the example crew");
    // The order here is title, both keyword records, columns, a comment, times, widths, a comment
    // and then the data.
    Lines timesLast(base.begin(), base.begin() + 3);
    timesLast.insert(timesLast.end(), {base[5], "/ channel times follow", base[3], base[4], "/ readings follow"});
    timesLast.insert(timesLast.end(), base.begin() + 6, base.end());
    RunFolder f0("hdr0");
    Lines m0;
    ASSERT_EQ(f0.convert(plain, {}, m0).status, 0);
    for (const Lines& commented : {inHeader, timesLast}) {
        RunFolder f("hdr");
        write_file(f.path() / "line.tem", commented);
        const ProgramRun r = run_pelgrin(f.path(), {"line.tem"});
        // commented[0] labels failures; it is the first comment for inHeader and the title for
        // timesLast.
        ASSERT_EQ(r.status, 0) << commented[0];
        EXPECT_EQ(stable(m0), stable(read_file(f.path() / "line_MOM.XYZ"))) << commented[0];
    }
}

TEST(EndToEnd, ReversedChannelOrderGivesTheSameFile) {
    TemFile forward = xyz_line();
    // Records are ordered by station and then X, Y, Z, so index 5 is the Z record of station 2.
    // rfind(' ') drops its last channel value and puts "*" in its place.
    forward.data[5] = forward.data[5].substr(0, forward.data[5].rfind(' ')) + " *";  // last channel missing
    TemFile reversed = forward;
    std::reverse(reversed.times.begin(), reversed.times.end());
    std::reverse(reversed.widths.begin(), reversed.widths.end());
    for (auto& d : reversed.data) {
        std::istringstream in(d);
        std::vector<std::string> w;
        for (std::string x; in >> x;) w.push_back(x);
        // The first five words are the fixed columns; only the channel values are reversed, so the
        // "*" moves to the first channel.
        std::reverse(w.begin() + 5, w.end());
        d.clear();
        for (const auto& x : w) d += (d.empty() ? "" : " ") + x;
    }
    RunFolder f1("order1"), f2("order2");
    Lines m1, m2;
    ASSERT_EQ(f1.convert(forward, {}, m1).status, 0);
    const ProgramRun r2 = f2.convert(reversed, {}, m2);
    ASSERT_EQ(r2.status, 0);
    EXPECT_EQ(stable(m1), stable(m2));
}

namespace {

// A downhole survey of four probe stations down a hole with dip 60 and azimuth 30; the
// hole's orientation from the header (dircos false) or from per-record direction cosines.
TemFile downhole(bool dircos) {
    const double D = 60.0 * M_PI / 180.0, Az = 30.0 * M_PI / 180.0;
    // The rows are the U, V and A axes in east, north and up for dip 60° and azimuth 30°, and they
    // match the per-record direction cosines written below.
    const double axes[3][3] = {{std::sin(D) * std::sin(Az), std::sin(D) * std::cos(Az), std::cos(D)},
                               {-std::cos(Az), std::sin(Az), 0.0},
                               {-std::cos(D) * std::sin(Az), -std::cos(D) * std::cos(Az), std::sin(D)}};
    TemFile t;
    t.keywords = {"CONFIG:DOWNHOLE CURRENT:1 RXAREA:1 UNITS:nV/AM2 LV1X:-200 LV1Y:-200 LV1Z:0 LV2X:200 LV2Y:-200 LV2Z:0",
                  " LV3X:200 LV3Y:200 LV3Z:0 LV4X:-200 LV4Y:200 LV4Z:0 LINE:DDH7"};
    // The header angles are given only when the records carry no direction cosines, so each file
    // has exactly one source of orientation.
    if (!dircos) t.keywords.back() += " DIP:60 AZIMUTH:30";
    t.times = times5();
    t.widths = widths5();
    t.columns = std::string("STATION EAST NORTH RL COMPONENT") + (dircos ? " DIRCOSE DIRCOSN DIRCOSZ" : "") +
                channel_columns(5);
    const char* comps[3] = {"U", "V", "A"};
    for (int s = 1; s <= 4; ++s) {
        // Stations lie along the hole at 50 m steps; for depth 50 the position is east 12.5, north
        // ≈ 21.65 and RL ≈ −43.30.
        const double depth = 50.0 * s;
        for (int c = 0; c < 3; ++c) {
            // U, V and A take the X, Y and Z decays, so hand_moment on those decays gives the
            // moments along the hole axes.
            std::vector<double> v = decay(std::string(1, "XYZ"[c]), s);
            std::string r = std::to_string(s * 50) + " " + num(depth * std::cos(D) * std::sin(Az)) + " " +
                            num(depth * std::cos(D) * std::cos(Az)) + " " + num(-depth * std::sin(D)) + " " + comps[c];
            if (dircos)
                for (int k = 0; k < 3; ++k) r += " " + num(axes[c][k]);
            for (double x : v) r += " " + num(x);
            t.data.push_back(r);
        }
    }
    return t;
}

// Width-weighted sum of t * reading over the channels (dB/dt data), times CF 1e6.
double hand_moment(const std::vector<double>& v) {
    double s = 0.0;
    // Times and widths are converted from ms to s, and the factor 1e6 is the same CF that the
    // nV/AM2 constant case checks.
    for (std::size_t i = 0; i < v.size(); ++i) s += times5()[i] * 1e-3 * v[i] * widths5()[i] * 1e-3;
    return s * 1e6;
}

}  // namespace

TEST(EndToEnd, DownholeHeaderAnglesAndDirectionCosinesAgree) {
    RunFolder f1("dh_header"), f2("dh_dircos");
    Lines m1, m2;
    const ProgramRun r1 = f1.convert(downhole(false), {"KALV"}, m1);
    const ProgramRun r2 = f2.convert(downhole(true), {"KALV"}, m2);
    ASSERT_EQ(r1.status, 0);
    ASSERT_EQ(r2.status, 0);
    const auto x1 = column(m1, "RLX"), y1 = column(m1, "RLY"), z1 = column(m1, "RLZ");
    const auto x2 = column(m2, "RLX"), y2 = column(m2, "RLY"), z2 = column(m2, "RLZ");
    ASSERT_EQ(x1.size(), 4u);
    ASSERT_EQ(x2.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        // The two orientation sources may resolve the moment into a frame differently only by
        // rounding, and a rotation keeps the vector length, so the length is also checked against
        // the axis moments computed by hand.
        const double n1 = std::sqrt(x1[i] * x1[i] + y1[i] * y1[i] + z1[i] * z1[i]);
        for (auto [a, b] : {std::pair{x1[i], x2[i]}, std::pair{y1[i], y2[i]}, std::pair{z1[i], z2[i]}})
            EXPECT_NEAR(a, b, 1e-6 * n1 + 2e-6);
        const int s = int(i) + 1;
        const double u = hand_moment(decay("X", s)), v = hand_moment(decay("Y", s)), a = hand_moment(decay("Z", s));
        EXPECT_NEAR(n1, std::sqrt(u * u + v * v + a * a), 1e-6 * n1 + 1e-5);
    }
}

namespace {

// A fixed-loop line running east, north of a rectangular loop.
TemFile fixed_loop(bool multi) {
    TemFile t;
    // The loop spans east 4800–5300 and north 6500–6800, so receivers at north 7000 or more lie
    // north of it. The third keyword record names the line MULTI when the data carry their own
    // LINE records.
    t.keywords = {"CONFIG:FIXEDLOOP CURRENT:1 RXAREA:1 UNITS:nV/AM2 LV1X:4800 LV1Y:6500 LV1Z:300 LV2X:5300",
                  " LV2Y:6500 LV2Z:300 LV3X:5300 LV3Y:6800 LV3Z:300 LV4X:4800 LV4Y:6800 LV4Z:300 LOOP:TX1",
                  std::string(" LINE:") + (multi ? "MULTI" : "7000N")};
    t.times = times5();
    t.widths = widths5();
    t.columns = "STATION EAST NORTH RL COMPONENT" + channel_columns(5);
    const int lines = multi ? 2 : 1;
    for (int l = 0; l < lines; ++l) {
        // In the multi form a LINE record precedes each line's readings, and decay(c, s + l) makes
        // the second line's readings differ from the first's.
        if (multi) t.data.push_back("LINE:" + std::to_string(7000 + 100 * l) + "N");
        for (int s = 1; s <= 4; ++s)
            for (const char* c : {"X", "Y", "Z"})
                t.data.push_back(record(100 * s, 4900.0 + 100.0 * s, 7000.0 + 100.0 * l, 310.0, c, decay(c, s + l)));
    }
    return t;
}

}  // namespace

TEST(EndToEnd, FixedLoopFrameFollowsTheReceivers) {
    RunFolder f1("frame_default"), f2("frame_dec30");
    Lines m1, m2;
    ASSERT_EQ(f1.convert(fixed_loop(false), {"KALV"}, m1).status, 0);
    ASSERT_EQ(f2.convert(fixed_loop(false), {"KALV", "DEC:30"}, m2).status, 0);
    const auto rows1 = moment_rows(m1), rows2 = moment_rows(m2);
    ASSERT_EQ(rows1.size(), 4u);
    ASSERT_EQ(rows2.size(), 4u);
    const double s = std::sin(30.0 * M_PI / 180.0), c = std::cos(30.0 * M_PI / 180.0);
    // The origin of the rotated frame is the first receiver of the default frame, so row 0 of the
    // DEC:30 file is expected at (0, 0).
    const double x0 = rows1[0][0], y0 = rows1[0][1];
    auto check = [&](const std::string& xname, const std::string& yname) {
        const int kx = moment_column(m1, xname), ky = moment_column(m1, yname);
        // ASSERT inside the lambda returns only from the lambda, skipping that pair of columns.
        ASSERT_GE(kx, 0);
        for (std::size_t i = 0; i < 4; ++i) {
            const double dx = rows1[i][std::size_t(kx)] - x0, dy = rows1[i][std::size_t(ky)] - y0;
            // Worked example: a point 100 m north of the origin (dx = 0, dy = 100) is expected at
            // x = 86.6 and y = 50; the tolerance covers the printed rounding.
            EXPECT_NEAR(rows2[i][std::size_t(kx)], dx * s + dy * c, 1.5e-3) << xname;
            EXPECT_NEAR(rows2[i][std::size_t(ky)], dy * s - dx * c, 1.5e-3) << yname;
        }
    };
    check("RXX", "RXY");
    // The loop vertex columns LX1/LY1 … LX4/LY4 must follow the same translation and rotation as
    // the receiver.
    for (const char* k : {"1", "2", "3", "4"}) check(std::string("LX") + k, std::string("LY") + k);
    // The moments do not depend on the frame.
    EXPECT_EQ(column(m1, "RLZ"), column(m2, "RLZ"));
}

TEST(EndToEnd, SlingramReceiverAndLoopStraddleTheStation) {
    TemFile t;
    t.keywords = {"CONFIG:SLINGRAM LSIDE:10 CURRENT:1 RXAREA:1 UNITS:nV/AM2 SEP:40", " LINE:L5"};
    t.times = times5();
    t.widths = widths5();
    t.columns = "STATION EAST NORTH RL COMPONENT" + channel_columns(5);
    // Stations are numbered 1 to 4 but placed 100 m apart along east, so the line direction comes
    // from the coordinates.
    for (int s = 1; s <= 4; ++s)
        for (const char* c : {"X", "Z"}) t.data.push_back(record(s, 1000.0 + 100.0 * s, 3000.0, 50.0, c, decay(c, s)));
    RunFolder f("slingram");
    Lines mom;
    const ProgramRun r = f.convert(t, {"LSPAC:100"}, mom);
    ASSERT_EQ(r.status, 0);
    const auto rows = moment_rows(mom);
    ASSERT_EQ(rows.size(), 4u);
    const int lx = moment_column(mom, "LX1");
    for (std::size_t i = 0; i < 4; ++i) {
        const double station = 1000.0 + 100.0 * double(i + 1);
        // With SEP:40 the receiver (column 0) is expected 20 m west of the station and the loop
        // centre 20 m east of it.
        EXPECT_NEAR(rows[i][0], station - 20.0, 1e-9);
        double centre = 0.0;
        // The loop centre is the mean of the four columns starting at LX1, read as the east
        // coordinates of the vertices.
        for (int k = 0; k < 4; ++k) centre += rows[i][std::size_t(lx + k)] / 4.0;
        EXPECT_NEAR(centre, station + 20.0, 1e-9);
    }
    bool east = false;
    for (const auto& l : r.console) east = east || l == " Line direction is EAST";
    EXPECT_TRUE(east);
}

TEST(EndToEnd, DownwardAxialComponentExchangesAndNegates) {
    RunFolder f1("auv_up"), f2("auv_down");
    Lines up, down;
    ASSERT_EQ(f1.convert(downhole(false), {"PCERR:5"}, up).status, 0);
    ASSERT_EQ(f2.convert(downhole(false), {"PCERR:5", "AUV:down"}, down).status, 0);
    // Exact equality is expected, since the down setting only exchanges the X and Y columns and
    // negates Z without other arithmetic.
    EXPECT_EQ(column(up, "RLX"), column(down, "RLY"));
    EXPECT_EQ(column(up, "RLY"), column(down, "RLX"));
    EXPECT_EQ(column(up, "RLXE"), column(down, "RLYE"));
    EXPECT_EQ(column(up, "RLYE"), column(down, "RLXE"));
    const auto zu = column(up, "RLZ"), zd = column(down, "RLZ");
    ASSERT_EQ(zu.size(), 4u);
    for (std::size_t i = 0; i < zu.size(); ++i) EXPECT_EQ(zd[i], -zu[i]);
}

TEST(EndToEnd, QuietRunWritesTheSameFile) {
    RunFolder f1("loud"), f2("quiet");
    Lines m1, m2;
    const ProgramRun loud = f1.convert(fixed_loop(true), {"PCERR:5"}, m1);
    const ProgramRun quiet = f2.convert(fixed_loop(true), {"PCERR:5", "SUPPRESS"}, m2);
    ASSERT_EQ(loud.status, 0);
    ASSERT_EQ(quiet.status, 0);
    // The expected 8 rows are two lines of four stations each.
    ASSERT_EQ(moment_rows(m1).size(), 8u);
    EXPECT_EQ(stable(m1), stable(m2));
    EXPECT_EQ(std::count(loud.console.begin(), loud.console.end(), " Successfully processed;"), 1);
    EXPECT_EQ(std::count(quiet.console.begin(), quiet.console.end(), " Successfully processed;"), 0);
}

TEST(EndToEnd, ExitStatus) {
    {
        RunFolder f("missing");
        const ProgramRun r = run_pelgrin(f.path(), {"nothing_here.tem"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(std::find(r.console.begin(), r.console.end(), " Stopped on error"), r.console.end());
    }
    TemFile noMs = xyz_line();
    TemFile negativeDip = downhole(false);
    // The last keyword record is replaced whole, repeating the vertices and LINE with DIP:-60 in
    // place of 60.
    negativeDip.keywords.back() = " LV3X:200 LV3Y:200 LV3Z:0 LV4X:-200 LV4Y:200 LV4Z:0 LINE:DDH7 DIP:-60 AZIMUTH:30";
    struct Case {
        const char* what;
        TemFile tem;
        bool timesInSeconds;
    } cases[] = {{"times without (MS)", noMs, true}, {"negative dip", negativeDip, false}};
    for (Case& c : cases) {
        RunFolder f("status");
        Lines tem = c.tem.lines();
        // The first ten characters "/TIMES(ms)" become "/TIMES(s)", so the times are no longer
        // marked as milliseconds.
        if (c.timesInSeconds)
            for (auto& l : tem)
                if (l.rfind("/TIMES(ms)", 0) == 0) l.replace(0, 10, "/TIMES(s)");
        write_file(f.path() / "line.tem", tem);
        const ProgramRun r = run_pelgrin(f.path(), {"line.tem"});
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_NE(std::find(r.console.begin(), r.console.end(), " Stopped on error"), r.console.end()) << c.what;
    }
}

TEST(EndToEnd, ReadingBeforeTheFirstLineIsNotUsed) {
    TemFile t = fixed_loop(true);
    // The inserted reading precedes the first LINE record, so it belongs to no survey line; the
    // warning line must report a count of 1.
    t.data.insert(t.data.begin(), record(50, 4800.0, 6900.0, 310.0, "Z", decay("Z", 1)));
    RunFolder f1("outside"), f2("inside");
    Lines with, without;
    const ProgramRun r = f1.convert(t, {}, with);
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(f2.convert(fixed_loop(true), {}, without).status, 0);
    EXPECT_NE(std::find(r.console.begin(), r.console.end(),
                        " >>>>> WARNING : data records outside every survey line were not used:           1"),
              r.console.end());
    // The lines' station ranges and rows are those of the file without the reading; only
    // the proxy stations are numbered on from it.
    const auto a = moment_rows(with), b = moment_rows(without);
    ASSERT_EQ(a.size(), 8u);
    ASSERT_EQ(b.size(), 8u);
    const int stn = moment_column(with, "PROXYSTN");
    for (std::size_t i = 0; i < 8; ++i) {
        // The first six columns must match the run without the extra reading, while PROXYSTN is
        // expected one higher.
        EXPECT_EQ(a[i][std::size_t(stn)], b[i][std::size_t(stn)] + 1.0);
        for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(a[i][k], b[i][k]);
    }
}
