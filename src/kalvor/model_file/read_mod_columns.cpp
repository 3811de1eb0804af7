// Column records of the model body: contacts, unit codes, the creation mode's
// compaction, sub-celling and heterogeneous-cell numbering, the lowering of column tops
// under stations, interface numbering and the repair of crossing interfaces.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/fortran_io/fio.hpp"
#include "kalvor/model_file/read_mod_body.hpp"
#include "kalvor/model_file/subcell.hpp"
#include "kalvor/state/encodings.hpp"

namespace kalvor::model_file::detail {

namespace {

using common::fio::freeLine;

constexpr const char* CROSSING_REPORT =
    "(/,' **** Layer boundaries cross: prism #',I6,/,'      X =',F10.2,'  Y =',F10.2,"
    "'  Interface #',I3,'  LIX =',I6,/,'      Lower lyr =',F10.2,'  Upper lyr =',F10.2,"
    "'   Lower set to upper')";

// 0.01 held in single precision, as the comparisons of the top lowering use it.
const double SINGLE_CENTIMETRE = double(0.01f);

bool listed(const DRIVER_TABLES& t, int u) {
    const int n = std::min<int>(t.NCF_HET, int(t.CF_LHET.size()));
    for (int m = 1; m <= n; ++m)
        if (std::abs(t.CF_LHET(m)) == u) return true;
    return false;
}

// Largest interface count one column may reach: the record format's 350 within the
// second extents of ZL and INDD.
int interface_limit(const CONTROL_SETTINGS& s, const COLUMN_GRID& g) {
    return int(std::min<std::ptrdiff_t>({std::ptrdiff_t(MAX_FLAGS), std::ptrdiff_t(s.NLYRMAX),
                                         g.ZL.size2(), g.INDD.size2()}));
}

}  // namespace

// Step 1: a record in its short form, then again in its long form; false when the
// section ends (end of file or a record that does not read as numbers).
bool BodyReader::read_column(ColumnRecord& rec) {
    auto& Z = grid.ZLAYER;
    if (common::fio::listRead(src, rec.XPND, rec.YPND, Z(1), rec.FLAG(1)) != common::fio::Ok)
        return false;
    check_finite(rec.XPND, "easting", rec.XPND, rec.YPND);
    check_finite(rec.YPND, "northing", rec.XPND, rec.YPND);
    check_finite(Z(1), "elevation", rec.XPND, rec.YPND);
    check_finite(rec.FLAG(1), "interface count", rec.XPND, rec.YPND);
    const auto n = common::fio::int_checked(std::fabs(rec.FLAG(1)));
    if (!n || *n < 1 || *n > interface_limit(s, grid)) column_out_of_limits(rec.XPND, rec.YPND);
    rec.NLYR = *n;
    if (rec.NLYR >= 2) {
        src.backspace();
        common::fio::ListReader list(src);
        common::fio::Status st = list.begin();
        if (st == common::fio::Ok) st = list.read(rec.XPND, rec.YPND);
        for (int k = 1; k <= rec.NLYR && st == common::fio::Ok && !list.stopped(); ++k)
            st = list.read(Z(k), rec.FLAG(k));
        if (st != common::fio::Ok) return false;
        for (int k = 2; k <= rec.NLYR; ++k) {
            check_finite(Z(k), "elevation", rec.XPND, rec.YPND);
            check_finite(rec.FLAG(k), "flag value", rec.XPND, rec.YPND);
        }
    }
    return true;
}

// Steps 8 and 11: contact flag and the unit of the cell above each interface.
void BodyReader::decode_units(ColumnRecord& rec) {
    for (int k = 2; k <= rec.NLYR; ++k) {
        const auto fv = decode_flag_value(rec.FLAG(k));
        // A unit code outside 1..99 would index the unit table out of its range.
        if (!fv || fv->unit < 1 || fv->unit > MAX_UNITS) column_out_of_limits(rec.XPND, rec.YPND);
        rec.IFLAG(k) = fv->flag;
        rec.INDDTMP(k - 1) = fv->unit;
    }
}

// Step 7 (creation mode): the sub-cells of an earlier creation run (negative flags under
// a listed unit) are dropped, so that the units are divided afresh.
void BodyReader::compact(ColumnRecord& rec) {
    auto& Z = grid.ZLAYER;
    int kept = 1;
    for (int k = 2; k <= rec.NLYR; ++k) {
        if (rec.IFLAG(k) < 0 && listed(tables, rec.INDDTMP(k - 1))) continue;
        ++kept;
        Z(kept) = Z(k);
        rec.FLAG(kept) = rec.FLAG(k);
    }
    rec.NLYR = kept;
    // As for a record read: the last interface's flag -1 marks the column. Keeping the
    // mark keeps the column's cell count when the model is written and read back.
    rec.NC = (kept >= 2 && std::trunc(rec.FLAG(kept)) == -1) ? -kept : kept;
}

// Step 9 (creation mode): the cells of the listed units are divided, bottom up, so that
// an insertion never moves an interface still to be visited.
void BodyReader::subcell(ColumnRecord& rec) {
    auto& Z = grid.ZLAYER;
    const int limit = interface_limit(s, grid);
    for (int j = rec.NLYR; j >= 2; --j) {
        const int u = rec.INDDTMP(j - 1);
        if (!listed(tables, u)) continue;
        const double S = tables.CF_DZSC(u);
        // The integer part is the base thickness the cell thickness is divided by.
        if (common::fio::require_at_least(S, 1.0) != common::fio::Ok) {
            const std::vector<std::string> lines = {
                freeLine("***** Sub-cell thickness of unit", int32_t(u), "must be at least 1 m"),
                freeLine("***** STOP called from subroutine READ_MOD")};
            common::fatalStop(ctx, lines, lines);
        }
        const int nc = std::abs(rec.NC);
        const auto cells = subcell_boundaries(Z(j - 1) - Z(j), S, limit + 1 - nc);
        if (!cells) {
            const std::vector<std::string> lines = {
                freeLine("***** Sub-celling has exceeded array dimensions: increase sub-cell "
                         "vertical dimension (or increase NLINT?)"),
                freeLine("***** STOP called from subroutine READ_MOD")};
            common::fatalStop(ctx, lines, lines);
        }
        const int n = int(cells->size());
        NSUBTOT += n;  // an undivided cell of a listed unit counts as one
        if (n < 2) continue;
        const int shift = n - 1;
        for (int k = nc; k >= j; --k) {  // interfaces j..nc and cells j-1..nc-1 move down
            Z(k + shift) = Z(k);
            rec.FLAG(k + shift) = rec.FLAG(k);
        }
        for (int k = nc - 1; k >= j - 1; --k) rec.INDDTMP(k + shift) = rec.INDDTMP(k);
        // A new interface's flag value: -3 for a sub-cell interface, minus u/100 formed
        // in single precision.
        const double flagValue = -3.0 - double(float(u) / 100.0f);
        for (int k = 1; k <= shift; ++k) {
            Z(j + k - 1) = Z(j - 1) - (*cells)[std::size_t(k - 1)];
            rec.FLAG(j + k - 1) = flagValue;
            rec.INDDTMP(j + k - 2) = u;
        }
        rec.NC = rec.NC < 0 ? -(nc + shift) : nc + shift;
    }
}

// Step 10 (creation mode): every cell of a listed unit, divided or not, becomes one
// heterogeneous cell with the unit's property and no flag digit.
void BodyReader::number_het_cells(ColumnRecord& rec) {
    if (NHETDONE >= NSUBTOT) return;
    const int cells = std::abs(rec.NC) - 1;
    for (int k = 1; k <= cells; ++k) {
        const int u = rec.INDDTMP(k);
        if (!listed(tables, u)) continue;
        const int h = NHETDONE + 1;
        if (h > het_capacity()) column_out_of_limits(rec.XPND, rec.YPND);
        rec.INDDTMP(k) = -h;
        het.PHET(h) = units.DENS(u);
        het.PFLAG(h) = u;
        NHETDONE = h;
    }
    NHETDONE = NSUBTOT;
}

// Steps 11 to 17 for the accepted record of column LIX.
void BodyReader::store_column(ColumnRecord& rec, int LIX) {
    auto& Z = grid.ZLAYER;
    const int NLYR = std::abs(rec.NC);
    const std::ptrdiff_t ifCapacity =
        std::min<std::ptrdiff_t>({grid.IFL.size(), grid.IS.size(), std::ptrdiff_t(s.NINTF)});
    if (OFF + std::ptrdiff_t(NLYR) - 1 > ifCapacity) column_out_of_limits(rec.XPND, rec.YPND);

    // Cell units and elevations; the last cell is the basement.
    grid.NC(LIX) = rec.NC;
    for (int k = 2; k <= NLYR; ++k) {
        rec.IFLAG(k) = int(std::trunc(rec.FLAG(k)));
        grid.INDD(LIX, k - 1) = rec.INDDTMP(k - 1);
    }
    grid.INDD(LIX, NLYR) = s.NUNITS;
    for (int k = 1; k <= NLYR; ++k) grid.ZL(LIX, k) = Z(k);

    // Contact inversion: a moveable contact with no station within RDIST is fixed.
    if (s.ILD == 2 && s.KDIST >= 1 && !buckets.any_within(LIX, s.RDIST)) {
        for (int k = 2; k <= NLYR; ++k) {
            if (rec.IFLAG(k) != 0) continue;
            rec.IFLAG(k) = 2;
            s.NFIXED += 1;
            s.NFREE -= 1;
        }
    }

    // A station always ends at least 0.01 above the top of its column.
    if (s.IDH <= 0 && s.ITMAX >= 0 && body.IAEM >= 0) {
        buckets.in_column(LIX, near);
        for (int j : near) {
            const double top = grid.ZL(LIX, 1);
            if (!(data.ZG(j) - top < SINGLE_CENTIMETRE)) continue;
            if (top - data.ZG(j) > SINGLE_CENTIMETRE) {
                ctx.log.line(freeLine("Active model top lowered to accommodate data:"));
                ctx.log.line(freeLine("X=", grid.XP(LIX) + s.X0, "  Y=", grid.YP(LIX) + s.Y0));
                ctx.log.line(freeLine("ZL=", top, "  L=", int32_t(j), "  ZG=", data.ZG(j)));
            }
            grid.ZL(LIX, 1) = data.ZG(j) - 0.01;
            for (int k = 2; k <= NLYR; ++k)
                if (grid.ZL(LIX, k) > grid.ZL(LIX, 1)) grid.ZL(LIX, k) = grid.ZL(LIX, 1);
        }
    }

    // Interface numbers: one running sequence over the columns in scan order.
    if (s.ILD == 2 && s.ITMAX >= 1) tables.INTF_LIX(LIX) = OFF + 1;
    for (int k = 2; k <= NLYR; ++k) {
        const int g = OFF + k - 1;
        grid.IFL(g) = rec.IFLAG(k);
        if (rec.IFLAG(k) != 0) grid.IS(++NIS) = g;
    }
    OFF += NLYR - 1;

    // Crossing interfaces, top down: a lowered interface can lower the next one.
    for (int k = 2; k <= NLYR; ++k) {
        if (!(grid.ZL(LIX, k) > grid.ZL(LIX, k - 1) + s.TOLZ)) continue;
        const auto lines = common::fio::format(
            CROSSING_REPORT, int32_t(N), grid.XP(LIX) + s.X0, grid.YP(LIX) + s.Y0, int32_t(k),
            int32_t(LIX), grid.ZL(LIX, k), grid.ZL(LIX, k - 1));
        for (const auto& l : lines) ctx.console.line(l);
        for (const auto& l : lines) ctx.log.line(l);
        grid.ZL(LIX, k) = grid.ZL(LIX, k - 1);
    }

    s.ZLBASE_MAX = std::max(s.ZLBASE_MAX, grid.ZL(LIX, 1));
    s.ZLBASE_MIN = std::min(s.ZLBASE_MIN, grid.ZL(LIX, NLYR));
    s.NLYR = NLYR;
}

void BodyReader::column_section() {
    if (s.NUNITS >= 2) {
        ColumnRecord rec;
        while (N < body.NP && read_column(rec)) {
            const auto col = column_of_position(rec.XPND, rec.YPND, s);
            if (!col) continue;  // outside the grid: skipped and not counted
            const int LIX = col->LIX;
            if (LSCAN(LIX) != 0) column_twice(rec.XPND, rec.YPND);
            rec.NC = rec.NLYR;
            if (rec.NLYR >= 2) decode_units(rec);  // limits of every flag, before storing
            ++N;
            grid.IDSCAN(N) = LIX;
            LSCAN(LIX) = N;

            // The record must describe the column the grid puts there.
            const double tol = 70 * s.TOLZ;
            if (std::fabs(rec.XPND - s.X0 - grid.XP(LIX)) > tol ||
                std::fabs(rec.YPND - s.Y0 - grid.YP(LIX)) > tol) {
                const std::string first = freeLine(
                    "**** Inconsistency between expected and actual prism centre locations");
                const std::string check = freeLine("     Check prism dimensions in active model file header");
                const std::string also = freeLine("     Also check NLAYER value in active model file header");
                const std::string stop = freeLine(STOP_READ_MOD);
                const std::string where =
                    freeLine("XPN=", rec.XPND, "  XP(LIX)=", grid.XP(LIX) + s.X0, "  YPN=", rec.YPND,
                             "  YP(LIX)=", grid.YP(LIX) + s.Y0);
                common::fatalStop(ctx, {"", first, check, also, stop}, {"", first, where, check, also, stop},
                                  true);
            }

            auto& Z = grid.ZLAYER;
            for (int k = 1; k <= rec.NLYR; ++k)
                if (Z(k) < s.ZMIN) Z(k) = s.ZMIN;
            if (std::trunc(rec.FLAG(rec.NLYR)) == -1) rec.NC = -rec.NLYR;
            if (rec.NLYR >= 2 && creation()) {
                compact(rec);
                decode_units(rec);
                subcell(rec);
                number_het_cells(rec);
            }
            store_column(rec, LIX);
        }
    }

    // After the column section (also when there is none).
    s.HEXT = s.ZLBASE_MAX - s.ZLBASE_MIN;
    src.backspace(2);
    s.NPFILE = s.ISTYLE == -3 ? s.NLP : body.NP;
    if (s.MINEL == 3) {
        if (grid.ELM.size() < std::max(s.NPFILE, s.NLP)) grid.ELM.resize(std::max(s.NPFILE, s.NLP));
        for (int L = 1; L <= s.NPFILE; ++L) grid.ELM(L) = s.ZSURF;
    }
}

}  // namespace kalvor::model_file::detail
