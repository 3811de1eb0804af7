#include "kalvor/parameter_file/data_lookups.hpp"

#include <cassert>
#include <cmath>
#include <string_view>

#include "common/fortran_io/fio.hpp"
#include "common/text/text_basics.hpp"

namespace kalvor::parameter_file {

void LOAD_LNGS(std::string& LINE_TAG, const common::Array1<std::string>& LOOP_ID, int& ILOOP, int NTXG,
               int IDAT, int& IERR, TX_LOOPS& tx, common::IoContext& ctx) {
    IERR = 0;
    LINE_TAG.resize(LINE_TAG_LEN, ' ');
    int endMark = LINE_TAG_LEN;  // last character of a name's field, 1-based
    std::string name;            // the last loop name taken from the tag
    for (int k = LINE_TAG_LEN; k >= 1; --k) {
        char& c = LINE_TAG[std::size_t(k - 1)];
        if (c == '\t') c = ' ';
        // An "=" among the first four characters has no keyword before it: passed over.
        if (c != '=' || k <= 4) continue;
        const std::string_view key(LINE_TAG.data() + (k - 5), 4);
        if (key == "LOOP" || key == "Loop" || key == "loop") {
            const std::string_view field =
                endMark > k ? std::string_view(LINE_TAG.data() + k, std::size_t(endMark - k)) : std::string_view();
            name = std::string(common::text::trim_right(field));
            for (int i = 1; i <= NTXG; ++i) {
                if (common::text::blank_equal(LOOP_ID(i), name)) {
                    ILOOP = i;
                    if (tx.LNGS(i) == 0) tx.LNGS(i) = IDAT;
                    return;
                }
            }
        }
        // The field of a name to the left ends four characters before this "=": the
        // blank before a three-letter keyword (DCX=). A four-letter keyword after a
        // single blank leaves its first letter in that field (the format's rule).
        endMark = k - 4;
    }
    const std::string l1 = "**** ERROR: Problem identifying Tx loop " + name;
    const std::string l2 = "****        Check loop names in the data file";
    ctx.console.line("");
    ctx.console.line(l1);
    ctx.console.line(l2);
    ctx.log.line(l1);
    ctx.log.line(l2);
    IERR = 1;
}

void FIND_LIX(double X, double Y, int& LIX, const CONTROL_SETTINGS& s) {
    const double iy = std::trunc(Y / s.DY), ix = std::trunc(X / s.DX);
    assert(std::isfinite(ix) && std::isfinite(iy) && std::fabs(iy * s.NLX) < 2e9);
    LIX = int(iy) * s.NLX + int(ix) + 1;
}

void READ_2PAR(std::string& NEXTREC, int NVAL, double& V1, double& V2) {
    V1 = 999.0;
    V2 = -999.0;
    NEXTREC.resize(NEXTREC_LEN, ' ');
    std::size_t last = 0;   // last non-blank character, 1-based
    std::size_t colon = 0;  // the last ":", 1-based
    for (std::size_t k = NEXTREC_LEN; k >= 1; --k) {
        char& c = NEXTREC[k - 1];
        if (c == '\t') c = ' ';
        if (last == 0 && c != ' ') last = k;
        if (c == ':') {
            colon = k;
            break;
        }
    }
    if (colon == 0 || last <= colon) return;  // no ":" or nothing after it: the defaults stay
    const std::string_view text(NEXTREC.data() + colon, std::min<std::size_t>(last - colon, VALUE_TEXT_LEN));

    double a = 999.0, b = -999.0;
    common::fio::ListReader list(text);
    common::fio::Status st = list.begin();
    if (st == common::fio::Ok) st = list.item(a);
    if (st == common::fio::Ok) st = common::fio::require_finite(a);
    if (st != common::fio::Ok || list.stopped()) return;
    if (NVAL == 2) {
        st = list.item(b);
        if (st == common::fio::Ok) st = common::fio::require_finite(b);
        if (st != common::fio::Ok || list.stopped()) return;
        V2 = b;
    }
    V1 = a;
}

}  // namespace kalvor::parameter_file
