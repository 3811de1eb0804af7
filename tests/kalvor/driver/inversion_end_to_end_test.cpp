// Inversion runs of the built kalvor, no shell: the example (a heterogeneous-cell inversion
// in linear mode), the recovery of a known unit property from the program's own forward
// response, runs that must end as they say (a weighting run's output read back, a stalled
// contact-geometry inversion, a basement-property inversion), and the same files for any
// number of processors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/fortran_io/fio.hpp"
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

// The calculated moment of every station row of an output model's data block (one
// component: X Y Z observed calculated background).
std::vector<std::string> calculated_moments(const Lines& model) {
    std::vector<std::string> calculated;
    bool inBlock = false;
    for (const auto& l : model) {
        if (!inBlock) {
            inBlock = l.find("EAST") != std::string::npos;
            continue;
        }
        const auto w = words(l);
        if (w.size() == 6) calculated.push_back(w[4]);
    }
    return calculated;
}

// The cell properties of every record of a model's heterogeneous section (one run per
// record: easting, northing, run count, unit, top, bottom, cell count, then property and
// flag of each cell), by column centre.
std::vector<std::pair<std::string, std::vector<double>>> cell_properties(const Lines& model) {
    std::vector<std::pair<std::string, std::vector<double>>> out;
    bool inCells = false;
    for (const auto& l : model) {
        if (l.rfind("Heterogn", 0) == 0) {
            inCells = true;
            continue;
        }
        if (l.find("EAST") != std::string::npos) break;  // the data block follows the cells
        const auto w = words(l);
        if (!inCells || w.size() < 9) continue;
        std::vector<double> p;
        for (std::size_t i = 7; i < w.size(); i += 2) p.push_back(std::strtod(w[i].c_str(), nullptr));
        out.push_back({w[0] + " " + w[1], p});
    }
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
    double highest = 0.0;
    std::string where;
    for (const auto& [at, cells] : cell_properties(read_file("invert_out.mod")))
        for (double p : cells)
            if (p > highest) {
                highest = p;
                where = at;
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
    const std::vector<std::string> calculated = calculated_moments(read_file("forward_out.mod"));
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

// The rig of the runs below: a 3 x 3 grid of 100 m columns at (1000, 5000), a square loop
// around it and five stations above it, z component only.
namespace endings {

const Lines STATIONS = {"1100 5100 305", "1050 5200 305", "1200 5150 305", "1150 5250 305", "1250 5200 305"};

// The data file: one value and error per station, then extra station records.
void write_data(const std::vector<std::string>& values, const std::string& error, const Lines& extra = {}) {
    Lines l = {"/ X Y Z RLZ RLZE", "LOOP_DEF L1 4", "1000 5000 301", "1000 5300 301", "1300 5300 301",
               "1300 5000 301", "Line 1 LOOP=L1"};
    for (std::size_t i = 0; i < STATIONS.size(); ++i) l.push_back(STATIONS[i] + " " + values[i] + " " + error);
    l.insert(l.end(), extra.begin(), extra.end());
    write_file("data.xyz", l);
    write_file("data.par", {"#KALV2", "data.xyz", "5", "1", "4 RLZ", "5 RLZE"});
}

// A model: the header records after the extents and column size, one column record per column
// (rest: what follows the column centre), the basement keyword and the basement records.
Lines model(const Lines& units, const std::string& base, const std::function<std::string(int, int)>& column,
            const std::string& keyword, const Lines& basement = {}) {
    Lines l = {"#KALVOR#", "Test model", "1000 1300 5000 5300", "100 100", std::to_string(units.size())};
    l.insert(l.end(), units.begin(), units.end());
    l.push_back("300.0 0.0 1");
    l.push_back(base);
    for (int iy = 0; iy < 3; ++iy)
        for (int ix = 0; ix < 3; ++ix)
            l.push_back(std::to_string(1050 + 100 * ix) + " " + std::to_string(5050 + 100 * iy) + " " + column(ix, iy));
    l.push_back(keyword);
    l.insert(l.end(), basement.begin(), basement.end());
    return l;
}

// The rig's cover (10 mS/m, bounds 1 to 1000) cut into two 50 m cells per column, from 300 to
// 200 m, over the basement: cells(ix, iy) gives the property and flag (0 free, 1 fixed) of
// the two cells of a column, top down.
Lines cell_model(const std::function<std::string(int, int)>& cells) {
    Lines section = {"Heterogn 1 18 1"};
    for (int iy = 0; iy < 3; ++iy)
        for (int ix = 0; ix < 3; ++ix)
            section.push_back(std::to_string(1050 + 100 * ix) + " " + std::to_string(5050 + 100 * iy) +
                              " 1 1 300 200 2 " + cells(ix, iy));
    Lines l = model({"10 1 1000 0 0 0 Cover", "0 0 0 0 0 0 Basement"}, "0 0 0 0",
                    [](int, int) { return std::string("300 3 250 -3.01 200 1.01"); }, "Basement property uniform",
                    section);
    l[4] = "-2 1 1 50.0";  // one heterogeneous unit: unit 1, 50 m cells
    return l;
}

// Linear-mode control file: record 2 (model choice and kind), the regional and local model,
// record 5 (iterations and error), record 6 (PERT, DELD) and the output model.
Lines control(const std::string& record2, const std::string& regional, const std::string& local,
              const std::string& record5, const std::string& record6, const std::string& out) {
    return {"-4 0 90 1000 0", record2, regional, local, record5, record6, "data.par", out};
}

// An earlier run of a case, which must succeed.
bool run_ok(const Lines& ctl) {
    write_file("prepare.ctl", ctl);
    const ProgramRun r = run_kalvor({"prepare.ctl"});
    EXPECT_EQ(r.status, 0) << (r.console.empty() ? "" : r.console.back());
    return r.status == 0;
}

// The first line of the first message block (a line of asterisks that is no iteration header).
std::string first_message(const Lines& console) {
    for (const auto& l : console)
        if (l.find("*****") != std::string::npos && l.find("ITER =") == std::string::npos) return l;
    return "";
}

// The basement property of each basement record of a model, by column centre.
std::vector<std::pair<std::string, double>> basement_records(const Lines& model) {
    std::vector<std::pair<std::string, double>> out;
    bool in = false;
    for (const auto& l : model) {
        if (l.rfind("Basement", 0) == 0) {
            in = true;
            continue;
        }
        const auto w = words(l);
        if (!in || w.size() != 4) continue;
        out.push_back({w[0] + " " + w[1], std::strtod(w[3].c_str(), nullptr)});
    }
    return out;
}

const std::string STALLED = "  *********** Stalled inversion ***********";
const std::string INSUFFICIENT = "   ****** Insufficient iterations: Target misfit not yet achieved ******";

}  // namespace endings

// Runs that end as they say. Each case prepares its folder (earlier runs of the program
// included) and runs kalvor once more: its status, the first line of its first message
// block, no file of the folder holding a NaN or an infinity, and the output model and its
// log written to the end (the model's last record a trailer, the log's the elapsed time).
//   - A weighting run (mode -3) on a model whose header lists no heterogeneous unit writes
//     the control file's weighting value 0.5 as the units' sub-cell thickness; the next run
//     reads that header.
//   - A contact-geometry inversion with a forward calculation after every update (IBACKG 1)
//     whose data cannot be fitted (two readings at one station, tight errors) stalls: the
//     stall block, then the final status.
//   - Basement-property inversion (kind 0, a regional model): data are the program's own
//     response with the basement of three columns at 200 mS/m; from 50 those columns move
//     to it, the columns without their own basement property keep the basement unit's.
//   - Heterogeneous-cell inversion (kind -1, run mode -1) with one and with two free cells,
//     fewer parameters than data: data are the program's own response with those cells at
//     100 mS/m, every other cell fixed at the cover's 10; from 10 the free cells move to 100.
TEST(KalvorInversion, RunsEndAsTheySay) {
    using namespace endings;
    struct Case {
        std::string name;
        std::function<bool()> prepare;  // false: the folder could not be prepared
        Lines control;
        std::string out;
        std::string message;
        std::function<void(const ProgramRun&)> check = nullptr;
    };
    const auto column2 = [](int, int) { return std::string("300 2 250 0.01"); };
    const Lines twoUnits = {"10 1 1000 0 0 0 Cover", "0 0 0 0 0 0 Basement"};
    const auto geometry = [](const std::string& zb) {
        return [zb](int, int) { return "300 4 250 0.01 " + zb + " 0.02 -200 1.01"; };
    };
    const Lines threeUnits = {"10 1 1000 0 0 0 Cover", "200 1 1000 0 0 0 Conductor", "0 0 0 0 0 0 Basement"};
    // Basement records of columns (1, 1), (2, 2) and (3, 2), every other column the unit's.
    const auto own = [](const std::string& b) {
        return Lines{"1050 5050 250 " + b, "1150 5150 250 " + b, "1250 5150 250 " + b};
    };
    const Lines basementUnits = {"10 1 1000 0 0 0 Cover", "5 0.1 1000 0 0 0 Basement"};
    const std::string perColumn = "Basement properties: Regional model = r   Local model = l";
    // The top cells of the listed columns free (at `top`), every other cell fixed at 10.
    using Columns = std::vector<std::pair<int, int>>;
    const auto cells = [](const Columns& free, const std::string& top) {
        return [free, top](int ix, int iy) {
            const bool f = std::find(free.begin(), free.end(), std::pair{ix, iy}) != free.end();
            return f ? top + " 0 10 1" : std::string("10 1 10 1");
        };
    };
    const auto freeCells = [cells](const Columns& free) {
        return [cells, free] {
            write_data(std::vector<std::string>(5, "1.0"), "0.1");
            write_file("truth.mod", cell_model(cells(free, "100")));
            if (!run_ok(control("0 1 1", "none", "truth.mod", "0 0.01", "0.1 50.0", "truth_out.mod"))) return false;
            const auto truth = calculated_moments(read_file("truth_out.mod"));
            if (truth.size() != 5u) return false;
            write_data(truth, "0.1");
            write_file("start.mod", cell_model(cells(free, "10")));
            return true;
        };
    };
    const auto movedToTruth = [](const Columns& free) {
        return [free](const ProgramRun& r) {
            EXPECT_TRUE(contains(r.console, common::fio::freeLine(" Number of inversion parameters =",
                                                                  int32_t(free.size()))));
            const auto l2 = l2_misfits(r.console);
            ASSERT_GE(l2.size(), 2u);
            EXPECT_LT(l2.back(), 1e-2 * l2.front());
            const auto c = cell_properties(read_file("out.mod"));  // in column order, rows of three
            ASSERT_EQ(c.size(), 9u);
            for (std::size_t k = 0; k < c.size(); ++k) {
                const auto& [at, p] = c[k];
                ASSERT_EQ(p.size(), 2u) << at;
                const bool f = std::find(free.begin(), free.end(), std::pair{int(k % 3), int(k / 3)}) != free.end();
                if (f)
                    EXPECT_NEAR(p[0], 100.0, 0.05 * 90.0) << at;
                else
                    EXPECT_EQ(p[0], 10.0) << at;
                EXPECT_EQ(p[1], 10.0) << at;
            }
        };
    };
    const Lines cellRun = control("0 1 -1", "none", "start.mod", "10 0.01", "0.1 50.0", "out.mod");
    const std::string SUCCESS = "  *********** Successful inversion: model is acceptable! ***********";

    const std::vector<Case> cases = {
        {"weighting output read back",
         [&] {
             write_data(std::vector<std::string>(5, "1.0"), "0.1");
             write_file("model.mod", model(twoUnits, "0 0 0 0", column2, "Basement property uniform"));
             if (!run_ok(control("0 1 1", "none", "model.mod", "-3 0.5 1 1 0.5", "0.1 1.0", "weighted.mod")))
                 return false;
             const Lines weighted = read_file("weighted.mod");
             return weighted.size() > 4 &&
                    weighted[4] == common::fio::freeLine(int32_t(-2), int32_t(1), int32_t(-1), 0.5);
         },
         control("0 1 1", "none", "weighted.mod", "0 0.5", "0.1 1.0", "out.mod"),
         "out.mod",
         "   ****** Forward model calculation complete ******"},
        {"stalled contact-geometry inversion with IBACKG 1",
         [&] {
             write_data(std::vector<std::string>(5, "1.0"), "0.001");
             write_file("truth.mod", model(threeUnits, "0 0 0 0", geometry("150"), "Basement property uniform"));
             if (!run_ok(control("0 1 2", "none", "truth.mod", "0 0.001", "0.1 1.0", "truth_out.mod"))) return false;
             const auto truth = calculated_moments(read_file("truth_out.mod"));
             if (truth.size() != 5u) return false;
             // The first station read twice, 5 apart: no model fits both within 0.001.
             char extra[64];
             std::snprintf(extra, sizeof extra, " %.3f 0.001", std::strtod(truth[0].c_str(), nullptr) + 5);
             write_data(truth, "0.001", {STATIONS[0] + extra});
             // The start model's own response is its background, which IBACKG 1 keeps.
             write_file("start.mod", model(threeUnits, "0 0 0 0", geometry("200"), "Basement property uniform"));
             if (!run_ok(control("0 1 2", "none", "start.mod", "0 0.001", "0.1 1.0", "start_out.mod"))) return false;
             Lines start = read_file("start_out.mod");
             if (start.size() < 10 || start[9].substr(0, 3) != "  2") return false;
             start[9].replace(0, 3, "  1");
             write_file("start_ib1.mod", start);
             return true;
         },
         control("0 1 2", "none", "start_ib1.mod", "30 0.001", "0.1 1.0", "out.mod"),
         "out.mod",
         STALLED,
         [](const ProgramRun& r) {
             // The stall block, then the final status with the best misfit, as every stall ends.
             const Lines con = non_blank(r.console);
             const auto at = std::find(con.begin(), con.end(), STALLED);
             ASSERT_NE(at, con.end());
             ASSERT_GE(con.end() - at, 4);
             EXPECT_EQ(*(at + 1), *(at + 3));
             EXPECT_EQ((at + 1)->rfind(" Final RMS misfit =", 0), 0u) << *(at + 1);
             EXPECT_EQ(*(at + 2), INSUFFICIENT);
             EXPECT_EQ(at + 4, con.end());
             EXPECT_TRUE(contains(read_file("out.mod.LOG"), STALLED));
         }},
        {"basement-property inversion",
         [&] {
             write_data(std::vector<std::string>(5, "1.0"), "0.1");
             write_file("truth.mod", model(basementUnits, "0 0 0 0", column2, perColumn, own("200")));
             if (!run_ok(control("3 0 0", "truth.mod", "none", "0 0.01", "0.1 50.0", "truth_out.mod"))) return false;
             const auto truth = calculated_moments(read_file("truth_out.mod"));
             if (truth.size() != 5u) return false;
             write_data(truth, "0.1");
             write_file("start.mod", model(basementUnits, "0 0 0 0", column2, perColumn, own("50")));
             return true;
         },
         control("3 0 0", "start.mod", "none", "10 0.01", "0.1 50.0", "out.mod"),
         "out.mod",
         SUCCESS,
         [](const ProgramRun& r) {
             EXPECT_TRUE(contains(r.console, common::fio::freeLine(" Number of inversion parameters =", int32_t(3))));
             const auto b = basement_records(read_file("out.mod"));
             ASSERT_EQ(b.size(), 9u);
             for (const auto& [at, value] : b) {
                 if (at == "1050.00 5050.00" || at == "1150.00 5150.00" || at == "1250.00 5150.00")
                     EXPECT_LT(std::fabs(value - 200.0), 0.2 * 150.0) << at << " " << value;
                 else
                     EXPECT_EQ(value, 5.0) << at;
             }
         }},
        {"one free cell", freeCells({{1, 1}}), cellRun, "out.mod", SUCCESS, movedToTruth({{1, 1}})},
        {"two free cells", freeCells({{1, 1}, {2, 1}}), cellRun, "out.mod", SUCCESS, movedToTruth({{1, 1}, {2, 1}})},
    };

    const std::regex nonFinite("\\b(nan|inf|infinity)\\b", std::regex::icase);
    const auto runCase = [&](const Case& c) {
        WorkFolder dir;
        ASSERT_TRUE(c.prepare());
        write_file("run.ctl", c.control);
        const ProgramRun r = run_kalvor({"run.ctl"});
        EXPECT_EQ(r.status, 0) << (r.console.empty() ? "" : r.console.back());
        EXPECT_EQ(first_message(r.console), c.message);
        for (const auto& e : fs::directory_iterator(dir.path())) {
            if (!e.is_regular_file()) continue;
            for (const auto& l : read_file(e.path()))
                EXPECT_FALSE(std::regex_search(l, nonFinite)) << e.path().filename() << ": " << l;
        }
        const Lines model = read_file(c.out), log = read_file(c.out + ".LOG");
        ASSERT_FALSE(model.empty());
        EXPECT_EQ(model[0], "#KALVOR#");
        EXPECT_TRUE(model.back().rfind(" DC_SHIFT", 0) == 0 || model.back().rfind(" DAT_NORM", 0) == 0) << model.back();
        std::ifstream raw(c.out, std::ios::binary | std::ios::ate);
        ASSERT_TRUE(raw.seekg(-1, std::ios::end));
        EXPECT_EQ(raw.get(), '\n');
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back().rfind("  Elapsed time:", 0), 0u) << log.back();
        if (c.check) c.check(r);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runCase(c);
    }
}

// The all-data file of a subset inversion of the example's data (invert_MOM.XYZ, three
// components) with each observed moment times factor: per station its position in model
// coordinates (the model's origin 4500, 6700), the background the run computes there on the
// 0.5 mS/m half-space, the moments and its nine sensitivity entries (three units, three
// components); then each station's loop, its vertices in model coordinates.
Lines example_all_data(double factor) {
    Lines stations, loops;
    for (const auto& l : read_file(EXAMPLES / "kalvor" / "invert_MOM.XYZ")) {
        const auto w = words(l);
        if (w.size() != 22 || w[0].find_first_not_of("0123456789.") != std::string::npos) continue;
        std::vector<double> v;
        for (const auto& x : w) v.push_back(std::strtod(x.c_str(), nullptr));
        std::ostringstream s;
        s.precision(17);
        s << v[0] - 4500 << ' ' << v[1] - 6700 << ' ' << v[2] << " 0 0 5.5378335720973615";
        for (int k = 3; k <= 5; ++k) s << ' ' << factor * v[k];
        s << " 9";
        stations.push_back(s.str());
        std::ostringstream t;
        t.precision(17);
        for (int k = 0; k < 4; ++k) t << (k ? " " : "") << v[6 + k] - 4500 << ' ' << v[10 + k] - 6700 << ' ' << v[14 + k];
        loops.push_back(t.str());
    }
    stations.insert(stations.end(), loops.begin(), loops.end());
    return stations;
}

// The text after key up to end (or to the end of the line) on every line that holds key.
Lines fields_after(const Lines& lines, const std::string& key, const std::string& end = "") {
    Lines out;
    for (const auto& l : lines) {
        const auto p = l.find(key);
        if (p == std::string::npos) continue;
        const std::string rest = l.substr(p + key.size());
        out.push_back(end.empty() ? rest : rest.substr(0, rest.find(end)));
    }
    return out;
}

// A subset inversion (run code 1.25) of the example's block whose all-data file holds 0.6 of
// the data's moments: its final calculation, on the restored data, is worse than its first,
// so the run keeps (and writes) the model of its first calculation. Its final line gives that
// model's RMS and L2 misfits, on the console and in the log, never the 1e10 that marks "no
// misfit since the reset"; a forward run over the written model gives that L2 misfit again.
TEST(KalvorInversion, SubsetInversionEndsWithTheKeptModelsMisfit) {
    WorkFolder dir;
    copy_example(dir.path());
    write_file("TOVO_ALL.DAT", example_all_data(0.6));
    write_file("subset.ctl",
               {"4 0 90 1000 0", "0 1 1.25", "none", "conductor.mod", "4 1.0", "0.1 1.0", "invert.par", "subset.mod"});
    const ProgramRun r = run_kalvor({"subset.ctl"});
    ASSERT_EQ(r.status, 0) << (r.console.empty() ? "" : r.console.back());

    // The first report follows the first full calculation, the last the final one.
    const auto l2 = l2_misfits(r.console);
    ASSERT_GE(l2.size(), 3u);
    EXPECT_GT(l2.back(), l2.front());
    const Lines firstL2 = fields_after(r.console, "L2 (chi-squared) misfit =");
    const Lines firstRms = fields_after(r.console, "  RMS misfit =", "  pTms/A");
    ASSERT_FALSE(firstRms.empty());
    const std::string kept = " Final RMS misfit =" + firstRms.front() + " pTms/A   Final L2 misfit =" + firstL2.front();
    const Lines con = non_blank(r.console);
    ASSERT_GE(con.size(), 2u);
    EXPECT_EQ(con[con.size() - 2], "   ****** Target misfit not yet achieved ************");
    EXPECT_EQ(con.back(), kept);
    const Lines finals = fields_after(read_file("subset.mod.LOG"), " Final RMS misfit =");
    ASSERT_FALSE(finals.empty());
    EXPECT_EQ(" Final RMS misfit =" + finals.back(), kept);

    write_file("check.ctl",
               {"4 0 90 1000 0", "0 1 1", "none", "subset.mod", "0 1.0", "0.1 1.0", "invert.par", "check.mod"});
    const ProgramRun check = run_kalvor({"check.ctl"});
    ASSERT_EQ(check.status, 0) << (check.console.empty() ? "" : check.console.back());
    const auto checkL2 = l2_misfits(check.console);
    ASSERT_EQ(checkL2.size(), 1u);
    // The written model's values carry fewer digits than the run's: a relative 1e-4 tells it
    // from the subset passes' misfits (0.173753E+04) and the final calculation's.
    EXPECT_NEAR(checkL2.front(), std::strtod(firstL2.front().c_str(), nullptr), 1e-4 * checkL2.front());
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
