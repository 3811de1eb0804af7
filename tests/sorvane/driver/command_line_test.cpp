// Start-up of Sorvane: the banner, the usage text, the choice of the parameter file from
// the command line or the console prompt, the log file, the end lines and the exit status.
#include "../support/sorvane_support.hpp"
#include "sorvane/driver/run.hpp"
#include "sorvane/driver/start_up.hpp"

using namespace sorvane_test;

namespace {

// A folder holding a complete parameter file job.par and its data file.
struct RunFolder {
    // Each RunFolder gets its own TempFolder. The table test builds one per case, so files written
    // by one run are not left behind for the next.
    TempFolder dir{"cmd"};
    RunFolder() {
        // job.par names its data file by the bare name data.xyz, so the data file is written
        // beside it.
        write_file(dir.path() / "data.xyz", complete_data_file());
        write_file(dir.path() / "job.par", complete_parameter_file("data.xyz"));
    }
    // Joins the console lines with a newline after each one, e.g. {"a","b"} gives "a\nb\n".
    // Expected pieces can then span several lines, as the table's pieces with embedded "\n" do.
    std::string console(const tem_test::ProgramRun& r) const {
        std::string s;
        for (const auto& l : r.console) s += l + "\n";
        return s;
    }
};

bool has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// The prompt has no newline of its own, so a message after a rejected reply follows it on the same
// console line, as the typed-names case expects.
const std::string kPrompt = " Input PARAM file [DATA.PAR] :";
// Only runs that end with status 0 print this line (checked at the end of each table case).
const std::string kEnd = " ======================= end ========================";

}  // namespace

// "tarsel" alone is a viewer launch with no parameter file name. The run must stop before any log
// file is opened.
TEST(SorvaneStartUp, BannerAndViewerLaunchWithoutFile) {
    common::StringSink out;
    common::FileSink log;
    common::IoContext ctx{out, log};
    const sorvane::driver::RUN_STAMP stamp{"Jan  5 2024", "09:08:07", "20240105"};
    EXPECT_THROW(sorvane::driver::run(ctx, log, {"tarsel"}, stamp), common::FatalStop);
    // The error line ends in a space because no file name follows it.
    EXPECT_EQ(out.lines(), withStop({" " + std::string(64, '-'), "", " Sorvane, version v3.7.2",
                                     " build date Jan  5 2024", " build time 09:08:07", " " + std::string(33, '='),
                                     " Error: cannot find PAR file ", "", " Sorvane stopped!", ""}));
    EXPECT_FALSE(log.isOpen());
}

// The results are the 1-based position of the first dot after the last '/' or '\\', or 0 if there
// is none. "./job.par" gives 6 (the dot after "job"), and "/data/run.v2/job" gives 0 because its
// only dot lies in a folder name.
TEST(SorvaneStartUp, FirstDotOfTheName) {
    using sorvane::driver::first_dot_of_name;
    EXPECT_EQ(first_dot_of_name("job.par"), 4);
    EXPECT_EQ(first_dot_of_name("./job.par"), 6);
    EXPECT_EQ(first_dot_of_name("survey.a.par"), 7);
    EXPECT_EQ(first_dot_of_name("/data/run.v2/job"), 0);
    EXPECT_EQ(first_dot_of_name("C:\\a.b\\job.x"), 11);
    EXPECT_EQ(first_dot_of_name("job"), 0);
}

