/*
 * Scans the data file once, in two stages. A search stage finds the first data record whose line
 * and position lie in the windows; a scan stage then sums altitudes, detects line changes and
 * hands each finished line to the geometry helpers. Line numbers come from line records, which set
 * LINEREC once seen, or else from the ILINE column. XQ and YQ hold the first point of the current
 * line and X1 and Y1 its latest selected point. A bad word stops the run during the search but
 * only skips the record during the scan.
 */
#include "sorvane/passes/data_pass_1.hpp"

#include "common/fortran_io/edit_format.hpp"
#include "common/fortran_io/free_form.hpp"
#include "common/text/console_lines.hpp"
#include "common/text/stop_on_error.hpp"

namespace sorvane::passes {

using common::fio::freeLine;
using common::text::say;
using common::text::sayAll;
using common::text::stopWith;

namespace {

bool in_window(const parameters::AEM_PARAMETERS& P, int LINE, double X, double Y) {
    // The line range is tested first; the position test is the two-coordinate in_window.
    return LINE >= P.LMIN && LINE <= P.LMAX && passes::in_window(P, X, Y);
}

// Adds the altitudes of a selected record; a missing altitude is not summed.
void add_altitudes(const parameters::AEM_PARAMETERS& P, const DATA_RECORD& r, SURVEY_GEOMETRY& geo) {
    // Every selected record counts in NUMTXALT, but NALT and NRXALT count only values that are
    // present, so the counts differ by the missing altitudes.
    ++geo.NUMTXALT;
    if (P.IALT >= 1 && !is_missing(r.VAL(P.IALT))) {
        geo.ALTSUM += r.VAL(P.IALT);
        ++geo.NALT;
    }
    if (P.IRXALT >= 1 && !is_missing(r.VAL(P.IRXALT))) {
        geo.RXALTSUM += r.VAL(P.IRXALT);
        ++geo.NRXALT;
    }
}

// A word that is not a number before the first record in range stops the run.
[[noreturn]] void search_read_error(common::IoContext& ctx, int column) {
    // The message goes to the console only before STOPONERROR.
    ctx.console.line("");
    ctx.console.line(common::fio::formatLine("(A,I3)", ">>>>> ERROR: reading data from column", column));
    ctx.console.line("             Non-numeric characters in this column may have caused the error?");
    common::text::STOPONERROR(ctx);
}

void scan_read_error(common::IoContext& ctx, int LINE) {
    // Only reports; the scan goes on with the next record.
    sayAll(ctx, {"", common::text::freeText(">>>> ERROR reading data values: LINE =", LINE),
                 "     Attempt to read a numeric value from a non-numeric field", "     Check your data file:",
                 "     Perhaps just extra lines at the end of the file?",
                 "     Perhaps a comment line does not have a / in first column?", ""});
}

}  // namespace

void check_word_count(common::IoContext& ctx, const common::fio::StreamRecordReader& data, const DATA_RECORD& r) {
    // The message names the data file's record number and word count.
    if (r.NWORDS > parameters::MAXCOL)
        stopWith(ctx, {"", ">>>>> ERROR: record " + std::to_string(data.lastRecordNumber()) + " of data file " +
                               data.name() + " holds " + std::to_string(r.NWORDS) + " words; the limit is " +
                               std::to_string(parameters::MAXCOL) + ".",
                       "Sorvane stopped!", ""});
}

int line_record_or_stop(common::IoContext& ctx, const common::fio::StreamRecordReader& data, const DATA_RECORD& r,
                        int LINE) {
    // A line record without a line number would merge two lines.
    if (!line_record_number(r, LINE)) {
        // The second word is shown as the offending line number, or nothing when the record has a
        // single word.
        const std::string word = r.RECOUT.size() > 1 ? std::string(r.RECOUT[1]) : std::string();
        stopWith(ctx, {"", ">>>>> ERROR: line record " + std::to_string(data.lastRecordNumber()) + " of data file " +
                               data.name() + ": the line number \"" + word + "\" is not an integer.",
                       "Sorvane stopped!", ""});
    }
    // Returns LINE as line_record_number left it.
    return LINE;
}

void DATA_PASS_1(common::IoContext& ctx, common::fio::StreamRecordReader& data, parameters::AEM_PARAMETERS& P,
                 parameters::ROTATION_SETTINGS& ROT, output::MOMENT_FILE& mom, SURVEY_GEOMETRY& geo, bool& LINEREC,
                 DATA_RECORD& r) {
    say(ctx, "");
    say(ctx, "Scanning flightlines ............. (data pass 1)");
    LINEREC = false;
    bool COLONFLAG = false, SLASHWARNED = false;
    geo.LCOUNT = 1;
    int LINE = 0, LINEQ = 0;
    double X = 0, Y = 0, XQ = 0, YQ = 0, X1 = 0, Y1 = 0;
    std::string_view raw;
    // Pass 1 uses five columns; the words of the others are only checked (pass 2 refuses
    // the same records).
    const std::vector<char> wanted = column_flags(P, {P.ILINE, P.IX, P.IY, P.IALT, P.IRXALT});

    // Search stage: up to the first data record that passes the selection.
    bool found = false;
    while (data.read(raw) == common::fio::Ok) {
        const RecordKind kind = prepare_record(raw, r);
        // Blank and comment records are passed over silently; slash records below are warned about
        // only once.
        if (kind == RecordKind::Blank || kind == RecordKind::Comment) continue;
        if (kind == RecordKind::Slash) {
            if (!SLASHWARNED)
                sayAll(ctx, {"", ">>>> WARNING.", "     Record(s) detected that have a slash (/)",
                             "     in column 2 or beyond.", "     Skipping this record as it will cause errors.", ""});
            SLASHWARNED = true;
            continue;
        }
        check_word_count(ctx, data, r);
        // NVAR only grows, and later records are decoded up to the raised count.
        if (r.NWORDS > P.NVAR) {
            sayAll(ctx, {"", "****WARNING: number of columns not equal to specified NVAR in PAR file",
                         common::text::freeText("    NVAR re-set to ", r.NWORDS), ""});
            P.NVAR = r.NWORDS;
        }
        if (is_line_record(r)) {
            // A line record sets both the current and the first-record line and carries no data.
            LINE = LINEQ = line_record_or_stop(ctx, data, r, LINE);
            LINEREC = true;
            continue;
        }
        if (const int col = decode_wanted_values(r, P.NVAR, wanted)) search_read_error(ctx, col);
        if (r.colon) COLONFLAG = true;
        // Without line records the line comes from rounding the ILINE value, and a value that
        // fails to round stops the run.
        if (!LINEREC && !line_of_value(r.VAL(P.ILINE), LINEQ)) search_read_error(ctx, P.ILINE);
        // With line records, the number of the last line record applies to this data record.
        if (LINEREC) LINEQ = LINE;
        X = r.VAL(P.IX);
        Y = r.VAL(P.IY);
        if (in_window(P, LINEQ, X, Y)) {
            found = true;
            break;
        }
    }

    if (!found) {
        // Nothing to divide into lines: the summary without line-dependent records.
        sayAll(ctx, {"", ">>>>> WARNING: no data record of the data file lies in the line and coordinate",
                     "      windows of the parameter file (LMIN, LMAX, XMIN .. YMAX).", ""});
        // With nothing selected the line count is 0, and the summary is told that no line was
        // found.
        geo.LCOUNT = 0;
        say(ctx, common::text::freeText("Flightlines in specified min/max range :", geo.LCOUNT));
        end_of_pass_summary(ctx, mom, P, ROT, geo, false, COLONFLAG);
        return;
    }

    // The first record in range: the first point of the first line.
    XQ = X1 = X;
    YQ = Y1 = Y;
    // This record's altitudes are counted here because the scan starts after it.
    add_altitudes(P, r, geo);
    ctx.log.line(freeLine("First record in range:  LINEQ=", LINEQ, "  NVAR=", P.NVAR, "  XQ=", XQ, "  YQ=", YQ));

    // Scan stage.
    while (data.read(raw) == common::fio::Ok) {
        const RecordKind kind = prepare_record(raw, r);
        // In the scan, slash records are skipped without the warning.
        if (kind != RecordKind::Words) continue;
        check_word_count(ctx, data, r);
        if (is_line_record(r)) {
            LINE = line_record_or_stop(ctx, data, r, LINE);
            ctx.log.line(freeLine("First read, new line:  LINE=", LINE));
            LINEREC = true;
            continue;
        }
        // A bad word here only warns and drops the record.
        if (decode_wanted_values(r, P.NVAR, wanted) != 0) {
            scan_read_error(ctx, LINE);
            continue;
        }
        if (!LINEREC && !line_of_value(r.VAL(P.ILINE), LINE)) {
            scan_read_error(ctx, LINE);
            continue;
        }
        X = r.VAL(P.IX);
        Y = r.VAL(P.IY);
        // The first record of a line above LMAX ends the scan.
        if (LINE > P.LMAX) break;
        // A record outside the windows leaves X1 and Y1 unchanged.
        if (!in_window(P, LINE, X, Y)) continue;
        add_altitudes(P, r, geo);
        if (LINE != LINEQ) {
            ctx.log.line(freeLine("LCount=", geo.LCOUNT, "  IDEF=", ROT.IDEF));
            if (geo.LCOUNT == 1) first_line_step(ctx, mom, ROT, geo, XQ, YQ, X1, Y1);
            close_line(ROT, geo, LINEQ, XQ, YQ, X1, Y1);
            add_across_line_point(ROT, geo, XQ, YQ);
            add_across_line_point(ROT, geo, X, Y);
            // The check comes before the increment, so LCOUNT never exceeds MAXLINES.
            if (geo.LCOUNT >= MAXLINES)
                stopWith(ctx, {"", ">>>>> ERROR: more than " + std::to_string(MAXLINES) + " flight lines in data file " +
                                       data.name() + " (record " + std::to_string(data.lastRecordNumber()) +
                                       "); the limit is " + std::to_string(MAXLINES) + ".",
                               "Sorvane stopped!", ""});
            ++geo.LCOUNT;
            LINEQ = LINE;
            XQ = X;
            YQ = Y;
        }
        // Every selected record becomes the latest point of its line.
        X1 = X;
        Y1 = Y;
    }

    // The end of the scan. A single line with the bearing asked from the first line takes
    // the first-line step here, so that the header never claims the bearing -999.
    if (ROT.IDEF == 1 && !geo.firstLineDone) first_line_step(ctx, mom, ROT, geo, XQ, YQ, X1, Y1);
    // The last line has no following line change, so it is closed here.
    close_line(ROT, geo, LINEQ, XQ, YQ, X1, Y1);
    say(ctx, common::text::freeText("Flightlines in specified min/max range :", geo.LCOUNT));
    // True tells the summary that at least one line was found.
    end_of_pass_summary(ctx, mom, P, ROT, geo, true, COLONFLAG);
}

}  // namespace sorvane::passes
