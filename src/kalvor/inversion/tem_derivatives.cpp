#include "kalvor/inversion/tem_derivatives.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/fortran_io/fio.hpp"
#include "kalvor/inversion/interface_slots.hpp"
#include "kalvor/inversion/invert.hpp"
#include "kalvor/inversion/parameter_walk.hpp"
#include "kalvor/parallel/parallel_loop.hpp"
#include "kalvor/state/encodings.hpp"

namespace kalvor::inversion {

namespace {

using common::Array1;
using common::Array2;
using forward::COLUMN_ARRAYS;

constexpr double PI = 3.141592653589793;
constexpr int SLOTS = COLUMN_ARRAYS::SLOTS;
// Columns set up before their stations are worked through: as many as fit the bounds, so that
// a pass of an ordinary model is one parallel region.
constexpr std::size_t BLOCK_COLUMNS = 1 << 16;
constexpr std::size_t BLOCK_SLOTS = std::size_t(1) << 18;  // about 11 MB of layer data
// Station-column pairs of a block below which its rows are written on the calling thread
// (a pair costs a few microseconds).
constexpr long long SERIAL_PAIRS = 256;

// Unit of a cell: INDD itself, or for a heterogeneous cell -h the integer part of PFLAG(h);
// 0 when the cell names no unit 1 .. 99.
int cell_unit(int ind, const HET_UNITS& het) {
    if (ind > 0) return ind <= MAX_UNITS ? ind : 0;
    if (ind == 0 || -ind > het.PFLAG.size()) return 0;
    const auto pv = decode_pflag(het.PFLAG(-ind));
    return pv && pv->unit >= 1 && pv->unit <= MAX_UNITS ? pv->unit : 0;
}

// Largest stencil offset for an offset index beyond the stencil's arrays: none.
int stencil_entry(const Array1<int>& a, int i) { return i >= 1 && i <= a.size() ? a(i) : -999; }

// One row group of a column: layer K (or interface K) with its parameter p and the factor of
// its values (the weight for ILD -1, the scale GOG WEIGHT depth for ILD 2).
struct RowGroup {
    int K = 0;
    int p = 0;
    double f = 1.0;
};

// The columns of a block, prepared for the kernels and shared read-only by the threads: per
// column its header, then its layer slots 1 .. slots (elevations, properties, source vectors
// x, y, z side by side as the column arrays keep them, parameter numbers) and its row groups,
// each in one flat array. The arrays are reserved once for the call; a column's slots go in
// and out as one run per array.
struct ColumnJob {
    int L = 0;
    int N = 0;            // layers
    int IC = 0;           // cells IC + 1 .. IC + N
    double base = 0.0;    // column base given to PMAG1
    std::size_t at = 0;   // first layer slot in the block's arrays
    int slots = 0;        // layer slots kept: N, or N + 1 with the base (interface rows)
    std::size_t row0 = 0, nrows = 0;  // row groups
};

struct Block {
    std::vector<ColumnJob> jobs;
    std::vector<double> Z, S, J;  // J: 3 entries per slot
    std::vector<int> IDT;
    std::vector<RowGroup> rows;