// One table of runs of the built program with scripted console replies.
TEST(SorvaneStartUp, CommandLineAndPrompt) {
    // replies nullopt gives the run no console input; an empty string gives input that ends at
    // once, which the usage case turns into a stop with status 1.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::optional<std::string> replies;
        int status;
        std::vector<std::string> pieces;  // in this order on the console
        const char* log;                  // the log file that must exist, or ""
    } cases[] = {
        {"named file", {"job.par"}, std::nullopt, 0, {" Using PARAM FILE from command line: job.par", kEnd}, "job.LOG"},
        {"dotless existing name", {"nodot"}, std::string("job.par\n"), 0,
         {" >>>>> ERROR: no DOT in command line param filename.",
          "       TRY AGAIN interactively, or <ctrl-C> to end.\n" + kPrompt, kEnd},
         "job.LOG"},
        {"missing name", {"missing.par"}, std::string("\n"), 0,
         {" >>>>> ERROR opening parameter file given on command line (missing.par).",
          "       TRY AGAIN interactively, or <ctrl-C> to end.\n\n" + kPrompt, kEnd},
         "DATA.LOG"},
        {"no argument, typed names", {}, std::string("other.par\nnodot\n\n"), 0,
         {" command line usage;", kPrompt + " >>>>>> File does not exist - please try again.\n" + kPrompt +
                                      " Try again - you must use a DOT in the filename.\n" + kPrompt,
          kEnd},
         "DATA.LOG"},
        {"usage asked for", {"/?"}, std::string(""), 1,
         {" command line usage;", " >>>>> ERROR opening parameter file given on command line (/?).", kPrompt,
          " >>>>> ERROR: end of console input: no parameter file name given\n\n  \n Stopped on error"},
         ""},
        {"viewer launch", {"tarsel", "job.par"}, std::nullopt, 0,
         {"\n\n\n Moments file successfully created!\n\n" + kEnd}, "job.LOG"},
        {"viewer launch, no such file", {"tarsel", "none.par"}, std::nullopt, 1,
         {" Error: cannot find PAR file none.par\n\n Sorvane stopped!\n\n  \n Stopped on error"}, ""},
        {"viewer launch, dotless", {"tarsel", "nodot"}, std::nullopt, 1,
         {" Error: no DOT in command line param filename\n Check AEM parameter filename - leaving now ...\n Sorvane "
          "stopped!"},
         ""},
        {"TARSEL is a name", {"TARSEL", "job.par"}, std::string(""), 1,
         {" >>>>> ERROR opening parameter file given on command line (TARSEL).", kPrompt}, ""},
    };
    for (const auto& c : cases) {
        // DATA.PAR serves cases whose reply is empty, taking the default name. The dotless file
        // nodot exists so that dotless cases are refused for the missing dot, not for a missing
        // file.
        RunFolder f;
        write_file(f.dir.path() / "DATA.PAR", complete_parameter_file("data.xyz"));
        write_file(f.dir.path() / "nodot", complete_parameter_file("data.xyz"));
        const auto r = run_sorvane(f.dir.path(), c.args, c.replies);
        EXPECT_EQ(r.status, c.status) << c.name;
        const std::string text = f.console(r);
        std::size_t at = 0;
        // The pieces are searched in order, each one after the end of the previous match. A missed
        // piece leaves the position unchanged, so the later pieces are still checked.
        for (const auto& p : c.pieces) {
            const std::size_t found = text.find(p, at);
            EXPECT_NE(found, std::string::npos) << c.name << ": [" << p << "]\n" << text;
            if (found != std::string::npos) at = found + p.size();
        }
        // An empty log name ("" has '\0' first) means no log file is required.
        if (*c.log) {
            EXPECT_TRUE(fs::exists(f.dir.path() / c.log)) << c.name;
        }
        EXPECT_EQ(has(text, kEnd), c.status == 0) << c.name;
    }
}

// The log file cannot be made (its name is a folder), or would be the parameter file.
TEST(SorvaneStartUp, LogFileRefused) {
    {
        RunFolder f;
        // A folder named job.LOG makes opening the log for writing fail.
        fs::create_directories(f.dir.path() / "job.LOG");
        const auto r = run_sorvane(f.dir.path(), {"job.par"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(tail(r.console, 6), withStop({" Error: could not open the logfile for writing: job.LOG",
                                                " Sorvane stopped!", ""}));
    }
    {
        RunFolder f;
        // The log name is the parameter file's name up to its first dot plus ".LOG": job.par gives
        // job.LOG, and x.LOG gives x.LOG, the input itself. The run must refuse and leave its
        // bytes unchanged.
        write_file(f.dir.path() / "x.LOG", complete_parameter_file("data.xyz"));
        const std::string before = read_bytes(f.dir.path() / "x.LOG");
        const auto r = run_sorvane(f.dir.path(), {"x.LOG"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(tail(r.console, 7), withStop({" Error: could not open the logfile for writing: x.LOG",
                                                " That file is an input of this run: x.LOG", " Sorvane stopped!", ""}));
        EXPECT_EQ(read_bytes(f.dir.path() / "x.LOG"), before);
    }
    {  // A data file named like the log.
        // Here the data file takes the log's name; the refusal must keep its single record intact.
        RunFolder f;
        write_file(f.dir.path() / "job.LOG", {"/ the data"});
        write_file(f.dir.path() / "job.par", complete_parameter_file("job.LOG"));
        const auto r = run_sorvane(f.dir.path(), {"job.par"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(tail(r.console, 7), withStop({" Error: could not open the logfile for writing: job.LOG",
                                                " That file is an input of this run: job.LOG", " Sorvane stopped!", ""}));
        EXPECT_EQ(read_file(f.dir.path() / "job.LOG"), Lines{"/ the data"});
    }
}
