// State A of the main loop: the full forward calculation.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/fortran_io/fio.hpp"
#include "kalvor/driver/factor_pairing.hpp"
#include "kalvor/driver/main_loop.hpp"
#include "kalvor/driver/result_checks.hpp"
#include "kalvor/driver/run_frame.hpp"
#include "kalvor/fields/cell_primary_fields.hpp"
#include "kalvor/forward/fwd_tem.hpp"
#include "kalvor/parallel/parallel_loop.hpp"
#include "kalvor/parameter_file/data_lookups.hpp"
#include "kalvor/parameter_file/load_bt.hpp"
#include "kalvor/utilities/utilities.hpp"

namespace kalvor::driver {

namespace {

using common::fio::formatLine;
using common::fio::freeLine;

const std::string HYPHENS(47, '-');
// The stop line of TIME_CONST.TMP or the point file when the hybrid step's records cannot
// be written.
constexpr const char* HYBRID_WRITE_STOP = "**** STOP called from subr. INITHYBRIDMOM ****";

// Seconds since midnight from the run's clock, kept in single precision.
float clock_now(const RUN_OPTIONS& opt) { return float(opt.clock ? opt.clock() : 0.0); }

// Start values of the station response: the scaled background, or for the projected
// component modes (IDH -4, -5) the background in BT and nothing in BX, BY, BZ.
void start_values(RUN_STATE& st) {
    const CONTROL_SETTINGS& s = st.s;
    MODEL_RESPONSE& r = st.resp;
    const double C = st.loop.C;
    if (s.IDH == -4 || s.IDH == -5) {
        r.BX.fill(0.0);
        r.BY.fill(0.0);
        r.BZ.fill(0.0);
        for (int I = 1; I <= s.NSTAT; ++I) r.BT(I) = C * r.BACKG(I, 1);
    } else {
        for (int I = 1; I <= s.NSTAT; ++I) {
            r.BX(I) = C * r.BACKG(I, 1);
            r.BY(I) = C * r.BACKG(I, 2);
            r.BZ(I) = C * r.BACKG(I, 3);
            r.BT(I) = 0.0;
        }
    }
}

void zero_cell_fields(CELL_FIELDS& c) {
    c.B0X.fill(0.0);
    c.B0Y.fill(0.0);
    c.B0Z.fill(0.0);
}

// The lines that open the responses of transmitter ILOOP.
void transmitter_header(common::IoContext& io, int ILOOP, int NTXG) {
    io.console.line(freeLine(" "));
    io.console.line(freeLine(HYPHENS));
    io.console.line(formatLine("(' Compute responses for Tx #',I4,' out of ',I4)", ILOOP, NTXG));
    io.console.line(freeLine(HYPHENS));
}

// What a loop transmitter computes after its hybrid step. cellsCarryProperty: a scanned cell
// has a non-zero property, so that the resistive-limit pass has something to add even where
// no cell has time constants.
struct LoopSteps {
    bool primaryField;  // the primary field at the cells
    bool hybridPass;    // a resistive-limit pass that counts in NTEMCALL
    bool resistive;     // a resistive-limit pass
};

LoopSteps loop_steps(const RUN_STATE& st, bool cellsCarryProperty) {
    const CONTROL_SETTINGS& s = st.s;
    // Cells below SMIN add their linear term with or without hybrid cells: a body's response
    // never depends on whether an unrelated cell reached SMIN. That term needs the primary
    // field, also where the heterogeneous properties alone would not ask for it.
    LoopSteps k;
    k.hybridPass = s.ILINEAR + s.NTC >= 1;
    const bool linearOnly = !k.hybridPass && cellsCarryProperty;
    // Without time constants (and outside the linear mode) a model whose cells all have
    // property 0 adds nothing to the start values.
    k.resistive = k.hybridPass || linearOnly;
    // A pass always sums the loop's own field at the cells: heterogeneous cells that are all
    // weaker than 1 mS/m do not leave it to what the hybrid step or an earlier loop left there.
    k.primaryField =
        st.d.ITMAX0 >= 1 || std::fabs(s.PROP_MIN) >= 1.0 || s.PROP_MAX >= 1.0 || k.resistive;
    return k;
}

// A loop transmitter: the hybrid time constants (for the first loop, and again while none
// were found), the primary field at the cells, and the resistive-limit response.
void loop_source(RUN_STATE& st, common::IoContext& io, int ITX, int ILOOP, bool cellsCarryProperty) {
    CONTROL_SETTINGS& s = st.s;
    const LOOP_HOOKS& h = st.hooks;
    transmitter_header(io, ILOOP, s.NTXG);

    if (s.ILINEAR == 0 && (ILOOP == 1 || s.NTC == 0)) {
        io.console.line(freeLine(" "));
        io.console.line(freeLine(" Computing time constants ..."));
        if (st.f.timeConst) st.f.timeConst->rewind();
        zero_cell_fields(st.cells);
        call_hook(h.INITHYBRIDMOM, "INITHYBRIDMOM", ITX, ILOOP);
        // The hybrid step's files go to disk now: one that cannot be written stops the run
        // before anything is computed from it.
        for (auto* f : {&st.f.timeConst, &st.f.pts})
            if (*f && !(*f)->flush()) utilities::write_error(io, (*f)->name(), HYBRID_WRITE_STOP);
    }
    const LoopSteps k = loop_steps(st, cellsCarryProperty);
    if (k.primaryField) {
        io.console.line(freeLine(" "));
        io.console.line(freeLine("Compute primary fields ..."));
        zero_cell_fields(st.cells);
        call_hook(h.PRIMARYFIELD2, "PRIMARYFIELD2", ITX, ILOOP);
    }
    if (k.resistive) {
        // The call counter starts the tensor phase at the first pass with time constants.
        if (k.hybridPass) ++s.NTEMCALL;
        io.console.line(freeLine(" "));
        io.console.line(freeLine("Compute resistive limits ..."));
        call_hook(h.FWD_TEM, "FWD_TEM", ILOOP);
    }
}

// A small transmitter (one per station): the window of columns around it, clipped a
// quarter cell inside the model, its field at the window's cells and the window's
// response.
void small_source(RUN_STATE& st, common::IoContext& io, int ITX, int ILOOP) {
    CONTROL_SETTINGS& s = st.s;
    LOOP_VALUES& L = st.loop;
    const LOOP_HOOKS& h = st.hooks;
    const DRIVER_VALUES& d = st.d;

    // Progress: the count of distinct whole percentages reached, at every tenth.
    if (s.NTXG >= 2) {
        const int P = int(int64_t(ILOOP) * 100 / s.NTXG);
        if (P >= 1 && L.IPERCENT(P) == 0) {
            L.IPERCENT(P) = 1;
            ++L.NPERCENT;
            if (L.NPERCENT > 1 && L.NPERCENT % 10 == 0) io.console.line(formatLine("(I4,'%')", L.NPERCENT));
        }
    }

    const int J0 = st.tx.LNGS(ILOOP);
    double XC, YC;
    if (s.ILD <= 0) {
        const int Lc = st.pts.LIX_STAT(J0);
        XC = st.grid.XP(Lc);
        YC = st.grid.YP(Lc);
    } else {
        XC = (st.tx.TXX(ILOOP, 1) + st.pts.XG(J0)) * 0.5;
        YC = (st.tx.TXY(ILOOP, 1) + st.pts.YG(J0)) * 0.5;
    }
    const double X1 = std::max(XC - d.EXT, 0.25 * s.DX);
    const double Y1 = std::max(YC - d.EXT, 0.25 * s.DY);
    const double X2 = std::min(XC + d.EXT, d.XEXT - 0.25 * s.DX);
    const double Y2 = std::min(YC + d.EXT, d.YEXT - 0.25 * s.DY);
    parameter_file::FIND_LIX(X1, Y1, s.LIX_FIRST, s);
    parameter_file::FIND_LIX(X2, Y1, s.LIX_ROWEND, s);
    parameter_file::FIND_LIX(X2, Y2, s.LIX_LAST, s);

    if (ITX == 3)
        call_hook(h.VMD1, "VMD1", ILOOP);
    else
        call_hook(h.CIRCULAR, "CIRCULAR", ILOOP);
    call_hook(h.FWDCALCULATION, "FWDCALCULATION", ILOOP);
}

// The field-factor value of a model write: -1, or FG/FG0 when the field scale was fitted
// in the linear mode.
double write_ratio(const CONTROL_SETTINGS& s) {
    return s.ILINEAR == 1 && s.FG_FACT > 0 ? s.FG / s.FG0 : -1.0;
}

}  // namespace

void loop_sources_at_once(RUN_STATE& st, common::IoContext& io, int ITX, int first, int last,
                          bool cellsCarryProperty) {
    CONTROL_SETTINGS& s = st.s;
    const LoopSteps k = loop_steps(st, cellsCarryProperty);
    // The record pass of these loops reads TIME_CONST.TMP, unchanged since the first loop, once
    // for all of them; a file that no longer reads (or a missing one) leaves the loops to the
    // one-at-a-time calculation, which stops on it as usual.
    const bool records = k.resistive && s.ILINEAR == 0 && s.NTC > 0;
    forward::TIME_CONST_RECORDS timeConstants;
    if (records && (!st.f.timeConst || !st.f.factorOut ||
                    !forward::read_time_const_records(*st.f.timeConst, s.NTC, s.LDH_SIZE, timeConstants))) {
        for (int ILOOP = first; ILOOP <= last; ++ILOOP) {
            st.loop.ILOOP = ILOOP;
            loop_source(st, io, ITX, ILOOP, cellsCarryProperty);
        }
        return;
    }
    if (k.resistive) forward::set_resistive_limit_counts(s);
    // The resistive-limit pass runs with the data type 0 and scales its sums by FG for type 4.
    const double F = s.IGRAV == 4 ? s.FG : 1.0;

    // What one loop leaves to be written in loop order (the storage is used again by later
    // loops).
    struct LoopOutput {
        common::StringSink console, log;
        std::string factorRecords;  // each record ended by '\n'
        std::vector<double> S;      // summed column fields at the loop's stations
        bool complete = false;
    };
    const int LDH = s.LDH_SIZE;
    parallel::ordered_for<LoopOutput>(
        first, last, st.d.threads,
        [] { return CELL_FIELDS(); },
        [&](int ILOOP, CELL_FIELDS& own, LoopOutput& out) {
            out.factorRecords.clear();
            out.complete = false;
            // The thread's own cell field (its record pass adds the rest), made at its first
            // loop, where a failure to allocate it is the loop's failure.
            for (auto* a : {&own.B0X, &own.B0Y, &own.B0Z})
                if (a->size() != LDH) a->resize(LDH, 0.0);
            common::IoContext ctx{out.console, out.log};
            transmitter_header(ctx, ILOOP, s.NTXG);
            // The pass (when it runs) has the loop's own primary field.
            if (k.primaryField) {
                ctx.console.line(freeLine(" "));
                ctx.console.line(freeLine("Compute primary fields ..."));
                zero_cell_fields(own);
                fields::primary_field_cells(ITX, ILOOP, st.tx, st.grid, s, own, 1);
            }
            if (k.resistive) {
                ctx.console.line(freeLine(" "));
                ctx.console.line(freeLine("Compute resistive limits ..."));
                forward::resistive_limit_loop(st.grid, st.units, st.het, st.cells, own, st.pts, st.tx, s, 1, ILOOP,
                                              timeConstants, out.factorRecords, out.S, ctx);
            }
            out.complete = true;
        },
        [&](int ILOOP, LoopOutput& out) {
            st.loop.ILOOP = ILOOP;
            for (const std::string& l : out.console.take()) io.console.line(l);
            for (const std::string& l : out.log.take()) io.log.line(l);
            check_log(st, io);  // a stop here is handed on by ordered_for
            if (!k.resistive) return;
            if (k.hybridPass) ++s.NTEMCALL;
            if (records) {
                common::fio::RecordSource& factorFile = *st.f.factorOut;
                const std::string_view text = out.factorRecords;
                for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string_view::npos; at = end + 1)
                    factorFile.write(text.substr(at, end - at));
                if (out.complete) forward::flush_factor_file(factorFile, io);
            }
            if (out.complete) forward::add_loop_response(st.tx, s, ILOOP, out.S, F, st.resp);
        });
}

