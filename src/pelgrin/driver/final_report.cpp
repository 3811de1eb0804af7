/*
 * Prints the closing console report of a conversion, unless SUPPRESSINFO is set. Which explanation
 * appears depends on two things: whether a station column exists, and whether its named-station
 * count matches the proxy-station count. Both explanatory branches end the same way. Each prints
 * the E/N/RL tolerances through tolerance_lines, then the shared GPS_LINES text, then advice. The
 * success lines, input and output file names and a dashed rule always close a report that is not
 * suppressed.
 */
#include "pelgrin/driver/final_report.hpp"

#include <string_view>
#include <vector>

#include "common/fortran_io/fio.hpp"
#include "common/text/file_names.hpp"
#include "common/text/text_basics.hpp"
#include "pelgrin/output/console_lines.hpp"

namespace pelgrin::driver {

namespace fio = common::fio;
using console::say;
using console::sayAll;

namespace {

// Trims the right side, then the left, and copies the result so it can be joined to other strings.
std::string trim(std::string_view s) { return std::string(common::text::trim_left(common::text::trim_right(s))); }

// Shared by both explanatory branches. F8.1 shows each tolerance with one decimal, right-aligned
// in 8 columns; for example, 1.0 prints as "     1.0".
void tolerance_lines(common::IoContext& ctx, double TOLE, double TOLN, double TOLRL) {
    ctx.console.line(
        fio::formatLine("(A)", "               (default 1m, and can be modified using command line parameters)"));
    ctx.console.line(fio::formatLine("(A,F8.1)", "               E  : ", TOLE));
    ctx.console.line(fio::formatLine("(A,F8.1)", "               N  : ", TOLN));
    ctx.console.line(fio::formatLine("(A,F8.1)", "               RL : ", TOLRL));
}

// Printed right after the tolerance lines in both branches, so the GPS example follows the
// tolerance values it refers to.
const std::vector<std::string> GPS_LINES = {
    "             For example, coordinates could be read using GPS positioning with",
    "             repeat readings being assigned slightly different coordinates.",
    "             The tolerance settings need to be large enough to encompass all",
    "             such repeat readings at a given physical station. HOWEVER they",
    "             should not be so large as to accidentally encompass other readings",
    "             from adjacent physical stations."};

}  // namespace

void FINAL_REPORT(common::IoContext& ctx, bool SUPPRESSINFO, bool COLUMNPRESENTSTATION_YN,
                  const std::string& STATIONCOLUMNNAME, int NAMEDSTATIONCOUNT, int NSTATIONSOUT, double TOLE,
                  double TOLN, double TOLRL, const std::string& INFILE, const std::string& OUTFILE) {
    // Quiet mode skips everything, including the success message and the file names.
    if (SUPPRESSINFO) return;
    // If a station column is present but its count equals NSTATIONSOUT, neither branch runs and
    // only the success lines follow.
    if (COLUMNPRESENTSTATION_YN && NAMEDSTATIONCOUNT != NSTATIONSOUT) {
        say(ctx, "");
        say(ctx, ">>>>> INFO : Station data column \"" + trim(STATIONCOLUMNNAME) + "\" is present.");
        // List-directed output, so the counts' spacing comes from freeLine rather than from a
        // fixed width.
        ctx.console.line(fio::freeLine("             Count of named stations on input  : ", NAMEDSTATIONCOUNT));
        ctx.console.line(fio::freeLine("             Count of proxy stations on output : ", NSTATIONSOUT));
        sayAll(ctx, {"             ", "             Why do these counts differ ?", "             ",
                     "          1. One possibility is that there are fewer components present at some",
                     "             stations than at others. Those stations with fewer components will",
                     "             not be processed so won't be included in the output moments file.",
                     "             ",
                     "          2. Some TEM files don't have a station data column, or some files may",
                     "             re-use the same set of station numbers on different survey Lines.",
                     "             To cater for this possibility Pelgrin calculates a new and always ",
                     "             unique \"proxy\" station number based on unique E,N,RL locations.",
                     "             ",
                     "             Different readings lying within the following tolerances of each",
                     "             other will have been treated as the same \"proxy\" station;"});
        tolerance_lines(ctx, TOLE, TOLN, TOLRL);
        sayAll(ctx, GPS_LINES);
        sayAll(ctx, {"             ", "          If you suspect some stations have been completely lost on output",
                     "          you should check the TEM file coordinates and the tolerances.",
                     "          Also check that the Station or Reading numbering is sensible.", ""});
    } else if (!COLUMNPRESENTSTATION_YN) {
        // If there is no station column, every output station is a proxy, so no counts are
        // compared.
        sayAll(ctx, {"", ">>>>> INFO : No station name column found.", "             ",
                     "             Pelgrin has calculated unique \"proxy\" station numbers based on",
                     "             unique E,N,RL locations.", "             ",
                     "             Different readings lying within the following tolerances of each",
                     "             other have been treated as the same \"proxy\" station;"});
        tolerance_lines(ctx, TOLE, TOLN, TOLRL);
        sayAll(ctx, GPS_LINES);
        sayAll(ctx, {"             ", "             If you suspect some stations have been completely lost on output",
                     "             you should check the TEM file coordinates and the tolerances.",
                     "             Also check that the Station or Reading numbering is sensible.", ""});
    }
    // Reached by every non-suppressed call, whichever explanation, if any, was printed.
    sayAll(ctx, {"", "Successfully processed;"});
    // Only the trimmed GETFILENAME result of each path is shown.
    say(ctx, " in: " + trim(common::text::GETFILENAME(INFILE)));
    say(ctx, "out: " + trim(common::text::GETFILENAME(OUTFILE)));
    // A 64-dash rule between blank lines ends the report.
    sayAll(ctx, {"", std::string(64, '-'), ""});
}

}  // namespace pelgrin::driver
