#include "kalvor/model_file/write_mod.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "common/fortran_io/fio.hpp"
#include "common/fortran_io/number_parse.hpp"
#include "common/text/text_basics.hpp"
#include "kalvor/parallel/parallel_loop.hpp"
#include "kalvor/state/encodings.hpp"

namespace kalvor::model_file {

namespace {

using common::fio::freeLine;
using common::fio::Overflow;

// Every number of the model file is read back free-form: a value too wide for its field
// is written in a wider one, never as asterisks.
constexpr Overflow WIDEN = Overflow::Widen;

// Column records made side by side at once, and the columns below which they are made on
// the calling thread (a record costs about a microsecond).
constexpr int COLUMN_RECORD_BLOCK = 8192;
constexpr long long SERIAL_COLUMNS = 2048;

// Formatted records collected in one buffer and written record by record.
struct Emitter {
    common::fio::RecordSource& out;
    std::string buf;

    template <class... T>
    void record(std::string_view editList, const T&... items) {
        common::fio::formatAppend(buf, WIDEN, editList, items...);
        flushBuffer();
    }
    void line(std::string_view text) { out.write(text); }
    void flushBuffer() {
        std::size_t start = 0;
        for (std::size_t nl; (nl = buf.find('\n', start)) != std::string::npos; start = nl + 1)
            out.write(std::string_view(buf).substr(start, nl - start));
        buf.clear();
    }
};

// A unit name that would not read back as itself free-form (blank, or holding a
// separator, a slash, a quote or a repeat star) goes between apostrophes, inner
// apostrophes doubled, padded to 64 characters.
std::string unit_name(const std::string& STRAT) {
    const std::string_view name = common::text::trim_right(STRAT);
    const bool plain = !name.empty() && name.find_first_of(" ,/'\"*\t") == std::string_view::npos;
    if (plain) {
        std::string n(name);
        n.resize(std::max<std::size_t>(n.size(), STRAT_LEN), ' ');
        return n;
    }
    std::string q = "'";
    for (char c : name) {
        q += c;
        if (c == '\'') q += '\'';
    }
    q += '\'';
    if (q.size() < STRAT_LEN) q.resize(STRAT_LEN, ' ');
    return q;
}

// A file name as the 256-character text of the control file.
std::string padded_name(const std::string& name) {
    std::string n = name;
    n.resize(std::max<std::size_t>(n.size(), FILE_NAME_LEN), ' ');
    return n;
}

// An elevation as the reader takes it back from a field with two decimals.
double as_read_back(double z) {
    double v = z;
    common::fio::parse_real(common::text::trim_left(common::fio::formatLine(WIDEN, "(F12.2)", z)), v);
    return v;
}

// True when an interface lies at or below the model base as the file gives both (two
// decimals); the formatting is needed only within a centimetre above the base.
bool at_base(double z, double baseRead) {
    if (!(z - baseRead <= 0.01)) return false;
    return z <= baseRead || baseRead >= as_read_back(z);
}

// The written form of a property under the self-demagnetisation transform.
double written(double P, double DEMAG) { return P / (1 - std::fabs(P) * DEMAG); }

// Channel name of a component code in the data-block header.
const char* channel_name(int code) {
    switch (code) {
        case 1: return " RLX";
        case 2: return " RLY";
        case 3: return " RLZ";
        case 4: return " RLT";
        default: return "    ";
    }
}

struct Run {
    int IHU = 0;
    double ZT = 0, ZB = 0;
    int NSCI = 0, NSTRT = 0;
};

// Unit of a cell: its INDD, or for a heterogeneous cell the integer part of its PFLAG.
int cell_unit(int INDD, const HET_UNITS& het) {
    if (INDD >= 0) return INDD;
    const auto u = common::fio::int_checked(het.PFLAG(-INDD));
    return u ? *u : 0;
}

bool finite(double v) { return std::isfinite(v); }

// No saved model holds NaN or Infinity: the first value the file would hold that is not a
// finite number (an update or a sum that overflowed), described for the message; empty
// when there is none. Checked before the first record is written, so that the file keeps
// the last model saved.
std::string non_finite_item(const ModelSave& save, const CONTROL_SETTINGS& s, const UNIT_TABLE& units,
                            const COLUMN_GRID& grid, const HET_UNITS& het, const DRIVER_TABLES& tables,
                            const DATA_POINTS& data, const OBS_DATA& obs, const MODEL_RESPONSE& resp,
                            double demag, double halfSpace, int first) {
    using common::fio::freeLine;
    if (!finite(s.X1) || !finite(s.X2) || !finite(s.Y1) || !finite(s.Y2) || !finite(s.X0) || !finite(s.Y0) ||
        !finite(s.XR2) || !finite(s.YR2) || !finite(s.DX) || !finite(s.DY))
        return freeLine("     Model extents or prism size");
    for (int i = 1; i <= s.NHETU; ++i) {
        const int u = std::abs(tables.LHET(i));
        if (u >= 1 && u <= MAX_UNITS && !finite(het.DZSC(u))) return freeLine("     Sub-cell thickness of unit", u);
    }
    for (int K = 1; K <= s.NUNITS; ++K)
        if (!finite(written(units.DENS(K), demag)) || !finite(written(units.DMIN(K), demag)) ||
            !finite(written(units.DMAX(K), demag)) || !finite(units.Q(K)) || !finite(units.QDEC(K)) ||
            !finite(units.QINC(K)))
            return freeLine("     Property of unit", K);
    if (!finite(s.ZSURF_MOD) || !finite(halfSpace) || !finite(save.BACK_FACTOR) || !finite(s.RDIST) ||
        (s.MINEL < 0 && !finite(s.ZMIN)))
        return freeLine("     Surface or base record");

    const bool perColumn = std::abs(s.ISTYLE) == 3 || s.NUNITS == 1;
    for (int W = 1; W <= s.NLP; ++W) {
        const int L = grid.IDSCAN(W);
        if (L < 1) continue;
        const int n = std::abs(grid.NC(L)), m = cell_count(grid.NC(L));
        const auto where = [&](const char* what) {
            return freeLine(std::string("     ") + what + " of the column at X=", grid.XP(L) + s.X0,
                            "  Y=", grid.YP(L) + s.Y0);
        };
        if (!finite(grid.XP(L)) || !finite(grid.YP(L))) return where("Centre");
        const int top = s.NUNITS >= 2 && W <= s.NPACT && n >= 2 ? n : 1;
        for (int k = 1; k <= top; ++k)
            if (!finite(grid.ZL(L, k))) return where("Interface elevation");
        if (perColumn) {
            const double P = s.NUNITS == 1 && s.ISTYLE == -2 ? units.DENS(1)
                             : grid.DENB.size() >= 2        ? grid.DENB(L)
                                                            : units.DENS(s.NUNITS);
            if (!finite(grid.ZL(L, s.NUNITS == 1 ? 1 : std::max(m, 1))) || !finite(written(P, demag)) ||
                (s.MINEL == 3 && !finite(grid.ELM(L))))
                return where("Basement");
        }
        if (W > s.NPACT) continue;
        for (int K = 1; K <= m - 1; ++K) {
            const int ind = grid.INDD(L, K);
            if (ind >= 0) continue;
            const int u = cell_unit(ind, het);
            bool listed = false;
            for (int i = 1; i <= s.NHETU; ++i) listed = listed || std::abs(tables.LHET(i)) == u;
            if (listed && (!finite(written(het.PHET(-ind), demag)) || !finite(het.PFLAG(-ind))))
                return freeLine("     Property of heterogeneous cell", -ind);
        }
    }

    if (first >= 1) {
        const bool tem = s.IGRAV == 4;
        const int rows = tem ? s.NSTAT : s.ND;
        for (int X = 1; X <= rows; ++X) {
            bool ok = finite(data.XG(X) + s.X0) && finite(data.YG(X) + s.Y0) && finite(data.ZG(X));
            if (tem) {
                for (int i = 1; i <= s.NCH && ok; ++i) {
                    const int d = (X - 1) * s.NCH + i, c = obs.IDCH(i);
                    const int column = c >= 1 && c <= 3 ? c : c == 4 ? 1 : 0;
                    ok = finite(obs.GOBS(d)) && finite(resp.BT(d)) &&
                         (column == 0 || finite(save.BACK_FACTOR * resp.BACKG(X, column)));
                }
            } else {
                ok = ok && finite(s.DATA_SCALE * obs.GOBS(X)) && finite(s.DATA_SCALE * resp.BT(X));
                const int nb = s.IGRAV == -6 || s.IGRAV == 0 ? save.NBACKG : 1;
                for (int j = 1; j <= nb && ok; ++j) ok = finite(save.BACK_FACTOR * resp.BACKG(X, j));
                if ((s.IGRAV == -6 || s.IGRAV == 0) && save.IFWD == 1)
                    ok = ok && finite(resp.BX(X)) && finite(resp.BY(X)) && finite(resp.BZ(X));
            }
            if (!ok) return freeLine("     Response at station", X);
        }
    }
    if (!finite(save.DC_SHIFT) || (s.ILINEAR == 1 && !finite(save.DAT_NORM))) return freeLine("     DC_SHIFT or DAT_NORM");
    return {};
}

}  // namespace

void model_write_error(common::IoContext& ctx, const std::string& name, const std::vector<std::string>& more) {
    std::vector<std::string> lines = {
        freeLine("**** Error writing output model file: " + std::string(common::text::trim_right(name)))};
    lines.insert(lines.end(), more.begin(), more.end());
    lines.push_back(freeLine(WRITE_MOD_STOP));
    common::fatalStop(ctx, lines, lines);
}

void WRITE_MOD(common::fio::RecordSource& out, const ModelSave& save, CONTROL_SETTINGS& s,
               const UNIT_TABLE& units, const COLUMN_GRID& grid, HET_UNITS& het,
               const DRIVER_TABLES& tables, const DATA_POINTS& data, const OBS_DATA& obs,
               const MODEL_RESPONSE& resp, const ModelHeader& header, common::IoContext& ctx, int threads) {
    Emitter e{out, {}};
    const bool evenType = s.IGRAV % 2 == 0;
    const double demag = evenType ? s.DEMAG : 0.0;
    const double halfSpace = (s.ISTYLE == -2 || s.ISTYLE == -3) && s.EHSFIX == 0 ? s.BDEN_MOD * save.BACK_FACTOR
                                                                                  : s.BDEN_MOD;
    int first = s.IBACKG <= 1 && s.ITMAX >= 0 ? 2 : s.IBACKG;
    // Data types without row values get no data block, so the file declares none.
    if ((s.IGRAV == -1 || s.IGRAV == -2) && first >= 1) first = 0;

    if (const std::string what =
            non_finite_item(save, s, units, grid, het, tables, data, obs, resp, demag, halfSpace, first);
        !what.empty()) {
        const std::vector<std::string> lines = {
            freeLine("**** Value that is not a finite number for output model file: " +
                     std::string(common::text::trim_right(out.name()))),
            what, freeLine("**** STOP called from subr. WRITE_MOD ****")};
        common::fatalStop(ctx, lines, lines);
    }

    out.rewind();

    // Header.
    e.line(s.IGRAV == 4 ? "#KALVOR#" : "#TOVO3D#");
    e.record("(20A4)", header.TITLE);
    if (s.ISTYLE == -3)  // the reference frame of the regional model
        e.record("(4(F13.3,1X))", s.X0, s.XR2, s.Y0, s.YR2);
    else
        e.record("(4(F13.3,1X))", s.X1, s.X2, s.Y1, s.Y2);
    e.record("(2(F11.5,1X))", s.DX, s.DY);
    {
        // The unit count; with heterogeneous units, negative and followed by the list,
        // the unit numbers negative in the weighting modes. One line, free form.
        std::string h5 = freeLine(int32_t(s.NHETU == 0 ? s.NUNITS : -s.NUNITS));
        if (s.NHETU > 0) {
            h5 += freeLine(int32_t(s.NHETU));
            const bool weights = s.ITMAX == -2 || s.ITMAX == -3 || s.ITMAX == -4 || s.ITMAX <= -20;
            for (int i = 1; i <= s.NHETU; ++i) {
                const int u = std::abs(tables.LHET(i));
                h5 += freeLine(int32_t(weights ? -u : tables.LHET(i)));
                h5 += freeLine(het.DZSC(u));
            }
        }
        e.line(h5);
    }

    if (s.ILD == 1) {
        ctx.log.line("");
        if (std::abs(s.IGRAV) == 1) ctx.log.line(" >>>>>>> Minimum misfit layer densities:");
        else if (s.IGRAV == 4) ctx.log.line(" >>>>>>> Minimum misfit model conductivities:");
        else if (evenType) ctx.log.line(" >>>>>>> Minimum misfit model susc:");
    }
    for (int K = 1; K <= s.NUNITS; ++K) {
        const std::string name = unit_name(units.STRAT(K));
        if (s.IGRAV % 2 != 0) {
            e.record("(3(F10.4,1X),A)", units.DENS(K), units.DMIN(K), units.DMAX(K), name);
        } else {
            // The model holds x/(1 + |x| DEMAG); the file the value as given.
            e.record("(6(E13.6,1X),A)", written(units.DENS(K), demag), written(units.DMIN(K), demag),
                     written(units.DMAX(K), demag), units.Q(K), units.QDEC(K), units.QINC(K), name);
        }
        if (s.ILD == 1 && K <= s.KFIN) {
            const char* fmt =
                s.IGRAV == 4 ? "(' K =',I2,'  DENS(K) =',E13.6,'  min =',E13.6,'  max =',E13.6,' mS/m')"
                : evenType   ? "(' K =',I2,'  DENS(K) =',F9.3,'  min =',F9.3,'  max =',F9.3,' milli SI')"
                             : "(' K =',I2,'  DENS(K) =',F8.3,'  min =',F8.3,'  max =',F8.3,' g/cc')";
            ctx.log.line(common::fio::formatLine(fmt, int32_t(K), units.DENS(K), units.DMIN(K), units.DMAX(K)));
        }
    }

    e.record("(F10.2,1X,F10.3,1X,I2,1X,E13.6)", s.ZSURF_MOD, halfSpace, int32_t(s.EHSFIX_MOD), save.BACK_FACTOR);
    if (s.MINEL < 0)
        e.record("(3(I3,1X),2(F10.2,1X))", int32_t(first), int32_t(s.MINEL), int32_t(s.KDIST), s.RDIST, s.ZMIN);
    else
        e.record("(3(I3,1X),F9.2)", int32_t(first), int32_t(s.MINEL), int32_t(s.KDIST), s.RDIST);

    // Column records, in scan order: the interface offsets and unit counts first, then the
    // records of a block of columns made side by side and written in order.
    std::vector<int> CELLSPERHU(MAX_UNITS + 1, 0);
    if (s.NUNITS >= 2) {
        // The model base and the deepest interfaces are compared as the file carries
        // them (two decimals), so that a file read back and written again keeps its
        // flags: a base 0.004 above ZMIN is written as ZMIN, and gets its flag 2 now.
        const double baseRead = s.MINEL < 0 ? as_read_back(s.ZMIN) : s.ZMIN;
        std::vector<int> firstFlag(std::size_t(std::max(s.NPACT, 0)), -1);  // -1: no record
        int p = 0;       // interfaces below the tops of the columns written
        int end = s.NPACT;  // the scan stops before a column whose flags IFL lacks
        for (int W = 1; W <= s.NPACT; ++W) {
            const int L = grid.IDSCAN(W);
            if (L < 1) continue;
            const int n = std::abs(grid.NC(L));
            if (n < 2) continue;  // a column without a record: the reader appends it again
            if (p + n - 1 > grid.IFL.size()) {
                end = W - 1;
                break;
            }
            firstFlag[std::size_t(W - 1)] = p;
            for (int K = 2; K <= n; ++K) {
                const int u = cell_unit(grid.INDD(L, K - 1), het);
                if (u >= 1 && u <= MAX_UNITS) ++CELLSPERHU[std::size_t(u)];
            }
            p += n - 1;
        }
        // The record of column W into rec; pairs is the thread's room for the (depth, flag) pairs.
        auto column_record = [&](int W, std::string& rec, std::vector<double>& pairs) {
            rec.clear();
            const int p0 = firstFlag[std::size_t(W - 1)];
            if (p0 < 0) return;
            const int L = grid.IDSCAN(W);
            const int n = std::abs(grid.NC(L));
            pairs.clear();
            for (int K = 2; K <= n; ++K) {
                int IFLAG = grid.IFL(p0 + K - 1);
                // The deepest interface at the model base is fixed; a marked column keeps
                // its -1, so that it reads back with the same cells.
                if (K == n && grid.NC(L) >= 0 && at_base(grid.ZL(L, n), baseRead)) IFLAG = 2;
                const int u = cell_unit(grid.INDD(L, K - 1), het);
                const double uf = double(float(u) * 0.01f);  // formed in single precision
                pairs.push_back(grid.ZL(L, K));
                pairs.push_back(IFLAG >= 0 ? IFLAG + uf : IFLAG - uf);
            }
            common::fio::formatAppend(rec, WIDEN, "(2(F12.2,1X),F9.2,1X,F6.1,1X,30(F9.2,1X,F5.2,1X))",
                                      grid.XP(L) + s.X0, grid.YP(L) + s.Y0, grid.ZL(L, 1), double(n), pairs);
        };
        std::vector<std::string> records;
        for (int from = 1; from <= end; from += COLUMN_RECORD_BLOCK) {
            const int count = std::min(COLUMN_RECORD_BLOCK, end - from + 1);
            records.resize(std::size_t(count));
            parallel::LowestFailure failed;  // rethrown after the parallel region
            parallel::static_for(
                0, count - 1, parallel::threads_for_work(threads, count, SERIAL_COLUMNS),
                [] { return std::vector<double>(); },
                [&](int i, std::vector<double>& pairs) {
                    try {
                        column_record(from + i, records[std::size_t(i)], pairs);
                    } catch (...) {
                        failed.keep(i);
                    }
                });
            failed.rethrow();
            for (const std::string& rec : records) {
                e.buf += rec;
                e.flushBuffer();
            }
        }
        if (end < s.NPACT) throw std::invalid_argument("WRITE_MOD: IFL shorter than the columns");
    }

    // Basement section: per column where the basement has a property per column, and in
    // every model of one unit, whose basement records are its only column records (their
    // tops and order); a uniform keyword alone would flatten such a model on reading.
    const bool perColumn = std::abs(s.ISTYLE) == 3 || s.NUNITS == 1;
    if (!perColumn) {
        e.record("('Basement property uniform: ISTYLE =',I2,3X,'Local model = ',A12)", int32_t(s.ISTYLE),
                 padded_name(save.localFile));
    } else {
        e.record("('Basement properties: Regional model = ',A24,1X,'Local model = ',A24)",
                 padded_name(save.regionalFile), padded_name(save.localFile));
        for (int i = 1; i <= s.NLP; ++i) {
            const int L = grid.IDSCAN(i);
            if (L < 1) continue;
            // The reader takes the top of a column without layers (m < 2) from this record.
            const double top = grid.ZL(L, s.NUNITS == 1 ? 1 : std::max(cell_count(grid.NC(L)), 1));
            double P = s.NUNITS == 1 && s.ISTYLE == -2 ? units.DENS(1)
                       : grid.DENB.size() >= 2        ? grid.DENB(L)
                                                      : units.DENS(s.NUNITS);
            P = written(P, demag);
            if (s.MINEL == 3) {
                s.ZMIN = grid.ELM(L);
                e.record("(3(F12.2,1X),F11.4,1X,F12.4)", grid.XP(L) + s.X0, grid.YP(L) + s.Y0, top, P, grid.ELM(L));
            } else {
                e.record("(3(F12.2,1X),F11.4)", grid.XP(L) + s.X0, grid.YP(L) + s.Y0, top, P);
            }
        }
    }

    // Heterogeneous sections: per listed unit, a record per column with runs of its cells.
    std::vector<Run> runs;
    for (int i = 1; i <= s.NHETU; ++i) {
        const int h = std::abs(tables.LHET(i));
        // A unit that the list names twice gets one section: a second one would name
        // cells that the first already took, and the file would not read back.
        bool again = false;
        for (int j = 1; j < i; ++j) again = again || std::abs(tables.LHET(j)) == h;
        if (again) continue;
        e.record("(A8,I6,I12,I6)", "Heterogn", int32_t(1), int32_t(h <= MAX_UNITS ? CELLSPERHU[std::size_t(h)] : 0),
                 int32_t(h));
        ctx.log.line(freeLine("NPACT=", int32_t(s.NPACT)));
        for (int W = 1; W <= s.NPACT; ++W) {
            const int L = grid.IDSCAN(W);
            if (L < 1) continue;
            const int m = cell_count(grid.NC(L));
            if (m <= 1) continue;
            runs.clear();
            bool open = false;
            for (int c = 1; c <= m - 1; ++c) {
                const int ind = grid.INDD(L, c);
                const bool mine = ind < 0 && cell_unit(ind, het) == h;
                if (mine && open) {
                    ++runs.back().NSCI;
                    continue;
                }
                if (open) {  // the run closes at the interface above this cell
                    runs.back().ZB = grid.ZL(L, c);
                    open = false;
                }
                if (mine) {
                    runs.push_back(Run{h, grid.ZL(L, c), 0, 1, -ind});
                    open = true;
                }
            }
            if (open) runs.back().ZB = grid.ZL(L, m);
            if (runs.empty()) continue;

            if (demag != 0)
                for (const auto& r : runs)
                    for (int k = r.NSTRT; k < r.NSTRT + r.NSCI; ++k) het.PHET(k) = written(het.PHET(k), demag);
            // Fields without a blank between them (a run count of 100 or more after the
            // northing, an elevation that fills its F10.2) are kept apart by one blank:
            // the reader takes the record free-form.
            constexpr Overflow APART = Overflow::Separate;
            common::fio::formatAppend(e.buf, APART, "(2F12.2,I3)", grid.XP(L) + s.X0, grid.YP(L) + s.Y0,
                                      int32_t(runs.size()));
            e.buf.pop_back();  // the pieces make one record
            for (const auto& r : runs) {
                common::fio::formatAppend(e.buf, APART, "(I3,2F10.2,I4)", int32_t(r.IHU), r.ZT, r.ZB, int32_t(r.NSCI));
                e.buf.pop_back();
            }
            for (const auto& r : runs)
                for (int k = r.NSTRT; k < r.NSTRT + r.NSCI; ++k) {
                    const double digit = 10 * (het.PFLAG(k) - std::trunc(het.PFLAG(k)));
                    common::fio::formatAppend(e.buf, WIDEN, "(1X,E13.6,F7.4)", het.PHET(k), digit);
                    e.buf.pop_back();
                }
            e.buf += '\n';
            e.flushBuffer();
            if (demag != 0)
                for (const auto& r : runs)
                    for (int k = r.NSTRT; k < r.NSTRT + r.NSCI; ++k)
                        het.PHET(k) = het.PHET(k) / (1 + std::fabs(het.PHET(k)) * demag);
        }
    }

    // Data block: the responses of this run at every station.
    if (first >= 1) {
        const bool tem = s.IGRAV == 4;
        const int NCH = std::max(s.NCH, 0);
        std::string rowFormat;
        if (tem) {
            std::vector<std::string> names;
            for (int i = 1; i <= NCH; ++i)
                for (const char* suffix : {"obs", "cal"}) {
                    names.push_back(channel_name(obs.IDCH(i)));
                    names.push_back(suffix);
                }
            for (int i = 1; i <= NCH; ++i) {
                names.push_back(channel_name(obs.IDCH(i)));
                names.push_back("bkg");
            }
            std::string text = "   EAST       NORTH        ELEVATION ";
            text.resize(40, ' ');  // a 40-character text: A40 writes it as it stands
            // A repeat count of 0 is no edit list: without channels only the fixed part.
            e.record(NCH >= 1 ? "(A40," + std::to_string(3 * NCH) + "(A4,A3))" : std::string("(A40)"), text, names);
            rowFormat = NCH >= 1 ? "(3(F12.2,1X)," + std::to_string(3 * NCH) + "(F11.3,1X))" : "(3(F12.2,1X))";
        } else if (s.IGRAV == -6 || s.IGRAV == 0) {
            e.line("   EAST          NORTH        ELEVATION  OBSERVED CALCULATED BX(nT) BY(nT) BZ(nT) "
                   "BACKGX(nT/FG) BACKGY(nT/FG) BACKGZ(nT/FG)");
            rowFormat = "(3(F12.2,1X)," + std::to_string(5 + save.NBACKG) + "(F10.3,1X))";
        } else {
            // Gravity data: a header, so that the reader finds the rows.
            e.line("   EAST          NORTH        ELEVATION  OBSERVED CALCULATED BACKGROUND");
            rowFormat = "(3(F12.2,1X),3(F10.3,1X))";
        }

        const int rows = tem ? s.NSTAT : s.ND;
        int sign = s.INLINE_SIGN, nextLine = 1;
        std::vector<double> values;
        for (int X = 1; X <= rows; ++X) {
            while (nextLine <= std::min<int>(s.NLINES, int(data.FIRST_STAT.size())) && X == data.FIRST_STAT(nextLine)) {
                const std::string& id = data.LINE_ID(nextLine);
                int lineSign = sign;
                if (save.IAEM == 1) {
                    lineSign = s.INLINE_SIGN;
                    if (id.substr(0, 20).find('<') != std::string::npos) lineSign = -s.INLINE_SIGN;
                }
                // A "NO_ID" line gets no record, unless the sign it resets differs from the
                // one of the line before: the reader resets the sign only at a record.
                if (common::text::trim_right(id) != "NO_ID" || lineSign != sign) {
                    std::string padded = id;
                    padded.resize(std::max<std::size_t>(padded.size(), LINE_ID_LEN), ' ');
                    e.record("(A4,1X,A128)", "Line", padded);
                }
                sign = lineSign;
                ++nextLine;
            }
            values.clear();
            if (tem) {
                for (int i = 1; i <= NCH; ++i) {
                    const int d = (X - 1) * NCH + i;
                    // The in-line sign of the horizontal components, as the reader removes it.
                    const int c = obs.IDCH(i);
                    const double f = c == 1 || c == 2 ? sign : 1;
                    values.push_back(f * obs.GOBS(d));
                    values.push_back(f * resp.BT(d));
                }
                for (int i = 1; i <= NCH; ++i) {
                    const int c = obs.IDCH(i);
                    // A code-4 channel carries the x background, as the response vector uses it.
                    const int column = c >= 1 && c <= 3 ? c : c == 4 ? 1 : 0;
                    values.push_back(column > 0 ? save.BACK_FACTOR * resp.BACKG(X, column) : 0.0);
                }
            } else if (s.IGRAV == -6 || s.IGRAV == 0) {
                values = {obs.GOBS(X), resp.BT(X), save.IFWD == 1 ? resp.BX(X) : -999.25,
                          save.IFWD == 1 ? resp.BY(X) : -999.25, save.IFWD == 1 ? resp.BZ(X) : -999.25};
                for (int j = 1; j <= save.NBACKG; ++j) values.push_back(save.BACK_FACTOR * resp.BACKG(X, j));
            } else {
                values = {s.DATA_SCALE * obs.GOBS(X), s.DATA_SCALE * resp.BT(X), save.BACK_FACTOR * resp.BACKG(X, 1)};
            }
            e.record(rowFormat, data.XG(X) + s.X0, data.YG(X) + s.Y0, data.ZG(X), values);
        }
    }

    e.line(freeLine("DC_SHIFT", save.DC_SHIFT));
    if (s.ILINEAR == 1) e.line(freeLine("DAT_NORM", save.DAT_NORM));
    // A working file that could not be made is named as such: the file that failed.
    if (!out.flush()) model_write_error(ctx, out.refusedFile().empty() ? out.name() : out.refusedFile());
}

}  // namespace kalvor::model_file
