/*
 * Reads the transmitter description from the TEM header's keyword/value table, where row 1 of
 * TEMVALS holds keywords and row 2 their values, one pair per column starting at 1. The
 * configuration reader maps the value of the first configuration keyword to a two-letter code, and
 * the loop-side reader takes LSIDE and LSIDEACROSS. The vertex readers find LVnX, LVnY and LVnZ
 * keys through a keyword-to-column map that keyIndex builds once per call. GETTXCOORDINATES builds
 * the polygon and its area, while the KALV2 and approximation routines copy the header vertices,
 * or a four-corner approximation of them, to every station. Unusable input ends the run through
 * console::stopWith with a framed error block.
 */
#include "pelgrin/geometry/tx_header.hpp"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <vector>

#include "common/fortran_io/fio.hpp"
#include "common/text/numbers.hpp"
#include "common/text/text_basics.hpp"
#include "pelgrin/geometry/loop_approximation.hpp"
#include "pelgrin/output/console_lines.hpp"

namespace pelgrin::geometry {

namespace fio = common::fio;
using console::say;

namespace {

using common::text::trim_right;

// First column of every keyword, trailing blanks ignored.
std::unordered_map<std::string, int> keyIndex(const Array2<std::string>& TEMVALS) {
    // Keys are stored with trailing blanks removed, so a lookup must use a key without them, as
    // vertexKey builds it.
    std::unordered_map<std::string, int> idx;
    for (std::ptrdiff_t i = 1; i <= TEMVALS.size2(); ++i) idx.emplace(std::string(trim_right(TEMVALS(1, i))), int(i));
    return idx;
}

// Returns 0 for a key not in the map; callers treat 0 as absent because real columns start at 1.
int lookup(const std::unordered_map<std::string, int>& idx, const std::string& key) {
    auto it = idx.find(key);
    return it == idx.end() ? 0 : it->second;
}

// Builds keys such as LV3Y for vertex 3, axis Y; the number has no padding, so a keyword written
// LV03Y is not matched.
std::string vertexKey(long n, char axis) { return "LV" + std::to_string(n) + axis; }

// Takes at most n leading characters and drops trailing blanks; leading blanks stay, so " INLOOP"
// does not equal "INLOOP" in the configuration table.
std::string firstChars(std::string_view s, std::size_t n) { return std::string(trim_right(s.substr(0, std::min(n, s.size())))); }


// Keywords accepted as the configuration key; the first table pair carrying any of them decides,
// whatever its value.
const char* const kConfigKeys[] = {"CONFIG", "CONFIGURATION", "LAYOUT", "TYPE", "MODE", "SURVEY_TYPE"};

// Frames the message lines with the routine's error heading and closing lines, then stops the run;
// marked noreturn, so callers need no code after it.
[[noreturn]] void configError(common::IoContext& ctx, const std::vector<std::string>& middle) {
    std::vector<std::string> lines{"", ">>>>> ERROR (TxConfiguration@m_TemFile):"};
    lines.insert(lines.end(), middle.begin(), middle.end());
    lines.insert(lines.end(), {"", "Leaving now...\n\n", ""});
    console::stopWith(ctx, lines);
}

// Appended to the missing-keyword message and the unknown-value message, but not to the
// coincident-loop message.
const std::vector<std::string> kManualLines{
    "      E.g. CONFIG:INLOOP or CONFIG:FIXEDLOOP; other pairs are ",
    "      possible as descibed in the \"MAXWELL\" manual (Copyright EMIT)."};

}  // namespace

// True for empty text and for text made only of blanks.
bool is_blank(std::string_view s) { return trim_right(s).empty(); }

// A value that is no number, holds nothing, ends at a "/" before any value (the NaN
// start value survives such a read) or is not finite ("Inf", "1e400") gives false.
bool read_number(std::string_view text, double& v) {
    double x = std::numeric_limits<double>::quiet_NaN();
    int status = 0;
    common::text::CHAR2REALSCALAR(text, x, status);
    if (status != 0 || !std::isfinite(x)) return false;
    // v is written only on success, so a caller's preset value, such as -1.0 in GETTXLOOPSIDES,
    // survives a failed read.
    v = x;
    return true;
}

int key_column(const Array2<std::string>& TEMVALS, std::string_view key) {
    // Linear scan that returns the first match, the same first-column rule as keyIndex but without
    // building a map.
    const std::string_view k = trim_right(key);
    for (std::ptrdiff_t i = 1; i <= TEMVALS.size2(); ++i)
        if (trim_right(TEMVALS(1, i)) == k) return int(i);
    return 0;
}

// The value is cut to 20 characters before the free-form read, so digits past character 20 never
// count.
bool read_vertex_value(std::string_view value, double& v) { return read_number(value.substr(0, std::min<std::size_t>(20, value.size())), v); }

void GETTXCONFIGURATION(common::IoContext& ctx, const Array2<std::string>& TEMVALS, std::string& TXCONFIG) {
    // TXCONFIG starts as two blanks; every path that does not set a code stops the run.
    TXCONFIG = "  ";
    std::string value;
    bool found = false;
    // Stops at the first pair, in column order, whose trimmed keyword is one of kConfigKeys; the
    // comparison is exact and case-sensitive.
    for (std::ptrdiff_t i = 1; i <= TEMVALS.size2() && !found; ++i) {
        const std::string_view kw = trim_right(TEMVALS(1, i));
        for (const char* k : kConfigKeys) {
            if (kw == k) {
                // Only the first 30 characters of the value count, with trailing blanks removed.
                value = firstChars(TEMVALS(2, i), 30);
                found = true;
                break;
            }
        }
    }
    if (!found) {
        std::vector<std::string> mid{"      Could not determine transmitter configuration.",
                                     "      A \"CONFIG\" keyword is missing in the TEM header.",
                                     "      Please make sure that a CONFIG keyword and value are set."};
        mid.insert(mid.end(), kManualLines.begin(), kManualLines.end());
        configError(ctx, mid);
    }
    struct Entry {
        const char* value;
        const char* code;
    };
    // Several spellings map to each code: e.g. FIXED_LOOP gives FL and BOREHOLE gives DH. Matching
    // is exact, so "inloop" is not found.
    static const Entry table[] = {
        {"INLOOP", "ML"},    {"IN_LOOP", "ML"},    {"MOVING_LOOP", "ML"}, {"MOVINGLOOP", "ML"}, {"LTX_ILR", "ML"},
        {"SLINGRAM", "SL"},  {"SLNGRM", "SL"},     {"FIXEDLOOP", "FL"},   {"FIXED_LOOP", "FL"}, {"FIXED", "FL"},
        {"LTX_SRX", "FL"},   {"DOWNHOLE", "DH"},   {"DOWN_HOLE", "DH"},   {"DRILLHOLE", "DH"},  {"BOREHOLE", "DH"},
        {"LTX_DHR", "DH"},
    };
    for (const auto& e : table) {
        if (value == e.value) {
            TXCONFIG = e.code;
            return;
        }
    }
    // Coincident-loop values are recognised but refused with their own message.
    if (value == "COINCIDENT" || value == "COINCIDENT_LOOP" || value == "COINC_L") {
        configError(ctx, {"      No supported transmitter configuration.",
                          "      Only Moving Loop, Fixed Loop, Slingram and Downhole are supported.",
                          "      Value found was " + value});
    }
    // Any other value, including a blank one, reaches this general error.
    std::vector<std::string> mid{"      Could not determine transmitter configuration.",
                                 "      No valid value for the transmitter configuration.",
                                 "      Value found was" + value, "      Please make sure that the correct value is set."};
    mid.insert(mid.end(), kManualLines.begin(), kManualLines.end());
    configError(ctx, mid);
}

void GETTXLOOPSIDES(common::IoContext& ctx, const Array2<std::string>& TEMVALS, double& LSIDE,
                    double& LSIDEACROSS) {
    // Both are 0 when the key is absent; an absent LSIDE stops the run, while an absent
    // LSIDEACROSS falls back to LSIDE.
    const int cs = key_column(TEMVALS, "LSIDE");
    const int ca = key_column(TEMVALS, "LSIDEACROSS");
    LSIDE = -1.0;
    // A value that gives no number is refused, also one that ends at "/" before any
    // value: a side of -1 would flip the loop and shrink it.
    if (cs == 0 || !read_number(firstChars(TEMVALS(2, cs), 30), LSIDE)) {
        console::stopWith(ctx, {"", ">>>>> ERROR (GetTxLoopSides@m_TemFile):",
                                "      Could not determine transmitter loop size.",
                                "      Could not find LSIDE parameter in TEM file constants definitions record.", "",
                                "Leaving now...\n\n", ""});
    }
    // A loop side is a length: a side of 0 or below gives no loop (and no loop dimension).
    auto positive = [&](const char* key, double side) {
        if (side > 0.0) return;
        // The message quotes the raw text of the column that matches the key name: cs for LSIDE,
        // ca otherwise.
        console::stopWith(ctx, {"", ">>>>> ERROR (GetTxLoopSides@m_TemFile):",
                                "      Could not determine transmitter loop size.",
                                std::string("      The ") + key + " parameter must be greater than 0: " + key + ":" +
                                    firstChars(TEMVALS(2, key == std::string("LSIDE") ? cs : ca), 30),
                                "", "Leaving now...\n\n", ""});
    };
    positive("LSIDE", LSIDE);
    // Without LSIDEACROSS the loop is square: e.g. LSIDE:200 gives a loop of 200 by 200.
    if (ca == 0) {
        LSIDEACROSS = LSIDE;
        return;
    }
    // Same order as for LSIDE: a value that reads no number stops the run first, then the positive
    // check runs.
    LSIDEACROSS = -1.0;
    if (!read_number(firstChars(TEMVALS(2, ca), 30), LSIDEACROSS)) {
        console::stopWith(ctx, {"", ">>>>> ERROR (GetTxLoopSides@m_TemFile):",
                                "      Could not determine transmitter loop size across.",
                                "      Could not find LSIDEACROSS parameter in TEM file constants definitions record.",
                                "", "Leaving now...\n\n", ""});
    }
    positive("LSIDEACROSS", LSIDEACROSS);
}

void COUNTNRVERTICES(common::IoContext& ctx, const Array2<std::string>& TEMVALS, int& NRVERTICES) {
    // Only vertex numbers 1 to the pair count are tried; each vertex takes three pairs, so any
    // fully keyed vertex lies in that range.
    const auto idx = keyIndex(TEMVALS);
    long count = 0;
    for (long n = 1; n <= long(TEMVALS.size2()); ++n)
        for (char axis : {'X', 'Y', 'Z'})
            if (lookup(idx, vertexKey(n, axis)) > 0) ++count;
    // E.g. keys LV1X through LV4Z all present give 12 keys and 4 vertices; dropping LV3Z gives 11,
    // and the run stops.
    if (count % 3 != 0) {
        console::stopWith(ctx, {"", ">>>>> ERROR (m_TemFile@countNrVertices):",
                                "      number of loop vertices must be a multiple of 3 (for each coordinate)", "",
                                "Leaving now ...", ""});
    }
    NRVERTICES = int(count / 3);
}

namespace {

// Error block for vertex problems; detail is an extra line, left out when empty.
[[noreturn]] void vertexError(common::IoContext& ctx, const std::string& what, const std::string& detail) {
    std::vector<std::string> lines{"", ">>>>> ERROR (GetTxCoordinates@m_TemFile):", what};
    if (!detail.empty()) lines.push_back(detail);
    lines.insert(lines.end(), {"", "Leaving now...\n\n", ""});
    console::stopWith(ctx, lines);
}

}  // namespace

void GETTXCOORDINATES(common::IoContext& ctx, const Array2<std::string>& TEMVALS, int& NRVERTICES,
                      Array2<double>& VERTEXARRAY, double& LOOPAREA, int& CLOCKWISEFLAG,
                      std::string_view OUTPUTFORMAT) {
    const auto idx = keyIndex(TEMVALS);
    // Ends as the highest vertex number with at least one key, or 0 if there is none.
    NRVERTICES = 0;
    // Values and key presence per vertex number, in scan order n = 1..pair count.
    std::vector<std::array<double, 3>> val;
    std::vector<std::array<bool, 3>> has;
    for (long n = 1; n <= long(TEMVALS.size2()); ++n) {
        for (int a = 0; a < 3; ++a) {
            const std::string key = vertexKey(n, "XYZ"[a]);
            const int col = lookup(idx, key);
            if (col == 0) continue;
            // n only rises, so this keeps the highest vertex number seen so far.
            NRVERTICES = int(n);
            // The tables grow to n rows as soon as any key of vertex n appears; new rows start as
            // unset in has.
            if (val.size() < std::size_t(n)) {
                val.resize(std::size_t(n), {0.0, 0.0, 0.0});
                has.resize(std::size_t(n), {false, false, false});
            }
            double v = 0.0;
            // An unreadable value stops the run and quotes the key and value, e.g. LV2Y:abc.
            if (!read_vertex_value(TEMVALS(2, col), v))
                vertexError(ctx, "      Could not convert Tx loop vertex value to a number.",
                            "      " + key + ":" + std::string(trim_right(TEMVALS(2, col))));
            val[std::size_t(n - 1)][std::size_t(a)] = v;
            has[std::size_t(n - 1)][std::size_t(a)] = true;
        }
    }
    // One row per vertex number up to the highest found; a loop built from
    // coordinates that were never set is refused.
    for (int n = 1; n <= NRVERTICES; ++n)
        for (int a = 0; a < 3; ++a)
            if (!has[std::size_t(n - 1)][std::size_t(a)])
                vertexError(ctx, "      Tx loop vertex key missing: " + vertexKey(n, "XYZ"[a]), "");
    // E.g. keys for vertices 1, 2 and 4 only give NRVERTICES 4, and the check above stops on LV3X
    // before this resize is reached.
    VERTEXARRAY.resize(NRVERTICES, 3);
    for (int n = 1; n <= NRVERTICES; ++n)
        for (int a = 1; a <= 3; ++a) VERTEXARRAY(n, a) = val[std::size_t(n - 1)][std::size_t(a - 1)];

    // Any vertex at all leads here; this is the only path that sets CLOCKWISEFLAG.
    if (NRVERTICES >= 1) {
        CALCULATETXAREAMETHOD2(ctx, NRVERTICES, VERTEXARRAY, LOOPAREA, true, CLOCKWISEFLAG);
        ctx.console.line(fio::freeLine(" info: Tx loop area {exact}    ", LOOPAREA));
        return;
    }
    // With no vertices the area is 0, VERTEXARRAY has 0 rows and CLOCKWISEFLAG keeps the caller's
    // value.
    LOOPAREA = 0.0;
    if (is_blank(OUTPUTFORMAT)) {
        console::stopWith(ctx, {"", ">>>>> ERROR (GetTxCoordinates@m_TemFile):",
                                "      Cannot find any Tx loop vertices on TEM file.",
                                "      Check that LVX1 LVY1 LVZ1 etc are present.", "", "Leaving now...", ""});
    }
    console::sayAll(ctx, {"", ">>>>> WARNING (GetTxCoordinates@m_TemFile):",
                          "      Cannot find any Tx loop vertices on TEM file.",
                          "      - If LVX1 LVY1 LVZ1 etc are present then", "        the TEM file may have an error.",
                          "      - Otherwise you will have to add the loop coordinates",
                          "        to the #KALV2 output file after this run.", "Continuing anyway...", ""});
}

void KALV2TXCOORDINATES(common::IoContext& /*ctx*/, const Array2<std::string>& TEMVALS, int NRVERTICES,
                        int NRSTATIONS, Array2<double>& TXX, Array2<double>& TXY, Array2<double>& TXZ) {
    // Negative counts are treated as 0, which gives empty tables and no loop passes.
    const int ns = NRSTATIONS > 0 ? NRSTATIONS : 0;
    const int nv = NRVERTICES > 0 ? NRVERTICES : 0;
    TXX.resize(ns, nv);
    TXY.resize(ns, nv);
    TXZ.resize(ns, nv);
    const auto idx = keyIndex(TEMVALS);
    for (int s = 1; s <= ns; ++s) {
        // Vertex numbers beyond NRVERTICES have no column to go to.
        for (long n = 1; n <= long(TEMVALS.size2()) && n <= nv; ++n) {
            for (char axis : {'X', 'Y', 'Z'}) {
                const int col = lookup(idx, vertexKey(n, axis));
                double v = 0.0;
                // A missing or unreadable key is skipped, so that entry keeps whatever the resize
                // left in it.
                if (col == 0 || !read_vertex_value(TEMVALS(2, col), v)) continue;
                // Picks the output table by axis; every station row receives the same header
                // values.
                Array2<double>& T = axis == 'X' ? TXX : axis == 'Y' ? TXY : TXZ;
                T(s, int(n)) = v;
            }
        }
    }
}

void APPROXTXCOORDINATES(common::IoContext& ctx, const Array2<std::string>& TEMVALS, int NRSTATIONS,
                         Array2<double>& TXX, Array2<double>& TXY, Array2<double>& TXZ) {
    // The tables get four corner columns even for zero stations; the header is scanned only when
    // there is at least one station.
    const int ns = NRSTATIONS > 0 ? NRSTATIONS : 0;
    TXX.resize(ns, 4);
    TXY.resize(ns, 4);
    TXZ.resize(ns, 4);
    if (NRSTATIONS < 1) return;
    const auto idx = keyIndex(TEMVALS);
    // The bounds start inverted, so the first value read replaces them. They are kept across
    // stations; since every station scans the same header, they stay the same.
    double mn[3] = {DBL_MAX, DBL_MAX, DBL_MAX}, mx[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
    for (int s = 1; s <= ns; ++s) {
        // Each station number is written to the console before its corners are filled.
        ctx.console.line(fio::freeLine(s));
        for (long j = 1; j <= long(TEMVALS.size2()); ++j) {
            for (int a = 0; a < 3; ++a) {
                const int col = lookup(idx, vertexKey(j, "XYZ"[a]));
                double v = 0.0;
                // Missing or unreadable keys do not count toward the bounds.
                if (col == 0 || !read_vertex_value(TEMVALS(2, col), v)) continue;
                if (v < mn[a]) mn[a] = v;
                if (v > mx[a]) mx[a] = v;
            }
        }
        // Bounding-box corners in the order (min x, min y), (max x, min y), (max x, max y), (min
        // x, max y). E.g. vertices (0,0), (10,0) and (10,5) give corners (0,0), (10,0), (10,5) and
        // (0,5). Every corner takes the middle height, (max z + min z) / 2.
        const double cx[4] = {mn[0], mx[0], mx[0], mn[0]}, cy[4] = {mn[1], mn[1], mx[1], mx[1]};
        for (int c = 1; c <= 4; ++c) {
            TXX(s, c) = cx[c - 1];
            TXY(s, c) = cy[c - 1];
            TXZ(s, c) = (mx[2] + mn[2]) * 0.5;
        }
    }
}

void APPROXTXCOORDINATESV2(common::IoContext& ctx, const Array2<std::string>& TEMVALS, int NRSTATIONS,
                           Array2<double>& TXX, Array2<double>& TXY, Array2<double>& TXZ) {
    const int ns = NRSTATIONS > 0 ? NRSTATIONS : 0;
    TXX.resize(ns, 4);
    TXY.resize(ns, 4);
    TXZ.resize(ns, 4);
    if (NRSTATIONS < 1) return;
    const auto idx = keyIndex(TEMVALS);
    // A coordinate key that is missing or unreadable gives 0.
    auto coord = [&](long j, char axis) {
        const int col = lookup(idx, vertexKey(j, axis));
        double v = 0.0;
        // read_vertex_value leaves v untouched on failure, so an unreadable value also gives 0.
        if (col > 0 && !read_vertex_value(TEMVALS(2, col), v)) v = 0.0;
        return v;
    };
    // The extremes of x and y, each stored with the full vertex that reached it.
    double xmin = DBL_MAX, xmax = -DBL_MAX, ymin = DBL_MAX, ymax = -DBL_MAX;
    double west[3] = {0, 0, 0}, south[3] = {0, 0, 0}, east[3] = {0, 0, 0}, north[3] = {0, 0, 0};
    for (int s = 1; s <= ns; ++s) {
        ctx.console.line(fio::freeLine("     data record =", s));
        for (long j = 1; j <= long(TEMVALS.size2()); ++j) {
            // Only X and Y decide the extremes; Z comes from the same vertex number through coord.
            for (char axis : {'X', 'Y'}) {
                const int col = lookup(idx, vertexKey(j, axis));
                double v = 0.0;
                if (col == 0 || !read_vertex_value(TEMVALS(2, col), v)) continue;
                if (axis == 'X') {
                    // The comparisons are strict, so on a tie the vertex with the lower number is
                    // kept.
                    if (v < xmin) { xmin = v; west[0] = v; west[1] = coord(j, 'Y'); west[2] = coord(j, 'Z'); }
                    if (v > xmax) { xmax = v; east[0] = v; east[1] = coord(j, 'Y'); east[2] = coord(j, 'Z'); }
                } else {
                    if (v < ymin) { ymin = v; south[0] = coord(j, 'X'); south[1] = v; south[2] = coord(j, 'Z'); }
                    if (v > ymax) { ymax = v; north[0] = coord(j, 'X'); north[1] = v; north[2] = coord(j, 'Z'); }
                }
            }
        }
        // Corners in the order westmost, southmost, eastmost, northmost vertex. E.g. a diamond
        // (0,5), (5,0), (10,5), (5,10) keeps its own four vertices in that order. A corner that no
        // value reached stays at (0,0,0).
        const double* corner[4] = {west, south, east, north};
        for (int c = 1; c <= 4; ++c) {
            TXX(s, c) = corner[c - 1][0];
            TXY(s, c) = corner[c - 1][1];
            TXZ(s, c) = corner[c - 1][2];
        }
    }
}

}  // namespace pelgrin::geometry
