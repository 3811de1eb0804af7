// Basement section of the model body: the keyword search and one record per column with
// the basement top, the basement property and, when MINEL = 3, the column's base.
#include <algorithm>
#include <cmath>

#include "common/fortran_io/fio.hpp"
#include "kalvor/model_file/read_mod_body.hpp"
#include "kalvor/state/encodings.hpp"

namespace kalvor::model_file::detail {

namespace {

using common::fio::freeLine;

bool basement_keyword(const std::string& word) {
    for (const char* k : {"BASEMENT", "Basement", "basement", " BASEMEN", " Basemen", " basemen"})
        if (word == k) return true;
    return false;
}

// The first eight characters of a record, blank-padded: what an (A8) read gives.
std::string first8(const std::string& rec) {
    std::string w = rec.substr(0, 8);
    w.resize(8, ' ');
    return w;
}

}  // namespace

void BodyReader::basement_section() {
    // Search: records are passed over until the keyword.
    std::string word(8, ' ');
    while (true) {
        std::string rec;
        if (src.read(rec) != common::fio::Ok) {
            const std::string what = freeLine(" **** Unable to find basement section of model file");
            const std::string stop = freeLine(" **** STOP called from MAIN: statement 460");
            common::fatalStop(ctx, {"", what, stop},
                              {"", what, freeLine(" **** BASEMENT =", word), stop});
        }
        word = first8(rec);
        if (basement_keyword(word)) break;
    }
    body.basementFound = 0;

    const bool perColumn = grid.DENB.size() >= 2;
    while (true) {
        double XPND = 0, YPND = 0, ZLBASE = 0, DENBN = 0, base = 0;
        const common::fio::Status st =
            s.MINEL == 3 ? common::fio::listRead(src, XPND, YPND, ZLBASE, DENBN, base)
                         : common::fio::listRead(src, XPND, YPND, ZLBASE, DENBN);
        if (st != common::fio::Ok) break;
        check_finite(XPND, "easting", XPND, YPND);
        check_finite(YPND, "northing", XPND, YPND);
        check_finite(ZLBASE, "basement elevation", XPND, YPND);
        check_finite(DENBN, "basement property", XPND, YPND);
        if (s.MINEL == 3) {
            check_finite(base, "base elevation", XPND, YPND);
            s.ZMIN = base;  // the column's own base floors its basement top
        }

        const auto col = column_of_position(XPND, YPND, s);
        if (!col) continue;
        const int LIX = col->LIX;
        if (basementSeen[std::size_t(LIX)]) column_twice(XPND, YPND);
        basementSeen[std::size_t(LIX)] = 1;
        ++NB;
        body.basementFound = 1;
        if (s.IGRAV % 2 == 0) DENBN = DENBN / (std::fabs(DENBN) * s.DEMAG + 1);
        if (ZLBASE < s.ZMIN) ZLBASE = s.ZMIN;
        if (s.MINEL == 3) grid.ELM(LIX) = s.ZMIN;
        if (s.NUNITS == 1) {  // the basement records define the column order
            grid.IDSCAN(NB) = LIX;
            LSCAN(LIX) = NB;
        }

        const int m = s.NUNITS >= 2 ? cell_count(grid.NC(LIX)) : 1;
        s.NLYR = m;
        if (m < 2) {
            grid.ZL(LIX, 1) = ZLBASE;  // the top of a column without layers
        } else if (std::fabs(grid.ZL(LIX, m) - ZLBASE) > s.TOLZ) {
            // The column records win over the basement section.
            const std::vector<std::string> lines = {
                "", freeLine(" **** WARNING: Inconsistent basement elevation assignment ****"),
                freeLine(" XPND=", XPND, "  YPND=", YPND, "  ZLBASE=", ZLBASE, "  c.f. ",
                         grid.ZL(LIX, m), " layer base elevation."),
                freeLine(" Layer base elevation accepted.")};
            for (const auto& l : lines) ctx.console.line(l);
            for (const auto& l : lines) ctx.log.line(l);
        }

        if (perColumn) {
            grid.DENB(LIX) = DENBN;
            const int b = s.NUNITS;
            if (s.ITMAX >= 1 && s.ILD == 0 && std::fabs(units.DMAX(b) - units.DMIN(b)) > 1.0e-4)
                grid.DENB(LIX) = std::max(std::min(grid.DENB(LIX), units.DMAX(b)), units.DMIN(b));
        }
        basement_tops_under_stations(LIX);
    }
}

// The twin of the column phase's top lowering, for each basement record: only the top
// moves, and the first message line has no colon.
void BodyReader::basement_tops_under_stations(int LIX) {
    if (s.IDH >= 1 || s.ITMAX < 0 || body.IAEM < 0) return;
    const double centimetre = double(0.01f);  // both comparisons in single precision
    buckets.in_column(LIX, near);
    for (int j : near) {
        const double top = grid.ZL(LIX, 1);
        if (!(data.ZG(j) < top + centimetre)) continue;
        if (top - data.ZG(j) > centimetre) {
            ctx.log.line(freeLine("Active model top lowered to accommodate data"));
            ctx.log.line(freeLine("X=", grid.XP(LIX) + s.X0, "  Y=", grid.YP(LIX) + s.Y0));
            ctx.log.line(freeLine("ZL=", top, "  L=", int32_t(j), "  ZG=", data.ZG(j)));
        }
        grid.ZL(LIX, 1) = data.ZG(j) - 0.01;
    }
}

}  // namespace kalvor::model_file::detail
