/*
 * Prepares a run before any data is read: it prints the banner and usage, chooses the parameter
 * file from the command line or the console, derives and opens the log, and prints the closing
 * lines. open_parameter_file fills PARFILE, IDOT and VIEWERLAUNCH in DRIVER_STATE. open_log then
 * builds LOGFILE from PARFILE, so the parameter file must be chosen before the log is opened.
 * check_log reports write failures that the log has recorded since it was opened.
 */
#include "sorvane/driver/start_up.hpp"

#include <cerrno>
#include <filesystem>

#include "common/fortran_io/free_form.hpp"
#include "common/text/console_lines.hpp"
#include "common/text/file_names.hpp"
#include "common/text/stop_on_error.hpp"
#include "common/text/text_basics.hpp"
#include "sorvane/output/input_clash.hpp"

namespace sorvane::driver {

using common::fio::RecordSource;
using common::text::say;
using common::text::sayAll;
using common::text::stopWith;
using common::text::trim_right;

namespace {

// An empty name is refused without asking the filesystem. The error_code overload keeps a
// filesystem error from throwing, so such an error counts as "does not exist".
bool file_exists(const std::string& name) {
    std::error_code ec;
    return !name.empty() && std::filesystem::exists(name, ec);
}

}  // namespace

void print_banner(common::IoContext& ctx, const DRIVER_STATE& st) {
    sayAll(ctx, {std::string(64, '-'), "", std::string("Sorvane, version ") + VERSION,
                 "build date " + st.COMPILEDATECHAR, "build time " + st.COMPILETIMECHAR, std::string(33, '=')});
}

void print_usage(common::IoContext& ctx) {
    sayAll(ctx, {"", "-------------------", "command line usage;", "SORVANE <PAR_file>", "-------------------", ""});
}

// The search starts after the last separator, so a dot in a folder name is ignored. For example,
// "run/job.v2.PAR" has its separator at index 3, its first dot at index 7, and returns 8;
// "dir.x/job" returns 0.
int first_dot_of_name(std::string_view name) {
    const std::size_t sep = name.find_last_of("/\\");
    const std::size_t from = sep == std::string_view::npos ? 0 : sep + 1;
    const std::size_t dot = name.find('.', from);
    return dot == std::string_view::npos ? 0 : int(dot) + 1;
}

void OPENOLDFILEMOD(common::IoContext& ctx, std::optional<RecordSource>& unit, std::string_view DEFAULTNAME,
                    std::string_view PROMPT, std::string& FNAME) {
    std::string name;
    for (;;) {
        common::writePrompt(ctx, " " + std::string(PROMPT) + " [" + std::string(DEFAULTNAME) + "] :");
        std::optional<std::string> reply = ctx.readLine ? ctx.readLine() : std::nullopt;
        // No reply can ever come: asking again would never end.
        if (!reply)
            stopWith(ctx, {"", ">>>>> ERROR: end of console input: no parameter file name given", ""});
        name = *reply;
        // A reply whose first 10 characters are blank selects the default name.
        if (name.find_first_not_of(' ') >= 10 || name.find_first_not_of(' ') == std::string::npos) {
            // A short reply is padded with blanks so the default can overwrite its first
            // characters; an empty reply becomes exactly DEFAULTNAME.
            if (name.size() < DEFAULTNAME.size()) name.resize(DEFAULTNAME.size(), ' ');
            name.replace(0, DEFAULTNAME.size(), DEFAULTNAME);
        }
        // Trailing blanks are trimmed, otherwise the existence check would look for a name ending
        // in spaces.
        name = std::string(trim_right(name));
        if (file_exists(name)) break;
        say(ctx, ">>>>>> File does not exist - please try again.");
    }
    // errno is cleared so that a value left by an earlier call is not reported. When the open
    // fails without setting errno, the reported status is 1.
    errno = 0;
    unit = RecordSource::openOld(name);
    if (!unit) {
        const int status = errno != 0 ? errno : 1;
        ctx.console.line(common::fio::freeLine(">>>>> IOSTAT error", status, " opening file."));
        common::text::STOPONERROR(ctx);
    }
    FNAME = name;
}

RecordSource open_parameter_file(common::IoContext& ctx, const std::vector<std::string>& args, DRIVER_STATE& st) {
    st.VIEWERLAUNCH = false;
    // pending makes the command-line argument get exactly one try; after that, every further pass
    // of the loop goes to the console prompt.
    bool pending = !args.empty();
    std::string CMDARG = pending ? args[0] : std::string();
    // With "tarsel" as the first argument, the second argument names the parameter file. It must
    // exist, and a missing dot stops the run instead of falling back to the prompt.
    if (trim_right(CMDARG) == "tarsel") {
        st.PARFILE = args.size() > 1 ? std::string(trim_right(args[1])) : std::string();
        if (!file_exists(st.PARFILE)) {
            ctx.console.line(" Error: cannot find PAR file " + st.PARFILE);
            stopWith(ctx, {"", "Sorvane stopped!", ""});
        }
        st.VIEWERLAUNCH = true;
        CMDARG = st.PARFILE;
    }

    std::optional<RecordSource> unit;
    for (;;) {
        if (pending) {
            pending = false;
            st.PARFILE = std::string(trim_right(CMDARG));
            st.IDOT = first_dot_of_name(st.PARFILE);
            if (st.IDOT == 0 && st.VIEWERLAUNCH)
                stopWith(ctx, {"Error: no DOT in command line param filename",
                               "Check AEM parameter filename - leaving now ...", "Sorvane stopped!", ""});
            unit = RecordSource::openOld(st.PARFILE);
            if (!unit) {
                sayAll(ctx, {">>>>> ERROR opening parameter file given on command line (" + st.PARFILE + ").",
                             "      TRY AGAIN interactively, or <ctrl-C> to end.", ""});
                continue;
            }
            if (st.VIEWERLAUNCH) break;
            // Outside a viewer launch, a dot-less name is opened first and only then rejected, so
            // the user is sent on to the prompt.
            if (st.IDOT == 0) {
                sayAll(ctx, {">>>>> ERROR: no DOT in command line param filename.",
                             "      TRY AGAIN interactively, or <ctrl-C> to end."});
                continue;
            }
            say(ctx, "Using PARAM FILE from command line: " + st.PARFILE);
            break;
        }
        // The prompt repeats until the name contains a dot; a unit opened on a dot-less name is
        // replaced on the next pass.
        OPENOLDFILEMOD(ctx, unit, "DATA.PAR", "Input PARAM file", st.PARFILE);
        st.IDOT = first_dot_of_name(st.PARFILE);
        if (st.IDOT != 0) break;
        say(ctx, "Try again - you must use a DOT in the filename.");
    }
    // unit always holds a value here: each break follows a successful open, and OPENOLDFILEMOD
    // either opens a file or stops the run.
    return std::move(*unit);
}

std::string log_file_name(std::string_view PARFILE) { return common::text::GETOUTFILE(PARFILE, ".LOG"); }

void open_log(common::IoContext& ctx, common::FileSink& log, DRIVER_STATE& st, const std::string& dataFile) {
    st.LOGFILE = log_file_name(st.PARFILE);
    // An input named like the log (a parameter file x.LOG, a data file job.LOG) is never
    // rewritten: the block names the input too.
    output::refuse_clash(ctx, output::LOG_REFUSAL, st.LOGFILE, {st.PARFILE, dataFile});
    if (!log.open(st.LOGFILE)) stopWith(ctx, {std::string(output::LOG_REFUSAL) + st.LOGFILE, "Sorvane stopped!", ""});
}

void check_log(common::IoContext& ctx, common::FileSink& log, const DRIVER_STATE& st, bool close) {
    // Closing happens first so that a failed close also shows in failed().
    if (close) log.close();
    if (log.failed()) output::stop_write_failed(ctx, st.LOGFILE);
    common::checkConsole(ctx);
}

void print_end_lines(common::IoContext& ctx, const DRIVER_STATE& st) {
    if (st.VIEWERLAUNCH) sayAll(ctx, {"", "", "Moments file successfully created!"});
    sayAll(ctx, {"", "======================= end ========================", ""});
}

}  // namespace sorvane::driver