    void reserve(std::size_t columns, std::size_t slots) {
        jobs.reserve(columns);
        Z.reserve(slots);
        S.reserve(slots);
        J.reserve(3 * slots);
        IDT.reserve(slots);
        rows.reserve(slots);
    }
    void clear() {
        jobs.clear();
        Z.clear();
        S.clear();
        J.clear();
        IDT.clear();
        rows.clear();
    }
    std::size_t layer_slots() const { return Z.size(); }
    // Appends a column: its layer slots 1 .. slots from col (and idt) and its row groups.
    void add(ColumnJob job, const COLUMN_ARRAYS& col, const std::array<int, SLOTS + 2>& idt,
             const std::vector<RowGroup>& groups) {
        job.at = Z.size();
        job.row0 = rows.size();
        job.nrows = groups.size();
        const std::size_t n = std::size_t(job.slots);
        Z.insert(Z.end(), col.zlayer_.data(), col.zlayer_.data() + n);
        S.insert(S.end(), col.susc_.data(), col.susc_.data() + n);
        J.insert(J.end(), col.jnow_.data(), col.jnow_.data() + 3 * n);
        IDT.insert(IDT.end(), idt.begin() + 1, idt.begin() + 1 + std::ptrdiff_t(n));
        rows.insert(rows.end(), groups.begin(), groups.end());
        jobs.push_back(job);
    }
    double z(const ColumnJob& c, int k) const { return Z[c.at + std::size_t(k) - 1]; }
};

// Per-thread scratch: the kernel's column copy and result.
struct Scratch {
    COLUMN_ARRAYS col;
    Array1<int> IDT = Array1<int>(SLOTS);
    Array2<double> D = Array2<double>(SLOTS, 10);
};

void load(const Block& b, const ColumnJob& c, Scratch& sc) {
    const std::size_t n = std::size_t(c.slots);
    std::copy_n(b.Z.data() + c.at, n, sc.col.zlayer_.data());
    std::copy_n(b.S.data() + c.at, n, sc.col.susc_.data());
    std::copy_n(b.J.data() + 3 * c.at, 3 * n, sc.col.jnow_.data());
    std::copy_n(b.IDT.data() + c.at, n, &sc.IDT(1));
}

// The first write past a station's row block (column position in the block, row group,
// station): the one a single thread working in column order would meet first.
struct Overrun {
    bool set = false;
    int job = 0, group = 0, station = 0;
    bool before(const Overrun& o) const {
        if (!o.set) return set;
        if (!set) return false;
        if (job != o.job) return job < o.job;
        if (group != o.group) return group < o.group;
        return station < o.station;
    }
};

[[noreturn]] void overrun_stop(common::IoContext& ctx, const SENS_MATRIX& sm, int I) {
    // A block sized for fewer values than the station receives: never a write past it.
    const int64_t size = sm.IA(I + 1) - sm.IA(I);
    const std::vector<std::string> lines = {
        common::fio::freeLine(" "),
        common::fio::freeLine("**** Sensitivity values of station", int32_t(I), " overrun its row block of", size,
                              " entries"),
        common::fio::freeLine("**** STOP called from subr. COMPUTE_TEM_DERIVATIVES ****")};
    common::fatalStop(ctx, lines, lines);
}

class RowWriter {
public:
    RowWriter(int ILD, int IAEM, CONTROL_SETTINGS& cs, const COLUMN_GRID& grid, const CELL_FIELDS& cells,
              const DATA_POINTS& st, const OBS_DATA& obs, const MODEL_RESPONSE& resp, SENS_MATRIX& sm,
              common::IoContext& ctx, const DerivativeKernels& kernels)
        : ILD_(ILD), IAEM_(IAEM), cs_(cs), grid_(grid), cells_(cells), st_(st), obs_(obs), resp_(resp), sm_(sm),
          ctx_(ctx), k_(kernels), GOG_(cs.FG), projected_(cs.IDH == -4 || cs.IDH == -5) {}

