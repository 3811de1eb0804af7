#include "pelgrin/driver/survey_lines.hpp"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <optional>

#include "common/fortran_io/fio.hpp"
#include "common/text/missing_value.hpp"
#include "pelgrin/driver/working_files.hpp"
#include "pelgrin/output/console_lines.hpp"

namespace pelgrin::driver {

namespace fio = common::fio;
using console::say;

// Every array gets n rows, so later 1-based access up to n stays in range.
void SURVEY_LINES::create(int n) {
    const double nan = common::text::SETNAN();
    for (auto* a : {&LINESTARTEAST, &LINESTARTNORTH, &LINESTARTLEVEL, &LINEENDEAST, &LINEENDNORTH, &LINEENDLEVEL,
                    &LINEBEARINGDEG})
        a->resize(n, nan);
    LINEINDEX.resize(n, -999999);
    LINENAME.resize(n, "noname");
    LINEKEEP.resize(n, 1);
    LINEPROXYSTNMIN.resize(n, 999999);
    LINEPROXYSTNMAX.resize(n, -999999);
    LINEPROXYSTNCOUNT.resize(n, 0);
}

void ANNOUNCE_PROCESSING(common::IoContext& ctx) {
    say(ctx, "...processing data...");
    say(ctx, "");
}

void REPORT_LINE_COUNT(common::IoContext& ctx, bool MULTILINE_YN, int MULTILINECOUNT) {
    if (!MULTILINE_YN) return;
    ctx.console.line(fio::freeLine("Number of survey lines in file:", MULTILINECOUNT));
    say(ctx, "");
}

namespace {

// This trims blanks and tabs; ltrim below drops leading blanks only.
std::string rtrim(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t')) --n;
    return std::string(s.substr(0, n));
}

std::string ltrim(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    return std::string(s.substr(i));
}

fio::RecordSource open_old(common::IoContext& ctx, const std::string& name) {
    // errno is cleared first so a stale value is not reported; when the open leaves it at 0, code
    // 2 is passed on instead.
    errno = 0;
    auto src = fio::RecordSource::openOld(name);
    if (!src) stop_working_file(ctx, name, errno != 0 ? errno : 2);
    return std::move(*src);
}

[[noreturn]] void stop_line_statistics(common::IoContext& ctx) {
    console::stopWith(ctx, {"", ">>>>> ERROR (Pelgrin):", "      Error reading line start/end stats into arrays.",
                            "      This could be either;", "      - a problem with a LINE header record in the data.",
                            "      - a programming error.", "",
                            "      Check that LINE headers include the colon, for example \"LINE:8500\"",
                            "      and if the error still occurs contact Brenwick Geophysics.", "", "Leaving now...",
                            ""});
}

// Column just after the n-th blank-separated item of a record (0-based), or npos.
std::size_t after_item(std::string_view rec, int n) {
    // Blanks, tabs and commas all separate items: "1 2 3 name" with n=3 gives 5, the blank before
    // "name", and fewer than n items gives npos.
    std::size_t i = 0;
    for (int k = 0; k < n; ++k) {
        while (i < rec.size() && (rec[i] == ' ' || rec[i] == '\t' || rec[i] == ',')) ++i;
        if (i >= rec.size()) return std::string_view::npos;
        while (i < rec.size() && rec[i] != ' ' && rec[i] != '\t' && rec[i] != ',') ++i;
    }
    return i;
}

// Difference of two bearings as an angle in [0, 180]; NaN when either is NaN.
double bearing_difference(double a, double b) {
    // 10 and 350 give 340, folded to 20; 0 and 180 give 180. A NaN stays NaN, and NaN > 2.5 is
    // false.
    double d = std::fmod(std::fabs(a - b), 360.0);
    if (d > 180.0) d = 360.0 - d;
    return d;
}

}  // namespace

void READ_SURVEY_LINES(common::IoContext& ctx, int MULTILINECOUNT, bool MULTILINE_YN, SURVEY_LINES& L,
                       double& FIRSTLINELENGTH) {
    // A multi-line header without any LINE record leaves no line 1 to measure.
    if (MULTILINECOUNT < 1) stop_line_statistics(ctx);
    const int n = MULTILINECOUNT;
    L.create(n);

    {
        fio::RecordSource src = open_old(ctx, ENDPOINTS_NAME);
        std::string rec;
        // The three heading records are skipped without checking their read status.
        for (int k = 0; k < 3; ++k) src.read(rec);
        for (int i = 1; i <= n; ++i) {
            if (src.read(rec) != fio::Ok) stop_line_statistics(ctx);
            double v[7];
            int32_t index = 0;
            if (fio::listRead(std::string_view(rec), v[0], v[1], v[2], v[3], v[4], v[5], v[6], index) != fio::Ok)
                stop_line_statistics(ctx);
            L.LINESTARTEAST(i) = v[0];
            L.LINESTARTNORTH(i) = v[1];
            L.LINESTARTLEVEL(i) = v[2];
            L.LINEENDEAST(i) = v[3];
            L.LINEENDNORTH(i) = v[4];
            L.LINEENDLEVEL(i) = v[5];
            L.LINEBEARINGDEG(i) = v[6];
            L.LINEINDEX(i) = index;
            // The name follows the eight numbers (column 81 on in the fixed layout, so it
            // begins with the writer's blank; later when a number was written wider).
            const std::size_t end = after_item(rec, 8);
            L.LINENAME(i) = end == std::string_view::npos ? std::string() : rtrim(std::string_view(rec).substr(end));
            // A row whose stored index differs from its position stops the run, so later code may
            // use row and line number interchangeably.
            if (L.LINEINDEX(i) != i) {
                console::stopWith(ctx, {"", ">>>>> ERROR - survey line index calculation:",
                                        "      A programming error may have occurred when",
                                        "      determining survey line statistics.", "", "Leaving now...", "", "",
                                        ""});
            }
            // A line surveyed in the opposite direction is rejected too; a NaN bearing keeps.
            if (bearing_difference(L.LINEBEARINGDEG(i), L.LINEBEARINGDEG(1)) > 2.5) L.LINEKEEP(i) = 0;
        }
    }

    // FIRSTLINELENGTH is horizontal only, unlike the downhole length in the geometry step.
    FIRSTLINELENGTH = std::sqrt(std::pow(L.LINEENDNORTH(1) - L.LINESTARTNORTH(1), 2) +
                                std::pow(L.LINEENDEAST(1) - L.LINESTARTEAST(1), 2));

    {
        fio::RecordSource out = open_working_file(ctx, LINE_REJECT_FLAGS_NAME);
        out.write("LineIndex  LineKeep  Azimuth  Line/Hole_Name");
        out.write("--------- --------- --------- -------------->");
        for (int i = 1; i <= n; ++i) {
            const std::string name = rtrim(L.LINENAME(i));
            // Leading blanks are dropped and the name padded back to its trimmed width, so it is
            // left-aligned without changing the column width.
            std::string adjusted = ltrim(name);
            adjusted.resize(name.size(), ' ');
            out.write(fio::formatLine(fio::Overflow::Separate, "(2(I8,2X),F7.2,3X,A)", L.LINEINDEX(i), L.LINEKEEP(i),
                                      L.LINEBEARINGDEG(i), adjusted));
        }
        flush_working_file(ctx, out, LINE_REJECT_FLAGS_NAME, true);
    }

    {
        fio::RecordSource src = open_old(ctx, PROXYLIST_NAME);
        std::string rec;
        src.read(rec);
        // A range restarts whenever the index changes, so each line's records must be contiguous;
        // a return to an earlier index resets its range.
        int CURRENTLINE = -99999;
        while (src.read(rec) == fio::Ok) {
            int32_t LINEINDEXREAD = 0, PROXYSTNREAD = 0;
            double e = 0.0, nn = 0.0, z = 0.0;
            // Records that do not read as index, three coordinates and station are skipped.
            if (fio::listRead(std::string_view(rec), LINEINDEXREAD, e, nn, z, PROXYSTNREAD) != fio::Ok) continue;
            // Readings outside every line (index 0 before the first LINE record) take no part.
            if (LINEINDEXREAD < 1 || LINEINDEXREAD > n) continue;
            if (LINEINDEXREAD != CURRENTLINE) {
                CURRENTLINE = LINEINDEXREAD;
                L.LINEPROXYSTNMIN(CURRENTLINE) = PROXYSTNREAD;
                L.LINEPROXYSTNMAX(CURRENTLINE) = PROXYSTNREAD;
            } else if (PROXYSTNREAD < L.LINEPROXYSTNMIN(CURRENTLINE)) {
                L.LINEPROXYSTNMIN(CURRENTLINE) = PROXYSTNREAD;
            } else if (PROXYSTNREAD > L.LINEPROXYSTNMAX(CURRENTLINE)) {
                L.LINEPROXYSTNMAX(CURRENTLINE) = PROXYSTNREAD;
            }
        }
    }

    {
        fio::RecordSource out = open_working_file(ctx, LINE_STATIONS_COUNT_NAME);
        out.write("LineIndex  Unique Stations Line/Hole_Name");
        out.write("--------- ---------------- -------------->");
        for (int i = 1; i <= n; ++i) {
            // Proxy stations 3 to 14 give 12. A line with no readings keeps its start values, and
            // so a count below 1.
            L.LINEPROXYSTNCOUNT(i) = L.LINEPROXYSTNMAX(i) - L.LINEPROXYSTNMIN(i) + 1;
            // A single-line file reports index 1 whatever the row.
            out.write(fio::formatLine(fio::Overflow::Separate, "(I8,2X,I15,2X,A)", MULTILINE_YN ? L.LINEINDEX(i) : 1,
                                      L.LINEPROXYSTNCOUNT(i), rtrim(L.LINENAME(i))));
        }
        flush_working_file(ctx, out, LINE_STATIONS_COUNT_NAME, true);
    }
}

}  // namespace pelgrin::driver
