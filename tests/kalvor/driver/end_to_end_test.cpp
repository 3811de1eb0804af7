// Forward runs of the built kalvor, no shell: the example, a half-space against its closed
// form, one small conductive cell against the dipole limit, Pelgrin's output as Kalvor's
// data, and the same files for any number of processors. Numbers are read from the data
// block of the output model (F11.3).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "../../support/program_run.hpp"
#include "driver_support.hpp"
#include "pinned_run.hpp"

namespace kalvor_driver_test {
namespace {

const fs::path EXAMPLES = fs::path(TEM_TEST_DATA_DIR) / ".." / "examples";

double number(const std::string& word) { return std::strtod(word.c_str(), nullptr); }

// A local model of style -2 with a uniform basement: columns of size d over [x1, x2] x [y1, y2]
// (absolute), top ZSURF = 300, unit 1 "Host" of property 0 down to base, and in the columns
// that `conductive` names a cell of unit 2 (property sigma2, mS/m) between zTop and zBottom;
// below base the basement, unit 3, of property 0.
struct ModelSpec {
    double x1, x2, y1, y2, d;
    double BDEN;         // half-space property (mS/m)
    double sigma2;       // property of unit 2 (mS/m)
    double zTop, zBottom, base;
    std::function<bool(double, double)> conductive = [](double, double) { return false; };
};

Lines local_model(const ModelSpec& m) {
    char buf[256];
    Lines l = {"#KALVOR#", "End-to-end model"};
    std::snprintf(buf, sizeof buf, "%.3f %.3f %.3f %.3f", m.x1, m.x2, m.y1, m.y2);
    l.push_back(buf);
    std::snprintf(buf, sizeof buf, "%.5f %.5f", m.d, m.d);
    l.push_back(buf);
    l.push_back("3");
    l.push_back("0.0 0.0 1.0e9 0.0 0.0 0.0 Host");
    std::snprintf(buf, sizeof buf, "%.6e 0.0 1.0e9 0.0 0.0 0.0 Conductor", m.sigma2);
    l.push_back(buf);
    l.push_back("0.0 0.0 1.0e9 0.0 0.0 0.0 Basement");  // the last unit lies below every column
    std::snprintf(buf, sizeof buf, "300.00 %.3f 1", m.BDEN);  // the half-space property is fixed
    l.push_back(buf);
    l.push_back("0 0 0 0.00");
    for (double y = m.y1 + m.d / 2; y < m.y2; y += m.d) {
        for (double x = m.x1 + m.d / 2; x < m.x2; x += m.d) {
            if (m.conductive(x, y))
                std::snprintf(buf, sizeof buf, "%.2f %.2f 300.00 4.0 %.2f 1.01 %.2f 1.02 %.2f 1.01", x, y, m.zTop,
                              m.zBottom, m.base);
            else
                std::snprintf(buf, sizeof buf, "%.2f %.2f 300.00 2.0 %.2f 1.01", x, y, m.base);
            l.push_back(buf);
        }
    }
    l.push_back("Basement property uniform: ISTYLE =-2   Local model = model.mod");
    return l;
}

// A forward control file; IGRAV -4 is the linear mode.
Lines control(int IGRAV, const std::string& par) {
    return {std::to_string(IGRAV) + " 0 90 1000 0", "0 1 1", "none", "model.mod", "0 0.5", "0.1 1.0", par, "out.mod"};
}

// One station at (1500, 5500, 300) in the middle of a 100 m square loop in its plane, its
// vertices counter-clockwise.
void one_loop_data() {
    write_file("data.par", {"#KALV2", "data.xyz", "9", "3", "4 RLX", "5 RLY", "6 RLZ", "7 RLXE", "8 RLYE", "9 RLZE"});
    write_file("data.xyz", {"/ X Y Z RLX RLY RLZ RLXE RLYE RLZE", "LOOP_DEF L1 4", "1450 5450 300", "1550 5450 300",
                            "1550 5550 300", "1450 5550 300", "Line 1 LOOP=L1", "1500 5500 300 0.5 0.5 100 1 1 1"});
}

TEST(KalvorEndToEnd, Example) {
    WorkFolder dir;
    for (const auto& e : fs::directory_iterator(EXAMPLES / "kalvor")) fs::copy(e.path(), dir.path());
    write_file("forward_out.mod", {"an older model", "that the run replaces"});
    const ProgramRun r = run_kalvor({"forward.ctl"});
    ASSERT_EQ(r.status, 0) << (r.console.empty() ? "" : r.console.back());
    const Lines model = read_file("forward_out.mod");
    ASSERT_FALSE(model.empty());
    EXPECT_EQ(model[0], "#KALVOR#");
    EXPECT_FALSE(contains(model, "that the run replaces"));
    EXPECT_EQ(data_rows(model).size(), 5u);
    EXPECT_EQ(read_file("forward_out.mod.LOG").back().rfind("  Elapsed time:", 0), 0u);
    EXPECT_TRUE(contains(r.console, "   ****** Forward model calculation complete ******"));
    EXPECT_FALSE(read_file("TIME_CONST.TMP").empty());  // the block's time constants
}

// BDEN 10 mS/m: the moment of a square loop of side s at its centre, on a half-space of
// conductivity sigma, is 20 pi sigma s ln(3 + 2 sqrt 2) = 110.756671 pT ms/A. The conductive
// unit 3 km below adds about 1e-6.
TEST(KalvorEndToEnd, HalfSpaceAgainstItsClosedForm) {
    WorkFolder dir;
    ModelSpec m{1050, 1950, 5050, 5950, 100, 10.0, 5000.0, -2650, -2750, -3000};
    m.conductive = [](double x, double y) { return std::fabs(x - 1500) < 150 && std::fabs(y - 5500) < 150; };
    write_file("model.mod", local_model(m));
    write_file("run.ctl", control(4, "data.par"));
    one_loop_data();
    const ProgramRun r = run_kalvor({"run.ctl"});
    ASSERT_EQ(r.status, 0) << (r.console.empty() ? "" : r.console.back());
    const auto rows = data_rows(read_file("out.mod"));
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].size(), 12u);
    EXPECT_EQ(rows[0][8], "110.757");                   // RLZ calculated
    EXPECT_EQ(rows[0][11], "110.757");                  // RLZ background
    EXPECT_EQ(std::fabs(number(rows[0][4])), 0.0);      // RLX calculated
    EXPECT_EQ(std::fabs(number(rows[0][6])), 0.0);      // RLY calculated
    // The hybrid step ran on the deep conductive unit; at 3 km its hybrid fields stay below
    // their threshold, so no cell needs the resistive-limit pass.
    EXPECT_TRUE(contains(r.console, "  Computing time constants ..."));
    EXPECT_TRUE(read_file("TIME_CONST.TMP").empty());
}