    // Works the stations I1 .. I2 through the columns of the block, in column order.
    void property_rows(const Block& block, int I1, int I2, Scratch& sc, Overrun& ov) const {
        const double farLimit = cs_.ISTYLE == -2 ? 201.64 : 50.41;
        const double HX = cs_.DX / 2, HY = cs_.DY / 2, TOLZ = cs_.TOLZ, DL = cs_.DL;
        for (std::size_t j = 0; j < block.jobs.size(); ++j) {
            const ColumnJob& c = block.jobs[j];
            load(block, c, sc);
            const int L = c.L;
            const double XPL = grid_.XP(L), YPL = grid_.YP(L);
            for (int I = I1; I <= I2; ++I) {
                // Catchment test, in DL units.
                double d2, test;
                if (ILD_ <= 0) {
                    const int S = st_.LIX_STAT(I);
                    if (S < 1 || S > cs_.NLP) continue;
                    const double dx = (grid_.XP(S) - XPL) / DL, dy = (grid_.YP(S) - YPL) / DL;
                    d2 = dx * dx + dy * dy;
                    test = d2;
                    if (std::fabs(std::sqrt(d2) - cs_.DISTMAX) < 0.01) {
                        // On the rim the stencil decides, as it does for the update's walk.
                        const int di = std::abs(grid_position(S, cs_.NLX) - grid_position(L, cs_.NLX));
                        const int dj = std::abs(grid_row(S, cs_.NLX) - grid_row(L, cs_.NLX));
                        const bool outside =
                            dj > stencil_entry(sm_.MAXJ, di + 1) || di > stencil_entry(sm_.MAXI, dj + 1);
                        test = outside ? 100 * cs_.DISTMAX2 : 0.0;
                    }
                } else {
                    const double dx = (st_.XG(I) - XPL) / DL, dy = (st_.YG(I) - YPL) / DL;
                    d2 = dx * dx + dy * dy;
                    test = d2;
                }
                if (test > cs_.DISTMAX2) continue;
                const int IFAR = d2 > farLimit ? 1 : 0;

                // Station position, moved off the column's faces and interfaces downhole.
                double XS = st_.XG(I), YS = st_.YG(I), ZS = st_.ZG(I);
                int KST = 0;
                if (cs_.IDH == 1 && ZS <= block.z(c, 1)) {
                    const double dx = st_.XG(I) - XPL, dy = st_.YG(I) - YPL;
                    if (HX - TOLZ < dx && dx <= HX) XS = st_.XG(I) - TOLZ;
                    if (-HX <= dx && dx < -(HX - TOLZ)) XS = st_.XG(I) + TOLZ;
                    if (HY - TOLZ < dy && dy <= HY) YS = st_.YG(I) - TOLZ;
                    if (-HY <= dy && dy < -(HY - TOLZ)) YS = st_.YG(I) + TOLZ;
                    if (std::fabs(XS - XPL) < HX && std::fabs(YS - YPL) < HY) {
                        for (int K = 1; K <= c.N; ++K) {
                            const double h = block.z(c, K) - ZS;
                            if (0 <= h && h < TOLZ) {
                                ZS = block.z(c, K) - TOLZ;
                                break;
                            }
                        }
                        KST = -c.N;
                        for (int K = 1; K <= c.N - 1; ++K)
                            if (block.z(c, K) > ZS && ZS > block.z(c, K + 1)) {
                                KST = -K;
                                break;
                            }
                    }
                }
                const int ICST = c.IC - KST;
                k_.PMAG1(ILD_, DL, XS, YS, ZS, XPL, YPL, cs_.DX, cs_.DY, c.N, sc.col, c.base, sc.D, sc.IDT, IFAR,
                         cs_.IGRAV, KST, ICST, cells_.DHX, cells_.DHY, cells_.DHZ, TOLZ, ctx_.log);

                for (std::size_t g = 0; g < c.nrows; ++g) {
                    if (!write_property(c, block.rows[c.row0 + g], I, sc.D)) {
                        ov = Overrun{true, int(j), int(g), I};
                        return;
                    }
                }
            }
        }
    }

    void interface_rows(const Block& block, int I1, int I2, Scratch& sc, Overrun& ov) const {
        const double DL = cs_.DL;
        for (std::size_t j = 0; j < block.jobs.size(); ++j) {
            const ColumnJob& c = block.jobs[j];
            load(block, c, sc);
            const int L = c.L;
            const double XPL = grid_.XP(L), YPL = grid_.YP(L);
            for (std::size_t g = 0; g < c.nrows; ++g) {
                const RowGroup& r = block.rows[c.row0 + g];
                const int K1 = r.K, K = K1 - 1;
                for (int I = I1; I <= I2; ++I) {
                    const double dx = (st_.XG(I) - XPL) / DL, dy = (st_.YG(I) - YPL) / DL;
                    const double D2 = dx * dx + dy * dy;
                    if (D2 > cs_.DISTMAX2) continue;
                    const int IFAR = D2 > 50.41 ? 1 : 0;

                    // A borehole station in a layer next to the interface gets zeros: the
                    // interface moving past it would change which layer holds it.
                    bool zero = false;
                    if (cs_.IDH == 1 && st_.ZG(I) <= sc.col.ZLAYER(1) && std::fabs(st_.XG(I) - XPL) < cs_.DX / 2 &&
                        std::fabs(st_.YG(I) - YPL) < cs_.DY / 2) {
                        double z = st_.ZG(I);
                        if (z == sc.col.ZLAYER(K1)) z -= cs_.TOLZ;
                        zero = (sc.col.ZLAYER(K1) > z && z > sc.col.ZLAYER(K1 + 1)) ||
                               (sc.col.ZLAYER(K) > z && z > sc.col.ZLAYER(K1));
                    }
                    double D[3] = {0.0, 0.0, 0.0};
                    if (!zero) {
                        k_.PMAG2(DL, st_.XG(I), st_.YG(I), st_.ZG(I), XPL, YPL, cs_.DX, cs_.DY, K1, sc.col, sc.D,
                                 IFAR);
                        for (int m = 0; m < 3; ++m) D[m] = IAEM_ == 1 ? sc.D(K1, m + 1) / PI : sc.D(K1, m + 1);
                    }
                    if (!write_interface(r, I, D)) {
                        ov = Overrun{true, int(j), int(g), I};
                        return;
                    }
                }
            }
        }
    }

private:
    // Field derivative of layer K, divided by pi for airborne data.
    double deriv(const Array2<double>& D, int K, int c) const { return IAEM_ == 1 ? D(K, c) / PI : D(K, c); }

