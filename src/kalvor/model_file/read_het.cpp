/*
 * Reads the heterogeneous section of a model file record by record. A record is a column position,
 * a run count, the runs (unit, top, bottom, sub-cell count) and one property and flag per
 * sub-cell. Each record is read three times through backspace: a probe that also detects the end
 * of the section, a pass for the runs, and a pass for the properties. Runs get consecutive cell
 * numbers after NHC; their values go to PHET and PFLAG, and the matching column cells in INDD are
 * replaced by the negated cell numbers. In weighting runs, the flags of cells in units of the CF
 * list are then rewritten as depth weights.
 */
#include "kalvor/model_file/read_het.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "common/fortran_io/fio.hpp"
#include "common/text/text_basics.hpp"
#include "kalvor/state/encodings.hpp"

namespace kalvor::model_file {

namespace {

using common::fio::freeLine;

constexpr const char* STOP_564 = "**** STOP 564 called from subr. READ_HET";
// A column holds at most 349 cells above its basement cell, so 350 runs bound a record.
constexpr int MAX_HET_RUNS = 350;

// The word that names the file in the consistency stop.
const char* file_word(HeaderRole role) {
    // Each word is eight characters long, so the message keeps its width.
    switch (role) {
        case HeaderRole::RegionalModel: return "regional";
        case HeaderRole::OutputModel: return "output  ";
        default: return "*local* ";
    }
}

// One run of a record. NSTRT..NEND are assigned before the properties are read and form an empty
// range when NSCI is 0.
struct Run {
    int IHU = 0;        // unit
    double ZT = 0, ZB = 0;  // top and bottom elevation as written (not used)
    int NSCI = 0;       // sub-cells
    int NSTRT = 0, NEND = 0;  // first and last heterogeneous-cell number
};

// Holds the record source and the last position read, which the stop helpers print under the
// message; every helper ends the run.
struct HetSection {
    common::fio::RecordSource& src;
    std::string fileName;
    common::IoContext& ctx;
    double EAST = 0, NORTH = 0;

