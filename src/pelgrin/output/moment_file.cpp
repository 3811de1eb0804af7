#include "pelgrin/output/moment_file.hpp"

#include <cmath>
#include <cstdio>
#include <vector>

#include "common/fortran_io/fio.hpp"
#include "common/text/text_basics.hpp"
#include "pelgrin/geometry/tx_header.hpp"
#include "pelgrin/output/console_lines.hpp"

namespace pelgrin::output {

namespace fio = common::fio;
using console::say;

namespace {

std::string rtrim(std::string_view s) { return std::string(common::text::trim_right(s)); }
std::string ltrim(std::string_view s) { return std::string(common::text::trim_left(s)); }

// The file whose open failed: the moment data file's working file, or the file itself when
// it is written in place.
[[noreturn]] void cannotWrite(common::IoContext& ctx, const std::string& file) {
    console::stopWith(ctx, {"ERROR (writePar@m_WriteFiles):", "Output file cannot be opened for writing",
                            "File: " + file, "Leaving now..."});
}

// A record or the close that fails (a full disk): the file is not whole. A file whole in its
// working file that could not replace the older one is kept there, and the message says so.
[[noreturn]] void writeFailed(common::IoContext& ctx, const std::string& OUTFILE,
                              const common::PublishedFileSink& out) {
    std::vector<std::string> lines = {"ERROR (writePar@m_WriteFiles):", "Error writing " + OUTFILE};
    if (out.kept()) lines.push_back(common::kept_working_file_text(out.file()));
    lines.push_back("Leaving now...");
    console::stopWith(ctx, lines);
}

// Nearest integer, halves away from zero, kept in double (no integer overflow).
double nint(double x) { return std::round(x); }

}  // namespace

std::string column_name_record(bool fourVertex, bool PRESENTX, bool PRESENTY, bool PRESENTZ) {
    auto rj = [](std::string_view t, std::size_t w) { return std::string(w - t.size(), ' ') + std::string(t); };
    std::string r;
    for (const char* n : {"RXX", "RXY", "RXZ"}) r += rj(n, 15) + "  ";
    const bool present[3] = {PRESENTX, PRESENTY, PRESENTZ};
    const char* const moment[3] = {"RLX", "RLY", "RLZ"};
    const char* const error[3] = {"RLXE", "RLYE", "RLZE"};
    for (int c = 0; c < 3; ++c)
        if (present[c]) r += rj(moment[c], 20) + "  ";
    if (fourVertex) {
        for (const char* axis : {"LX", "LY", "LZ"}) {
            for (int k = 1; k <= 4; ++k) r += rj(std::string(axis) + char('0' + k), 12);
            r += "   ";
        }
    }
    r += rj("PROXYSTN", 12);
    for (int c = 0; c < 3; ++c)
        if (present[c]) r += rj(error[c], 15) + "  ";
    return rtrim(r);
}

void WRITECOLINFO(common::LineSink& out, std::string_view OUTFMT, bool /*proxy*/, bool PRESENTX, bool PRESENTY,
                  bool PRESENTZ) {
    out.line(column_name_record(geometry::is_blank(OUTFMT), PRESENTX, PRESENTY, PRESENTZ));
}

namespace {

// Model extents of records 13 and 14: the data extents rounded outward to the line and
// station spacings, along the survey lines; -999.25 where they are not estimated.
struct MODEL_EXTENTS {
    double Emin = -999.25, Emax = -999.25, Nmin = -999.25, Nmax = -999.25;
    bool estimated = false;
    bool northSouth = false;  // lines along north without rotation
};

MODEL_EXTENTS model_extents(const HEADER_VIEW& hdr, const MOMENT_FILE_DATA& d, bool rotated) {
    MODEL_EXTENTS m;
    const double LSPAC = d.LSPAC, S = d.STATIONSPACING, D = 2.5 * LSPAC;
    enum class Lines { East, North, None } lines = Lines::None;
    // Extents divide by both spacings: without them no extents are estimated.
    if (LSPAC > 0.0 && S > 0.0) {
        const double L = d.FIRSTLINELENGTH;
        const double sn = std::fabs(std::sin(d.DECCOPY * M_PI / 180.0));
        const double cs = std::fabs(std::cos(d.DECCOPY * M_PI / 180.0));
        if (hdr.CONFIGURATION == "DH" || rotated) lines = Lines::East;
        else if (sn <= 0.3 && LSPAC / 3.0 > L * sn) lines = Lines::North;
        else if (cs <= 0.3 && LSPAC / 3.0 > L * cs) lines = Lines::East;
    }
    if (lines == Lines::None) return m;
    m.estimated = true;
    const double P = (nint(D / S) + 0.5) * S;
    if (lines == Lines::East) {
        m.Nmin = nint(d.NORTHMIN / LSPAC) * LSPAC - D;
        m.Nmax = nint(d.NORTHMAX / LSPAC) * LSPAC + D;
        m.Emin = nint(d.EASTMIN / S) * S - P;
        m.Emax = nint(d.EASTMAX / S) * S + P;
    } else {
        m.Emin = nint(d.EASTMIN / LSPAC) * LSPAC - D;
        m.Emax = nint(d.EASTMAX / LSPAC) * LSPAC + D;
        m.Nmin = nint(d.NORTHMIN / S) * S - P;
        m.Nmax = nint(d.NORTHMAX / S) * S + P;
        m.northSouth = true;
    }
    return m;
}

// A station value as the reader of the console knows it: a whole number without decimals.
std::string station_text(double v) {
    if (const auto n = fio::nint_checked(v); n && double(*n) == v) return std::to_string(*n);
    return rtrim(ltrim(fio::formatLine("(F20.3)", v)));
}

[[noreturn]] void stop_not_finite(common::IoContext& ctx, const std::string& what, const std::string& detail) {
    std::vector<std::string> lines{"", ">>>>> ERROR (Pelgrin): " + what};
    if (!detail.empty()) lines.push_back(detail);
    lines.insert(lines.end(), {"      The moment data file is not written.", "", "Leaving now...", ""});
    console::stopWith(ctx, lines);
}

void require_finite_header(common::IoContext& ctx, const char* item, std::initializer_list<double> values) {
    for (const double v : values)
        if (!std::isfinite(v))
            stop_not_finite(ctx, std::string("The moment data file header value \"") + item +
                                     "\" is not a finite number.", "");
}

// Every number of the data rows is finite: a moment or an error that overflowed (a
// reading too large for its conversion, an overflowing sum) stops the run naming the
// station and the column, so that no row of the file holds NaN or Infinity.
void require_finite_rows(common::IoContext& ctx, const geometry::TX_GEOMETRY& tx, const MOMENT_FILE_DATA& d,
                         bool fourVertex) {
    const bool present[3] = {d.PRESENTX, d.PRESENTY, d.PRESENTZ};
    const Array1<double>* mom[3] = {&d.MOMX, &d.MOMY, &d.MOMZ};
    static const char* const axis = "XYZ";
    for (std::ptrdiff_t i = 1; i <= d.EAST.size(); ++i) {
        const std::string station = "station " + station_text(d.FINALSTN(i));
        auto fail = [&](const std::string& what) {
            stop_not_finite(ctx, what + " of " + station + " is not a finite number.",
                            "      Receiver position (RXX, RXY): " + rtrim(ltrim(fio::formatLine(
                                fio::Overflow::Widen, "(F15.3,1X,F15.3)", d.EAST(i), d.NRTH(i)))));
        };
        if (!std::isfinite(d.EAST(i)) || !std::isfinite(d.NRTH(i)) || !std::isfinite(d.LEVL(i)))
            fail("The receiver position");
        for (int c = 0; c < 3; ++c)
            if (present[c] && !std::isfinite((*mom[c])(i)))
                fail(std::string("The moment RL") + axis[c] + " (" + axis[c] + " component)");
        if (fourVertex)
            for (const auto* T : {&tx.TXX, &tx.TXY, &tx.TXZ})
                for (int k = 1; k <= 4; ++k)
                    if (!std::isfinite((*T)(i, k))) fail("A transmitter loop corner");
        if (!std::isfinite(d.FINALSTN(i))) fail("The proxy station");
        for (int c = 0; c < 3; ++c)
            if (present[c] && !std::isfinite(d.FINALEPS(i, c + 1)))
                fail(std::string("The moment error RL") + axis[c] + "E (" + axis[c] + " component)");
    }
}

}  // namespace

void WRITEOUT(common::IoContext& ctx, const HEADER_VIEW& hdr, const geometry::TX_GEOMETRY& tx, MOMENT_FILE_DATA& d) {
    const bool present[3] = {d.PRESENTX, d.PRESENTY, d.PRESENTZ};
    if (!d.PRESENTX && !d.PRESENTY && !d.PRESENTZ)
        console::stopWith(ctx, {"ERROR (writePar@m_WriteFiles):", "No valid components found", "Leaving now..."});
    const bool fourVertex = geometry::is_blank(d.OUTFMT);
    const std::ptrdiff_t n = d.EAST.size();

    // A file without a data row would report a conversion that produced nothing.
    if (n < 1) {
        const std::string name = ltrim(rtrim(d.HEADERLINESTRING));
        const std::string line = d.MULTILINE_YN ? std::string("any survey line")
                                 : name.empty()  ? std::string("the survey line")
                                                 : "line " + name;
        console::stopWith(ctx, {"", ">>>>> ERROR (Pelgrin): No station to write for " + line + ".",
                                "      The moment data file is not written.", "", "Leaving now...", ""});
    }

    // AUV:down: the X and Y moments change places with their errors; Z changes sign.
    if (!d.AUV) {
        if (d.PRESENTX && d.PRESENTY) {
            for (std::ptrdiff_t i = 1; i <= n; ++i) {
                std::swap(d.MOMX(i), d.MOMY(i));
                std::swap(d.FINALEPS(i, 1), d.FINALEPS(i, 2));
            }
        }
        if (d.PRESENTZ)
            for (std::ptrdiff_t i = 1; i <= n; ++i) d.MOMZ(i) = -d.MOMZ(i);
    }

    // The numbers of the header, then every number of the file, checked before the file
    // is opened.
    const int n1 = hdr.NCHN;
    const double T1 = n1 >= 1 ? 1000.0 * (hdr.CHNTIMES(1) - hdr.CHNWDTHS(1) / 2.0) : 0.0;
    const double T2 = n1 >= 1 ? 1000.0 * (hdr.CHNTIMES(n1) + hdr.CHNWDTHS(n1) / 2.0) : 0.0;
    const bool fixedLoop = tx.TXCONFIG == "FL" || tx.TXCONFIG == "DH";
    const double loopDimension = fixedLoop ? std::sqrt(tx.LOOPAREA) : std::sqrt(tx.LSIDE * tx.LSIDEACROSS);
    const bool rotated = nint(d.DECUSED) != 90.0;
    const MODEL_EXTENTS ext = model_extents(hdr, d, rotated);
    require_finite_header(ctx, "IntegrationTimeWindow", {T1, T2});
    require_finite_header(ctx, "Across-line prism dimension", {d.LSPAC});
    require_finite_header(ctx, "Along-line prism dimension", {d.STATIONSPACING});
    require_finite_header(ctx, "Data elevation min", {d.RXZMIN});
    require_finite_header(ctx, "Loop dimension", {loopDimension});
    if (rotated) {
        require_finite_header(ctx, "Survey line orientation", {d.DECUSED});
        require_finite_header(ctx, "Local coord origin", {d.XREF, d.YREF});
    }
    require_finite_header(ctx, "Data easting/northing min & max", {d.EASTMIN, d.EASTMAX, d.NORTHMIN, d.NORTHMAX});
    require_finite_header(ctx, "Model easting/northing min & max", {ext.Emin, ext.Emax, ext.Nmin, ext.Nmax});
    if (!fourVertex)
        for (const auto& v : loop_vertices_out(ctx, hdr, d.rxTransform, tx.CLOCKWISEFLAG == -1))
            require_finite_header(ctx, "LOOP_DEF vertex", {v[0], v[1], v[2]});
    require_finite_rows(ctx, tx, d, fourVertex);

    // Corner range of the F12.3 fields, over the whole tables: a corner that does not fit
    // stops the run before the file is opened, so that no file with a header and a first
    // row is left behind (or replaces the file of an earlier run).
    if (fourVertex) {
        for (const auto* T : {&tx.TXX, &tx.TXY})
            for (std::ptrdiff_t k = 0; k < T->size(); ++k) {
                const double v = T->data()[k];
                if (v < -9999999.0 || v > 99999999.0)
                    console::stopWith(ctx, {"", "ERROR : Tx vertex coordinate output format overflow.",
                                            "        Possibly one of the vertices is missing from the TEM file,",
                                            "        or the vertex numbering increments by more than 1.",
                                            "        Check your TEM file vertices.", "", ""});
            }
    }

    common::PublishedFileSink out;
    const common::PUBLISHED_FILE file = d.OUTPUT ? *d.OUTPUT : common::published_file(d.OUTFILE);
    if (!out.open(file)) cannotWrite(ctx, file.written());

    // Header records 1 to 7. A value too wide for its field is written in a wider one,
    // never as asterisks.
    out.line(fio::formatLine(fio::Overflow::Widen, "(A,1X,F10.4,1X,F10.4)",
                             fourVertex ? "/!!IntegrationTimeWindow #KALV#  (start-end time in milliseconds):"
                                        : "/!!IntegrationTimeWindow #KALV2  (start-end time in milliseconds):",
                             T1, T2));
    out.line("/Pelgrin : version = v3.7.16-rel  build date = " + rtrim(d.BUILDDATE) +
             "  build time = " + rtrim(d.BUILDTIME));
    const int typeFlag = rtrim(d.DATATYPE) == "dB/dt" ? 1 : 0;
    out.line(fio::formatLine("(A,A,A,I2)", "/DataType = ", d.SAMFLAG == 1 ? std::string("SAM") : rtrim(d.DATATYPE),
                             ":", typeFlag));
    out.line("/ConfigurationType = " + rtrim(hdr.CONFIGURATION));
    out.line(fio::formatLine(fio::Overflow::Widen, "(A,F7.1,A,F6.1,A)", "/Across-line prism dimension:", d.LSPAC,
                             " (m)   Along-line prism dimension:", d.STATIONSPACING, " (m)"));
    out.line(fio::formatLine(fio::Overflow::Widen, "(A,F8.1,A)", "/Data elevation min :", d.RXZMIN, " (m)"));
    out.line(fio::formatLine(fio::Overflow::Widen, "(A,F8.1,A)", "/Loop dimension     :", loopDimension, " (m)"));

    // Records 8 to 15: orientation, data extents and model extents.
    const auto widen = fio::Overflow::Widen;
    const std::string bearingRecord = fio::formatLine(
        widen, "(A,F7.2,A)", "/>>> N.B.: coordinates are rotated, with local east along bearing ", d.DECUSED,
        " (deg) <<<");
    if (rotated) {
        out.line(fio::formatLine(widen, "(A,F7.2,A)", "/Survey line orientation: ", d.DECUSED, " (deg)"));
        out.line(
            fio::formatLine(widen, "(A,F11.2,A,F11.2,A)", "/Local coord origin: (", d.XREF, ",", d.YREF, ")"));
        out.line(std::string("/Add local origin: ") + (d.IADD == 1 ? "Y" : "N"));
    }
    out.line(rtrim(fio::formatLine(widen, "(A,F11.2,1X,F11.2,1X,A,F11.2,1X,F11.2,1X)", "/Data easting  min & max:",
                                   d.EASTMIN, d.EASTMAX, "  Data northing  min & max:", d.NORTHMIN, d.NORTHMAX)));
    if (rotated) out.line(bearingRecord);
    if (!ext.estimated)
        console::sayAll(ctx, {"", ">>>>> WARNING : ", "      Data rotation into survey line coordinates is recommended.",
                              "      Model extents are not estimated in Pelgrin ...",
                              "      ... unless survey lines are ~E-W or ~N-S.", ""});
    out.line(ext.northSouth ? "/N-S survey lines without rotation: Yes" : "/N-S survey lines without rotation: No");
    out.line(rtrim(fio::formatLine(widen, "(A,F11.2,1X,F11.2,1X,A,F11.2,1X,F11.2,1X)", "/Model easting min & max:",
                                   ext.Emin, ext.Emax, "  Model northing min & max:", ext.Nmin, ext.Nmax)));
    if (rotated) out.line(bearingRecord);

    // Loop block and loop id.
    std::optional<std::string> LOOPID;
    if (!fourVertex) {
        WRITELOOPINFO(ctx, hdr, d.rxTransform, tx.CLOCKWISEFLAG == -1, out, LOOPID);
    } else {
        const int col = geometry::key_column(hdr.TEMVALS, "LOOP");
        if (col > 0) LOOPID = rtrim(hdr.TEMVALS(2, col));
    }

    out.line(column_name_record(fourVertex, d.PRESENTX, d.PRESENTY, d.PRESENTZ));
    if (!d.MULTILINE_YN) WRITELINEINFO(ctx, hdr, d.HEADERLINESTRING, out, d.TEMFILE, LOOPID, d.OUTFMT);

    // Every number of the rows is finite here (checked above), so no error is NaN.
    const Array1<double>* mom[3] = {&d.MOMX, &d.MOMY, &d.MOMZ};
    int K = 0;
    std::string row;
    for (std::ptrdiff_t i = 1; i <= n; ++i) {
        if (d.MULTILINE_YN) {
            for (int j = 1; j <= 3; ++j) {
                const bool given = j <= d.LINEINDEXAFTERAVG.size1() && i <= d.LINEINDEXAFTERAVG.size2();
                const int idx = given ? d.LINEINDEXAFTERAVG(j, i) : 0;
                if (idx > K) {
                    K = idx;
                    d.HEADERLINESTRING = K <= d.LINENAME.size() ? d.LINENAME(K) : std::string();
                    WRITELINEINFO(ctx, hdr, ltrim(d.HEADERLINESTRING), out, d.TEMFILE, LOOPID, d.OUTFMT);
                    break;
                }
            }
        }
        // Fields in their edit-list widths: F15.3 and 2X, F20.6 and 2X, four F12.3 and
        // 3X per corner table, F12.3, F15.6 and 2X; no trailing blanks.
        row.clear();
        auto field = [&](std::string_view edit, double v, std::string_view gap) {
            row += fio::formatLine(fio::Overflow::Widen, edit, v);
            row += gap;
        };
        field("(F15.3)", d.EAST(i), "  ");
        field("(F15.3)", d.NRTH(i), "  ");
        field("(F15.3)", d.LEVL(i), "  ");
        for (int c = 0; c < 3; ++c)
            if (present[c]) field("(F20.6)", (*mom[c])(i), "  ");
        if (fourVertex) {
            for (const auto* T : {&tx.TXX, &tx.TXY, &tx.TXZ})
                for (int k = 1; k <= 4; ++k) field("(F12.3)", (*T)(i, k), k == 4 ? "   " : "");
        }
        field("(F12.3)", d.FINALSTN(i), "");
        for (int c = 0; c < 3; ++c)
            if (present[c]) field("(F15.6)", d.FINALEPS(i, c + 1), "  ");
        row = rtrim(row);
        out.line(row);
    }
    if (!out.publish()) writeFailed(ctx, d.OUTFILE, out);
}

}  // namespace pelgrin::output
