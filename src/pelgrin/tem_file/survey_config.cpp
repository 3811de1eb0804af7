/*
 * These routines read survey settings from the header's 2 x N keyword/value table. find_keyword
 * locates a keyword's column, and the other routines build on it. GETCONFIGURATION maps the first
 * configuration keyword found onto a two-letter code, GET reads a keyword's value as a number, and
 * GETRXAREA gathers receiver areas from the RXAREA keyword and then the three keyword groups in
 * turn. Errors are printed through msg and end in STOPONERROR.
 */
#include "pelgrin/tem_file/survey_config.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "pelgrin/tem_file/messages.hpp"
#include "pelgrin/tem_file/reader_text.hpp"

namespace pelgrin::tem_file {

// Both the name and each keyword are trimmed on both sides before comparing. The comparison keeps
// case, and the table's keywords are held upper case. The first matching column is returned,
// 1-based.
int find_keyword(const common::Array2<std::string>& TEMVALS, const std::string& name) {
    const std::string key = txt::adjustl_trim(name);
    for (std::ptrdiff_t i = 1; i <= TEMVALS.size2(); ++i)
        if (txt::adjustl_trim(TEMVALS(1, i)) == key) return int(i);
    return -1;
}

void GETCONFIGURATION(common::IoContext& ctx, bool SUPPRESSINFO, std::string& CONFIGURATION,
                      const common::Array2<std::string>& TEMVALS) {
    // The keys are tried in this order, and the first one present decides, even when its value
    // maps onto no code.
    static const std::array<const char*, 6> KEYS = {"CONFIG", "CONFIGURATION", "LAYOUT",
                                                   "TYPE",   "MODE",          "SURVEY_TYPE"};
    struct Code {
        const char* code;
        std::vector<const char*> names;
    };
    static const std::array<Code, 6> codes = {{
        {"ML", {"INLOOP", "IN_LOOP", "LTX_ILR", "MOVING_LOOP", "MOVINGLOOP"}},
        {"FL", {"FIXEDLOOP", "FIXED_LOOP", "FIXED", "LTX_SRX"}},
        {"DH", {"DOWNHOLE", "DOWN_HOLE", "LTX_DHR", "DRILLHOLE", "BOREHOLE"}},
        {"AB", {"AIRBORNE"}},
        {"SL", {"SLINGRAM", "SLNGRM"}},
        {"CL", {"COINCIDENT", "COINCIDENT_LOOP", "COINC_L"}},
    }};

    // Two blanks remain when the value matches no name.
    CONFIGURATION = "  ";
    int col = -1;
    for (const char* k : KEYS) {
        col = find_keyword(TEMVALS, k);
        if (col > 0) break;
    }
    // Not one of the keys is present, so the error is reported.
    if (col < 1) {
        msg::empty(ctx);
        msg::text(ctx, ">>>>> ERROR (getConfiguration@m_TemFile):");
        msg::text(ctx, "      Could not determine survey configuration.");
        msg::empty(ctx);
        msg::leaving(ctx, 1);
        msg::empty(ctx);
        txt::STOPONERROR(ctx);
    }
    // Leading blanks are dropped, at most 20 characters are kept, and the rest is trimmed. For
    // example, "  FIXED_LOOP" becomes "FIXED_LOOP".
    const std::string value = txt::adjustl_trim(txt::ltrim(TEMVALS(2, col)).substr(
        0, std::min<std::size_t>(20, txt::ltrim(TEMVALS(2, col)).size())));
    bool found = false;
    // Each name is compared exactly, with case kept, and the first code whose list holds the value
    // wins.
    for (const Code& c : codes) {
        for (const char* n : c.names)
            if (value == n) {
                CONFIGURATION = c.code;
                found = true;
                break;
            }
        if (found) break;
    }
    // When quiet, the routine returns with whatever code was found: no note is printed and nothing
    // stops, even for AB, CL or two blanks.
    if (SUPPRESSINFO) return;
    const char* note = nullptr;
    if (CONFIGURATION == "ML") note = "Survey configuration: Moving In-Loop (ML)";
    else if (CONFIGURATION == "SL") note = "Survey configuration: Slingram (SL)";
    else if (CONFIGURATION == "FL") note = "Survey configuration: Fixed-Loop (FL)";
    else if (CONFIGURATION == "DH") note = "Survey configuration: Downhole (DH)";
    // A note is printed only for ML, SL, FL and DH.
    if (note) {
        msg::empty(ctx);
        msg::text(ctx, note);
        return;
    }
    // AB, CL and two blanks end here. Two blanks trim to nothing, so the message then shows "()".
    msg::empty(ctx);
    msg::text(ctx, ">>>>> ERROR (getConfiguration@m_TemFile):");
    msg::text(ctx, "      Unsupported survey configuration (" + txt::adjustl_trim(CONFIGURATION) + ")");
    msg::empty(ctx);
    msg::leaving(ctx, 1);
    msg::empty(ctx);
    txt::STOPONERROR(ctx);
}

// An absent keyword, an unreadable value and a non-finite value all give -1, as does a value
// written as -1.
double GET(const common::Array2<std::string>& TEMVALS, const std::string& name) {
    const int col = find_keyword(TEMVALS, name);
    if (col < 1) return -1.0;
    double v = 0.0;
    int status = 0;
    // A non-zero status means the text did not read as a number.
    txt::CHAR2REALSCALAR(TEMVALS(2, col), v, status);
    // A value that is not finite reads as no value, like one that does not read (GETRXAREA
    // refuses it before asking).
    return status == 0 && std::isfinite(v) ? v : -1.0;
}

namespace {

// The keyword groups after RXAREA, each naming the first, second and third component.
const std::array<std::array<const char*, 3>, 3> AREA_GROUPS = {{
    {"RXAREAX", "RXAREAY", "RXAREAZ"},
    {"RXAREAHCP", "RXAREAVCA", "RXAREAVCP"},
    {"RXAREAA", "RXAREAU", "RXAREAV"},
}};

// An area keyword whose value reads as a number that is not finite ("NaN", "Inf", 1E400)
// stops the run naming it: the moments would be scaled by a wrong area. A value that does
// not read as a number at all counts as absent.
void refuse_area_not_finite(common::IoContext& ctx, const common::Array2<std::string>& TEMVALS) {
    // The list is RXAREA first, then the three keywords of each group in order.
    std::vector<const char*> keys{"RXAREA"};
    for (const auto& group : AREA_GROUPS) keys.insert(keys.end(), group.begin(), group.end());
    for (const char* key : keys) {
        const int col = find_keyword(TEMVALS, key);
        if (col < 1) continue;
        double v = 0.0;
        int status = 0;
        txt::CHAR2REALSCALAR(TEMVALS(2, col), v, status);
        // A value that does not read is left to count as absent, and a finite value is accepted.
        if (status != 0 || std::isfinite(v)) continue;
        msg::empty(ctx);
        msg::text(ctx, ">>>>> ERROR (getRxArea@m_TemFile):");
        const std::string value = txt::adjustl_trim(TEMVALS(2, col));
        msg::text(ctx, "      Could not determine Rx-Area.");
        msg::text(ctx, "      The " + std::string(key) + " value is not a finite number: " + key + ":" +
                           value.substr(0, std::min<std::size_t>(30, value.size())));
        msg::empty(ctx);
        msg::leaving(ctx, 2);
        msg::empty(ctx);
        txt::STOPONERROR(ctx);
    }
}

}  // namespace

void GETRXAREA(common::IoContext& ctx, bool SUPPRESSINFO,
               const common::Array2<std::string>& TEMVALS, common::Array1<double>& RXAREA) {
    // This check comes first, because GET would turn a non-finite value into -1 and it would go
    // unnoticed.
    refuse_area_not_finite(ctx, TEMVALS);
    RXAREA.resize(3, -1.0);
    auto any_positive = [&] { return RXAREA(1) > 0 || RXAREA(2) > 0 || RXAREA(3) > 0; };
    auto take_group = [&](const char* a, const char* b, const char* c) {
        RXAREA(1) = GET(TEMVALS, a);
        RXAREA(2) = GET(TEMVALS, b);
        RXAREA(3) = GET(TEMVALS, c);
        return any_positive();
    };

    // A single RXAREA value is used for all three components, but it is kept only when it is
    // positive.
    const double all = GET(TEMVALS, "RXAREA");
    RXAREA(1) = RXAREA(2) = RXAREA(3) = all;
    if (RXAREA(1) > 0 && RXAREA(2) > 0 && RXAREA(3) > 0) return;
    // The first group with any positive component wins, and its other components keep their own
    // values. Example: only RXAREAX = 100 gives (100, -1, -1).
    for (const auto& group : AREA_GROUPS)
        if (take_group(group[0], group[1], group[2])) return;
    // When no group wins, RXAREA holds the last group's values, A, U, V. Those values are kept
    // unless all three are negative. For example, RXAREAV = 0 alone returns (-1, -1, 0).
    if (!(RXAREA(1) < 0 && RXAREA(2) < 0 && RXAREA(3) < 0)) return;
    if (!SUPPRESSINFO) {
        msg::text(ctx, ">>>>> WARNING : could not determine Rx-Area");
        msg::text(ctx, "                Rx-Area is set to 1");
    }
    // The default of 1 is set whether quiet or not; only the warning depends on the flag.
    RXAREA(1) = RXAREA(2) = RXAREA(3) = 1.0;
}

}  // namespace pelgrin::tem_file
