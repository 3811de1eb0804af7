// Inversion runs of the built kalvor, no shell: the example (a heterogeneous-cell inversion
// in linear mode), the recovery of a known unit property from the program's own forward
// response, and the same files for any number of processors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "driver_support.hpp"
#include "pinned_run.hpp"

namespace kalvor_driver_test {
namespace {

const fs::path EXAMPLES = fs::path(TEM_TEST_DATA_DIR) / ".." / "examples";

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

// The L2 misfit of every report, in order.
std::vector<double> l2_misfits(const Lines& console) {
    std::vector<double> v;
    const std::string key = "L2 (chi-squared) misfit =";
    for (const auto& l : console) {
        const auto p = l.find(key);
        if (p != std::string::npos) v.push_back(std::strtod(l.c_str() + p + key.size(), nullptr));
    }
    return v;
}

Lines non_blank(const Lines& l) {
    Lines out;
    for (const auto& s : l)
        if (s.find_first_not_of(' ') != std::string::npos) out.push_back(s);
    return out;
}

void copy_example(const fs::path& to) {
    for (const auto& e : fs::directory_iterator(EXAMPLES / "kalvor")) fs::copy(e.path(), to);
}

TEST(KalvorInversion, ExampleLowersItsMisfit) {
    WorkFolder dir;
    copy_example(dir.path());
    const ProgramRun r = run_kalvor({"invert.ctl"});
    ASSERT_EQ(r.status, 0) << (r.console.empty() ? "" : r.console.back());
    const auto l2 = l2_misfits(r.console);
    ASSERT_GE(l2.size(), 3u);
    EXPECT_LT(l2.back(), 0.5 * l2.front());
    // It ends with an outcome or a final status, then the best misfit.
    const Lines con = non_blank(r.console);
    ASSERT_GE(con.size(), 2u);
    EXPECT_NE(con[con.size() - 2].find("******"), std::string::npos) << con[con.size() - 2];
    EXPECT_EQ(con.back().rfind(" Final RMS misfit =", 0), 0u);
    // The derivative passes ran and the heterogeneous cells under the block took up conductivity.
    EXPECT_TRUE(contains(r.console, "  Begin calculation of derivatives ..."));
    const Lines model = read_file("invert_out.mod");
    double highest = 0.0;
    std::string where;
    bool inCells = false;
    for (const auto& l : model) {
        if (l.rfind("Heterogn", 0) == 0) {
            inCells = true;
            continue;
        }
        if (l.find("EAST") != std::string::npos) break;  // the data block follows the cells
        const auto w = words(l);
        if (!inCells || w.size() < 9) continue;
        for (std::size_t i = 7; i < w.size(); i += 2)
            if (std::strtod(w[i].c_str(), nullptr) > highest) {
                highest = std::strtod(w[i].c_str(), nullptr);
                where = w[0] + " " + w[1];
            }
    }
    EXPECT_GT(highest, 20.0);  // from the host's 5 mS/m
    EXPECT_TRUE(where == "5000.00 7200.00" || where == "5000.00 7400.00") << where;
}

// Linear mode, no half-space, one free unit (a single-unit scale fit): data are the program's
// own forward response with the unit at 50 mS/m; the inversion starts at 20. The response is
// linear in the property, so only the data's three decimals limit the recovery.
TEST(KalvorInversion, RecoversAKnownUnitProperty) {
    WorkFolder dir;
    const auto model = [](const std::string& sigma) {
        Lines l = {"#KALVOR#", "Cover over a resistive basement", "1000 1300 5000 5300", "100 100", "2",
                   sigma + " 1 1000 0 0 0 Cover", "0 0 0 0 0 0 Basement", "300.0 0.0 0", "0 0 0 0"};
        for (int iy = 0; iy < 3; ++iy)
            for (int ix = 0; ix < 3; ++ix)
                l.push_back(std::to_string(1050 + 100 * ix) + " " + std::to_string(5050 + 100 * iy) +
                            " 300 2 250 0.01");
        l.push_back("Basement property uniform");
        return l;
    };
    const Lines stations = {"1100 5100 305", "1050 5200 305", "1200 5150 305", "1150 5250 305", "1250 5200 305"};
    const auto data = [&stations](const std::vector<std::string>& values) {
        Lines l = {"/ X Y Z RLZ RLZE", "LOOP_DEF L1 4", "1000 5000 301", "1000 5300 301", "1300 5300 301",
                   "1300 5000 301", "Line 1 LOOP=L1"};
        for (std::size_t i = 0; i < stations.size(); ++i) l.push_back(stations[i] + " " + values[i] + " 0.1");
        return l;
    };
    const auto ctl = [](const std::string& T, const std::string& in, const std::string& out) {
        return Lines{"-4 0 90 1000 0", "0 1 1", "none", in, T + " 0.01", "0.1 1.0", "data.par", out};
    };
    write_file("data.par", {"#KALV2", "data.xyz", "5", "1", "4 RLZ", "5 RLZE"});
    write_file("model50.mod", model("50"));
    write_file("data.xyz", data(std::vector<std::string>(5, "1.0")));
    write_file("forward.ctl", ctl("0", "model50.mod", "forward_out.mod"));
    ASSERT_EQ(run_kalvor({"forward.ctl"}).status, 0);

    // The calculated moments of the data block become the data.
    std::vector<std::string> calculated;
    bool inBlock = false;
    for (const auto& l : read_file("forward_out.mod")) {
        if (!inBlock) {
            inBlock = l.find("EAST") != std::string::npos;
            continue;
        }
        const auto w = words(l);
        if (w.size() == 6) calculated.push_back(w[4]);
    }
    ASSERT_EQ(calculated.size(), 5u);
    for (const auto& c : calculated) EXPECT_GE(std::fabs(std::strtod(c.c_str(), nullptr)), 10.0) << c;
    write_file("data.xyz", data(calculated));
    write_file("model20.mod", model("20"));
    write_file("invert.ctl", ctl("10", "model20.mod", "invert_out.mod"));
    const ProgramRun r = run_kalvor({"invert.ctl"});
    ASSERT_EQ(r.status, 0) << (r.console.empty() ? "" : r.console.back());
    EXPECT_TRUE(contains(r.console, "  *********** Successful inversion: model is acceptable! ***********"));
    const Lines out = read_file("invert_out.mod");
    ASSERT_GE(out.size(), 6u);
    const auto unit = words(out[5]);
    ASSERT_EQ(unit.back(), "Cover");
    EXPECT_NEAR(std::strtod(unit[0].c_str(), nullptr), 50.0, 50.0 * 1e-3) << out[5];
}

// The example inversion on one processor and on four: every file the run writes holds the
// same bytes, apart from the lines that report elapsed seconds.
TEST(KalvorInversion, SameFilesForAnyNumberOfProcessors) {
    WorkFolder dir;
    if (!same_files_on_one_and_four(dir.path(), copy_example, {"invert.ctl"},
                                    {"invert_out.mod", "invert_out.mod.LOG", "TOVO.LOG", "TIME_CONST.TMP",
                                     "console.txt"}))
        GTEST_SKIP() << "one processor";
}

// A model big enough for the program to share its loops out over the processors (the
// examples are small enough to run on one thread): 35 x 35 columns of three cells, a
// conductive block, one fixed loop over a line of 13 stations. A forward run and two
// iterations of a three-unit inversion, on one processor and on four, write the same bytes;
// the inversion reads each station's entry count of the dense unit rows.
TEST(KalvorInversion, LargerModelSameFilesForAnyNumberOfProcessors) {
    const auto prepare = [](const fs::path& run) {
        const int n = 35;
        const double d = 1000.0 / n;
        char buf[256];
        Lines model = {"#KALVOR#", "Conductive block under a fixed loop", "4500.0 5500.0 6700.0 7700.0"};
        std::snprintf(buf, sizeof buf, "%.5f %.5f", d, d);
        model.push_back(buf);
        model.insert(model.end(), {"3", "1.0 0.1 1.0e4 0.0 0.0 0.0 Host", "2000.0 10.0 1.0e4 0.0 0.0 0.0 Conductor",
                                   "0.0 0.0 1.0e4 0.0 0.0 0.0 Basement", "300.00 0.500 1", "0 0 0 0.00"});
        for (int iy = 0; iy < n; ++iy)
            for (int ix = 0; ix < n; ++ix) {
                const double x = 4500 + d * (ix + 0.5), y = 6700 + d * (iy + 0.5);
                const int u = x > 4900 && x < 5100 && y > 7100 && y < 7500 ? 2 : 1;
                std::snprintf(buf, sizeof buf, "%.2f %.2f 300.00 4.0 200.00 1.01 100.00 1.0%d -200.00 1.01", x, y, u);
                model.push_back(buf);
            }
        model.push_back("Basement property uniform: ISTYLE =-2   Local model = big.mod");
        write_file(run / "big.mod", model);
        write_file(run / "big.par", {"#KALV2", "big.xyz", "9", "3", "4 RLX", "5 RLY", "6 RLZ", "7 RLXE", "8 RLYE",
                                     "9 RLZE"});
        Lines data = {"/ X Y Z RLX RLY RLZ RLXE RLYE RLZE", "LOOP_DEF L1 4", "4800 7000 320", "5200 7000 320",
                      "5200 7400 320", "4800 7400 320", "Line 1 LOOP=L1"};
        for (int i = 0; i < 13; ++i) data.push_back("5000 " + std::to_string(6900 + 50 * i) + " 320 0.1 0.1 4.0 0.5 0.5 10");
        write_file(run / "big.xyz", data);
        for (const std::string T : {"0", "2"})
            write_file(run / (T == "0" ? "forward.ctl" : "invert.ctl"),
                       {"4 0 90 1000 0", "0 1 1", "none", "big.mod", T + " 0.5", "0.1 1.0", "big.par",
                        T == "0" ? "forward_out.mod" : "invert_out.mod"});
    };
    WorkFolder dir;
    if (!same_files_on_one_and_four(dir.path() / "forward", prepare, {"forward.ctl"},
                                    {"forward_out.mod", "forward_out.mod.LOG", "forward_out.mod.DMF",
                                     "forward_out.mod.PTS", "TIME_CONST.TMP", "console.txt"}))
        GTEST_SKIP() << "one processor";
    same_files_on_one_and_four(dir.path() / "invert", prepare, {"invert.ctl"},
                               {"invert_out.mod", "invert_out.mod.LOG", "invert_out.mod.DMF", "console.txt"});
    const Lines con = read_file(dir.path() / "invert" / "cpus1" / "console.txt");
    EXPECT_TRUE(contains(con, " ********* ITER =   1"));
    EXPECT_TRUE(contains(con, "  Begin calculation of derivatives ..."));
}

}  // namespace
}  // namespace kalvor_driver_test
