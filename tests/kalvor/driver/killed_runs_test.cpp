// Runs of the built kalvor killed (SIGKILL, by strace) at every call by which they create,
// write, rename, cut or remove a file. Whenever a run is killed, its output model is a whole
// model (the one that was there before the run, or one the run wrote), the factor file beside
// it, "<output model>.DMF", holds that model's own factors or no factor record, and the next
// run of the same output, uninterrupted, ends as an uninterrupted run does: the same output
// model and factor file, and no working file of the killed run left in the folder.
//
// A model's own factors are those that a full forward calculation of that model writes:
// a later run that takes the model as its input model reuses them in place of that
// calculation. They are compared record by record, the cell fields within a small part of
// the record's largest field: the run's calculation starts from its model in hand, the check's
// from the model as written, rounded in its last digits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../../support/syscall_kills.hpp"
#include "driver_support.hpp"
#include "example_edits.hpp"

namespace kalvor_driver_test {
namespace {

// One thread, so that a run's calls come in the same order in every run. LeakSanitizer (a
// sanitizer build) cannot work in a traced program, and the programs run without it.
const std::vector<std::string> RUN_SETTINGS = {"OMP_NUM_THREADS=1", "ASAN_OPTIONS=detect_leaks=0"};

// A factor field agrees with the model's own when it lies within this part of the largest
// field of its record (the record's fields near zero are rounding noise of the others). A
// model file holds its contacts to 0.01 m: the factors of geo.mod's inversion model as written
// differ from those the run calculated by up to 3e-4 of that (every contact moved by 0.005 m
// changes them by 3.2e-4), while factors of the model before an update differ by 0.1 and more.
constexpr double FACTOR_TOLERANCE = 2e-3;

// A run sequence: the runs that set up the folder, then the run that is killed at every call.
struct Sequence {
    std::string name;  // of the test case
    std::string what;
    std::vector<std::pair<std::string, Lines>> controls;  // control files written into the folder
    std::vector<std::string> setup;                       // the runs before, in order
    std::string killed;                                   // the control file of the run killed
    std::string out;                                      // its output model
    std::string factorLink = "";  // a second name of its factor file (as a snapshot of the folder
                                  // by hard links leaves), made before every run: written in place
};

// gtest names a case by its sequence.
void PrintTo(const Sequence& q, std::ostream* os) { *os << q.name; }

std::vector<Sequence> sequences() {
    return {
        {"InversionTakesBlockBelowSmin",
         "an inversion of blockB.mod (3 iterations, its block taken below SMIN) over a forward run's c.mod",
         {{"older.ctl", example_control("4", "conductor.mod", 0, "c.mod")},
          {"killed.ctl", example_control("4", "blockB.mod", 3, "c.mod")}},
         {"older.ctl"},
         "killed.ctl",
         "c.mod"},
        {"LinearRunOverDefaultModeModel",
         "the example's linear-mode inversion over a default-mode forward run's invert_out.mod",
         {{"older.ctl", example_control("4", "conductor.mod", 0, "invert_out.mod")}},
         {"older.ctl"},
         "invert.ctl",
         "invert_out.mod"},
        {"ContactGeometryInversion",
         "a contact-geometry inversion of geo.mod (6 iterations) over a forward run's g.mod",
         {{"older.ctl", example_control("4", "blockB.mod", 0, "g.mod")},
          {"killed.ctl", example_control("4", "geo.mod", 6, "g.mod", "2")}},
         {"older.ctl"},
         "killed.ctl",
         "g.mod"},
        {"InversionWithHybridCells",
         "an inversion of conductor.mod (2 iterations) over a forward run's inv.mod of thick.mod",
         {{"older.ctl", example_control("4", "thick.mod", 0, "inv.mod")},
          {"killed.ctl", example_control("4", "conductor.mod", 2, "inv.mod")}},
         {"older.ctl"},
         "killed.ctl",
         "inv.mod"},
        {"InversionOverHardLinkedFactorFile",
         "the inversion of blockB.mod (3 iterations) over a forward run's c.mod whose factor file has a second "
         "name, snapshot.DMF",
         {{"older.ctl", example_control("4", "conductor.mod", 0, "c.mod")},
          {"killed.ctl", example_control("4", "blockB.mod", 3, "c.mod")}},
         {"older.ctl"},
         "killed.ctl",
         "c.mod",
         "snapshot.DMF"},
    };
}

std::optional<std::string> read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Lines lines_of(const std::string& text) {
    Lines out;
    std::istringstream in(text);
    for (std::string s; std::getline(in, s);) out.push_back(s);
    return out;
}

std::vector<std::string> words_of(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

std::set<std::string> file_names(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

void fresh_folder(const fs::path& dir) {
    fs::remove_all(dir);
    fs::create_directories(dir);
}

// What a run of a sequence leaves in its folder that the next runs depend on.
struct EndState {
    std::optional<std::string> model, factors;
    std::set<std::string> names;
};

EndState end_state(const fs::path& dir, const std::string& out) {
    return {read_bytes(dir / out), read_bytes(dir / (out + ".DMF")), file_names(dir)};
}

// The model with IBACKG 0 in its base record (the record after the unit table and the surface
// record): a forward run of a model whose base record says IBACKG 2 takes the response stored
// in its data block instead of calculating it, and writes no factors.
std::optional<Lines> with_full_calculation(Lines model) {
    if (model.size() < 5 || words_of(model[4]).empty()) return std::nullopt;
    const int units = std::abs(std::atoi(words_of(model[4])[0].c_str()));
    const std::size_t base = std::size_t(6 + units);
    if (units < 1 || model.size() <= base || words_of(model[base]).size() != 4) return std::nullopt;
    const std::size_t start = model[base].find_first_not_of(' ');
    const std::size_t end = model[base].find(' ', start);
    model[base] = "  0" + model[base].substr(end);
    return model;
}

// The last line of a run's console that is not blank.
std::string last_console_line(const fs::path& log) {
    const Lines l = read_file(log);
    for (auto it = l.rbegin(); it != l.rend(); ++it)
        if (it->find_first_not_of(' ') != std::string::npos) return *it;
    return "";
}

// Kalvor runs of one sequence's test: folders under one work folder, every console in logs/.
class Rig {
public:
    Rig(const Sequence& q, const fs::path& base) : q_(q), base_(base) { fs::create_directories(base_ / "logs"); }

    fs::path folder(const std::string& name) const { return base_ / name; }

    tem_test::ChildEnd kalvor(const fs::path& dir, const std::string& ctl, const std::string& log) const {
        return tem_test::run_logged({tem_test::program_exe("kalvor"), ctl}, dir, log_path(log), RUN_SETTINGS);
    }
    fs::path log_path(const std::string& log) const { return base_ / "logs" / (log + ".txt"); }

    // The example, its models and control files, and the runs before the killed one.
    void prepare_template() const {
        const fs::path dir = folder("template");
        fresh_folder(dir);
        copy_example_and_models(dir);
        for (const auto& [name, lines] : q_.controls) write_file(dir / name, lines);
        for (const auto& ctl : q_.setup) {
            const auto end = kalvor(dir, ctl, "setup");
            ASSERT_TRUE(end.exited && end.status == 0) << ctl << ": " << end.text() << "\n"
                                                       << last_console_line(log_path("setup"));
        }
    }

    // A copy of the prepared folder, in place of what dir held, with the factor file's second
    // name where the sequence has one (a copy makes it a file of its own).
    void copy_template_to(const fs::path& dir) const {
        fs::remove_all(dir);
        fs::copy(folder("template"), dir, fs::copy_options::recursive);
        if (q_.factorLink.empty()) return;
        fs::remove(dir / q_.factorLink);
        fs::create_hard_link(dir / (q_.out + ".DMF"), dir / q_.factorLink);
    }

    // Check 1: the output model in dir is whole. It ends with its last record (the data
    // block's DC_SHIFT, or DAT_NORM after it in linear mode) and a forward run reads it.
    // Returns what is wrong, or nothing.
    std::optional<std::string> model_problem(const fs::path& dir) const {
        const auto bytes = read_bytes(dir / q_.out);
        if (!bytes) return q_.out + " is missing";
        if (bytes->empty()) return q_.out + " is empty";
        const Lines model = lines_of(*bytes);
        const std::string& last = model.back();
        if (bytes->back() != '\n' || !(last.rfind(" DC_SHIFT", 0) == 0 || last.rfind(" DAT_NORM", 0) == 0))
            return q_.out + " is cut short: its last line (" + std::to_string(model.size()) + ") is \"" + last + "\"";
        const fs::path check = folder("check");
        fresh_folder(check);
        copy_example_into(check, {});
        write_file(check / "found.mod", model);
        write_file(check / "read.ctl", example_control("4", "found.mod", 0, "read.mod"));
        const auto end = kalvor(check, "read.ctl", "read");
        if (!(end.exited && end.status == 0))
            return "a forward run cannot read " + q_.out + " (" + end.text() + "): " +
                   last_console_line(log_path("read"));
        return std::nullopt;
    }

    // Check 2: the factor file beside the output model in dir holds no factor record or the
    // model's own factors, those that a full forward calculation of the model writes (the
    // records after the first, which names the model file). modelWhole: check 1 passed.
    std::optional<std::string> factor_problem(const fs::path& dir, bool modelWhole) const {
        const std::string dmf = q_.out + ".DMF";
        const auto bytes = read_bytes(dir / dmf);
        if (!bytes || bytes->empty()) return std::nullopt;
        const Lines found = lines_of(*bytes);
        const std::string holds = dmf + " holds " + std::to_string(found.size()) + " records";
        if (!modelWhole) return holds + " beside a model that is not whole";
        const auto fresh = with_full_calculation(read_file(dir / q_.out));
        if (!fresh) return holds + " beside a model without its base record";
        const fs::path check = folder("check");
        fresh_folder(check);
        copy_example_into(check, {});
        write_file(check / "fresh.mod", *fresh);
        write_file(check / "own.ctl", example_control("4", "fresh.mod", 0, "own.mod"));
        const auto end = kalvor(check, "own.ctl", "own");
        if (!(end.exited && end.status == 0))
            return "the forward calculation of " + q_.out + " failed (" + end.text() + "): " +
                   last_console_line(log_path("own"));
        return factors_differ(found, read_file(check / "own.mod.DMF"));
    }

    // How the factor records `found` differ from the model's own, or nothing.
    std::optional<std::string> factors_differ(const Lines& found, const Lines& own) const {
        const std::string dmf = q_.out + ".DMF";
        if (own.empty())
            return dmf + " holds " + std::to_string(found.size()) + " records; the model's own calculation writes none";
        if (found.size() != own.size())
            return dmf + " holds " + std::to_string(found.size()) + " records, the model's own factors " +
                   std::to_string(own.size());
        // The first record that differs, and the largest difference of the factor records
        // as a part of their records' largest fields.
        std::optional<std::string> first;
        double worst = 0.0;
        for (std::size_t r = 1; r < found.size(); ++r) {
            const auto a = words_of(found[r]), b = words_of(own[r]);
            const std::string where = dmf + " record " + std::to_string(r + 1) + " \"" + found[r] +
                                      "\", the model's own \"" + own[r] + "\"";
            // The heading and the count, then transmitter and cell of each factor record.
            if (r < 3 || a.size() != 5 || b.size() != 5 || a[0] != b[0] || a[1] != b[1]) {
                if (a != b) return where;
                continue;
            }
            double largest = 0.0, differs = 0.0;
            for (std::size_t k = 2; k < 5; ++k) {
                const double x = std::strtod(a[k].c_str(), nullptr), y = std::strtod(b[k].c_str(), nullptr);
                largest = std::max({largest, std::fabs(x), std::fabs(y)});
                differs = std::max(differs, std::fabs(x - y));
            }
            const double part = largest > 0.0 ? differs / largest : differs;
            worst = std::max(worst, part);
            if (!(part <= FACTOR_TOLERANCE) && !first) first = where;
        }
        if (!first) return std::nullopt;
        char w[32];
        std::snprintf(w, sizeof w, "%.2g", worst);
        return *first + " (the factor fields differ by up to " + w + " of their records' largest)";
    }

    // Check 3: the next run of the killed control file in dir, uninterrupted, leaves the
    // uninterrupted run's output model, factor file and list of files.
    std::optional<std::string> next_run_problem(const fs::path& dir, const EndState& reference) const {
        const auto end = kalvor(dir, q_.killed, "next");
        if (!(end.exited && end.status == 0))
            return "the next run ends with " + end.text() + ": " + last_console_line(log_path("next"));
        const EndState got = end_state(dir, q_.out);
        std::string wrong;
        if (got.model != reference.model) wrong += "; " + q_.out + " differs from the uninterrupted run's";
        if (got.factors != reference.factors) wrong += "; " + q_.out + ".DMF differs from the uninterrupted run's";
        for (const auto& n : got.names)
            if (!reference.names.count(n)) wrong += "; " + n + " is left over";
        for (const auto& n : reference.names)
            if (!got.names.count(n)) wrong += "; " + n + " is missing";
        if (wrong.empty()) return std::nullopt;
        return "after the next run" + wrong.substr(1);
    }

private:
    const Sequence& q_;
    fs::path base_;
};

class KalvorKilledRuns : public ::testing::TestWithParam<Sequence> {};

// Kills the sequence's last run at every call of every file-changing system call it makes
// (counted by an uninterrupted traced run) and checks each folder it leaves. The checks
// first accept the end states of the uninterrupted runs.
TEST_P(KalvorKilledRuns, LeaveAWholeModelBesideItsOwnFactors) {
    const Sequence& q = GetParam();
    const auto strace = tem_test::find_on_path("strace");
    ASSERT_TRUE(strace) << "strace is not on PATH: these tests kill runs through it (Debian package strace, "
                           "which scripts/install-deps.sh installs)";
    WorkFolder work;
    const Rig rig(q, work.path());
    rig.prepare_template();
    if (HasFatalFailure()) return;

    // The uninterrupted run, traced: the calls it makes and the end state every killed run's
    // next run must reach.
    const fs::path ref = rig.folder("reference");
    rig.copy_template_to(ref);
    const fs::path trace = work.path() / "logs" / "trace.txt";
    const auto traced = tem_test::run_traced(*strace, "kalvor", {q.killed}, ref, tem_test::FILE_CHANGING_CALLS,
                                             trace, rig.log_path("reference"), RUN_SETTINGS);
    ASSERT_TRUE(traced.exited && traced.status == 0)
        << "the uninterrupted run under strace: " << traced.text() << "\n"
        << last_console_line(rig.log_path("reference"));
    const EndState reference = end_state(ref, q.out);
    std::map<std::string, int> calls = tem_test::syscall_counts(trace);
    ASSERT_GT(calls["write"], 0) << "no write counted in " << trace;
    ASSERT_GT(calls["openat"] + calls["open"], 0) << "no open counted in " << trace;

    // The checks accept the state before the run and after it, and refuse either model beside
    // the other's factor records where those differ. (Factors follow the hybrid cells' shapes
    // and the transmitters, not the cells' conductivity: models with the same hybrid cells
    // share their factors.)
    const fs::path before = rig.folder("template");
    for (const fs::path& dir : {before, ref}) {
        const auto model = rig.model_problem(dir);
        EXPECT_EQ(model, std::nullopt) << dir.filename();
        EXPECT_EQ(rig.factor_problem(dir, !model), std::nullopt) << dir.filename();
    }
    for (const auto& [modelDir, factorDir] : {std::pair{before, ref}, std::pair{ref, before}}) {
        const fs::path crossed = rig.folder("crossed");
        const std::string dmf = q.out + ".DMF";
        const auto records = [&](const fs::path& dir) {  // those after the first, which names the model file
            Lines l = read_file(dir / dmf);
            if (!l.empty()) l.erase(l.begin());
            return l;
        };
        const Lines factors = records(factorDir);
        if (factors.empty() || factors == records(modelDir)) continue;
        fresh_folder(crossed);
        fs::copy_file(modelDir / q.out, crossed / q.out);
        fs::copy_file(factorDir / dmf, crossed / dmf);
        EXPECT_NE(rig.factor_problem(crossed, true), std::nullopt)
            << "the " << modelDir.filename() << " model beside the " << factorDir.filename() << " factors";
    }

    const fs::path killed = rig.folder("killed");
    int points = 0, notWhole = 0, notOwn = 0, nextDiffers = 0;
    for (const auto& [syscall, count] : calls) {
        for (int k = 1; k <= count; ++k) {
            ++points;
            rig.copy_template_to(killed);
            const auto end = tem_test::run_killed_at(*strace, "kalvor", {q.killed}, killed, syscall, k,
                                                     rig.log_path("killed"), RUN_SETTINGS);
            const std::string at = q.name + " (" + q.what + "), killed at " + syscall + " call " + std::to_string(k) +
                                   " of " + std::to_string(count);
            if (!end.killed()) {
                ADD_FAILURE() << at << ": the run was not killed (" << end.text()
                              << "); it made other calls than the traced run";
                continue;
            }
            const auto model = rig.model_problem(killed);
            const auto factors = rig.factor_problem(killed, !model);
            const auto next = rig.next_run_problem(killed, reference);
            notWhole += model.has_value();
            notOwn += factors.has_value();
            nextDiffers += next.has_value();
            if (model || factors || next)
                ADD_FAILURE() << at << ":" << (model ? "\n  output model: " + *model : "")
                              << (factors ? "\n  factor file: " + *factors : "")
                              << (next ? "\n  next run: " + *next : "");
        }
    }
    EXPECT_EQ(notWhole + notOwn + nextDiffers, 0)
        << q.name << ": of " << points << " kill points, " << notWhole << " left an output model that is not whole, "
        << notOwn << " a factor file that is not the model's own, and after " << nextDiffers
        << " the next run ended otherwise than an uninterrupted one";
}

INSTANTIATE_TEST_SUITE_P(Sequences, KalvorKilledRuns, ::testing::ValuesIn(sequences()),
                         [](const ::testing::TestParamInfo<Sequence>& p) { return p.param.name; });

}  // namespace
}  // namespace kalvor_driver_test