    // Value of channel m of station I for layer K before the common factor.
    double channel_value(const Array2<double>& D, int K, int I, int m) const {
        const int n = (I - 1) * cs_.NCOMP + m;
        const double SD = obs_.SD(n);
        const int code = obs_.IDCH(m);
        if (code >= 1 && code <= 3) return SD != 0.0 ? deriv(D, K, code) / SD : 0.0;
        if (code != 4) return 0.0;
        const double d1 = deriv(D, K, 1), d2 = deriv(D, K, 2), d3 = deriv(D, K, 3);
        if (projected_) {
            const double v = cs_.JIM(1) * d1 + cs_.JIM(2) * d2 + cs_.JIM(3) * d3;
            return SD != 0.0 ? v / SD : 0.0;
        }
        const double den = resp_.BT(n) * SD;
        if (den == 0.0) return 0.0;
        return (resp_.BX(I) * d1 + resp_.BY(I) * d2 + resp_.BZ(I) * d3) / den;
    }

    bool write_property(const ColumnJob&, const RowGroup& r, int I, const Array2<double>& D) const {
        const int NCH = cs_.NCH;
        const int64_t end = sm_.IA(I + 1);
        if (ILD_ == 1) {
            if (cs_.NPAR == 1) {
                for (int m = 1; m <= 3; ++m) sm_.A1(I, m) = sm_.A1(I, m) + GOG_ * deriv(D, r.K, m);
                return true;
            }
            const int64_t P0 = sm_.IA(I) + int64_t(r.p - 1) * NCH;
            for (int m = 1; m <= NCH; ++m) {
                const int64_t e = P0 + m - 1;
                if (e >= end) return false;
                sm_.JA(e) = r.p;
                sm_.A(e) = float(double(sm_.A(e)) + GOG_ * channel_value(D, r.K, I, m));
            }
            return true;
        }
        // Appended values (ILD 0 and -1): the channel values of the layer, divided by the
        // data's standard deviations like the residuals they are fitted to, times the factor
        // of the group (the parameter weight; 1 for a basement, 0 for a frozen one).
        const int64_t P0 = sm_.IA(I) + sm_.JANOW(I);
        const double GW = GOG_ * r.f;
        for (int m = 1; m <= NCH; ++m) {
            const int64_t e = P0 + m - 1;
            if (e >= end) return false;
            sm_.A(e) = float(GW * channel_value(D, r.K, I, m));
        }
        sm_.JANOW(I) += NCH;
        return true;
    }

