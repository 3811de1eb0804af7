#include "kalvor/model_file/read_mod_par.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "common/fortran_io/fio.hpp"
#include "common/text/text_basics.hpp"
#include "kalvor/model_file/dircos.hpp"
#include "kalvor/state/limits.hpp"

namespace kalvor::model_file {

namespace {

using common::fio::Status;

constexpr const char* STOP_SUBR = "***** STOP called from subr. READ_MOD_PAR *****";
constexpr const char* STOP_ROUTINE = "**** STOP called from READ_MOD_PAR ****";

// Reading context: the source, the file's name for messages and the sinks.
struct HeaderReader {
    common::fio::RecordSource& src;
    std::string fileName;
    common::IoContext& ctx;

    // A header that ends early or holds a record that cannot be read: nothing runs on
    // with stale values.
    [[noreturn]] void readError(Status st) {
        const int record = st == common::fio::BadValue ? src.lastRecordNumber() : src.cursor();
        const std::vector<std::string> lines = {
            "***** Error while reading model file header *****",
            "      File: " + fileName + "   record " + std::to_string(record), STOP_SUBR};
        common::fatalStop(ctx, lines, lines);
    }
    void check(Status st) {
        if (st != common::fio::Ok) readError(st);
    }
    // A value that reads but cannot be used (not finite, or out of its range) is
    // reported as a bad value of the record just read.
    void require(Status st) {
        if (st != common::fio::Ok) readError(common::fio::BadValue);
    }
    // Fixed table limits are checked before anything is stored.
    [[noreturn]] void outOfLimits(const std::string& what) {
        const std::vector<std::string> lines = {
            "**** Model file header out of limits: " + what + " in " + fileName, STOP_ROUTINE};
        common::fatalStop(ctx, lines, lines);
    }
    // A grid without columns would feed an undefined integer conversion downstream.
    [[noreturn]] void invalidGrid() {
        const std::vector<std::string> lines = {"**** Invalid grid in model file header: " + fileName,
                                                STOP_ROUTINE};
        common::fatalStop(ctx, lines, lines);
    }
};

// Nearest whole number of an extent in columns; no value when the quotient is not
// finite or out of the 32-bit range.
std::optional<int32_t> columns_of(double extent, double size) {
    return common::fio::nint_checked(extent / size);
}

void areaWarning(common::IoContext& ctx, const char* which) {
    ctx.console.line("");
    ctx.console.line(common::fio::freeLine(std::string("**** WARNING: ") + which +
                                               " model area accommodates more than ",
                                           int32_t(MAX_PRISMS), " prisms - the maximum allowed"));
}

// The property transform x/(|x| F + 1) of the self-demagnetisation factor F.
double demag(double x, double F) { return x / (std::fabs(x) * F + 1); }

// Steps 4 to 8: extents, prism size, reference-frame window, active grid and the
// derived lengths.
void readGrid(HeaderReader& r, double CM, CONTROL_SETTINGS& s) {
    r.check(common::fio::listRead(r.src, s.X1, s.X2, s.Y1, s.Y2));
    r.require(common::fio::require_finite(s.X1, s.X2, s.Y1, s.Y2));
    if (s.ISTYLE == -2) {  // the local model defines the reference frame
        s.X0 = s.X1;
        s.XR2 = s.X2;
        s.Y0 = s.Y1;
        s.YR2 = s.Y2;
    }
    s.XPMIN = s.X1 - s.X0;
    s.XPMAX = s.X2 - s.X0;
    s.YPMIN = s.Y1 - s.Y0;
    s.YPMAX = s.Y2 - s.Y0;

    r.check(common::fio::listRead(r.src, s.DX, s.DY));
    if (s.ISTYLE == -2) {
        s.XRMIN = s.XPMIN;
        s.XRMAX = s.XPMAX;
        s.YRMIN = s.YPMIN;
        s.YRMAX = s.YPMAX;
        s.DXR = s.DX;
        s.DYR = s.DY;
    }

    // Reference-frame window. Without a frame (styles 2 and 0) the quotients are 0/0:
    // then there is no window and no warning.
    const auto nx = columns_of(s.XRMAX - s.XRMIN, s.DXR);
    const auto ny = columns_of(s.YRMAX - s.YRMIN, s.DYR);
    const int32_t wx = (nx && ny) ? *nx : 0;
    const int32_t wy = (nx && ny) ? *ny : 0;
    s.IXR1 = 1;
    s.IXR2 = wx == INT32_MAX ? INT32_MAX : wx + 1;
    s.IYR1 = 1;
    s.IYR2 = wy == INT32_MAX ? INT32_MAX : wy + 1;
    s.NLPR = int64_t(wx) * int64_t(wy);
    if (s.NLPR > MAX_PRISMS && s.ISTYLE != -2) areaWarning(r.ctx, "Regional");

    // Active grid.
    if (!(std::isfinite(s.DX) && s.DX > 0 && std::isfinite(s.DY) && s.DY > 0)) r.invalidGrid();
    const auto nlx = columns_of(s.XPMAX - s.XPMIN, s.DX);
    const auto nly = columns_of(s.YPMAX - s.YPMIN, s.DY);
    if (!nlx || !nly || *nlx < 1 || *nly < 1) r.invalidGrid();
    const int64_t nlp = int64_t(*nlx) * int64_t(*nly);
    if (nlp > INT32_MAX) r.invalidGrid();  // columns are numbered in 32 bits
    s.NLX = *nlx;
    s.NLY = *nly;
    s.NLP = int(nlp);
    if (s.NLP > MAX_PRISMS) areaWarning(r.ctx, "Local");

    // Diagonal of a column; where the squares overflow, the same length without them.
    s.DL = std::sqrt(s.DX * s.DX + s.DY * s.DY);
    if (!std::isfinite(s.DL)) s.DL = std::hypot(s.DX, s.DY);
    r.require(common::fio::require_finite(s.DL));
    if (s.IGRAV == 1)
        s.DATA_SCALE = CM * s.DL;
    else if (s.IGRAV == -2)
        s.DATA_SCALE = 1.0;
    else
        s.DATA_SCALE = -(CM * 10 * 1000);
    s.TOLZ = 1e-4 * s.DL;
    if (s.TOLZ <= 0.01) s.TOLZ = 0.01;
}

// Step 9: the unit count, with the heterogeneous-unit list in its long form.
void readUnitCount(HeaderReader& r, CONTROL_SETTINGS& s, common::Array1<int>& LHET,
                   common::Array1<double>& DZSC) {
    int32_t n = 0;
    r.check(common::fio::listRead(r.src, n));
    const int64_t count = std::llabs(int64_t(n));
    if (count < 1 || count > MAX_UNITS) r.outOfLimits("unit count must be 1 to 99");

    int32_t nhetu = 0;
    std::vector<int32_t> units;
    std::vector<double> thick;
    if (n < 0) {
        // Read the same record again as one list: the count, the number of listed
        // units, then the (unit, sub-cell thickness) pairs, integer and real.
        r.src.backspace();
        common::fio::ListReader list(r.src);
        Status st = list.begin();
        const auto next = [&](auto&& item) {
            if (st == common::fio::Ok && !list.stopped()) st = list.item(item);
        };
        next(common::fio::Skip{});
        next(nhetu);
        r.check(st);
        if (nhetu > MAX_UNITS) r.outOfLimits("at most 99 heterogeneous units");
        r.require(common::fio::require_count(nhetu, MAX_UNITS));
        if (nhetu > 0) {
            units.assign(std::size_t(nhetu), 0);
            thick.assign(std::size_t(nhetu), 0.0);
            for (std::size_t i = 0; i < units.size(); ++i) {
                next(units[i]);
                next(thick[i]);
            }
            r.check(st);
            for (int32_t u : units)
                if (u == INT32_MIN || std::abs(u) < 1 || std::abs(u) > MAX_UNITS)
                    r.outOfLimits("heterogeneous unit number must be 1 to 99");
            // Any finite thickness reads back: the writer puts the run's own value here (in
            // the weighting modes the control file's weighting value, 0.5 say). Only the
            // creation mode divides a unit into cells, by the control file's thickness.
            for (double t : thick) r.require(common::fio::require_finite(t));
        }
    }

    s.NUNITS = int(count);
    s.NHETU = 0;
    s.HET_LISTED = 0;
    if (n < 0) {
        s.NHETU = nhetu;
        for (std::size_t i = 0; i < units.size(); ++i) {
            LHET(std::ptrdiff_t(i) + 1) = units[i];
            DZSC(std::abs(units[i])) = thick[i];
        }
        s.HET_LISTED = 1;
    }
}

// Log echo of a short-form unit record.
void readShortForm(HeaderReader& r, UNIT_TABLE& u, int NUNITS) {
    u.KZERO.fill(0);
    for (int t = 1; t <= NUNITS; ++t) {
        r.check(common::fio::listRead(r.src, u.DENS(t), u.DMIN(t), u.DMAX(t),
                                      common::fio::chars(u.STRAT(t), STRAT_LEN)));
        r.require(common::fio::require_finite(u.DENS(t), u.DMIN(t), u.DMAX(t)));
        r.ctx.log.line(common::fio::freeLine(u.DENS(t), u.DMIN(t), u.DMAX(t), u.STRAT(t)));
    }
}

// JMAG of a TEM unit: the upward normal of its preferred plane when ILINEAR * Q < -0.99
// (strike s clockwise from north, dip d), else the projection direction JIM.
void temUnitDirection(HeaderReader& r, const CONTROL_SETTINGS& s, UNIT_TABLE& u, int t,
                      double& QMAX) {
    if (s.ILINEAR * u.Q(t) < -0.99) {
        r.ctx.log.line("");
        r.ctx.log.line(common::fio::freeLine("*** Preferred orientation for Unit #", int32_t(t), ":"));
        r.ctx.log.line(common::fio::freeLine("     strike=", u.QDEC(t), " deg clockwise from Orm model north"));
        r.ctx.log.line(common::fio::freeLine("        dip=", u.QINC(t),
                                             " deg clockwise down when facing in strike direction"));
        r.ctx.log.line("");
        const double st = u.QDEC(t) * DIRCOS_DEG;
        const double dp = u.QINC(t) * DIRCOS_DEG;
        u.JMAG(1, t) = std::cos(st) * std::sin(dp);
        u.JMAG(2, t) = -std::sin(st) * std::sin(dp);
        u.JMAG(3, t) = std::cos(dp);
    } else {
        for (int k = 1; k <= 3; ++k) u.JMAG(k, t) = s.JIM(k);
    }
    QMAX = std::max(QMAX, u.Q(t));
}

// JMAG, KZERO and NEGS of a magnetic unit from its susceptibility DENS, its factor Q and
// the remanence direction (QDEC, QINC).
void magneticUnitDirection(HeaderReader& r, const CONTROL_SETTINGS& s, UNIT_TABLE& u, int t) {
    const auto R = DIRCOS(u.QDEC(t), u.QINC(t));
    if (u.DENS(t) < -0.001 && std::abs(s.IDH) == 3) u.NEGS(t) = 1;
    if (std::fabs(u.DENS(t)) < 0.001) {  // zero susceptibility
        if (u.Q(t) < -0.001) {
            u.KZERO(t) = 1;
            u.Q(t) = -u.Q(t);
            for (int k = 1; k <= 3; ++k) u.JMAG(k, t) = R[k - 1];
        } else if (u.Q(t) > 0.001) {
            const std::vector<std::string> lines = {
                "",
                common::fio::formatLine(
                    "('**** Unit ',I3,' in active model has zero susceptibility but Q > 0 ****')",
                    int32_t(t)),
                "**** Q must be non-positive in a zero susc unit: |Q| is the effective susc",
                STOP_ROUTINE};
            common::fatalStop(r.ctx, lines, lines, true);
        } else {
            for (int k = 1; k <= 3; ++k) u.JMAG(k, t) = s.JIM(k);
        }
    } else if (u.Q(t) > 0) {
        const double sgn = std::copysign(1.0, u.DENS(t));
        for (int k = 1; k <= 3; ++k) u.JMAG(k, t) = s.JIM(k) + sgn * u.Q(t) * R[k - 1];
        if (s.IGRAV == -6) u.Q(t) = std::fabs(u.DENS(t) * u.Q(t));
    } else {
        const double ratio = u.Q(t) / u.DENS(t);
        for (int k = 1; k <= 3; ++k) u.JMAG(k, t) = s.JIM(k) - ratio * R[k - 1];
        u.KZERO(t) = -1;
        u.Q(t) = -u.Q(t);
    }
}

// Steps 13 and 14: the unit table in its short or long form, with the TEM fallback to
// the short form when the first long-form record does not read.
void readUnitTable(HeaderReader& r, CONTROL_SETTINGS& s, UNIT_TABLE& u, double& QMAX) {
    if (std::abs(s.IGRAV) == 1) {
        readShortForm(r, u, s.NUNITS);
        return;
    }
    for (int t = 1; t <= s.NUNITS; ++t) {
        const Status st =
            common::fio::listRead(r.src, u.DENS(t), u.DMIN(t), u.DMAX(t), u.Q(t), u.QDEC(t),
                                  u.QINC(t), common::fio::chars(u.STRAT(t), STRAT_LEN));
        if (st == common::fio::BadValue && std::abs(s.IGRAV) != 4) {
            const std::vector<std::string> lines = {"",
                                                    "***** Error while reading magnetic properties *****",
                                                    "      Remanent Q, dec, & inc required", STOP_SUBR};
            common::fatalStop(r.ctx, lines, lines);
        }
        if (st == common::fio::BadValue && t == 1) {
            // A TEM table in the short form: read it again as such, as gravity data.
            const int igravEntry = s.IGRAV;
            s.IGRAV = 1;
            u.Q.fill(0.0);
            u.QDEC.fill(0.0);
            u.QINC.fill(0.0);
            u.JMAG.fill(1.0);
            s.FG_FACT = 1.0;
            r.src.backspace();
            struct Restore {
                CONTROL_SETTINGS& s;
                int igrav;
                ~Restore() { s.IGRAV = igrav; }
            } restore{s, igravEntry};
            readShortForm(r, u, s.NUNITS);
            return;
        }
        // A later record that fails, or a header that ends, is a read error: a mixed
        // table cannot be read meaningfully.
        r.check(st);
        r.require(common::fio::require_finite(u.DENS(t), u.DMIN(t), u.DMAX(t), u.Q(t), u.QDEC(t), u.QINC(t)));
        r.ctx.log.line(common::fio::freeLine(u.DENS(t), u.DMIN(t), u.DMAX(t), u.Q(t), u.QDEC(t),
                                             u.QINC(t), u.STRAT(t)));
        if (s.IGRAV == 4)
            temUnitDirection(r, s, u, t, QMAX);
        else
            magneticUnitDirection(r, s, u, t);
        u.DENS(t) = demag(u.DENS(t), s.DEMAG);
        u.DMIN(t) = demag(u.DMIN(t), s.DEMAG);
        u.DMAX(t) = demag(u.DMAX(t), s.DEMAG);
        r.ctx.log.line(common::fio::freeLine("K=", int32_t(t), "  DENS=", u.DENS(t), "  JMAG=",
                                             u.JMAG(1, t), u.JMAG(2, t), u.JMAG(3, t),
                                             "  KZERO=", int32_t(u.KZERO(t))));
    }
}

// Steps 15 and 16: bounds check, free-unit numbering IDD and the active-unit count.
void countFreeUnits(HeaderReader& r, CONTROL_SETTINGS& s, UNIT_TABLE& u,
                    const common::Array1<int>& LHET) {
    int NKR = 0, NES = 0;
    for (int t = 1; t <= s.NUNITS; ++t) {
        if (u.DMIN(t) > u.DMAX(t)) {
            const std::string line =
                common::fio::formatLine("('**** Property min > max for ',A64)", u.STRAT(t));
            r.ctx.console.line(line);
            r.ctx.log.line(line);
            common::fatalStop(r.ctx, {"**** STOP called ****"}, {}, true);
        }
        if (t < s.NUNITS || s.ISTYLE == -2) {
            if (std::fabs(u.DMAX(t) - u.DMIN(t)) > 1e-4) {
                s.NUMD += 1;
                u.IDD(t) = s.NUMD;
            } else {
                s.NDACTIVE -= 1;
                u.IDD(t) = 0;
            }
        }
        const double prop = std::abs(s.IGRAV) == 1
                                ? u.DENS(t)
                                : u.DENS(t) / (1 - std::fabs(u.DENS(t)) * s.DEMAG);
        if (s.IGRAV == -6 && u.IDD(t) > 0) {
            for (int i = 1; i <= s.NHETU; ++i) {
                if (t == std::abs(LHET(i))) {
                    if (u.Q(t) < 0.001) u.Q(t) = 0.01;
                    u.KZERO(t) = 0;
                    break;
                }
            }
            if (u.KZERO(t) != 0)
                ++NES;
            else if (std::fabs(u.DENS(t)) > 0.001)
                ++NKR;
            else
                ++NES;
        }
        r.ctx.log.line(common::fio::freeLine("K=", int32_t(t), "  DENS(K)=", prop, "  IDD(K)=",
                                             int32_t(u.IDD(t)), "  NKR=", int32_t(NKR), "  NES=",
                                             int32_t(NES)));
    }
    if (std::abs(s.ILD) == 1)
        r.ctx.log.line(common::fio::freeLine("Check: NUMD=", int32_t(s.NUMD),
                                             " identical to NDACTIVE=", int32_t(s.NDACTIVE), " ?"));
    if (s.IGRAV == -6 && s.ITMAX > 0 && NKR != s.NDACTIVE && NES != s.NDACTIVE) {
        auto lines = [&](const char* third) {
            return std::vector<std::string>{
                "",
                "**** For RMI, invert for same quantity for all active units:",
                third,
                "     Starting model strat table does not conform to this requirement.",
                common::fio::freeLine("     Number of active units =", int32_t(s.NDACTIVE)),
                common::fio::freeLine("     Number of units for uniform K Ratio inversion =", int32_t(NKR)),
                common::fio::freeLine("     Number of units for effective susc inversion =", int32_t(NES)),
                "**** STOP called from READ_MOD_PAR"};
        };
        // The log gets the lines first, then the console.
        for (const auto& line :
             lines("      either effective susc [Q < 0] or K Ratio [Q > 0] for all active units."))
            r.ctx.log.line(line);
        common::fatalStop(
            r.ctx, lines("      either effective susc [Q <= 0] or K Ratio [Q > 0] for all active units."));
    }
}

// Step 17: the basement bounds, for forward runs.
void logBasementBounds(common::IoContext& ctx, const CONTROL_SETTINGS& s, const UNIT_TABLE& u) {
    const int b = s.NUNITS;
    ctx.log.line("");
    if (s.IGRAV == 0) {
        const std::string rule = " " + std::string(53, '=');
        ctx.log.line(rule);
        ctx.log.line(common::fio::formatLine("(1X,' Basement susceptibilities >',F8.2,'  10**(-3)SI')",
                                             u.DMIN(b) / (1 - std::fabs(u.DMIN(b)) * s.DEMAG)));
        ctx.log.line(common::fio::formatLine("(1X,' Basement susceptibilities <',F8.2,'  10**(-3)SI')",
                                             u.DMAX(b) / (1 - std::fabs(u.DMAX(b)) * s.DEMAG)));
        ctx.log.line(rule);
    } else {
        const std::string rule = " " + std::string(41, '=');
        ctx.log.line(rule);
        ctx.log.line(common::fio::formatLine("(1X,' Basement densities >',F6.2,' g/cc')", u.DMIN(b)));
        ctx.log.line(common::fio::formatLine("(1X,' Basement densities <',F6.2,' g/cc')", u.DMAX(b)));
        ctx.log.line(rule);
    }
}

}  // namespace

void READ_MOD_PAR(common::fio::RecordSource& src, HeaderRole role, const std::string& fileName,
                  double CM, int& IFIRST, CONTROL_SETTINGS& s, UNIT_TABLE& units,
                  common::Array1<int>& LHET, common::Array1<double>& DZSC, ModelHeader& header,
                  common::IoContext& ctx) {
    HeaderReader r{src, std::string(common::text::trim_right(fileName)), ctx};

    units.IDD.fill(0);
    header.QMAX = 0.0;

    // Tag and title.
    r.check(common::fio::readFormatted(src, "(A8)", common::fio::chars(header.MOD_3D, 8)));
    s.NHREC = 2;
    if (header.TITLE.size() != 20) header.TITLE.resize(20, std::string(4, ' '));
    r.check(common::fio::readFormatted(src, "(20A4)",
                                       std::span<std::string>(header.TITLE.data(), 20)));

    readGrid(r, CM, s);
    readUnitCount(r, s, LHET, DZSC);

    s.NUNITS1 = s.NUNITS - 1;
    s.NLYR = s.NUNITS;
    if (s.ISTYLE == 3 || s.ISTYLE == -3)
        s.KFIN = s.NUNITS - 1;
    else if (s.ISTYLE == -2)
        s.KFIN = s.NUNITS;
    s.KFIN2 = s.KFIN;
    if (s.ILD == 1 && s.ITMAX > 0 && s.KFIN == 0) {
        const std::vector<std::string> lines = {
            "", "**** KFIN must be at least 1 for inversion when ILD=1 ****", "**** STOP called ****"};
        common::fatalStop(ctx, lines, lines);
    }
    // The last unit is the basement; only a local model alone counts it like a layer.
    s.NDACTIVE = s.ISTYLE == -2 ? s.NUNITS : s.NUNITS - 1;
    s.NUMD = 0;

    if (IFIRST == 1) {
        units.DENS.fill(0.0);
        units.DMIN.fill(0.0);
        units.DMAX.fill(0.0);
        units.Q.fill(0.0);
        units.QDEC.fill(0.0);
        units.QINC.fill(0.0);
        units.JMAG.fill(0.0);
        units.STRAT.fill(std::string(STRAT_LEN, ' '));
        units.KZERO.fill(0);
        units.NEGS.fill(0);
    }

    readUnitTable(r, s, units, header.QMAX);
    countFreeUnits(r, s, units, LHET);
    if (s.ILD == 0) logBasementBounds(ctx, s, units);

    // Surface record: the fourth item only when reloading the output model.
    if (role == HeaderRole::OutputModel) {
        r.check(common::fio::listRead(src, s.ZSURF_MOD, s.BDEN_MOD, s.EHSFIX_MOD, header.BACK_FACTOR));
        r.require(common::fio::require_finite(header.BACK_FACTOR));
    } else {
        r.check(common::fio::listRead(src, s.ZSURF_MOD, s.BDEN_MOD, s.EHSFIX_MOD));
    }
    r.require(common::fio::require_finite(s.ZSURF_MOD, s.BDEN_MOD));
    if (s.IREGNL == 0 || s.ILOCAL == 0) {
        s.ZSURF = s.ZSURF_MOD;
        s.BDEN = s.BDEN_MOD;
        s.EHSFIX = s.EHSFIX_MOD;
        ctx.log.line("");
        ctx.log.line(common::fio::freeLine("*** ISTYLE=", int32_t(s.ISTYLE), "  ZSURF=", s.ZSURF,
                                           "   BDEN=", s.BDEN, "  EHSFIX=", int32_t(s.EHSFIX), " ***"));
    }

    // Base record, read again with the model base as a fifth item when MINEL = -1.
    r.check(common::fio::listRead(src, s.IBACKG, s.MINEL, s.KDIST, s.RDIST));
    r.require(common::fio::require_finite(s.RDIST));
    if (s.MINEL == -1) {
        src.backspace();
        r.check(common::fio::listRead(src, s.IBACKG, s.MINEL, s.KDIST, s.RDIST, s.ZMIN));
        r.require(common::fio::require_finite(s.ZMIN));
    }
    switch (s.MINEL) {
        case 0: s.ZMIN = -25000.0; break;
        case 1: s.ZMIN = 0.0; break;
        case 2:
            s.ZMIN = 1000.0;
            s.DISTMAX = 1e12;
            break;
        case 3:
            if (s.NUNITS != 1 || s.ILOCAL != 0 || s.ILD != 0) {
                const std::vector<std::string> lines = {
                    "", "****** If MINEL=3, NLAYER must = 1, ILOCAL must = 0 and ILD must = 0 ******"};
                common::fatalStop(ctx, lines, lines);
            }
            break;
        default: break;  // -1: ZMIN as read; any other value leaves it unchanged
    }

    s.ZLBASE_MAX = -1e10;
    s.ZLBASE_MIN = 1e10;
    IFIRST = 0;
}

}  // namespace kalvor::model_file