void full_forward_calculation(RUN_STATE& st, common::IoContext& io, const RUN_OPTIONS& opt) {
    CONTROL_SETTINGS& s = st.s;
    LOOP_VALUES& L = st.loop;
    DRIVER_VALUES& d = st.d;
    const LOOP_HOOKS& h = st.hooks;
    const int ITX = d.par.ITX;

    // The cell fields of the loop transmitters live from the first calculation on.
    if (s.ITER_COUNT == 0) {
        st.cells.B0X.resize(s.LDH_SIZE, 0.0);
        st.cells.B0Y.resize(s.LDH_SIZE, 0.0);
        st.cells.B0Z.resize(s.LDH_SIZE, 0.0);
    }

    // No response at the first pass of a run that starts from the stored response, nor in
    // the heterogeneous-unit modes.
    if (!((s.ITER_COUNT == 0 && s.IBACKG == 2) || d.ITMAX0 < 0)) {
        L.IFWD = 1;
        L.ITFWD = s.ITER_COUNT;
        L.forward_of_update = L.update_forward;
        start_factor_calculation(st, io);
        start_values(st);

        if (s.ITER_COUNT == 0) {
            io.console.line(freeLine(" "));
            io.console.line(freeLine(" Begin forward calculation for active model ..."));
        }
        if (s.ILD == 2 && s.IBACKG == 1) io.console.line(freeLine(" Begin forward calculation for active model ..."));

        if (ITX < 2 && s.ILINEAR == 0) {
            s.NTC = 0;
            s.NTEMCALL = 0;
            // In contact-geometry inversion the boundary elevations change with every update.
            if (s.ITER_COUNT >= 1 && s.ILD == 2) st.hybrid.ZSF.release();
            if (d.LFWD == 0) {
                call_hook(h.LOAD_ZS, "LOAD_ZS");
                d.LFWD = 1;
            } else if (s.ITER_COUNT == 0 || s.ILD == 2) {
                call_hook(h.LOAD_ZS, "LOAD_ZS");
            }
        }

        // Properties do not change within a forward calculation.
        const bool cellsCarryProperty =
            ITX < 2 && s.ILINEAR == 0 && forward::scanned_cells_carry_property(st.grid, st.units, st.het, s);

        L.IPERCENT.fill(0);
        L.NPERCENT = 0;
        const float start = clock_now(opt);
        io.log.line(freeLine("FwdCalculation: FG=", s.FG));

        for (int ILOOP = 1; ILOOP <= s.NTXG; ++ILOOP) {
            L.ILOOP = ILOOP;
            check_log(st, io);  // the log of the transmitters before this one
            if (ITX >= 2) {
                small_source(st, io, ITX, ILOOP);
                continue;
            }
            // From the second loop on, loops that do not repeat the hybrid step (it found time
            // constants, or the linear mode has none) depend on each other only through what
            // they add: all but the last go at once, one loop to a thread. The last one leaves
            // the cell fields of the calculation and ends its tensor phase. With fewer such
            // loops than threads, each loop on its own uses every thread, which is sooner done.
            const int last = s.NTXG - 1;
            const int middle = last - ILOOP + 1;
            if (ILOOP == 2 && middle >= 2 && middle >= parallel::thread_count(d.threads) && h.LOOP_SOURCES &&
                !(s.ILINEAR == 0 && s.NTC == 0)) {
                call_hook(h.LOOP_SOURCES, "LOOP_SOURCES", ITX, ILOOP, last, cellsCarryProperty);
                ILOOP = last;
                L.ILOOP = ILOOP;
                continue;
            }
            loop_source(st, io, ITX, ILOOP, cellsCarryProperty);
        }

        float elapsed = clock_now(opt) - start;
        if (elapsed < 0) elapsed += 86400.0f;  // the calculation crossed midnight
        io.log.line(formatLine("(A,F10.2)", "  FM. runtime: ", elapsed));
        // The iteration that led here is counted once (no decrement in subset mode). The
        // gate raised the count for an update that this calculation follows directly; taking
        // it back would leave every update uncounted and the iterations without end.
        if (s.ITER_COUNT > 0 && d.IDATA_PC == 0 && L.update_forward == 0) {
            --s.ITER_COUNT;
            --L.ITFWD;
        }
        parameter_file::LOAD_BT(L.C, 0, s, st.obs, st.resp);
        check_background(st, io);
        check_response(st, io);
    }
    L.update_forward = 0;

    // Background-only model write of a subset inversion starting from the stored response.
    if (s.ITER_COUNT == 0 && d.IDATA_PC >= 1 && s.IBACKG == 2) {
        L.FGF = write_ratio(s);
        write_output_model(st, io, L.C, L.FGF);
    }
}

}  // namespace kalvor::driver
