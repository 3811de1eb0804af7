/*
 * Writes the LINE record and the LOOP_DEF block of the moment data file. WRITELOOPINFO reads the
 * loop id and vertices from the TEM header and turns the vertices through RECEIVER_TRANSFORM into
 * output coordinates in anticlockwise order. It hands back the loop id that WRITELINEINFO names in
 * each LINE record for DH and polygon output. loop_vertices_out also serves the writer's
 * finiteness checks, so both see the same coordinates.
 */
#include <array>
#include <cmath>
#include <limits>

#include "common/fortran_io/fio.hpp"
#include "common/text/char_maps.hpp"
#include "common/text/file_names.hpp"
#include "common/text/text_basics.hpp"
#include "pelgrin/geometry/collar_geometry.hpp"
#include "pelgrin/geometry/tx_header.hpp"
#include "pelgrin/output/console_lines.hpp"
#include "pelgrin/output/moment_file.hpp"

namespace pelgrin::output {

namespace fio = common::fio;

namespace {

std::string rtrim(std::string_view s) { return std::string(common::text::trim_right(s)); }
std::string trim(std::string_view s) { return std::string(common::text::trim_right(common::text::trim_left(s))); }

// A collar coordinate as its F10.2 text without blanks; a missing one as "-9999999.0".
std::string collarText(double v) {
    // A coordinate whose F10.2 text trims to NaN is written as the missing value.
    const std::string t = trim(fio::formatLine("(F10.2)", v));
    return t == "NaN" ? std::string("-9999999.0") : t;
}

}  // namespace

void RECEIVER_TRANSFORM::apply(double E, double N, double& x, double& y) const {
    // Without the transform, the easting and northing pass through unchanged.
    if (!applied) {
        x = E;
        y = N;
        return;
    }
    const double dx = E - XREF, dy = N - YREF;
    // Rotates the offset from (XREF, YREF) by the stored sine and cosine; IADD = 1 adds the origin
    // back and 0 leaves local coordinates. Example: SINDEC = 0, COSDEC = 1, IADD = 0 maps offset
    // (dx, dy) to (dy, -dx).
    x = double(IADD) * XREF + dx * SINDEC + dy * COSDEC;
    y = double(IADD) * YREF + dy * SINDEC - dx * COSDEC;
}

void WRITELINEINFO(common::IoContext& ctx, const HEADER_VIEW& hdr, std::string_view name, common::LineSink& out,
                   std::string_view TEMFILE, const std::optional<std::string>& LOOPID, std::string_view OUTFMT) {
    std::string LINEID;
    // A blank line name falls back to file_ plus the name GETFILENAME takes from the TEM file,
    // with spaces replaced by underscores.
    if (!geometry::is_blank(name)) {
        LINEID = rtrim(name);  // leading blanks kept
    } else {
        std::string stem = common::text::GETFILENAME(TEMFILE, true);
        common::text::REPLACESPACESWITHUNDERSCORES(stem);
        LINEID = "file_" + stem;
    }
    std::string rec = "LINE " + LINEID;
    const bool dh = hdr.CONFIGURATION == "DH";
    const bool polygon = !geometry::is_blank(OUTFMT);
    // DH and polygon output name the loop, using not_defined when no id was set.
    if (dh || polygon) rec += LOOPID ? "  LOOP=" + rtrim(*LOOPID) : std::string("  LOOP=not_defined");
    if (dh) {
        // Because the collars start as NaN, any collar left unset prints as the missing value.
        common::Array1<double> COLLARS(3, std::numeric_limits<double>::quiet_NaN());
        geometry::GETCOLLARS(ctx, hdr.TEMVALS, COLLARS);
        rec += "  DCX=" + collarText(COLLARS(1)) + "  DCY=" + collarText(COLLARS(2)) + "  DCZ=" + collarText(COLLARS(3));
    }
    out.line(rec);
}

std::vector<std::array<double, 3>> loop_vertices_out(common::IoContext& ctx, const HEADER_VIEW& hdr,
                                                     const RECEIVER_TRANSFORM& rx, bool CLOCKWISE_YN) {
    int N = 0;
    geometry::COUNTNRVERTICES(ctx, hdr.TEMVALS, N);
    // Vertices by their own keys, read as ordinary numbers like the loop area reads them.
    std::vector<std::array<double, 3>> v(static_cast<std::size_t>(N));
    for (int k = 1; k <= N; ++k) {
        for (int a = 0; a < 3; ++a) {
            // Keys run LV1X, LV1Y, LV1Z, LV2X and so on: the vertex number, then one letter of
            // XYZ.
            const std::string key = "LV" + std::to_string(k) + "XYZ"[a];
            const int col = geometry::key_column(hdr.TEMVALS, key);
            double value = 0.0;
            // A missing key (column 0) or an unreadable value stops the run and names the key.
            if (col == 0 || !geometry::read_vertex_value(hdr.TEMVALS(2, col), value)) {
                console::stopWith(ctx, {"", ">>>>> ERROR (writeLoopInfo@m_WriteFiles):",
                                        "      Tx loop vertex value cannot be read as a number: " + key, "",
                                        "Leaving now...\n\n", ""});
            }
            v[std::size_t(k - 1)][std::size_t(a)] = value;
        }
    }
    // Always anticlockwise in the file.
    std::vector<std::array<double, 3>> out(v.size());
    for (int j = 1; j <= N; ++j) {
        // A clockwise loop is read backward, so N = 4 takes vertices 4, 3, 2, 1.
        const int k = CLOCKWISE_YN ? N + 1 - j : j;
        const auto& p = v[std::size_t(k - 1)];
        auto& q = out[std::size_t(j - 1)];
        // Only easting and northing are transformed; the elevation is copied.
        rx.apply(p[0], p[1], q[0], q[1]);
        q[2] = p[2];
    }
    return out;
}

void WRITELOOPINFO(common::IoContext& ctx, const HEADER_VIEW& hdr, const RECEIVER_TRANSFORM& rx,
                   bool CLOCKWISE_YN, common::LineSink& out, std::optional<std::string>& LOOPID) {
    // Cleared first, so a header without a LOOP key leaves no id unless vertices exist.
    LOOPID.reset();
    const int loopCol = geometry::key_column(hdr.TEMVALS, "LOOP");
    if (loopCol > 0) LOOPID = rtrim(hdr.TEMVALS(2, loopCol));
    const auto vertices = loop_vertices_out(ctx, hdr, rx, CLOCKWISE_YN);
    const int N = int(vertices.size());
    if (N > 0) {
        // A loop without a LOOP key still gets its block, under an id the line records name.
        if (!LOOPID) LOOPID = "LOOP1";
        out.line(fio::formatLine("(A8,2X,A,2X,I0)", "LOOP_DEF", rtrim(*LOOPID), N));
        for (const auto& q : vertices)
            out.line(rtrim(fio::formatLine(fio::Overflow::Widen, "(3(F12.2,2X))", q[0], q[1], q[2])));
        return;
    }
    // Without vertices, a four-vertex template with placeholder lines is written, under the LOOP
    // id if one was found.
    out.line(fio::formatLine("(A8,2X,A,2X,I0)", "LOOP_DEF",
                             LOOPID ? rtrim(*LOOPID) : std::string("DUMMY_PLACEHOLDER_EXAMPLE_FOR_A_4_VERTEX_LOOP"), 4));
    const std::string placeholder =
        std::string(" ") + " 111111" + " 2222222" + " 333" +
        "      {you still need to define Tx vertices E,N,Z and delete this comment}";
    for (int k = 0; k < 4; ++k) out.line(placeholder);
}

}  // namespace pelgrin::output
