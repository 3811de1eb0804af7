#include "kalvor/forward/tensor_pass.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "common/fortran_io/free_form.hpp"
#include "common/fortran_io/list_reader.hpp"
#include "kalvor/forward/column_builder.hpp"
#include "kalvor/forward/column_field.hpp"
#include "kalvor/forward/eigen_correction.hpp"
#include "kalvor/forward/fwd_tem.hpp"
#include "kalvor/forward/pass_common.hpp"
#include "kalvor/parallel/parallel_loop.hpp"
#include "kalvor/utilities/utilities.hpp"

namespace kalvor::forward {

namespace {

// 4 pi 1000: the divisor of the summed terms.
constexpr double FOUR_PI_1000 = 12566.370614359172;

// Receiving-cell and source-column terms below which the tensor terms are computed on the
// calling thread (a term costs a few microseconds).
constexpr long long SERIAL_TERMS = 256;

// Property of layer k of column LIX: its heterogeneous cell's own property, else its unit's.
inline double layer_property(const COLUMN_GRID& grid, const UNIT_TABLE& units, const HET_UNITS& het, int LIX,
                             int k) {
    const int u = grid.INDD(LIX, k);
    return u < 0 ? het.PHET(-u) : units.DENS(u);
}

inline double basement_property(const COLUMN_GRID& grid, const UNIT_TABLE& units, const CONTROL_SETTINGS& s,
                                int LIX) {
    return std::abs(s.ISTYLE) == 3 ? grid.DENB(LIX) : units.DENS(s.NUNITS);
}

// The conductive source columns, precomputed once per tensor computation: for source s (in
// ascending scan position pos[s]) its K layers occupy slots off[s] .. off[s] + K of the flat
// arrays (K + 1 slots: the face charges have one more entry than the layers).
struct SourceColumns {
    std::vector<int> pos, K, off;
    std::vector<double> zl, dnow, ddens, flag;
};

// The receiving cells of every scan position i: entries first[i - 1] .. first[i] - 1.
struct ReceivingCells {
    std::vector<int> first, cell;
    std::vector<double> zc, prop;
};

// Per-thread scratch: the source column in the layout of the column routines and the six
// running sums of each cell of the receiving column (at most 350 cells).
struct TensorScratch {
    COLUMN_ARRAYS col;
    std::array<double, 6 * COLUMN_ARRAYS::MAX_LAYERS> sums;
};

}  // namespace

void check_scan_layer_counts(const COLUMN_GRID& grid, const CONTROL_SETTINGS& s, common::IoContext& ctx) {
    for (int L = 1; L <= s.NPACT; ++L) {
        const int K = column_layer_count(s.NUNITS, s.NLYR, grid.NC(grid.IDSCAN(L)));
        // Guard: the column arrays hold 350 layers and the base; 0 or fewer layers index nothing.
        if (K < 1 || K > COLUMN_ARRAYS::MAX_LAYERS)
            common::fatalStop(ctx, {common::fio::freeLine(">>>>> ERROR in Fwd_TEM at NUMLYRL-a: invalid NUMLYRL =", K)});
    }
}

void tensor_computation(const COLUMN_GRID& grid, const UNIT_TABLE& units, const HET_UNITS& het,
                        CELL_FIELDS& fields, const CONTROL_SETTINGS& s, common::fio::RecordSource& factorFile,
                        common::IoContext& ctx, int threads) {
    const int LDH = s.LDH_SIZE, NPACT = s.NPACT;
    const double DL = s.DL, SMIN = s.SMIN, ZMIN = s.ZMIN;

    // Arrays of this forward calculation, created afresh.
    fields.JRX.resize(s.NTC);
    fields.JRY.resize(s.NTC);
    fields.JRZ.resize(s.NTC);
    fields.NHSCNOW.resize(LDH);
    fields.DHXY.resize(LDH);
    fields.DHXZ.resize(LDH);
    fields.DHYZ.resize(LDH);
    fields.DIAGX.resize(LDH);
    fields.DIAGY.resize(LDH);
    fields.DIAGZ.resize(LDH);
    fields.DHX.fill(0.0);
    fields.DHY.fill(0.0);
    fields.DHZ.fill(0.0);

    ctx.console.line(common::fio::freeLine(" "));
    ctx.console.line(common::fio::freeLine(" Begin tensor calculation ..."));

    // The factor file starts again: its model name, the header and the record count. The count
    // is written here, by the call that computes the tensors, whichever loop that is, so that
    // record 3 is always the count.
    std::string name = s.OUTPFILE;
    name.erase(name.find_last_not_of(" \t") + 1);
    factorFile.rewind();
    factorFile.write(common::fio::freeLine(name));
    factorFile.write(common::fio::freeLine("NG LCOUNT DHX DHY DHZ"));
    factorFile.write(common::fio::freeLine(s.NTC));

    for (common::LineSink* sink : {&ctx.console, &ctx.log}) {
        sink->line(common::fio::freeLine(" "));
        sink->line(common::fio::freeLine(" Initialising ..."));
    }
    ProgressMarks marks(s.NTXG <= 10, ctx.console);
    check_scan_layer_counts(grid, s, ctx);

    // Source columns with at least one conductive layer; the basement never is one.
    auto conductive = [&](int I, int k, double p) {
        return std::fabs(p) >= SMIN && (grid.ZL(I, k) - grid.ZL(I, k + 1)) / DL > 1e-4;
    };
    std::vector<int> layers(std::size_t(NPACT > 0 ? NPACT : 0));
    int nsrc = 0, slots = 0;
    for (int G = 1; G <= NPACT; ++G) {
        const int I = grid.IDSCAN(G);
        const int K = column_layer_count(s.NUNITS, s.NLYR, grid.NC(I));
        int Q = 0;
        for (int k = 1; k <= K - 1; ++k)
            if (conductive(I, k, layer_property(grid, units, het, I, k))) ++Q;
        layers[std::size_t(G - 1)] = Q > 0 ? K : 0;
        if (Q > 0) {
            ++nsrc;
            slots += K + 1;
        }
    }
    SourceColumns src;
    src.pos.resize(std::size_t(nsrc));
    src.K.resize(std::size_t(nsrc));
    src.off.resize(std::size_t(nsrc));
    src.zl.resize(std::size_t(slots));
    src.dnow.resize(std::size_t(slots));
    src.ddens.resize(std::size_t(slots));
    src.flag.resize(std::size_t(slots));
    for (int G = 1, n = 0, o = 0; G <= NPACT; ++G) {
        const int K = layers[std::size_t(G - 1)];
        if (K == 0) continue;
        const int I = grid.IDSCAN(G);
        src.pos[std::size_t(n)] = G;
        src.K[std::size_t(n)] = K;
        src.off[std::size_t(n)] = o;
        double* zl = src.zl.data() + o;
        double* dnow = src.dnow.data() + o;
        double* ddens = src.ddens.data() + o;
        double* flag = src.flag.data() + o;
        for (int k = 1; k <= K - 1; ++k) {
            dnow[k - 1] = layer_property(grid, units, het, I, k);
            flag[k - 1] = conductive(I, k, dnow[k - 1]) ? 1.0 : 0.0;
        }
        dnow[K - 1] = basement_property(grid, units, s, I);
        flag[K - 1] = 0.0;
        // Face charges of the column polarised with its own property (flag 1 in every component).
        ddens[0] = flag[0] * dnow[0];
        for (int k = 2; k <= K; ++k) ddens[k - 1] = flag[k - 1] * dnow[k - 1] - flag[k - 2] * dnow[k - 2];
        ddens[K] = -dnow[K - 1] * flag[K - 1];
        for (int k = 1; k <= K; ++k) zl[k - 1] = grid.ZL(I, k);
        ++n;
        o += K + 1;
    }

    // Receiving cells, only needed when some column is a source (then there are several units
    // and every layer count was checked above).
    ReceivingCells rcv;
    rcv.first.assign(std::size_t(NPACT > 0 ? NPACT + 1 : 1), 0);
    if (nsrc > 0) {
        // A cell receives terms when its property passes SMIN and it has thickness; a property of
        // 0 (possible with SMIN <= 0) would divide by zero, so such a cell receives none.
        auto each_receiving_cell = [&](int M, auto&& take) {
            const int n = cell_count(grid.NC(M));
            const double bM = basement_property(grid, units, s, M);
            for (int j = 1; j <= n; ++j) {
                double zc, p, t;
                if (j < n) {
                    zc = (grid.ZL(M, j) + grid.ZL(M, j + 1)) / 2.0;
                    p = layer_property(grid, units, het, M, j);
                    t = (grid.ZL(M, j) - grid.ZL(M, j + 1)) / DL;
                } else {
                    zc = (grid.ZL(M, n) + ZMIN) / 2.0;
                    p = bM;
                    t = (grid.ZL(M, n) - ZMIN) / DL;
                }
                if (std::fabs(p) >= SMIN && t > 1e-4 && p != 0.0) take(grid.IC(M) + j, zc, p);
            }
        };
        int count = 0;
        for (int i = 1; i <= NPACT; ++i) {
            each_receiving_cell(grid.IDSCAN(i), [&](int, double, double) { ++count; });
            rcv.first[std::size_t(i)] = count;
        }
        rcv.cell.resize(std::size_t(count));
        rcv.zc.resize(std::size_t(count));
        rcv.prop.resize(std::size_t(count));
        for (int i = 1, q = 0; i <= NPACT; ++i)
            each_receiving_cell(grid.IDSCAN(i), [&](int c, double zc, double p) {
                rcv.cell[std::size_t(q)] = c;
                rcv.zc[std::size_t(q)] = zc;
                rcv.prop[std::size_t(q)] = p;
                ++q;
            });
    }

    // One receiving column per index; its cells add the source columns in ascending scan
    // position into sums of their own, so the terms do not depend on the thread count. A few
    // hundred cell-column terms are done sooner on the calling thread.
    const long long terms = (long long)(nsrc) * (long long)(rcv.cell.size());
    parallel::static_for(
        1, NPACT, parallel::threads_for_work(threads, terms, SERIAL_TERMS), [] { return TensorScratch(); },
        [&](int i, TensorScratch& sc) {
            marks.mark(int(int64_t(i) * 100 / NPACT));
            const int cb = rcv.first[std::size_t(i - 1)], ce = rcv.first[std::size_t(i)];
            if (cb == ce) return;
            const int M = grid.IDSCAN(i);
            const double xr = grid.XP(M), yr = grid.YP(M);
            std::fill(sc.sums.begin(), sc.sums.begin() + 6 * (ce - cb), 0.0);
            COLUMN_ARRAYS& col = sc.col;
            for (int n = 0; n < nsrc; ++n) {
                const int G = src.pos[std::size_t(n)], K = src.K[std::size_t(n)], o = src.off[std::size_t(n)];
                const int I = grid.IDSCAN(G);
                for (int k = 1; k <= K; ++k) {
                    col.ZLAYER(k) = src.zl[std::size_t(o + k - 1)];
                    col.SUSC(k) = src.dnow[std::size_t(o + k - 1)];
                    const double f = src.flag[std::size_t(o + k - 1)];
                    col.JNOW(1, k) = f;
                    col.JNOW(2, k) = f;
                    col.JNOW(3, k) = f;
                }
                for (int k = 1; k <= K + 1; ++k) col.DSUSC(k) = src.ddens[std::size_t(o + k - 1)];
                const double dx = (xr - grid.XP(I)) / DL, dy = (yr - grid.YP(I)) / DL;
                const int farFlag = dx * dx + dy * dy > 10.24 ? 1 : 0;
                const int normalOnly = G == i ? 1 : 0;
                for (int q = cb; q < ce; ++q) {
                    double R[9];
                    PMAG0_NL(DL, xr, yr, rcv.zc[std::size_t(q)], grid.XP(I), grid.YP(I), s.DX, s.DY, K, col, ZMIN, R,
                             farFlag, 0, normalOnly, s.TOLZ, ctx.log);
                    // R(i, j) = R[i - 1 + 3(j - 1)]: column j the field of the polarisation along
                    // z, y, x; a term xy is the x field of the y polarisation.
                    const double p = rcv.prop[std::size_t(q)];
                    double* acc = sc.sums.data() + 6 * (q - cb);
                    acc[0] += R[6] / p;  // xx
                    acc[1] += R[4] / p;  // yy
                    acc[2] += R[2] / p;  // zz
                    acc[3] += R[3] / p;  // xy
                    acc[4] += R[0] / p;  // xz
                    acc[5] += R[1] / p;  // yz
                }
            }
            for (int q = cb; q < ce; ++q) {
                const int c = rcv.cell[std::size_t(q)];
                const double* acc = sc.sums.data() + 6 * (q - cb);
                fields.DHX(c) = acc[0];
                fields.DHY(c) = acc[1];
                fields.DHZ(c) = acc[2];
                fields.DHXY(c) = acc[3];
                fields.DHXZ(c) = acc[4];
                fields.DHYZ(c) = acc[5];
            }
        },
        parallel::Schedule::Dynamic, 1);

    // Scaled by -1/(4 pi 1000) in every cell; the diagonal is kept apart for the record passes
    // of the later loops, whose DHX..DHZ hold the currents of the previous standard pass.
    for (int c = 1; c <= LDH; ++c) {
        fields.DHX(c) = -(fields.DHX(c) / FOUR_PI_1000);
        fields.DHY(c) = -(fields.DHY(c) / FOUR_PI_1000);
        fields.DHZ(c) = -(fields.DHZ(c) / FOUR_PI_1000);
        fields.DHXY(c) = -(fields.DHXY(c) / FOUR_PI_1000);
        fields.DHXZ(c) = -(fields.DHXZ(c) / FOUR_PI_1000);
        fields.DHYZ(c) = -(fields.DHYZ(c) / FOUR_PI_1000);
        fields.DIAGX(c) = fields.DHX(c);
        fields.DIAGY(c) = fields.DHY(c);
        fields.DIAGZ(c) = fields.DHZ(c);
    }
}

namespace {

// The next record of TIME_CONST.TMP; false when it is missing or unreadable, a field is not
// finite or the cell lies outside 1..LDH.
bool parse_time_const_record(common::fio::RecordSource& timeConstants, int LDH, double& x, double& y, double& z,
                             int& c, std::string& rec) {
    // Each record is read whole: three reals and the cell index, all from that record.
    x = y = z = std::numeric_limits<double>::quiet_NaN();
    c = 0;
    common::fio::Status st = timeConstants.read(rec);
    if (st == common::fio::Ok) st = common::fio::listRead(std::string_view(rec), x, y, z, c);
    return st == common::fio::Ok && std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && c >= 1 && c <= LDH;
}

}  // namespace

void read_time_const_record(common::fio::RecordSource& timeConstants, int L, int LDH, double& x, double& y,
                            double& z, int& c, std::string& rec, common::IoContext& ctx) {
    if (!parse_time_const_record(timeConstants, LDH, x, y, z, c, rec)) {
        const std::vector<std::string> lines = {common::fio::freeLine(" "),
                                                common::fio::freeLine("**** Error reading TIME_CONST.TMP at record", L)};
        common::fatalStop(ctx, lines, lines);
    }
}

bool read_time_const_records(common::fio::RecordSource& timeConstants, int NTC, int LDH, TIME_CONST_RECORDS& out) {
    timeConstants.rewind();
    out.x.resize(std::size_t(std::max(NTC, 0)));
    out.y.resize(out.x.size());
    out.z.resize(out.x.size());
    out.c.resize(out.x.size());
    std::string rec;
    for (std::size_t n = 0; n < out.x.size(); ++n)
        if (!parse_time_const_record(timeConstants, LDH, out.x[n], out.y[n], out.z[n], out.c[n], rec)) return false;
    return true;
}

namespace {

// Guard: the terms exist from the tensor computation of this forward calculation until the
// call for the last loop; anything else is a caller that did not reset NTEMCALL.
void require_tensor_terms(const CELL_FIELDS& tensor, int LDH) {
    for (const auto* a : {&tensor.DHXY, &tensor.DHXZ, &tensor.DHYZ, &tensor.DIAGX, &tensor.DIAGY, &tensor.DIAGZ})
        if (a->size() != LDH) throw TensorTermsMissing();
}

// Record L of loop NG, the field x, y, z of cell c: the corrected tensor of the cell times its
// field B0 into JRX..JRZ(L) and NHSCNOW(c) of `own`, and the factor-file record into `line`.
void record_current(const CELL_FIELDS& tensor, CELL_FIELDS& own, int NG, int L, double x, double y, double z, int c,
                    std::string& line, common::IoContext& ctx) {
    own.NHSCNOW(c) = L;
    double A[9] = {tensor.DIAGX(c), tensor.DHXY(c), tensor.DHXZ(c),   // column 1
                   tensor.DHXY(c),  tensor.DIAGY(c), tensor.DHYZ(c),  // column 2
                   tensor.DHXZ(c),  tensor.DHYZ(c), tensor.DIAGZ(c)}; // column 3
    EIG_MOD(A, x, y, z, ctx.console);
    double JR[3];
    for (int i = 0; i < 3; ++i)
        JR[i] = ((0.0 + A[i] * own.B0X(c)) + A[i + 3] * own.B0Y(c)) + A[i + 6] * own.B0Z(c);
    // No output file holds a non-finite value: an overflowing product stops the run here,
    // naming the transmitter, the cell and the record.
    if (!std::isfinite(JR[0]) || !std::isfinite(JR[1]) || !std::isfinite(JR[2]))
        utilities::stop_run(ctx, {common::fio::freeLine("**** Non-finite resistive-limit current for transmitter", NG,
                                                        " in cell", c, " of TIME_CONST.TMP record", L)});
    common::fio::freeLineInto(line, NG, c, common::fio::ReadBack{JR[0]}, common::fio::ReadBack{JR[1]},
                              common::fio::ReadBack{JR[2]});
    own.JRX(L) = JR[0];
    own.JRY(L) = JR[1];
    own.JRZ(L) = JR[2];
}

}  // namespace

void flush_factor_file(common::fio::RecordSource& factorFile, common::IoContext& ctx) {
    if (!factorFile.flush()) utilities::write_error(ctx, factorFile.name(), FACTOR_WRITE_STOP);
}

void record_pass(CELL_FIELDS& fields, const CONTROL_SETTINGS& s, int NG, common::fio::RecordSource& timeConstants,
                 common::fio::RecordSource& factorFile, common::IoContext& ctx) {
    const int LDH = s.LDH_SIZE, NTC = s.NTC;
    require_tensor_terms(fields, LDH);
    if (fields.NHSCNOW.size() != LDH) throw TensorTermsMissing();
    if (fields.JRX.size() != NTC) {
        fields.JRX.resize(NTC);
        fields.JRY.resize(NTC);
        fields.JRZ.resize(NTC);
    }

    timeConstants.rewind();
    fields.NHSCNOW.fill(0);
    std::string rec, line;
    for (int L = 1; L <= NTC; ++L) {
        double x = 0, y = 0, z = 0;
        int c = 0;
        read_time_const_record(timeConstants, L, LDH, x, y, z, c, rec, ctx);
        record_current(fields, fields, NG, L, x, y, z, c, line, ctx);
        factorFile.write(line);
    }
    flush_factor_file(factorFile, ctx);

    if (NG == s.NTXG) {
        fields.DHXY.release();
        fields.DHXZ.release();
        fields.DHYZ.release();
        fields.DIAGX.release();
        fields.DIAGY.release();
        fields.DIAGZ.release();
    }
}

void record_pass(const CELL_FIELDS& tensor, CELL_FIELDS& own, const CONTROL_SETTINGS& s, int NG,
                 const TIME_CONST_RECORDS& records, std::string& factorRecords, common::IoContext& ctx) {
    const int LDH = s.LDH_SIZE, NTC = s.NTC;
    require_tensor_terms(tensor, LDH);
    if (int(records.c.size()) != NTC) throw TensorTermsMissing();
    if (own.NHSCNOW.size() != LDH) own.NHSCNOW.resize(LDH);
    own.NHSCNOW.fill(0);
    for (auto* a : {&own.JRX, &own.JRY, &own.JRZ})
        if (a->size() != NTC) a->resize(NTC);
    std::string line;
    for (int L = 1; L <= NTC; ++L) {
        const std::size_t n = std::size_t(L - 1);
        record_current(tensor, own, NG, L, records.x[n], records.y[n], records.z[n], records.c[n], line, ctx);
        factorRecords += line;
        factorRecords += '\n';
    }
}

}  // namespace kalvor::forward
