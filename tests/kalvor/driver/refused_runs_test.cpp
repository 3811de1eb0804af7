// Runs of the built kalvor, no shell, that must stop before they compute or write anything:
// a run whose files define no transmitter, files the run writes that are one file (with one
// another or with an input), and file names holding control characters. Each stop ends with
// status 1 and its message, the inputs keep their bytes, and no file left behind holds a part
// of a model or a number that is not finite. Names that a run does not write in its mode are
// no clash there.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "driver_support.hpp"

namespace kalvor_driver_test {
namespace {

// Every regular file of the working folder (through links), name -> bytes.
std::map<std::string, std::string> files_here() {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(fs::current_path())) {
        if (!fs::is_regular_file(e.path())) continue;
        std::ifstream in(e.path(), std::ios::binary);
        out[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return out;
}

bool holds_non_finite(const std::string& text) {
    static const std::regex word("(^|[^A-Za-z])([Nn][Aa][Nn]|[Ii][Nn][Ff]([Ii][Nn][Ii][Tt][Yy])?)([^A-Za-z]|$)");
    return std::regex_search(text, word);
}

bool is_log(const std::string& name) {
    return name == "console.txt" || (name.size() >= 4 && name.compare(name.size() - 4, 4, ".LOG") == 0);
}

// The stop block at the end of the console (message lines then the stop line) and in the
// log the run kept; the inputs as they were; every file the run created a log or empty, and
// none of them holding NaN or Infinity; and no forward calculation begun.
void expect_refused(const ProgramRun& r, const Lines& lines, const std::map<std::string, std::string>& before) {
    EXPECT_EQ(r.status, 1);
    ASSERT_FALSE(lines.empty());
    Lines message = {"  "};  // the blank line that opens every stop block
    message.insert(message.end(), lines.begin(), lines.end());
    EXPECT_EQ(tail(r.console, message.size()), message) << "first message line: " << lines[0];
    EXPECT_FALSE(contains(r.console, "  Begin forward calculation for active model ..."));
    const auto after = files_here();
    for (const auto& [name, bytes] : before) {
        ASSERT_TRUE(after.count(name)) << name;
        EXPECT_EQ(after.at(name), bytes) << "input changed: " << name;
    }
    for (const auto& [name, bytes] : after) {
        if (before.count(name)) continue;
        EXPECT_FALSE(holds_non_finite(bytes)) << name;
        if (!is_log(name)) {
            EXPECT_TRUE(bytes.empty()) << "written: " << name;
        }
    }
    Lines log = read_file(fs::exists("out.mod.LOG") ? "out.mod.LOG" : "TOVO.LOG");
    for (auto& l : log) l.erase(l.find_last_not_of(' ') + 1);  // the copied lines are padded
    Lines want = message;
    for (auto& l : want) l.erase(l.find_last_not_of(' ') + 1);
    EXPECT_EQ(tail(log, want.size()), want);
}

// The fixture's data as a plain data file (no parameter file): positions and one value.
void plain_data(Fixture& f) {
    f.control[6] = "data.xyz";
    f.par.clear();
    f.data = {"/ X Y Z RLZ", "1050 5050 300 1.5", "1150 5050 300 2.5"};
}

// Nothing to model: the primary field needs a transmitter. A forward run once reported its
// background-only misfit as complete and an inversion ended abnormally; both stop now,
// naming the files, before the first forward calculation.
TEST(KalvorRefusedRuns, NoTransmitterDefined) {
    const Lines plain = {" **** No transmitter defined in data file: data.xyz", " **** STOP called from MAIN"};
    const Lines noLoops = {" **** No transmitter defined in parameter file: data.par", "      data file: data.xyz",
                           " **** STOP called from MAIN"};
    struct Case {
        const char* what;
        std::function<void(Fixture&)> edit;
        Lines message;
    };
    const std::vector<Case> cases = {
        {"a plain data file, forward run", plain_data, plain},
        {"a plain data file, inversion",
         [](Fixture& f) {
             plain_data(f);
             f.control[4] = "5 0.5";
         },
         plain},
        {"a loop-definition parameter file whose data file holds no loop block, forward run",
         [](Fixture& f) { f.data = {"/ X Y Z RLZ RLZE", "Line 1", "1050 5050 300 1.5 0.1", "1150 5050 300 2.5 0.2"}; },
         noLoops},
        {"the same, inversion",
         [](Fixture& f) {
             f.data = {"/ X Y Z RLZ RLZE", "Line 1", "1050 5050 300 1.5 0.1", "1150 5050 300 2.5 0.2"};
             f.control[4] = "5 0.5";
         },
         noLoops},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WorkFolder dir;
        Fixture fx;
        c.edit(fx);
        fx.write();
        const auto before = files_here();
        const ProgramRun r = run_kalvor({"run.ctl"});
        expect_refused(r, c.message, before);
    }
}

// Every file a run writes is a file of its own: not another of its outputs (by name, or
// through a link) and not an input that only some modes read; a name holding a control
// character is refused. Each clash stops before anything is opened for writing.
TEST(KalvorRefusedRuns, FilesTheRunWritesAreDistinct) {
    const auto clash = [](const std::string& later, const std::string& earlier) {
        return Lines{" **** Output file would overwrite another output file: " + later,
                     "      other output file: " + earlier, " **** STOP called ****"};
    };
    const auto badRecord = [](const char* record) {
        return Lines{std::string(" **** Bad file name in control record           ") + record +
                         " : it holds a control character",
                     "      control file: run.ctl", " **** STOP called ****"};
    };
    const Lines airborne = {"#KALV#", "data.xyz", "7", "1", "4 RLZ", "5 CLX", "6 CLY", "7 CLZ"};
    struct Case {
        const char* what;
        std::function<void(Fixture&)> edit;
        Lines message;  // empty: no clash in this mode, the run ends normally
    };
    const std::vector<Case> cases = {
        {"the output model is the time-constant file", [](Fixture& f) { f.control[7] = "TIME_CONST.TMP"; },
         clash("TIME_CONST.TMP", "TIME_CONST.TMP")},
        {"the output model's log is the start log", [](Fixture& f) { f.control[7] = "TOVO"; },
         clash("TOVO.LOG", "TOVO.LOG")},
        {"the output model is the file the forward passes open", [](Fixture& f) { f.control[7] = "DUMP.DAT"; },
         clash("DUMP.DAT", "DUMP.DAT")},
        {"statistical inversion: the output model is the fixed-cell file",
         [](Fixture& f) {
             f.control[1] = "0 1 99";
             f.control[4] = "5 0.5";
             f.control[7] = "FIXED_CELL.LK";
         },
         clash("FIXED_CELL.LK", "FIXED_CELL.LK")},
        {"the output model's working file is the time-constant file", [](Fixture& f) { f.control[7] = "TIME_CONST"; },
         clash("TIME_CONST.TMP", "TIME_CONST.TMP (the working file of TIME_CONST)")},
        {"the model read is the output model's working file",
         [](Fixture& f) {
             f.control[3] = "out.mod.TMP";
             write_file("out.mod.TMP", f.model);
         },
         {" **** Output file would overwrite an input file: out.mod.TMP", "      input file: out.mod.TMP",
          " **** STOP called ****"}},
        {"the data file is the factor file's working file",
         [](Fixture& f) {
             plain_data(f);
             f.control[6] = "out.mod.DMF.TMP";
             write_file("out.mod.DMF.TMP", f.data);
         },
         {" **** Output file would overwrite an input file: out.mod.DMF.TMP", "      input file: out.mod.DMF.TMP",
          " **** STOP called ****"}},
        {"the factor file is the output model through a link",
         [](Fixture&) { fs::create_symlink("out.mod", "out.mod.DMF"); }, clash("out.mod.DMF", "out.mod")},
        {"airborne data: the output model is the resampled data file",
         [&](Fixture& f) {
             f.par = airborne;
             f.control[7] = "RESAMPLED_AEM.DAT";
         },
         clash("RESAMPLED_AEM.DAT", "RESAMPLED_AEM.DAT")},
        {"subset inversion: the output model is the all-data file it reads",
         [](Fixture& f) {
             f.control[1] = "0 1 1.3";
             f.control[4] = "5 0.5";
             f.control[7] = "TOVO_ALL.DAT";
             write_file("TOVO_ALL.DAT", {"2 2 1", "the full data of an earlier run"});
         },
         {" **** Output file would overwrite an input file: TOVO_ALL.DAT", "      input file: TOVO_ALL.DAT",
          " **** STOP called ****"}},
        {"a NUL in the output model's name", [](Fixture& f) { f.control[7] = std::string("out.mod\0x", 9); },
         badRecord("8")},
        {"a tab in the model's name", [](Fixture& f) { f.control[3] = "model\t.mod"; }, badRecord("4")},
        {"a NUL in the data file name of the parameter file",
         [](Fixture& f) { f.par[1] = std::string("data.xyz\0x", 10); },
         {" **** Bad data file name in parameter file: it holds a control character",
          "      parameter file: data.par", " **** STOP called ****"}},
        // Ground loop data are never resampled, and only statistical inversion keeps fixed cells.
        {"ground data: the output model named as the resampled data file",
         [](Fixture& f) { f.control[7] = "RESAMPLED_AEM.DAT"; }, {}},
        {"a forward run: the output model named as the fixed-cell file",
         [](Fixture& f) { f.control[7] = "FIXED_CELL.LK"; }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WorkFolder dir;
        Fixture fx;
        c.edit(fx);
        fx.write();
        const auto before = files_here();
        const ProgramRun r = run_kalvor({"run.ctl"});
        if (!c.message.empty()) {
            expect_refused(r, c.message, before);
            continue;
        }
        ASSERT_EQ(r.status, 0) << (r.console.empty() ? "" : r.console.back());
        const Lines model = read_file(fx.control[7]);
        ASSERT_FALSE(model.empty());
        EXPECT_EQ(model[0], "#KALVOR#");
        EXPECT_TRUE(has_prefix(model, " DC_SHIFT"));
        for (const auto& [name, bytes] : files_here()) EXPECT_FALSE(holds_non_finite(bytes)) << name;
    }
}

}  // namespace
}  // namespace kalvor_driver_test
