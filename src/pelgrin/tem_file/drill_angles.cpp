#include "pelgrin/tem_file/drill_angles.hpp"

#include <cmath>

#include "pelgrin/tem_file/messages.hpp"
#include "pelgrin/tem_file/reader_text.hpp"

namespace pelgrin::tem_file {

namespace {

[[noreturn]] void drill_error(common::IoContext& ctx, std::initializer_list<const char*> lines) {
    msg::empty(ctx);
    msg::text(ctx, ">>>>> ERROR (getDrillAngles@m_TemFile): ");
    for (const char* l : lines) msg::text(ctx, l);
    msg::empty(ctx);
    msg::leaving(ctx, 2);
    msg::empty(ctx);
    txt::STOPONERROR(ctx);
}

std::string first10(const std::string& s) { return s.substr(0, std::min<std::size_t>(10, s.size())); }

// Reads one number in free format; false when the text does not read as one. A text that
// gives no value leaves value as it was.
bool read_number(std::string_view text, double& value) {
    return common::fio::listRead(text, value) == common::fio::Ok;
}

// Stores v as value `slot` of station `index` unless v is NaN; an index outside the array
// stores nothing.
void store(ReaderState& st, int slot, int index, double v) {
    auto& D = *st.DRILLANGLE;
    if (std::isnan(v) || index < 1 || index > D.size2()) return;
    D(slot, index) = v;
}

}  // namespace

void GETDRILLCOL(const TEM_HEADER& header, std::vector<int>& ICOL, std::string& kind) {
    ICOL.clear();
    kind.clear();
    const auto& C = header.text.COLNDEFS;
    const int e = txt::FINDSTRELEMENT(C, "DIRCOSE"), n = txt::FINDSTRELEMENT(C, "DIRCOSN"),
              z = txt::FINDSTRELEMENT(C, "DIRCOSZ"), dip = txt::FINDSTRELEMENT(C, "DIP"),
              az = txt::FINDSTRELEMENT(C, "AZIMUTH");
    if (e > 0 && n > 0 && z > 0) {
        kind = "COSDIR";
        ICOL = {e, n, z};
    } else if (dip > 0 && az > 0) {
        kind = "DIPAZM";
        ICOL = {dip, az};
    } else if (!txt::rtrim(first10(GETTEMVAL(header, "DIP"))).empty() &&
               !txt::rtrim(first10(GETTEMVAL(header, "AZIMUTH"))).empty()) {
        kind = "DIPAZM";
    }
}

void GETDRILLHEAD(ReaderState& st, int index, int /*second*/, int& status) {
    double dip = txt::SETNAN(), azimuth = txt::SETNAN();
    // An angle that is not finite ("Inf", "1e400") is no angle.
    const bool okDip = read_number(first10(GETTEMVAL(st.header, "DIP")), dip) && std::isfinite(dip);
    const bool okAz = read_number(first10(GETTEMVAL(st.header, "AZIMUTH")), azimuth) && std::isfinite(azimuth);
    status = (okDip && okAz) ? 0 : 1;
    if (!st.DRILLANGLE) return;
    for (int c = 1; c <= 3; ++c) {
        if (okDip) store(st, 3 * c - 2, index, dip);
        if (okAz) store(st, 3 * c - 1, index, azimuth);
    }
}

void GETDRILLANGLES(common::IoContext& ctx, ReaderState& st, std::string& record, int RECORDINDEX,
                    int ICOMP) {
    if (!st.DRILLANGLE) drill_error(ctx, {"      DrillAngle data-structure not allocated."});
    std::vector<int> ICOL;
    std::string kind;
    GETDRILLCOL(st.header, ICOL, kind);

    if (ICOL.empty() && kind == "DIPAZM") {
        int status = 0;
        GETDRILLHEAD(st, RECORDINDEX, 0, status);
        if (status != 0)
            drill_error(ctx, {"      No valid drill angles defined", "      Drill angles are required for downhole data"});
        return;
    }

    if (txt::SEARCHSTR(record, "\t") > 0) record = common::text::REPLACESTR(ctx, record, "\t", " ");
    const std::vector<std::string> DATACOL = txt::SPLITSTRING(txt::ltrim(record), ' ');
    if (DATACOL.empty()) {
        msg::empty(ctx);
        msg::text(ctx, ">>>>> ERROR (getDrillAngles@m_TemFile: ");
        msg::text(ctx, "      Only space-delimited files can be handled.");
        msg::text(ctx, "      (Last read record was):");
        msg::bare(ctx, txt::adjustl_trim(record));
        msg::empty(ctx);
        msg::leaving(ctx, 2);
        msg::empty(ctx);
        txt::STOPONERROR(ctx);
    }

    double v[3] = {txt::SETNAN(), txt::SETNAN(), txt::SETNAN()};
    const std::size_t nread = kind == "COSDIR" ? 3 : (kind == "DIPAZM" ? 2 : 0);
    for (std::size_t j = 0; j < nread; ++j) {
        // Guard: a column beyond the record's words is taken as missing.
        if (ICOL[j] < 1 || std::size_t(ICOL[j]) > DATACOL.size()) continue;
        // NaN stays a missing angle; an infinity is no angle at all.
        if (!read_number(txt::adjustl_trim(DATACOL[std::size_t(ICOL[j]) - 1]), v[j]) || std::isinf(v[j]))
            drill_error(ctx, {"      Could not convert drill-angle to numerical value"});
    }
    if (ICOMP < 1 || ICOMP > 3) return;
    for (std::size_t j = 0; j < nread; ++j) store(st, 3 * ICOMP - 2 + int(j), RECORDINDEX, v[j]);
}

}  // namespace pelgrin::tem_file
