// End-to-end conversions by the built program: moments against closed forms, invariances
// of the moment file (scaling, duplicated records, channel order, frames, component
// direction, the quiet flag) and the exit status.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "end_to_end_support.hpp"

using namespace pelgrin_driver_test;

namespace {

std::string num(double v) {
    std::ostringstream s;
    s.precision(12);
    s << v;
    return s.str();
}

std::string record(int stn, double e, double n, double z, const std::string& comp, const std::vector<double>& ch) {
    std::string r = std::to_string(stn) + " " + num(e) + " " + num(n) + " " + num(z) + " " + comp;
    for (double v : ch) r += " " + num(v);
    return r;
}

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
    t.keywords = {"CONFIG:MOVINGLOOP LSIDE:100 CURRENT:1 RXAREA:1 UNITS:" + units, " LINE:L10"};
    t.times = times;
    t.widths = widths;
    t.columns = "STATION EAST NORTH RL COMPONENT" + channel_columns(times.size());
    for (int s = 1; s <= stations; ++s)
        for (const auto& c : comps) t.data.push_back(record(100 * s, 5000.0, 7000.0 + 100.0 * (s - 1), 300.0, c, values(c, s)));
    return t;
}

// n channels tiling [t1, t1 + n w] (ms).
void tiling(double t1, double w, int n, std::vector<double>& times, std::vector<double>& widths) {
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
        EXPECT_EQ(mom[0], "/!!IntegrationTimeWindow #KALV#  (start-end time in milliseconds):     0.1000     1.1000");
        const auto z = column(mom, "RLZ");
        ASSERT_EQ(z.size(), 3u);
        for (double m : z) EXPECT_NEAR(m, c.expected, 1e-9 * c.expected) << c.units;
    }
}

TEST(EndToEnd, ExponentialDecayMoment) {
    std::vector<double> times, widths;
    tiling(0.1, 0.05, 60, times, widths);  // 0.1 .. 3.1 ms
    const double tau = 0.5e-3, A = 2.0e5, T1 = 0.1e-3, T2 = 3.1e-3;
    RunFolder f("exponential");
    Lines mom;
    const ProgramRun r = f.convert(moving_loop("nV/AM2", times, widths, {"Z"}, 2,
                                               [&](const std::string&, int) {
                                                   std::vector<double> v;
                                                   for (double t : times) v.push_back(A * std::exp(-t * 1e-3 / tau));
                                                   return v;
                                               }),
                                   {}, mom);
    ASSERT_EQ(r.status, 0);
    const double expected =
        A * 1e6 * tau * ((T1 + tau) * std::exp(-T1 / tau) - (T2 + tau) * std::exp(-T2 / tau));
    for (double m : column(mom, "RLZ")) EXPECT_NEAR(m, expected, 1e-3 * expected);
}

namespace {

std::vector<double> times5() { return {0.1, 0.2, 0.4, 0.8, 1.6}; }
std::vector<double> widths5() { return {0.1, 0.1, 0.3, 0.5, 1.1}; }

// Readings of a three-component line: a different decay per component and station.
std::vector<double> decay(const std::string& comp, int s, double scale = 1.0) {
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
            const bool error = std::string(name).back() == 'E';
            const double factor = error && !v.errorsScale ? 1.0 : 3.0;
            // The averaged working file keeps 8 significant digits of every reading.
            for (std::size_t i = 0; i < a.size(); ++i)
                EXPECT_NEAR(b[i], factor * a[i], 2e-6 + 3e-8 * std::fabs(b[i])) << name << " " << v.keywords[0];
        }
    }
}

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
    auto count_line = [](const Lines& c) {
        for (const auto& l : c)
            if (l.find("no. of Z or A component records used:") != std::string::npos) return l;
        return std::string();
    };
    EXPECT_EQ(count_line(r1.console), count_line(r2.console));
}

TEST(EndToEnd, ReversedChannelOrderGivesTheSameFile) {
    TemFile forward = xyz_line();
    forward.data[5] = forward.data[5].substr(0, forward.data[5].rfind(' ')) + " *";  // last channel missing
    TemFile reversed = forward;
    std::reverse(reversed.times.begin(), reversed.times.end());
    std::reverse(reversed.widths.begin(), reversed.widths.end());
    for (auto& d : reversed.data) {
        std::istringstream in(d);
        std::vector<std::string> w;
        for (std::string x; in >> x;) w.push_back(x);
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