// Linear mode, no half-space: one 10 m cube of 1e8 mS/m centred 200 m below the loop centre.
// Dipole limit: FG K sigma V (3 (B0.r)r - B0)_z / r^3 with FG 1e-4, K = 10/(4 pi^2), V = 1000,
// r = 200 and B0 = (0, 0, 221.837421549) pT/A (Biot-Savart at the cube's centre) gives
// 140.48019; the cube itself 140.48000.
TEST(KalvorEndToEnd, SmallCellAgainstTheDipoleLimit) {
    WorkFolder dir;
    ModelSpec m{1445, 1555, 5445, 5555, 10, 0.0, 1e8, 105, 95, -100};
    m.conductive = [](double x, double y) { return x == 1500 && y == 5500; };
    write_file("model.mod", local_model(m));
    write_file("run.ctl", control(-4, "data.par"));
    one_loop_data();
    const ProgramRun r = run_kalvor({"run.ctl"});
    ASSERT_EQ(r.status, 0) << (r.console.empty() ? "" : r.console.back());
    const auto rows = data_rows(read_file("out.mod"));
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].size(), 12u);
    EXPECT_EQ(rows[0][8], "140.480");
    EXPECT_EQ(std::fabs(number(rows[0][4])), 0.0);
    EXPECT_EQ(std::fabs(number(rows[0][6])), 0.0);
    EXPECT_EQ(number(rows[0][11]), 0.0);
}

