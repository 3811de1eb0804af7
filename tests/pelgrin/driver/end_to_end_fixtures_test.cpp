// The six end-to-end fixtures (moving loop, Slingram, fixed loop on two lines in the polygon
// form, downhole with header angles and with direction cosines, UTEM): the moment file and
// the working files byte for byte and the console text for text, free-form numbers by value.
// The expected outputs are rewritten by fixtures/e2e/regenerate.sh.
#include <cmath>
#include <cstdlib>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>

#include "end_to_end_support.hpp"

using namespace pelgrin_driver_test;

namespace {

const fs::path kDir = fs::path(TEM_TEST_DATA_DIR) / "pelgrin" / "driver" / "fixtures" / "e2e";

std::vector<std::string> words(const std::string& l) {
    std::istringstream in(l);
    std::vector<std::string> w;
    for (std::string x; in >> x;) w.push_back(x);
    return w;
}

bool number(const std::string& w, double& v) {
    char* end = nullptr;
    v = std::strtod(w.c_str(), &end);
    return end && *end == '\0' && !w.empty();
}

// Equal lines, or lines whose words agree with every differing word a number of equal value.
bool same_console_line(const std::string& a, const std::string& b) {
    if (a == b) return true;
    const auto wa = words(a), wb = words(b);
    if (wa.size() != wb.size() || wa.empty()) return false;
    for (std::size_t i = 0; i < wa.size(); ++i) {
        if (wa[i] == wb[i]) continue;
        double x = 0, y = 0;
        if (!number(wa[i], x) || !number(wb[i], y)) return false;
        if (std::fabs(x - y) > 1e-12 * std::max(std::fabs(x), std::fabs(y))) return false;
    }
    return true;
}

std::string read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

Lines masked_console(Lines c) {
    for (std::size_t i = 0; i < c.size(); ++i) {
        if (c[i].rfind(" build date ", 0) == 0 || c[i].rfind(" build time ", 0) == 0) c[i] = "<build stamp>";
        if (c[i] == " Current working directory is" && i + 1 < c.size()) c[i + 1] = "<working folder>";
    }
    return c;
}

}  // namespace

TEST(EndToEndFixtures, MomentFileAndConsole) {
    std::ifstream runs(kDir / "runs.txt");
    int count = 0;
    for (std::string line; std::getline(runs, line);) {
        const auto w = words(line);
        if (w.empty()) continue;
        ++count;
        const std::string tem = w[0], base = tem.substr(0, tem.size() - 4);
        RunFolder f("fixture");
        fs::copy_file(kDir / tem, f.path() / tem);
        const ProgramRun r = run_pelgrin(f.path(), std::vector<std::string>(w.begin(), w.end()));
        EXPECT_EQ(r.status, 0) << tem;
        Lines mom = read_file(f.path() / (base + "_MOM.XYZ"));
        ASSERT_GE(mom.size(), 2u) << tem;
        mom[1] = "<build stamp>";
        EXPECT_EQ(mom, read_file(kDir / "expected" / (base + "_MOM.XYZ"))) << tem;
        // The working files, byte for byte.
        for (const auto& e : fs::directory_iterator(kDir / "expected" / (base + "_work"))) {
            const fs::path made = f.path() / e.path().filename();
            ASSERT_TRUE(fs::exists(made)) << tem << ": " << made.filename();
            EXPECT_EQ(read_bytes(made), read_bytes(e.path())) << tem << ": " << made.filename();
        }
        const Lines console = masked_console(r.console);
        const Lines expected = read_file(kDir / "expected" / (base + ".console"));
        ASSERT_EQ(console.size(), expected.size()) << tem;
        for (std::size_t i = 0; i < console.size(); ++i)
            EXPECT_TRUE(same_console_line(console[i], expected[i])) << tem << ": " << console[i] << " | " << expected[i];
    }
    EXPECT_EQ(count, 6);
}

// The example of the README: every moment and error of the written file against the
// readings of the TEM file, the repeat reading averaged (moment: the width-weighted sum of
// t x reading, times the conversion factor of nV/A with a 100 m2 receiver, 1e4; error: the
// square root of the sum of (reading error x t x width)^2 in ms, reading error 5 % plus 0.01,
// repeats combined as their root mean square).
TEST(EndToEndFixtures, ExampleLine10) {
    const fs::path tem = fs::path(TEM_TEST_DATA_DIR).parent_path() / "examples" / "pelgrin" / "line10.tem";
    const Lines in = read_file(tem);
    const double t[5] = {0.1, 0.2, 0.4, 0.8, 1.6}, w[5] = {0.1, 0.1, 0.3, 0.5, 1.1};
    // Sum and error per (station, component) over the records.
    struct Acc {
        double sum[5] = {0, 0, 0, 0, 0}, eps2[5] = {0, 0, 0, 0, 0};
        int n = 0;
    };
    std::map<std::pair<int, char>, Acc> acc;
    for (const auto& l : in) {
        const auto v = words(l);
        if (v.size() != 10 || !std::isdigit(static_cast<unsigned char>(v[0][0]))) continue;
        Acc& a = acc[{std::atoi(v[0].c_str()), v[4][0]}];
        for (int c = 0; c < 5; ++c) {
            const double d = std::strtod(v[std::size_t(5 + c)].c_str(), nullptr);
            a.sum[c] += d;
            const double e = std::fabs(d) * 0.05 + 0.01;
            a.eps2[c] += e * e;
        }
        ++a.n;
    }
    RunFolder f("example");
    fs::copy_file(tem, f.path() / "line10.tem");
    const ProgramRun r = run_pelgrin(f.path(), {"line10.tem", "PCERR:5", "SDMIN:0.01", "LSPAC:200"});
    ASSERT_EQ(r.status, 0);
    const Lines mom = read_file(f.path() / "line10_MOM.XYZ");
    const auto rows = moment_rows(mom);
    ASSERT_EQ(rows.size(), 5u);
    const char comps[3] = {'X', 'Y', 'Z'};
    for (std::size_t i = 0; i < 5; ++i) {
        const int station = 100 * int(i + 1);
        EXPECT_EQ(rows[i][1], 7000.0 + 100.0 * double(i));
        for (int k = 0; k < 3; ++k) {
            const Acc& a = acc.at({station, comps[k]});
            double m = 0.0, e2 = 0.0;
            for (int c = 0; c < 5; ++c) {
                m += t[c] * 1e-3 * (a.sum[c] / a.n) * w[c] * 1e-3;
                e2 += (a.eps2[c] / a.n) * (w[c] * w[c]) * (t[c] * t[c]);
            }
            const std::string name = std::string("RL") + comps[k];
            EXPECT_NEAR(rows[i][std::size_t(moment_column(mom, name))], m * 1e4, 2e-6) << name << " " << station;
            EXPECT_NEAR(rows[i][std::size_t(moment_column(mom, name + "E"))], std::sqrt(e2), 2e-6)
                << name << "E " << station;
        }
    }
}