    bool write_interface(const RowGroup& r, int I, const double D[3]) const {
        const int NCH = cs_.NCH;
        const int64_t end = sm_.IA(I + 1);
        int64_t e = sm_.IA(I) + sm_.JANOW(I);
        const double s = r.f;
        for (int m = 1; m <= NCH; ++m, ++e) {
            if (e >= end) return false;
            const int n = (I - 1) * cs_.NCOMP + m;
            const double SD = obs_.SD(n);
            const int k = obs_.IDCH(m);
            double v = 0.0;
            if (k == 4 && projected_) {
                if (SD != 0.0) v = (cs_.JIM(1) * D[0] + cs_.JIM(2) * D[1] + cs_.JIM(3) * D[2]) * s / SD;
            } else if (k == 4) {
                const double den = resp_.BT(n) * SD;
                if (den != 0.0) v = (resp_.BX(I) * D[0] + resp_.BY(I) * D[1] + resp_.BZ(I) * D[2]) * s / den;
            } else if (k >= 1 && k <= 3) {
                if (SD != 0.0) v = D[k - 1] * s / SD;
            }
            sm_.JA(e) = r.p;
            sm_.A(e) = float(v);
        }
        sm_.JANOW(I) += NCH;
        return true;
    }

    int ILD_, IAEM_;
    CONTROL_SETTINGS& cs_;
    const COLUMN_GRID& grid_;
    const CELL_FIELDS& cells_;
    const DATA_POINTS& st_;
    const OBS_DATA& obs_;
    const MODEL_RESPONSE& resp_;
    SENS_MATRIX& sm_;
    common::IoContext& ctx_;
    const DerivativeKernels& k_;
    double GOG_;
    bool projected_;
};

// Works the stations I1 .. I2 through a block of columns on up to `threads` threads. The
// stations are cut into chunks handed to whichever thread is free (a station's rows do not
// depend on which thread writes them); on one thread they are worked in one chunk with the
// scratch `own`. Returns the first overrun in column order.
template <class Work>
Overrun run_block(int I1, int I2, int threads, Scratch& own, Work&& work) {
    const int nStations = I2 - I1 + 1;
    if (nStations < 1) return {};
    const int nT = std::min(parallel::thread_count(threads), nStations);
    const int nChunks = nT == 1 ? 1 : std::min(nStations, 8 * nT);
    std::vector<Overrun> ov(static_cast<std::size_t>(nChunks));
    parallel::LowestFailure failed;  // the first failing chunk in station order is rethrown
    const auto chunk = [&](int t, Scratch& sc) {
        const int a = I1 + int(int64_t(nStations) * t / nChunks);
        const int b = I1 + int(int64_t(nStations) * (t + 1) / nChunks) - 1;
        try {
            work(a, b, sc, ov[std::size_t(t)]);
        } catch (...) {
            failed.keep(t);
        }
    };
    if (nT == 1) {
        chunk(0, own);
    } else {
        parallel::static_for(0, nChunks - 1, nT, [] { return Scratch(); }, chunk, parallel::Schedule::Dynamic, 1);
    }
    failed.rethrow();
    Overrun first;
    for (const auto& o : ov)
        if (o.before(first)) first = o;
    return first;
}

}  // namespace

// What the calls of a pass hand on to one another: storage only, emptied at the start of a call.
struct DerivativeStorage::Parts {
    Block block;                   // the columns prepared for the kernels
    std::vector<RowGroup> groups;  // the row groups of the column in hand
    Scratch scratch;               // the kernels' scratch when the calling thread works alone
};

DerivativeStorage::DerivativeStorage() : parts_(std::make_unique<Parts>()) {}
DerivativeStorage::~DerivativeStorage() = default;

void COMPUTE_TEM_DERIVATIVES(int& IPROP, const Array1<int>& INTF_LIX, int MINROI, const Array1<int>& ICELL_LIX,
                             int NP, int ILD, int ILOOP, int NTXG, int ITX, int IAEM, CONTROL_SETTINGS& cs,
                             const COLUMN_GRID& grid, const UNIT_TABLE& units, const HET_UNITS& het,
                             CELL_FIELDS& cells, const DATA_POINTS& stations, const OBS_DATA& obs,
                             const MODEL_RESPONSE& response, const TX_LOOPS& tx, SENS_MATRIX& sm,
                             common::IoContext& ctx, int threads, const DerivativeKernels& kernels,
                             DerivativeStorage* storage) {
    if (cs.ITMAX <= 0 || cs.ITMAX < cs.ITER_COUNT) return;
    const double GOG = cs.FG;
    IPROP = ILD < 2 ? 1 : 0;
    if (ILOOP == 1 && ILD == 1 && cs.KFIN > 0) sm.A.fill(0.0f);

    // Processed rows of the grid: the window of a small transmitter, else every row.
    const int NLX = cs.NLX;
    int rows = cs.NLY, first = 1, last = NLX;
    if (ITX >= 2) {
        rows = (cs.LIX_LAST - cs.LIX_ROWEND) / NLX + 1;
        first = cs.LIX_FIRST;
        last = cs.LIX_ROWEND;
    }
    const auto row_start = [&](int j) { return first + (j - 1) * NLX; };
    const auto row_end = [&](int j) { return last + (j - 1) * NLX; };

    // The row counters of a pass start with its first loop. They count per station for
    // every kind: the update reads JANOW(s) of each station, so the unit kind's dense blocks
    // (NPAR groups of NCH values at fixed places) count as full once their loop has been
    // worked, and a single-unit run (A1 only) as empty.
    if (ILOOP == 1) sm.JANOW.resize(std::max(cs.ND, cs.NSTAT), 0);

    const int I1 = tx.LNGS(ILOOP);
    const int I2 = ILOOP == NTXG ? cs.NSTAT : tx.LNGS(ILOOP + 1) - 1;
    if (ILD == 1 && cs.NPAR >= 2)
        for (int I = std::max(I1, 1); I <= I2 && I <= sm.JANOW.size(); ++I)
            sm.JANOW(I) = int64_t(cs.NPAR) * cs.NCH;

    RowWriter writer(ILD, IAEM, cs, grid, cells, stations, obs, response, sm, ctx, kernels);
    std::optional<DerivativeStorage> ownStorage;
    DerivativeStorage::Parts& kept = (storage ? *storage : ownStorage.emplace()).parts();
    Block& block = kept.block;
    block.clear();  // a call that stopped part of the way may have left columns
    {
        // Room for the columns of the call up to the size of a block, taken once (and kept
        // for the pass's later calls): every transmitter of a moving-loop survey sets up every
        // column again. A column keeps at most its cell count plus two slots (|NC| + 1 for
        // the interface rows).
        std::size_t columns = 0, slots = 0;
        for (int j = 1; j <= rows; ++j)
            for (int L = row_start(j); L <= row_end(j) && L <= grid.NC.size(); ++L) {
                ++columns;
                slots += std::size_t(std::min(cell_count(grid.NC(L)), SLOTS) + 2);
            }
        block.reserve(std::min(columns, BLOCK_COLUMNS), std::min(slots, BLOCK_SLOTS + SLOTS));
    }
    COLUMN_ARRAYS col;                // the column in hand
    std::array<int, SLOTS + 2> idt{};  // its parameter numbers
    std::vector<RowGroup>& groups = kept.groups;  // its row groups
    int mark = 0;
    const auto progress = [&](int L, int denominator) {
        if (NTXG != 1 || denominator <= 0) return;
        const int P = int(int64_t(L) * 100 / denominator);
        const int P10 = (P / 10) * 10;
        if (P10 == P && P10 > mark) ctx.console.line(common::fio::formatLine("(I4,'%')", P10));
        mark = P10;
    };
    const auto flush = [&](bool interfaces) {
        if (block.jobs.empty()) return;
        // A few hundred station-column pairs are done sooner on the calling thread.
        const long long pairs = (long long)(I2 - I1 + 1) * (long long)(block.jobs.size());
        const int t = parallel::threads_for_work(threads, pairs, SERIAL_PAIRS);
        const Overrun ov = run_block(I1, I2, t, kept.scratch, [&](int a, int b, Scratch& sc, Overrun& o) {
            if (interfaces)
                writer.interface_rows(block, a, b, sc, o);
            else
                writer.property_rows(block, a, b, sc, o);
        });
        block.clear();
        if (ov.set) overrun_stop(ctx, sm, ov.station);
    };
    const auto full = [&] { return block.jobs.size() >= BLOCK_COLUMNS || block.layer_slots() >= BLOCK_SLOTS; };
    const auto dh = [&](int n, int m) {
        const Array1<double>& a = m == 1 ? cells.DHX : m == 2 ? cells.DHY : cells.DHZ;
        return n >= 1 && n <= a.size() ? a(n) : 0.0;
    };

    if (ILD <= 1) {
        for (int j = 1; j <= rows; ++j) {
            for (int L = row_start(j); L <= row_end(j); ++L) {
                progress(L, cs.NPACT);
                if (cs.MINEL == 3 && L <= grid.ELM.size()) cs.ZMIN = grid.ELM(L);
                // A column without cells in the per-cell arrays (no column record) has no rows.
                const int N = cs.NUNITS < 2 ? 1 : cell_count(grid.NC(L));
                const int IC = grid.IC(L);
                if (IC < 0 || N < 1 || N > COLUMN_ARRAYS::MAX_LAYERS || IC + N > cells.DHX.size()) continue;
                ColumnJob c;
                c.L = L;
                c.N = N;
                c.IC = IC;
                c.base = cs.ZMIN;
                c.slots = N;
                groups.clear();
                const int NINV = cs.ISTYLE == -2 ? N : N - 1;
                int IMAX = 0;
                for (int K = 1; K <= N - 1; ++K) {
                    const int u = cell_unit(grid.INDD(L, K), het);
                    idt[std::size_t(K)] = u > 0 ? units.IDD(u) : 0;
                    IMAX = std::max(IMAX, idt[std::size_t(K)]);
                    const int n = IC + K;
                    if (u > 0 && cs.ILINEAR * units.Q(u) < -0.99) {
                        // The unit is polarised along JMAG only: keep that part of the field.
                        const double s = cells.DHX(n) * units.JMAG(1, u) + cells.DHY(n) * units.JMAG(2, u) +
                                         cells.DHZ(n) * units.JMAG(3, u);
                        cells.DHX(n) = units.JMAG(1, u) * s;
                        cells.DHY(n) = units.JMAG(2, u) * s;
                        cells.DHZ(n) = units.JMAG(3, u) * s;
                    }
                    for (int m = 1; m <= 3; ++m) col.JNOW(m, K) = dh(n, m);
                }
                idt[std::size_t(N)] = cs.ISTYLE == -2 ? units.IDD(cs.NUNITS) : 0;
                IMAX = std::max(IMAX, idt[std::size_t(N)]);
                for (int m = 1; m <= 3; ++m) col.JNOW(m, N) = dh(IC + N, m);
                if (ILD == 0) {
                    idt[std::size_t(N)] = cs.NUNITS;
                    IMAX = 1;
                }
                for (int K = 1; K <= N; ++K) {
                    col.ZLAYER(K) = grid.ZL(L, K);
                    col.SUSC(K) = 0.0;
                }
                if (IMAX < 1) continue;

                // The rows this column gives each station in its catchment.
                if (ILD == 1) {
                    for (int K = 1; K <= NINV; ++K) {
                        const int u = cs.NUNITS < 2 ? K : cell_unit(grid.INDD(L, K), het);
                        const int p = u >= 1 && u <= MAX_UNITS ? units.IDD(u) : 0;
                        if (p > 0) groups.push_back({K, p, 1.0});
                    }
                } else if (ILD == 0) {
                    // The basement of a column with its own property is parameter ICELL_LIX(L).
                    // With a fixed DC level (IDCFIX >= 1) a basement at or within 1e-6 of a bound
                    // takes no part: its values are zeros, so that every later column's values
                    // keep the places the readers of the rows give them.
                    if (L + 1 <= ICELL_LIX.size() && ICELL_LIX(L + 1) > ICELL_LIX(L) && L <= grid.DENB.size()) {
                        const double b = grid.DENB(L);
                        const int NU = cs.NUNITS;
                        const bool free =
                            cs.IDCFIX < 1 || (units.DMIN(NU) + 1e-6 < b && b < units.DMAX(NU) - 1e-6);
                        groups.push_back({N, ICELL_LIX(L), free ? 1.0 : 0.0});
                    }
                } else if (ILD == -1 && N > 1) {
                    for_each_parameter(L, ICELL_LIX, grid, units, het, [&](int k, int K, int, int) {
                        if (k > sm.WEIGHT.size())
                            throw InternalError("COMPUTE_TEM_DERIVATIVES: parameter " + std::to_string(k) +
                                                " beyond WEIGHT");
                        groups.push_back({K, k, sm.WEIGHT(k)});
                    });
                }
                // Kinds without a derivative (ILD <= -2) write no rows and call no kernel.
                if (groups.empty()) continue;
                block.add(c, col, idt, groups);
                if (full()) flush(false);
            }
        }
        flush(false);
    } else if (ILD == 2 && cs.NFREE > 0 && rows >= 1) {
        // The layer state stands from column to column, as the cells' fields are taken only
        // where the column has them.
        COLUMN_ARRAYS work;
        for (int k = 1; k <= SLOTS; ++k) {
            work.ZLAYER(k) = work.SUSC(k) = 0.0;
            for (int m = 1; m <= 3; ++m) work.JNOW(m, k) = 0.0;
        }
        const bool magnetised = std::abs(cs.IDH) == 3;
        for (int j = 1; j <= rows; ++j) {
            for (int L = row_start(j); L <= row_end(j); ++L) {
                progress(L, NP);
                if (cs.NUNITS <= 1) continue;  // a one-unit model has no interfaces below its tops
                const int N = std::abs(grid.NC(L));
                if (N > COLUMN_ARRAYS::MAX_LAYERS) continue;
                const int IC = grid.IC(L);
                int u = 0;
                for (int K = 1; K <= N - 1; ++K) {
                    const int ind = grid.INDD(L, K);
                    if (ind < 0) {
                        work.SUSC(K) = -ind <= het.PHET.size() ? het.PHET(-ind) : 0.0;
                        u = cell_unit(ind, het);
                    } else {
                        work.SUSC(K) = ind >= 1 && ind <= MAX_UNITS ? units.DENS(ind) : 0.0;
                        u = cell_unit(ind, het);
                    }
                    for (int m = 1; m <= 3; ++m)
                        work.JNOW(m, K) = (magnetised && u > 0 ? units.JMAG(m, u) : 0.0) + dh(IC + K, m);
                }
                if (N >= 1) {
                    work.SUSC(N) = units.DENS(cs.NUNITS);
                    // The deepest layer's cell; a column stored with fewer cells (negative NC)
                    // or without cells keeps the field it had.
                    const int n = IC + N;
                    if (magnetised) {
                        for (int m = 1; m <= 3; ++m) work.JNOW(m, N) = (u > 0 ? units.JMAG(m, u) : 0.0) + dh(n, m);
                    } else if (IC >= 0 && n <= cells.DHX.size()) {
                        for (int m = 1; m <= 3; ++m) work.JNOW(m, N) = dh(n, m);
                    }
                }
                for (int K = 1; K <= N; ++K) work.ZLAYER(K) = grid.ZL(L, K);
                work.ZLAYER(N + 1) = cs.ZMIN;
                if (cs.ISTYLE == -3 && L <= grid.DENB.size()) {
                    work.SUSC(N) = grid.DENB(L);
                    if (grid.NC(L) < 0 && N >= 2) work.SUSC(N - 1) = grid.DENB(L);
                }
                if (N <= 1) continue;

                ColumnJob c;
                c.L = L;
                c.N = N;
                c.IC = IC;
                c.slots = N + 1;
                groups.clear();
                for_each_interface(L, INTF_LIX, grid, cs, [&](int K1, int, int jp) {
                    if (jp < 1) return;  // pinned
                    if (jp > sm.WEIGHT.size())
                        throw InternalError("COMPUTE_TEM_DERIVATIVES: interface parameter " + std::to_string(jp) +
                                            " beyond WEIGHT");
                    const double d = std::max((work.ZLAYER(1) - work.ZLAYER(K1) + MINROI) / cs.DL, 0.001);
                    groups.push_back({K1, jp, GOG * sm.WEIGHT(jp) * d});
                });
                if (groups.empty()) continue;
                block.add(c, work, idt, groups);
                if (full()) flush(true);
            }
        }
        flush(true);
    }
}

}  // namespace kalvor::inversion