// Pelgrin's moment data file read by Kalvor through a parameter file naming its columns:
// every loop is centred on its receiver in its plane, so on a 10 mS/m half-space every
// station's Z is 110.757 and X, Y vanish; the observed columns are the file's values.
TEST(KalvorEndToEnd, PelgrinOutputAsKalvorData) {
    WorkFolder dir;
    fs::copy(EXAMPLES / "pelgrin" / "line10.tem", dir.path());
    const auto p = tem_test::run_program("pelgrin", dir.path(), {"line10.tem", "PCERR:5", "SDMIN:0.01", "LSPAC:200"});
    ASSERT_EQ(p.status, 0);
    Lines par = {"#KALV#", "line10_MOM.XYZ", "22", "3", "4 RLX", "5 RLY", "6 RLZ"};
    for (const char c : {'X', 'Y', 'Z'})
        for (int k = 1; k <= 4; ++k)
            par.push_back(std::to_string(7 + 4 * (c - 'X') + k - 1) + " L" + c + std::to_string(k));
    for (const std::string e : {"20 RLXE", "21 RLYE", "22 RLZE"}) par.push_back(e);
    write_file("line10.par", par);
    write_file("model.mod", local_model(ModelSpec{4450, 5550, 6450, 7950, 100, 10.0, 0.0, 0, 0, -300}));
    write_file("run.ctl", control(4, "line10.par"));
    const ProgramRun r = run_kalvor({"run.ctl"});
    ASSERT_EQ(r.status, 0) << (r.console.empty() ? "" : r.console.back());
    EXPECT_TRUE(contains(r.console, "  Total data points in active model area =          15"));
    EXPECT_TRUE(contains(r.console, " Compute responses for Tx #   5 out of    5"));
    EXPECT_FALSE(contains(r.console, " Compute responses for Tx #   6 out of    6"));

    // The moment file's station rows: RLX, RLY, RLZ are its columns 4 to 6.
    std::vector<std::vector<double>> mom;
    bool afterColumns = false;
    for (const auto& l : read_file("line10_MOM.XYZ")) {
        if (l.find("RXX") != std::string::npos) {
            afterColumns = true;
            continue;
        }
        if (!afterColumns || l.rfind("LINE", 0) == 0) continue;
        std::istringstream in(l);
        std::vector<double> v;
        for (double x; in >> x;) v.push_back(x);
        mom.push_back(v);
    }
    const auto rows = data_rows(read_file("out.mod"));
    ASSERT_EQ(rows.size(), 5u);
    ASSERT_EQ(mom.size(), 5u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(rows[i].size(), 12u);
        for (int c = 0; c < 3; ++c) {
            char want[32];
            std::snprintf(want, sizeof want, "%.3f", mom[i][3 + c]);
            EXPECT_EQ(rows[i][3 + 2 * c], want);  // observed
        }
        EXPECT_EQ(std::fabs(number(rows[i][4])), 0.0);
        EXPECT_EQ(std::fabs(number(rows[i][6])), 0.0);
        EXPECT_EQ(rows[i][8], "110.757");
    }
}

// A run with iterations goes on from its first pass into the derivative passes and updates
// and ends with its final status.
TEST(KalvorEndToEnd, InversionRunsThroughItsIterations) {
    WorkFolder dir;
    Fixture fx;
    fx.control[4] = "5 0.5";
    fx.write();
    KalvorRun run;
    run.go();
    EXPECT_FALSE(run.stopped);
    EXPECT_EQ(run.status, 0);
    const Lines con = run.lines();
    EXPECT_TRUE(contains(con, " ********* ITER =   0"));
    EXPECT_TRUE(contains(con, "  Begin calculation of derivatives ..."));
    EXPECT_TRUE(contains(con, " ********* ITER =   1"));
    EXPECT_EQ(tail(con, 2)[0].rfind(" Final RMS misfit =", 0), 0u) << tail(con, 2)[0];
    EXPECT_EQ(read_file("out.mod")[0], "#KALVOR#");
}

// The example on one processor and on four: every file the run writes holds the same bytes,
// apart from the lines that report elapsed seconds.
TEST(KalvorEndToEnd, SameFilesForAnyNumberOfProcessors) {
    WorkFolder dir;
    const auto copy = [](const fs::path& run) {
        for (const auto& e : fs::directory_iterator(EXAMPLES / "kalvor")) fs::copy(e.path(), run);
    };
    if (!same_files_on_one_and_four(dir.path(), copy, {"forward.ctl"},
                                    {"forward_out.mod", "forward_out.mod.LOG", "forward_out.mod.DMF",
                                     "forward_out.mod.PTS", "TIME_CONST.TMP", "TOVO.LOG", "console.txt"}))
        GTEST_SKIP() << "one processor";
}

}  // namespace
}  // namespace kalvor_driver_test
