/*
 * Reads fixed-width data and parameter-file records. classify_record cuts or pads a record to
 * RECORD_WIDTH, turns tabs to blanks, finds its first non-blank column p and sorts it by what
 * stands there. The other functions read fields at columns counted from p. loop_geometry gives a
 * loop its area, 3-D perimeter including the closing edge, and vertex count.
 */
#include "kalvor/driver/data_records.hpp"

#include <algorithm>
#include <cmath>

#include "common/text/text_basics.hpp"
#include "kalvor/state/limits.hpp"

namespace kalvor::driver {

namespace {

// Columns are 1-based and inclusive. A range past RECORD_WIDTH is cut there, and an inverted range
// gives an empty view, so callers pass p-relative columns unchecked.
std::string_view cols(const DataRecord& r, int from, int to) {  // 1-based, inclusive, clipped
    from = std::max(from, 1);
    to = std::min(to, RECORD_WIDTH);
    if (to < from) return {};
    return std::string_view(r.NEXTREC).substr(std::size_t(from - 1), std::size_t(to - from + 1));
}

std::string field128(std::string_view s) {
    std::string out(s.substr(0, std::min<std::size_t>(s.size(), LINE_ID_LEN)));
    out.resize(LINE_ID_LEN, ' ');
    return out;
}

int lastNonBlank(const DataRecord& r) { return int(common::text::trimmed_length(r.NEXTREC)); }

bool isKeyword4(std::string_view w, const char* upper, const char* title, const char* lower) {
    return w == upper || w == title || w == lower;
}

}  // namespace

DataRecord classify_record(std::string_view record, bool parameterFile) {
    DataRecord r;
    r.NEXTREC.assign(record.substr(0, std::min<std::size_t>(record.size(), RECORD_WIDTH)));
    r.NEXTREC.resize(RECORD_WIDTH, ' ');
    // Tabs count as blanks both for finding p and in every later field.
    std::replace(r.NEXTREC.begin(), r.NEXTREC.end(), '\t', ' ');
    const std::size_t first = r.NEXTREC.find_first_not_of(' ');
    if (first == std::string::npos) return r;
    r.p = int(first) + 1;
    const char c = r.NEXTREC[first];
    // A header starts with '/', '\\' or "RXX". LOOP and LINE count only in parameter files and
    // only in upper, title or lower case, so "LoOp" is data.
    if (c == '/' || c == '\\' || cols(r, r.p, r.p + 2) == "RXX") {
        r.kind = RecordKind::Header;
    } else if (parameterFile && isKeyword4(cols(r, r.p, r.p + 3), "LOOP", "Loop", "loop")) {
        r.kind = RecordKind::LoopDefinition;
    } else if (parameterFile && isKeyword4(cols(r, r.p, r.p + 3), "LINE", "Line", "line")) {
        r.kind = RecordKind::Line;
    } else {
        r.kind = RecordKind::Data;
    }
    return r;
}

// The keyword is compared with all eight columns after p, blanks included.
bool header_keyword(const DataRecord& r, const char* keyword) { return cols(r, r.p + 1, r.p + 8) == keyword; }

std::string line_tag(const DataRecord& r) { return field128(cols(r, r.p + 4, lastNonBlank(r))); }

std::string loop_text(const DataRecord& r) {
    const std::string_view rest = cols(r, r.p + 8, lastNonBlank(r));
    const std::size_t start = rest.find_first_not_of(' ');
    return field128(start == std::string_view::npos ? std::string_view() : rest.substr(start));
}

int direction_sign(const DataRecord& r, int HOFFSIGN) {
    // A '<' anywhere in the 17 columns after the keyword reverses HOFFSIGN.
    return cols(r, r.p + 4, r.p + 20).find('<') != std::string_view::npos ? -HOFFSIGN : HOFFSIGN;
}

void loop_geometry(TX_LOOPS& tx, int n, int NV) {
    const auto area = [&] {
        double sum = 0.0;
        for (int k = 1; k <= NV; ++k) {
            const int km = k == 1 ? NV : k - 1;
            sum += (tx.TXX(n, k) - tx.TXX(n, km)) * (tx.TXY(n, k) + tx.TXY(n, km));
        }
        return -0.5 * sum;
    };
    double a = area();
    // The shoelace sum is positive for counter-clockwise x-y order: (0,0),(1,0),(1,1),(0,1) gives
    // 1. The clockwise order gives -1, so the vertices are reversed and the area becomes 1.
    if (a < 0) {
        for (int k = 1, j = NV; k < j; ++k, --j) {
            std::swap(tx.TXX(n, k), tx.TXX(n, j));
            std::swap(tx.TXY(n, k), tx.TXY(n, j));
            std::swap(tx.TXZ(n, k), tx.TXZ(n, j));
        }
        a = area();
    }
    tx.TXAREA(n) = a;
    double perimeter = 0.0;
    for (int k = 1; k <= NV; ++k) {
        const int km = k == 1 ? NV : k - 1;
        const double dx = tx.TXX(n, k) - tx.TXX(n, km), dy = tx.TXY(n, k) - tx.TXY(n, km),
                     dz = tx.TXZ(n, k) - tx.TXZ(n, km);
        perimeter += std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    tx.TXPERIMETER(n) = perimeter;
    tx.JVERT(n) = NV;
}

}  // namespace kalvor::driver