    [[noreturn]] void stop(const std::string& what, const std::string& where) {
        const std::vector<std::string> lines = {what + " " + fileName, where, STOP_564};
        common::fatalStop(ctx, lines, lines);
    }
    [[noreturn]] void stop(const std::string& what) {
        stop(what, freeLine("EAST=", EAST, "  NORTH=", NORTH));
    }
    [[noreturn]] void out_of_limits() { stop("**** Heterogeneous section out of limits in"); }
    [[noreturn]] void read_error() { stop("**** Error reading heterogeneous section in"); }
    [[noreturn]] void bad_value() { stop("**** Bad value in heterogeneous section in"); }
};

// Compares absolute values, so a unit listed as -u still counts as listed; n is clipped to the
// list size.
bool in_list(const common::Array1<int>& list, int n, int u) {
    n = std::min<int>(n, int(list.size()));
    for (int i = 1; i <= n; ++i)
        if (std::abs(list(i)) == u) return true;
    return false;
}

// The column of a section record: the active grid, or with frameSelector 2 the
// reference frame with rows NLX long. No value outside the window or the grid's columns.
std::optional<int> locate(const CONTROL_SETTINGS& s, int frameSelector, double EAST, double NORTH) {
    if (frameSelector != 2) {
        const auto c = column_of_position(EAST, NORTH, s);
        if (!c) return std::nullopt;
        return c->LIX;
    }
    // Reference-frame column: LIX = ix + (iy - 1) NLX, so ix 3 and iy 2 with NLX 10 give 13.
    const auto ix = axis_index(EAST - s.X0, s.DXR, s.XRMIN);
    const auto iy = axis_index(NORTH - s.Y0, s.DYR, s.YRMIN);
    if (!ix || !iy || *ix < s.IXR1 || *ix > s.IXR2 || *iy < s.IYR1 || *iy > s.IYR2) return std::nullopt;
    const int64_t LIX = int64_t(*ix) + int64_t(*iy - 1) * s.NLX;
    // A frame wider than the active grid has columns the model arrays do not hold.
    if (LIX < 1 || LIX > s.NLP) return std::nullopt;
    return int(LIX);
}

// Integer part of a flag or PFLAG value, no value when it has none in 32 bits.
int int_part_or(double x, int otherwise) {
    // The fallback lets the caller compare a flag that is out of 32-bit range without failing.
    const auto v = common::fio::int_checked(x);
    return v ? *v : otherwise;
}

}  // namespace

void READ_HET(common::fio::RecordSource& src, HeaderRole role, const std::string& fileName,
              int frameSelector, int& NHC, const common::Array1<double>& DMIN,
              const common::Array1<double>& DMAX, int IAEM, double DREF, double TCMIN,
              CONTROL_SETTINGS& s, COLUMN_GRID& grid, HET_UNITS& het, DRIVER_TABLES& tables,
              DATA_POINTS& data, common::IoContext& ctx) {
    using common::fio::Ok;
    HetSection sec{src, std::string(common::text::trim_right(fileName)), ctx};
    const int ITMAX = s.ITMAX;
    // ITMAX / 10 truncates toward zero: -23 gives -2 and enables power weighting, while -5 gives 0
    // and enables only the weighting of ITMAX -5. creation covers -1 and -10 to -19.
    const bool weighting_power = ITMAX == -2 || ITMAX == -3 || ITMAX == -4 || ITMAX / 10 <= -2;
    const bool weighting = ITMAX == -5 || weighting_power;
    const bool creation = ITMAX == -1 || ITMAX / 10 == -1;
    // capacity bounds the cell numbers: it is the smallest of NHETC and the sizes of PHET and
    // PFLAG.
    const int capacity = int(std::min<std::ptrdiff_t>(
        {std::ptrdiff_t(std::max(s.NHETC, 0)), het.PHET.size(), het.PFLAG.size()}));

    // Decay exponent of the depth weight: half that of the data type's field.
    double POWER = 1.0, SIGREF = 0.0;
    // POWER is 2.0 for IGRAV 4 and -2, 1.5 for 0 and -1, and 1.0 otherwise. A unit's DINT may
    // replace SIGREF below.
    if (weighting_power) {
        if (s.IGRAV == 4 || s.IGRAV == -2) POWER = 2.0;
        else if (s.IGRAV == 0 || s.IGRAV == -1) POWER = 1.5;
        SIGREF = 1000.0;
    }
    ctx.log.line(freeLine("READ_HET: ITMAX=", int32_t(ITMAX), "  IAEM=", int32_t(IAEM), "  DREF=", DREF,
                          "  TCMIN=", TCMIN));

    std::vector<Run> runs;
    std::vector<double> prop, IPF;  // the record's sub-cells, from its first cell number on
    while (true) {
        // Probe: the section ends at a record that is not easting, northing, run count.
        int32_t NHETI = 0;
        // A failed probe is taken as the end of the section; backspace leaves that record for the
        // next reader.
        if (common::fio::listRead(src, sec.EAST, sec.NORTH, NHETI) != Ok) {
            src.backspace();
            ctx.log.line(freeLine("Total # heterogeneous cells =", int32_t(NHC)));
            return;
        }
        if (common::fio::require_finite(sec.EAST, sec.NORTH) != Ok) sec.bad_value();
        // A run count of zero or less, or above 350, stops the run.
        if (NHETI < 1 || NHETI > MAX_HET_RUNS) sec.out_of_limits();

        // The runs.
        src.backspace();
        runs.assign(std::size_t(NHETI), Run{});
        {
            common::fio::ListReader list(src);
            int32_t third = 0;
            common::fio::Status st = list.begin();
            if (st == Ok) st = list.read(sec.EAST, sec.NORTH, third);
            for (auto& r : runs) {
                int32_t ihu = 0, nsci = 0;
                // A run that is not read keeps ihu 0, so a short record fails the unit check below
                // even when no read error is reported.
                if (st == Ok && !list.stopped()) st = list.read(ihu, r.ZT, r.ZB, nsci);
                r.IHU = ihu;
                r.NSCI = nsci;
            }
            if (st != Ok) sec.read_error();
        }
        for (const auto& r : runs) {
            if (common::fio::require_finite(r.ZT, r.ZB) != Ok) sec.bad_value();
            if (r.IHU < 1 || r.IHU > MAX_UNITS || r.NSCI < 0) sec.out_of_limits();
        }

        // Without a list in the header, the units met make the list.
        if (s.HET_LISTED == 0) {
            if (creation) {
                for (const auto& r : runs) {
                    if (!in_list(tables.CF_LHET, tables.NCF_HET, r.IHU)) continue;
                    // The model already holds sub-cells of a unit this pass is to sub-cell.
                    common::fatalStop(
                        ctx, {"***** STOP called from subroutine READ_HET",
                              freeLine(" An attempt was made to sub-cell an existing heterogeneous unit (unit",
                                       int32_t(r.IHU), ")"),
                              " Heterogeneous unit information in model file header is inaccurate"});
                }
            }
            // Each unit once, also when one record holds two runs of it.
            for (const auto& r : runs) {
                if (in_list(tables.LHET, s.NHETU, r.IHU)) continue;
                // A full list, bounded by MAX_UNITS and the size of LHET, stops the run.
                if (s.NHETU >= std::min<int>(MAX_UNITS, int(tables.LHET.size()))) sec.out_of_limits();
                s.NHETU += 1;
                tables.LHET(s.NHETU) = r.IHU;
            }
        }

        const auto col = locate(s, frameSelector, sec.EAST, sec.NORTH);
        if (!col) continue;  // outside: no cell numbers used, no properties read
        const int LIX = *col;
        const int NLYR = cell_count(grid.NC(LIX));
        // s.NLYR keeps the cell count of the last column located.
        s.NLYR = NLYR;

        // Cell numbers of the runs, checked against the tables before anything is stored.
        int64_t next = int64_t(NHC) + 1;
        // Runs take consecutive numbers from NHC + 1, and the 64-bit sum cannot overflow before
        // the capacity test. Example: NHC 10 with NSCI 3 and 2 gives 11..13 and 14..15.
        for (auto& r : runs) {
            r.NSTRT = int(std::min<int64_t>(next, INT32_MAX));
            next += r.NSCI;
            if (next - 1 > capacity) sec.out_of_limits();
            r.NEND = int(next - 1);
        }
        const int first = runs.front().NSTRT, last = runs.back().NEND;
        const std::size_t cells = std::size_t(last - first + 1);

        // The record a third time: the properties and flag digits.
        src.backspace();
        prop.assign(cells, 0.0);
        IPF.assign(cells, 0.0);
        {
            common::fio::ListReader list(src);
            int32_t nh = 0, idum = 0;
            double e = 0, n = 0, zdum = 0;
            common::fio::Status st = list.begin();
            if (st == Ok) st = list.read(e, n, nh);
            for (std::size_t k = 0; k < runs.size() && st == Ok && !list.stopped(); ++k)
                st = list.read(idum, zdum, zdum, idum);
            for (std::size_t c = 0; c < cells && st == Ok && !list.stopped(); ++c)
                st = list.read(prop[c], IPF[c]);
            if (st != Ok) sec.read_error();
        }
        for (std::size_t c = 0; c < cells; ++c)
            if (common::fio::require_finite(prop[c], IPF[c]) != Ok) sec.bad_value();

        // Example: a written 0.1 with DEMAG 0.5 becomes 0.1 / 1.05, about 0.0952.
        const bool convert = s.IGRAV % 2 == 0 && s.DEMAG != 0;
        for (const auto& r : runs) {
            const bool freeUnit = std::fabs(DMAX(r.IHU) - DMIN(r.IHU)) > 1e-4;
            for (int j = r.NSTRT; j <= r.NEND; ++j) {
                const std::size_t c = std::size_t(j - first);
                double p = prop[c];
                // Written as x/(1 - |x| DEMAG); the model holds x/(1 + |x| DEMAG).
                if (convert) p = p / (1 + std::fabs(p) * s.DEMAG);
                // Clamps to DMIN..DMAX only when ITMAX > 0 and ILD is -1, for a cell whose flag
                // has an integer part other than 1 and whose unit's range is wider than 1e-4.
                if (s.ITMAX > 0 && s.ILD == -1 && std::trunc(IPF[c]) != 1 && freeUnit)
                    p = std::max(std::min(p, DMAX(r.IHU)), DMIN(r.IHU));
                het.PHET(j) = p;
                s.PROP_MAX = std::max(s.PROP_MAX, p);
                s.PROP_MIN = std::min(s.PROP_MIN, p);
                // PFLAG packs unit and flag together: unit 3 with flag 1 gives 3.1.
                het.PFLAG(j) = r.IHU + IPF[c] / 10;
            }
        }

        // Mark the column cells, top down, that hold the record's cells.
        int j = first;
        // Walks the column's cells top down, giving the next record cell to each cell whose INDD
        // equals that record cell's unit and replacing the entry with the negated cell number.
        // Example: INDD 2, 3, 3, 5 with cells 11 and 12 of unit 3 becomes 2, -11, -12, 5.
        for (int K = 1; K <= NLYR - 1 && j <= last; ++K) {
            if (grid.INDD(LIX, K) != int_part_or(het.PFLAG(j), INT32_MIN)) continue;
            grid.INDD(LIX, K) = -j;
            ++j;
        }
        // NHC advances before the check; any record cell not placed in the column is a fatal
        // inconsistency.
        NHC = last;
        if (j - 1 != last) {
            const std::vector<std::string> lines = {
                "",
                std::string("**** Inconsistency with heterogeneous layer definitions in ") + file_word(role) +
                    " model file",
                freeLine("EAST=", sec.EAST, "  NORTH=", sec.NORTH, "  NUM=", int32_t(NHC), "  but ISF=",
                         int32_t(j - 1)),
                STOP_564};
            common::fatalStop(ctx, lines, lines);
        }

        if (!weighting) continue;
        for (const auto& r : runs) {
            if (!in_list(tables.CF_LHET, tables.NCF_HET, r.IHU)) continue;
            // CF_DZSC packs two values: its integer part DINT and its fraction FRAC. A fraction
            // under 1e-4 is taken as 0.9.
            const double D = tables.CF_DZSC(r.IHU);
            const double DINT = std::trunc(D);
            double FRAC = D - DINT;
            if (FRAC < 1e-4) FRAC = 0.9;
            if (ITMAX == -32 || ITMAX == -31 || ITMAX == -4) SIGREF = DINT;
            // Example: FRAC 0.75 with POWER 2 gives T 0.5 and, outside the airborne case, Z0 =
            // HEXT.
            const double T = std::pow(1 - FRAC, 1 / POWER);
            const bool airborneDepth = ITMAX == -32 || ITMAX == -22;
            const double Z0 = airborneDepth ? 400 * T - TCMIN : s.HEXT * T / (1 - T);
            const double ZTOP = grid.ZL(LIX, 1), ZBOT = grid.ZL(LIX, NLYR);
            // K is the column cell holding the run's first cell; a run not placed in the column is
            // skipped.
            int K = 0;
            for (int k = 1; k <= NLYR - 1; ++k)
                if (grid.INDD(LIX, k) == -r.NSTRT) {
                    K = k;
                    break;
                }
            if (K == 0) continue;
            for (int h = r.NSTRT; h <= r.NEND && K <= NLYR - 1; ++h, ++K) {
                const std::size_t c = std::size_t(h - first);
                const double ZC = (grid.ZL(LIX, K) + grid.ZL(LIX, K + 1)) / 2;
                const double THK = grid.ZL(LIX, K) - grid.ZL(LIX, K + 1);
                double DEPTH = ZTOP - ZC;
                const bool hasZref = data.ZREF.size() >= LIX;
                // With IAEM 1, an unset ZREF (-999) becomes DREF above the column top, and the
                // airborne depth is measured from ZREF.
                if (IAEM == 1 && hasZref) {
                    const auto z = common::fio::nint_checked(data.ZREF(LIX));
                    if (z && *z == -999) data.ZREF(LIX) = DREF + ZTOP;
                    if (airborneDepth) DEPTH = data.ZREF(LIX) - ZC;
                }
                // R is 1 for ITMAX -40 and below, which makes W 1 and P 0. Otherwise R is depth
                // plus Z0 over column thickness plus Z0.
                double R = (ITMAX <= -4 && ITMAX / 10 <= -4) ? 1.0 : (DEPTH + Z0) / (ZTOP - ZBOT + Z0);
                if (airborneDepth) R = (DEPTH + Z0) / 400;
                if (ITMAX == -23) {
                    // When ZREF has no entry for the column, -999.25 is used.
                    const double zref = hasZref ? data.ZREF(LIX) : -999.25;
                    R = (zref - grid.ZL(LIX, K)) / (DEPTH + DINT);
                }
                const double W = std::pow(R, POWER);
                double P = 1 - std::min(W, 1.0);
                // THK is floored at 1e-4 so that a zero-thickness cell does not divide by zero.
                if (ITMAX == -20 || ITMAX == -2) P = 1 - std::min(std::sqrt(DINT / std::max(THK, 1e-4)) * W, 1.0);
                double A = P;
                if (ITMAX == -4 || ITMAX == -3 || ITMAX / 10 <= -3) {
                    // C falls as the property rises: PHET 500 against SIGREF 1000 gives q 0.5 and
                    // C 0.2375. ITMAX -3, and -30 and below, average P and C as a fourth-power
                    // mean.
                    const double q = std::max(0.0, 1 - het.PHET(h) / SIGREF);
                    const double C = 0.95 * q * q;
                    A = ITMAX == -4 ? C : std::pow((std::pow(P, 0.25) + std::pow(C, 0.25)) / 2, 4);
                }
                if (ITMAX == -5) het.PHET(h) += DINT;
                // A fixed cell keeps its flag. Other cells take the weight, capped below 1 so its
                // integer part never reads as the fixed digit 1.
                if (std::trunc(IPF[c]) != 1) IPF[c] = std::min(A, 0.9999);
                // A weight or property that is NaN or infinite stops the run, naming the cell.
                if (!std::isfinite(IPF[c]) || !std::isfinite(het.PHET(h)))
                    sec.stop("**** Heterogeneous cell weight is not a finite number in",
                             freeLine("EAST=", sec.EAST, "  NORTH=", sec.NORTH, "  CELL=", int32_t(h)));
                // LOAD_ICELL_LIX later turns PFLAG minus the unit back into a weight for units
                // listed as -u.
                het.PFLAG(h) = r.IHU + IPF[c] / 10;
            }
        }
    }
}

}  // namespace kalvor::model_file
