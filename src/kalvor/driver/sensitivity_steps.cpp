#include "kalvor/driver/sensitivity_steps.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>

#include "common/fortran_io/fio.hpp"
#include "kalvor/driver/output.hpp"
#include "kalvor/driver/result_checks.hpp"
#include "kalvor/inversion/invert.hpp"
#include "kalvor/parameter_file/data_lookups.hpp"

namespace kalvor::driver {

namespace {

using common::fio::formatLine;
using common::fio::freeLine;

const std::string HYPHENS(47, '-');

[[noreturn]] void matrix_stop(common::IoContext& io, const std::string& what, const std::string& where) {
    const Lines lines = {freeLine(" "), freeLine(what), freeLine(where)};
    stop_and_wait(io, lines, lines);
}

// Creates a with n copies of v; false when the memory cannot be had.
template <class T>
bool create(common::Array1<T>& a, int64_t n, const T& v) {
    try {
        a.resize(n, v);
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    a.release();
    return false;
}

void floor_weights(const CONTROL_SETTINGS& s, SENS_MATRIX& sens, common::IoContext& io) {
    const int n = std::min<int>(s.NPAR, int(sens.WEIGHT.size()));
    for (int i = 1; i <= n; ++i) sens.WEIGHT(i) = std::max(sens.WEIGHT(i), 1e-4);
    check_weights(s, sens, io);
}

template <class F>
void call(const F& routine, const char* name) {
    if (!routine) throw inversion::InternalError(std::string("derivative pass: no routine for ") + name);
    routine();
}

// The factor file the pass reads the hybrid-corrected fields from: the one the last full
// forward calculation wrote (IFWD 1), else the input model's, or the output one when the run
// did not open the input model's.
common::fio::RecordSource* factor_file(int IFWD, common::fio::RecordSource* input,
                                       common::fio::RecordSource* output) {
    if (IFWD == 1) return output;
    return input ? input : output;
}

// The count record of the factor file after its name and column header.
int read_factor_count(common::fio::RecordSource& U, common::IoContext& io) {
    U.rewind();
    std::string rec;
    for (int k = 1; k <= 3; ++k) {
        const auto st = U.read(rec);
        if (st != common::fio::Ok) read_error(io, U, U.name(), st);
    }
    // The writer ends every record with LF: a count without one was cut while it was written.
    if (!U.lastReadEnded()) cannot_read(io, U.name(), U.lastRecordNumber());
    int32_t NTC = 0;
    const auto st = common::fio::listRead(std::string_view(rec), NTC);
    if (st != common::fio::Ok || NTC < 0) read_error(io, U, U.name(), common::fio::BadValue);
    return NTC;
}

// Whose factor records are read next: transmitter ILOOP of the run's NTXG, which has NTC
// records in the file (one per hybrid cell).
struct FactorTurn {
    int ILOOP;
    int NTXG;
    int NTC;
};

// The factor records of one transmitter's turn: at most NTC, up to the first record of a later
// transmitter (which is stepped back over for the next one). A file that ends within the turn,
// or whose last record lacks its LF, was cut short and stops the run.
void read_factor_records(common::fio::RecordSource& U, const FactorTurn& turn, CELL_FIELDS& cells,
                         common::IoContext& io) {
    std::string rec;
    for (int k = 1; k <= turn.NTC; ++k) {
        const auto st = U.read(rec);
        // The file ends inside the transmitter's turn: it was cut short (a run stopped or killed
        // while writing it), and every later transmitter would go without factors.
        if (st == common::fio::End || st == common::fio::AfterEnd) cannot_read(io, U.name(), U.cursor());
        // A last record without LF was cut inside as well: cut inside its last number, it still
        // holds five numbers that read, the last one wrong.
        if (!U.lastReadEnded()) cannot_read(io, U.name(), U.lastRecordNumber());
        int32_t NG = 0, I = 0;
        double x = 0, y = 0, z = 0;
        const auto rs = common::fio::listRead(std::string_view(rec), NG, I, x, y, z);
        // A record cut short or holding a non-number, a non-finite field or a cell outside the
        // model is damaged: reading on would put fields into the wrong cells.
        if (rs != common::fio::Ok || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
            read_error(io, U, U.name(), common::fio::BadValue);
        if (NG != turn.ILOOP) {
            // The transmitters follow one another in the file. A record of a transmitter whose
            // turn has passed, or of none of the run's, is damage too: taking it for the next
            // transmitter's would leave every later transmitter without its factors.
            if (NG < turn.ILOOP || NG > turn.NTXG) read_error(io, U, U.name(), common::fio::BadValue);
            U.backspace();
            return;
        }
        if (I < 1 || I > cells.DHX.size()) read_error(io, U, U.name(), common::fio::BadValue);
        cells.DHX(I) = x;
        cells.DHY(I) = y;
        cells.DHZ(I) = z;
    }
}

}  // namespace

void size_sensitivity_matrix(CONTROL_SETTINGS& s, SENS_MATRIX& sens, common::IoContext& io) {
    const int NSTAT = s.NSTAT;
    if (sens.IA.size() < NSTAT + 1)
        throw inversion::InternalError("sensitivity sizing: IA holds " + std::to_string(sens.IA.size()) +
                                       " entries for " + std::to_string(NSTAT) + " stations");
    // IA(J + 1) holds station J's count, whichever routine counted (IA(1) may be 0 or 1).
    sens.IA(1) = 1;
    for (int J = 1; J <= NSTAT; ++J) sens.IA(J + 1) = sens.IA(J) + sens.IA(J + 1);
    s.NTA = sens.IA(NSTAT + 1) - 1;
    io.log.line(freeLine("NPAR=", int32_t(s.NPAR), "  NTA=", s.NTA));
    if (s.ITER_COUNT > 0) {
        sens.A.release();
        if (s.ILD > 0) sens.JA.release();
    }
    if (s.NTA <= 0)
        matrix_stop(io, "**** No active parameters sufficiently close to data points for inversion",
                    "**** STOP called ****");
    if (!create(sens.A, s.NTA, 0.0f))
        matrix_stop(io, "**** Problem allocating memory for the derivative matrix ****",
                    "**** STOP called from MAIN ****");
    if (s.ILD > 0 && !create(sens.JA, s.NTA, 0))
        matrix_stop(io, "**** Problem allocating the derivative index array ****", "**** STOP called from MAIN ****");
    if (s.NPAR == 1 || s.NPAR == 2)
        sens.A1.fill(0.0);
    else
        sens.A.fill(0.0f);
}

void derivative_pass(const DERIVATIVE_PASS& v, int& IB0SET, double& FGD, CONTROL_SETTINGS& s,
                     const COLUMN_GRID& grid, const TX_LOOPS& tx, const DATA_POINTS& pts, CELL_FIELDS& cells,
                     SENS_MATRIX& sens, common::fio::RecordSource* inputFactor,
                     common::fio::RecordSource* outputFactor, const DERIVATIVE_ROUTINES& r,
                     const std::function<double()>& clock, common::IoContext& io) {
    const int ITX = v.ITX;

    // The interfaces have moved since the last forward calculation.
    if (s.ILINEAR == 0 && v.IFWD == 0 && s.ILD == 2 && ITX < 2) call(r.LOAD_ZS, "LOAD_ZS");

    // Proximity weights of heterogeneous-cell inversion, once per run.
    const int IRUNCODE = int(std::trunc(v.RUNCODE));
    if (s.ITER_COUNT == 0 && s.ILD == -1 && (IRUNCODE == -1 || IRUNCODE == 199 || IRUNCODE == 299) &&
        !(s.ROI_RUNTIME != 0 && s.IBACKG0 != 0)) {
        if (ITX < 2) {
            s.IWTSET = 1;
            say(io, freeLine(" "));
            say(io, freeLine(" Assigning Tx wire weights ..."));
            if (!r.SET_LOOP_WTS) throw inversion::InternalError("derivative pass: no routine for SET_LOOP_WTS");
            r.SET_LOOP_WTS(IB0SET);
        }
        if (s.IDH == 1) {
            s.NDHDC = 0;
            sens.KDHDC.resize(s.ND, 0);
            sens.LDHDC.resize(s.ND, 0);
            call(r.SET_DHDATA_WTS, "SET_DHDATA_WTS");
            if (s.IDHWT > 0) s.IWTSET = 1;
        }
        if (v.NFIXC >= 1) {
            s.IWTSET = 1;
            io.console.line(freeLine(" "));
            io.console.line(freeLine(" Assigning downhole property weights ..."));
            io.log.line(freeLine(" "));
            io.log.line(freeLine(" Assigning downhole property weights (SET_HET_WTS) ..."));
            call(r.SET_HET_WTS, "SET_HET_WTS");
        }
        floor_weights(s, sens, io);
    }

    // Interface weights of contact-geometry inversion, once per run.
    if (s.ITER_COUNT == 0 && s.ILD == 2 && s.NFREE >= 1) {
        if (s.IDH == 1) {
            s.NDHDC = 0;
            sens.KDHDC.resize(s.ND, 0);
            sens.LDHDC.resize(s.ND, 0);
            call(r.SET_DHGEOM_WTS, "SET_DHGEOM_WTS");
        }
        if (s.NFIXED >= 1) {
            say(io, freeLine(" "));
            say(io, freeLine(" Assigning pierce point weights ..."));
            call(r.SET_WTS, "SET_WTS");
        }
        floor_weights(s, sens, io);
    }

    const float start = float(clock ? clock() : 0.0);
    io.console.line(freeLine(" "));
    io.console.line(freeLine(" Begin calculation of derivatives ..."));

    // The factor file's count of hybrid cells (none to read in linear mode).
    common::fio::RecordSource* U = nullptr;
    if (ITX < 2 && s.ILINEAR == 0) {
        U = factor_file(v.IFWD, inputFactor, outputFactor);
        // The output file holds no record when the last full forward calculation found no hybrid cell.
        if (!(U == outputFactor && s.NTC == 0)) {
            if (!U) throw inversion::InternalError("derivative pass: no factor file is open");
            s.NTC = read_factor_count(*U, io);
        }
    }

    common::Array1<int> IPERCENT(100, 0);
    int NPERCENT = 0;
    for (int ILOOP = 1; ILOOP <= s.NTXG; ++ILOOP) {
        if (ITX < 2) {
            io.console.line(freeLine(" "));
            io.console.line(freeLine(HYPHENS));
            io.console.line(formatLine("(' Compute derivatives for Tx #',I4,' out of ',I4)", ILOOP, s.NTXG));
            io.console.line(freeLine(HYPHENS));
        } else if (s.NTXG > 1) {
            // The count of distinct whole percentages reached, at every tenth.
            const int P = int(int64_t(ILOOP) * 100 / s.NTXG);
            if (P >= 1 && IPERCENT(P) == 0) {
                IPERCENT(P) = 1;
                ++NPERCENT;
                if (NPERCENT > 1 && NPERCENT % 10 == 0) io.console.line(formatLine("(I4,'%')", NPERCENT));
            }
        }

        if (ITX >= 2) {
            // The window of columns around the station (one transmitter per station), a quarter
            // cell inside the model.
            const int J = ILOOP;
            double XC, YC;
            if (s.ILD > 0) {
                XC = 0.5 * (tx.TXX(ILOOP, 1) + pts.XG(J));
                YC = 0.5 * (tx.TXY(ILOOP, 1) + pts.YG(J));
            } else {
                XC = grid.XP(pts.LIX_STAT(J));
                YC = grid.YP(pts.LIX_STAT(J));
            }
            const double x1 = std::max(XC - v.EXT, s.DX / 4), y1 = std::max(YC - v.EXT, s.DY / 4);
            const double x2 = std::min(XC + v.EXT, v.XEXT - s.DX / 4), y2 = std::min(YC + v.EXT, v.YEXT - s.DY / 4);
            parameter_file::FIND_LIX(x1, y1, s.LIX_FIRST, s);
            parameter_file::FIND_LIX(x2, y1, s.LIX_ROWEND, s);
            parameter_file::FIND_LIX(x2, y2, s.LIX_LAST, s);
            const auto& source = ITX == 3 ? r.VMD1 : r.CIRCULAR;
            if (!source) throw inversion::InternalError("derivative pass: no routine for the small transmitter");
            source(ILOOP);
        } else {
            // A single loop whose primary field is in place keeps it.
            if (IB0SET == 0 || s.NTXG >= 2) {
                IB0SET = 1;
                cells.B0X.fill(0.0);
                cells.B0Y.fill(0.0);
                cells.B0Z.fill(0.0);
                if (!r.PRIMARYFIELD2) throw inversion::InternalError("derivative pass: no routine for PRIMARYFIELD2");
                r.PRIMARYFIELD2(ITX, ILOOP);
            }
            const int64_t n = std::min({cells.DHX.size(), cells.DHY.size(), cells.DHZ.size(), cells.B0X.size(),
                                        cells.B0Y.size(), cells.B0Z.size()});
            for (int64_t c = 1; c <= n; ++c) {
                cells.DHX(c) = FDH * cells.B0X(c);
                cells.DHY(c) = FDH * cells.B0Y(c);
                cells.DHZ(c) = FDH * cells.B0Z(c);
            }
            if (s.ILINEAR == 0 && s.NTC >= 1 && U)
                read_factor_records(*U, {.ILOOP = ILOOP, .NTXG = s.NTXG, .NTC = s.NTC}, cells, io);
        }

        FGD = s.FG;
        if (!r.COMPUTE_TEM_DERIVATIVES)
            throw inversion::InternalError("derivative pass: no routine for COMPUTE_TEM_DERIVATIVES");
        r.COMPUTE_TEM_DERIVATIVES(ILOOP);
    }

    float elapsed = float(clock ? clock() : 0.0) - start;
    if (elapsed < 0) elapsed += 86400.0f;  // the pass crossed midnight
    io.log.line(formatLine("(A,F10.2)", "  Deriv. runtime: ", elapsed));
}

}  // namespace kalvor::driver
