// Runs of the built kalvor on altered copies of the example, no shell. Finite input whose
// results overflow stops the run, naming the station, before the output model is written.
// A conductive block below SMIN gives its response in the default mode whether or not an
// unrelated cell reaches SMIN. A loop whose area overflows stops the run, and so does a
// damaged factor file that a run reuses. Every run leaves no file holding NaN or Infinity.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/fortran_io/free_form.hpp"
#include "driver_support.hpp"
#include "example_edits.hpp"
#include "pinned_run.hpp"

namespace kalvor_driver_test {
namespace {

// The files of the current folder that hold a value that is not finite as the programs write
// one ("NaN", "Infinity", "Inf", any case).
std::vector<std::string> files_with_non_finite_values() {
    const std::regex word(R"((^|[^A-Za-z])(nan|inf|infinity)([^A-Za-z]|$))", std::regex::icase);
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(fs::current_path())) {
        std::ifstream in(e.path(), std::ios::binary);
        for (std::string line; std::getline(in, line);)
            if (std::regex_search(line, word)) {
                found.push_back(e.path().filename().string() + ": " + line);
                break;
            }
    }
    return found;
}

// The station rows of an output model's data block, as numbers.
std::vector<std::vector<double>> data_rows(const fs::path& model) {
    std::vector<std::vector<double>> rows;
    for (const auto& words : kalvor_driver_test::data_rows(read_file(model))) {
        std::vector<double> v;
        for (const auto& w : words) v.push_back(std::stod(w));
        rows.push_back(v);
    }
    return rows;
}

// The last line of the console that is not blank.
std::string last_line(const Lines& console) {
    for (auto l = console.rbegin(); l != console.rend(); ++l)
        if (l->find_first_not_of(' ') != std::string::npos) return *l;
    return "";
}

// The RMS misfit of the first report.
double first_rms(const Lines& console) {
    const std::string key = "RMS misfit =";
    for (const auto& l : console)
        if (const auto p = l.find(key); p != std::string::npos) return std::strtod(l.c_str() + p + key.size(), nullptr);
    return -1.0;
}

const std::string OLD_MODEL = "an older model that a stopped run leaves as it was";

// An observed moment of 1e200 or a property of 1e300 is finite and read as it stands; what the
// run forms from it overflows. The run stops at the first result that is not finite, naming
// its station, before the output model is written, and the log ends with the stop.
TEST(KalvorExampleVariants, ResultsThatOverflowStopTheRun) {
    struct Case {
        const char* what;
        std::vector<Edit> edits;
        std::string control, outModel;
        std::string message, station;
    };
    const std::string misfit = " **** ERROR: the misfit sum at station";
    const Case cases[] = {
        {"observed moment of 1e200",
         {{"line10_MOM.XYZ", " 3.418660 ", " 1e200 "}},
         "forward.ctl",
         "forward_out.mod",
         misfit + "           3  is not finite.",
         "      Station at X=   5000.00000000000        Y=   7200.00000000000     "},
        {"unit property of 1e300",
         {{"conductor.mod", "0.200000E+04 ", "0.100000E+301 "}},
         "forward.ctl",
         "forward_out.mod",
         misfit + "           1  is not finite.",
         "      Station at X=   5000.00000000000        Y=   7000.00000000000     "},
        {"unit property of 1.7e308, linear mode",
         {{"conductor.mod", "0.200000E+04 ", "1.7E+308 "}, {"forward.ctl", "4 0 90", "-4 0 90"}},
         "forward.ctl",
         "forward_out.mod",
         " **** ERROR: the computed response at station           1  is not finite.",
         "      Station at X=   5000.00000000000        Y=   7000.00000000000     "},
        {"half-space property of 1.7e308",
         {{"conductor.mod", "300.00 0.500 1", "300.00 1.7E+308 1"}},
         "forward.ctl",
         "forward_out.mod",
         " **** ERROR: the background response at station           1  is not finite.",
         "      Station at X=   5000.00000000000        Y=   7000.00000000000     "},
        {"inversion, observed moment of 1e200",
         {{"invert_MOM.XYZ", " 13.836000 ", " 1e200 "}},
         "invert.ctl",
         "invert_out.mod",
         misfit + "           2  is not finite.",
         "      Station at X=   5000.00000000000        Y=   7100.00000000000     "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkFolder dir;
        copy_example_with(c.edits);
        write_file(c.outModel, {OLD_MODEL});
        const ProgramRun r = run_kalvor({c.control});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(tail(r.console, 4), (Lines{"  ", c.message, c.station, " **** STOP called ****"}));
        EXPECT_EQ(read_file(c.outModel), Lines{OLD_MODEL});
        EXPECT_EQ(tail(read_file(c.outModel + ".LOG"), 3), (Lines{c.message, c.station, " **** STOP called ****"}));
        EXPECT_FALSE(contains(r.console, " ********* ITER =   1"));
        EXPECT_EQ(files_with_non_finite_values(), std::vector<std::string>{});
    }
}

// A loop two of whose vertices lie at x = 1e300 (finite, read as they stand): its area
// overflows, and so would its field. The run stops, naming the loop, before the log holds the
// area or the output model is written.
TEST(KalvorExampleVariants, LoopThatOverflowsStopsTheRun) {
    WorkFolder dir;
    copy_example_with({{"line10_MOM.XYZ", "3.418660      5050.000    4950.000", "3.418660      1e300    1e300"}});
    write_file("forward_out.mod", {OLD_MODEL});
    const ProgramRun r = run_kalvor({"forward.ctl"});
    const Lines stop = {"  ", " **** ERROR: the area of Tx loop           3  is not finite.", " **** STOP called ****"};
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(tail(r.console, 3), stop);
    const Lines log = read_file("forward_out.mod.LOG");
    EXPECT_EQ(tail(log, 3), stop);
    EXPECT_TRUE(contains(log, " Tx Loop #           2   Area=   10000.0000000000     "));
    EXPECT_EQ(read_file("forward_out.mod"), Lines{OLD_MODEL});
    EXPECT_EQ(files_with_non_finite_values(), std::vector<std::string>{});
}

// A unit inversion that starts from a forward run's output model reuses that run's factor
// file (five transmitters, two hybrid cells each). A record numbered for a transmitter that
// the run does not have, or for one whose turn has passed (the last record numbered 1), is
// damage, and so is a file cut short (as a run stopped while writing it leaves it), after a
// record or inside one, even inside the last number of the last record (five numbers that
// still read): the run stops naming the file and the record. The whole file is reused as before.
TEST(KalvorExampleVariants, ReusedFactorFileThatIsDamagedOrCutShortStopsTheRun) {
    WorkFolder dir;
    copy_example_with({});
    write_file("forward2.ctl", {"4 0 90 1000 0", "0 1 1", "none", "conductor.mod", "0 1.0", "0.1 1.0", "invert.par",
                                "fwd_out.mod"});
    ASSERT_EQ(run_kalvor({"forward2.ctl"}).status, 0);
    const Lines factors = read_file("fwd_out.mod.DMF");
    ASSERT_EQ(factors.size(), 13u);
    ASSERT_EQ(factors[12].substr(0, 12), "           5");
    ASSERT_EQ(factors[7].substr(0, 12), "           3");
    write_file("reuse.ctl", {"4 0 90 1000 0", "0 1 1", "none", "fwd_out.mod", "3 1.0", "0.1 1.0", "invert.par",
                             "reuse_out.mod"});
    const ProgramRun whole = run_kalvor({"reuse.ctl"});
    ASSERT_EQ(whole.status, 0);
    ASSERT_GT(first_rms(whole.console), 0.0);
    const auto text = [](const Lines& records) {
        std::string t;
        for (const auto& r : records) t += r + "\n";
        return t;
    };
    const auto numbered = [&](std::size_t record, const std::string& NG) {
        Lines damaged = factors;
        damaged[record - 1].replace(0, 12, NG);
        return text(damaged);
    };
    const auto cut = [&](std::size_t kept) { return text(Lines(factors.begin(), factors.begin() + long(kept))); };
    // The whole file up to the first `kept` characters of the last number of its last record.
    const auto cut_in_last_number = [&](std::size_t kept) {
        const std::string& last = factors.back();
        const std::size_t start = last.find_last_of(' ') + 1;
        return text(Lines(factors.begin(), factors.end() - 1)) + last.substr(0, start + kept);
    };
    struct Case {
        std::string what;
        std::string file;
        int record;  // the record named, counted from 1
    };
    const Case cases[] = {
        {"record 13 numbered 1", numbered(13, "           1"), 13},
        {"record 8 numbered 9", numbered(8, "           9"), 8},
        {"record 8 numbered 0", numbered(8, "           0"), 8},
        {"cut after the count", cut(3), 4},
        {"cut after transmitter 1", cut(5), 6},
        {"cut after transmitter 2", cut(7), 8},
        {"cut inside the last block", cut(12), 13},
        {"cut after 1 character of the last number", cut_in_last_number(1), 13},
        {"cut after 2 characters of the last number", cut_in_last_number(2), 13},
        {"cut after 3 characters of the last number", cut_in_last_number(3), 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream("fwd_out.mod.DMF", std::ios::binary) << c.file;
        const ProgramRun r = run_kalvor({"reuse.ctl"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(tail(r.console, 3), (Lines{" **** Cannot read file: fwd_out.mod.DMF",
                                             common::fio::freeLine("     record", int32_t(c.record)),
                                             " **** STOP called ****"}));
    }
    write_file("fwd_out.mod.DMF", factors);
    const ProgramRun again = run_kalvor({"reuse.ctl"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(first_rms(again.console), first_rms(whole.console));
    EXPECT_EQ(last_line(again.console), last_line(whole.console));
}

// A forward run of the example's block at 900 mS/m (below SMIN: no hybrid cell) writes no
// factor record, and its factor file replaces that of an earlier run under the same output
// name: a later run that reuses the factors of that output model finds none of its own and
// makes the full forward calculation, exactly as where the 900 mS/m run was the only one.
TEST(KalvorExampleVariants, FactorFileOfAnEarlierRunIsNeverReused) {
    const Edit block900{"conductor.mod", "0.200000E+04 ", "0.900000E+03 "};
    const Lines forward = {"4 0 90 1000 0", "0 1 1", "none", "conductor.mod", "0 1.0", "0.1 1.0", "invert.par",
                           "fwd_out.mod"};
    const Lines reuse = {"4 0 90 1000 0", "0 1 1", "none", "fwd_out.mod", "2 1.0", "0.1 1.0", "invert.par",
                         "reuse_out.mod"};
    struct Outcome {
        Lines console, model, log;
    };
    std::vector<Outcome> outcomes;
    for (const bool earlierRun : {true, false}) {
        SCOPED_TRACE(earlierRun ? "after a run of the example's block" : "the 900 mS/m run alone");
        WorkFolder dir;
        copy_example_with({block900});
        if (earlierRun) {
            fs::copy(EXAMPLES / "kalvor" / "conductor.mod", "conductor2000.mod");
            Lines first = forward;
            first[3] = "conductor2000.mod";
            write_file("forward0.ctl", first);
            ASSERT_EQ(run_kalvor({"forward0.ctl"}).status, 0);
            ASSERT_EQ(read_file("fwd_out.mod.DMF").size(), 13u);
        }
        write_file("forward2.ctl", forward);
        ASSERT_EQ(run_kalvor({"forward2.ctl"}).status, 0);
        EXPECT_EQ(fs::file_size("fwd_out.mod.DMF"), 0u);
        write_file("reuse.ctl", reuse);
        const ProgramRun r = run_kalvor({"reuse.ctl"});
        EXPECT_EQ(r.status, 0);
        const Lines log = read_file("reuse_out.mod.LOG");
        EXPECT_TRUE(contains(log, " *** Factors stored in DMF file not related to input model file fwd_out.mod"));
        EXPECT_TRUE(contains(log, " >>> Full forward calc performed: IBACKG set to zero"));
        outcomes.push_back({without_run_times(r.console), read_file("reuse_out.mod"), without_run_times(log)});
    }
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0].console, outcomes[1].console);
    EXPECT_EQ(outcomes[0].model, outcomes[1].model);
    EXPECT_EQ(outcomes[0].log, outcomes[1].log);
}

// The factor file beside a model is that model's or holds no factor record, however the runs
// before went: each sequence leaves a model beside which a later reuse run (three iterations)
// finds either no factor record, and then gives what it gives with an empty factor file, or
// the factors of that model's own last forward calculation. The example's block at 1000.5 mS/m
// lies just above SMIN (1000) and has hybrid cells; an inversion takes it below.
TEST(KalvorExampleVariants, FactorFileBesideAModelIsThatModels) {
    const auto control = [](const std::string& type, const std::string& in, int iterations, const std::string& out) {
        return example_control(type, in, iterations, out);
    };
    struct Step {
        Lines control;
        int status = 0;
    };
    enum class Left { NoFactors, OwnFactors };
    struct Sequence {
        std::string what;
        std::vector<Step> steps;
        std::string model;  // the model that the reuse run takes
        Left left;
    };
    const std::vector<Sequence> sequences = {
        {"a: a reuse run ends below SMIN, writing no factor record",
         {{control("4", "conductor.mod", 0, "old.mod")},
          {control("4", "blockB.mod", 0, "fwdB.mod")},
          {control("4", "fwdB.mod", 3, "old.mod")}},
         "old.mod",
         Left::NoFactors},
        {"b: a reuse run stops on a cut factor file after writing its first model",
         {{control("4", "conductor.mod", 0, "fwd.mod")},
          {control("4", "blockB.mod", 0, "old.mod")},
          {{"cut"}},
          {control("4", "fwd.mod", 3, "old.mod"), 1}},
         "old.mod",
         Left::NoFactors},
        {"c: an inversion takes the block below SMIN after its first calculation",
         {{control("4", "blockB.mod", 3, "c.mod")}},
         "c.mod",
         Left::NoFactors},
        {"d: a forward run stops after its tensor pass, keeping the older model",
         {{control("4", "blockB.mod", 0, "old.mod")}, {control("4", "huge.mod", 0, "old.mod"), 1}},
         "old.mod",
         Left::NoFactors},
        {"e: a linear run writes over a model that had factors",
         {{control("4", "conductor.mod", 0, "invert_out.mod")}, {control("-4", "conductor.mod", 0, "invert_out.mod")}},
         "invert_out.mod",
         Left::NoFactors},
        {"a forward run's model",
         {{control("4", "blockB.mod", 0, "old.mod")}, {control("4", "conductor.mod", 0, "old.mod")}},
         "old.mod",
         Left::OwnFactors},
        {"an inversion that ends with a forward calculation and its model",
         {{control("4", "conductor.mod", 2, "inv.mod")}},
         "inv.mod",
         Left::OwnFactors},
    };
    const std::string notRelated = " *** Factors stored in DMF file not related to input model file ";
    for (const Sequence& q : sequences) {
        SCOPED_TRACE(q.what);
        WorkFolder dir;
        copy_example_with({});
        for (const auto& [name, property] : {std::pair{"blockB.mod", "0.100050E+04 "}, {"huge.mod", "0.100000E+302 "}}) {
            fs::copy("conductor.mod", name);
            edit_in_place({{name, "0.200000E+04 ", property}});
        }
        int n = 0;
        for (const Step& step : q.steps) {
            if (step.control == Lines{"cut"}) {  // the factor file of fwd.mod cut after its count
                const Lines factors = read_file("fwd.mod.DMF");
                ASSERT_GT(factors.size(), 3u);
                write_file("fwd.mod.DMF", Lines(factors.begin(), factors.begin() + 3));
                continue;
            }
            const std::string ctl = "step" + std::to_string(++n) + ".ctl";
            write_file(ctl, step.control);
            const Lines before = read_file(q.model);
            const ProgramRun r = run_kalvor({ctl});
            ASSERT_EQ(r.status, step.status) << ctl;
            if (step.status != 0 && step.control[7] == q.model && step.control[3] == "huge.mod") {
                EXPECT_EQ(read_file(q.model), before);  // the older model is kept
            }
        }
        const Lines factors = read_file(q.model + ".DMF");
        if (q.left == Left::NoFactors) {
            EXPECT_EQ(factors, Lines{});
        } else {
            ASSERT_GT(factors.size(), 3u);
            EXPECT_EQ(factors[0], " " + q.model);
        }
        write_file("reuse.ctl", control("4", q.model, 3, "reuse.mod"));
        const ProgramRun reuse = run_kalvor({"reuse.ctl"});
        ASSERT_EQ(reuse.status, 0);
        const Lines log = read_file("reuse.mod.LOG");
        EXPECT_EQ(contains(log, notRelated + q.model), q.left == Left::NoFactors);
        if (q.left == Left::NoFactors) {
            // The same reuse beside an empty factor file.
            std::ofstream(q.model + ".DMF", std::ios::binary | std::ios::trunc);
            const ProgramRun empty = run_kalvor({"reuse.ctl"});
            ASSERT_EQ(empty.status, 0);
            EXPECT_EQ(without_run_times(reuse.console), without_run_times(empty.console));
            EXPECT_EQ(without_run_times(log), without_run_times(read_file("reuse.mod.LOG")));
        }
    }
}

// The example's block at 900 mS/m lies below SMIN (999.9): in the default mode it has no
// hybrid cell and gives the response of its cells' linear terms, the same as the linear
// mode. A 1000 mS/m cell in the model's far corner, the only hybrid cell, changes the
// block's response by no more than its own.
TEST(KalvorExampleVariants, BlockBelowSminKeepsItsResponse) {
    const Edit block900{"conductor.mod", "0.200000E+04 ", "0.900000E+03 "};
    const Edit block0{"conductor.mod", "0.200000E+04 ", "0.000000E+00 "};
    const Edit linear{"forward.ctl", "4 0 90", "-4 0 90"};
    // A fourth unit of 1000 mS/m in the cell between 200 m and 100 m of the column at (4600, 6800).
    const std::vector<Edit> distant = {
        {"conductor.mod", "\n3\n", "\n4\n"},
        {"conductor.mod", " Conductor\n",
         " Conductor\n0.100000E+04 0.000000E+00 0.100000E+05 0.000000E+00 0.000000E+00 0.000000E+00 Distant\n"},
        {"conductor.mod", "4600.00 6800.00 300.00 2.0 -200.00 1.01",
         "4600.00 6800.00 300.00 4.0 200.00 1.01 100.00 1.03 -200.00 1.01"}};
    const auto with = [](std::vector<Edit> a, const std::vector<Edit>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* what;
        std::vector<Edit> edits;
        bool hybrid;  // a cell reaches SMIN
        std::string outcome;
    };
    const std::string complete = "   ****** Forward model calculation complete ******";
    const Case cases[] = {
        {"block", {block900}, false, complete},
        {"block, linear mode", {block900, linear}, false, complete},
        {"block and distant cell", with({block900}, distant), true, complete},
        // Without the block the model fits the example's data within their errors.
        {"distant cell", with({block0}, distant), true,
         "  *********** Successful inversion: model is acceptable! ***********"}};
    std::vector<std::vector<std::vector<double>>> rows;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkFolder dir;
        copy_example_with(c.edits);
        const ProgramRun r = run_kalvor({"forward.ctl"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(last_line(r.console), c.outcome);
        EXPECT_EQ(read_file("TIME_CONST.TMP").empty(), !c.hybrid);
        const Lines model = read_file("forward_out.mod");
        ASSERT_FALSE(model.empty());
        EXPECT_TRUE(model.back().rfind(" DC_SHIFT", 0) == 0 || model.back().rfind(" DAT_NORM", 0) == 0);
        EXPECT_EQ(files_with_non_finite_values(), std::vector<std::string>{});
        rows.push_back(data_rows("forward_out.mod"));
        ASSERT_EQ(rows.back().size(), 5u);
        for (const auto& row : rows.back()) ASSERT_EQ(row.size(), 12u);
    }
    const auto &block = rows[0], &linearBlock = rows[1], &both = rows[2], &alone = rows[3];
    // Columns: 3 + 2 k the calculated component k (x, y, z), 9 + k its background.
    EXPECT_EQ(block, linearBlock);
    EXPECT_GT(block[3][8] - block[3][11], 5.0);  // the block's Z at the station over its centre
    double share = 0.0;
    for (std::size_t j = 0; j < 5; ++j)
        for (int k = 0; k < 3; ++k) {
            const double own = std::fabs(alone[j][std::size_t(4 + 2 * k)] - alone[j][std::size_t(9 + k)]);
            share = std::max(share, own);
            EXPECT_LE(std::fabs(both[j][std::size_t(4 + 2 * k)] - block[j][std::size_t(4 + 2 * k)]), own + 0.002)
                << "station " << j + 1 << " component " << k;
        }
    EXPECT_GT(share, 0.002);  // the distant cell has a response of its own
}

// A default-mode inversion of the block's property, data from the block at 2000 mS/m (the
// example's linear-mode moments), started at 900 mS/m, below SMIN: its first response is the
// block's linear response, 900/2000 of the data's anomaly, so the first residuals are 0.55
// of those of a start at 0.
TEST(KalvorExampleVariants, InversionStartedBelowSminStartsFromTheBlock) {
    const auto edits = [](const std::string& start) {
        return std::vector<Edit>{
            {"conductor.mod", "0.000000E+00 0.000000E+00 0.100000E+05 0.000000E+00 0.000000E+00 0.000000E+00 Host",
             "0.0 0.0 0.0 0.0 0.0 0.0 Host"},
            {"conductor.mod",
             "0.000000E+00 0.000000E+00 0.100000E+05 0.000000E+00 0.000000E+00 0.000000E+00 Basement",
             "0.0 0.0 0.0 0.0 0.0 0.0 Basement"},
            {"conductor.mod", "0.200000E+04 ", start + " "}};
    };
    std::vector<double> rms;
    for (const std::string start : {"0.900000E+03", "0.000000E+00"}) {
        SCOPED_TRACE(start);
        WorkFolder dir;
        copy_example_with(edits(start));
        write_file("unit.ctl", {"4 0 90 1000 0", "0 1 1", "none", "conductor.mod", "3 1.0", "0.1 1.0", "invert.par",
                                "unit_out.mod"});
        const ProgramRun r = run_kalvor({"unit.ctl"});
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(contains(r.console, " ********* ITER =   1"));
        EXPECT_EQ(last_line(r.console).rfind(" Final RMS misfit =", 0), 0u) << last_line(r.console);
        EXPECT_EQ(files_with_non_finite_values(), std::vector<std::string>{});
        EXPECT_EQ(data_rows("unit_out.mod").size(), 5u);
        EXPECT_EQ(read_file("unit_out.mod").back().rfind(" DC_SHIFT", 0), 0u);
        rms.push_back(first_rms(r.console));
    }
    ASSERT_GT(rms[1], 1.0);
    EXPECT_NEAR(rms[0] / rms[1], 0.55, 0.01) << rms[0] << " " << rms[1];
}

}  // namespace
}  // namespace kalvor_driver_test
