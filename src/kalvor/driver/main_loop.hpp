#pragma once
// The main loop of a Kalvor run: full forward calculations and inversion iterations
// until an outcome ends the run.
//
//   A  full forward calculation                                    -> B
//   B  misfit with DC level and background fit (skipped, ITMAX0 < 0) -> R1 (-> R2 when skipped)
//   R1 iteration header and misfit report                         -> R2
//   R2 misfit bookkeeping and conditional model write             -> O
//   O  outcome tests -> END, A (confirming forward calculation), G (stall, trigger, forward
//      calculation due), W (IAMAT = 1), D (IDERIV = 1) or G
//   W  sensitivity matrix sizing                                   -> D (IDERIV = 1) or G
//   D  weights and sensitivities                                   -> G
//   G  iteration gate: ITNOW >= ITMAX -> P, else ITER_COUNT = ITER = ITNOW + 1 -> U
//   U  model update -> A (ILD = 2 with IBACKG = 1), else IFWD = 0, linearised advance -> B
//   P  reload step -> F, or (after the reload and the full-data restore) A
//   F  final status                                                -> END
//
// Console and log lines are in list form (common::fio::freeLine) or laid out by an edit
// list; "a blank line" is the list-form line of the single text " ".
#include "common/io_context.hpp"
#include "kalvor/driver/run_state.hpp"

namespace kalvor::driver {

// The line of the best misfit, with RMSBEST and CHI2MIN (the final status gives CHI2BEST in
// place of a CHI2MIN reset to 1e10 in a subset inversion).
inline constexpr const char* FINAL_MISFIT_FORMAT =
    "(' Final RMS misfit =',F9.2,' pTms/A   Final L2 misfit =',E13.6)";

// Start values of the loop: ITER_COUNT, ITER, ITNOW, IFWD, ITFWD, ITSAVE 0; IDERIV and
// RELOAD 1; IAMAT 1 for an inversion (ITMAX0 > 0); C 1; PCHANGE 100; STALLPC AEM_FACTOR (0.5
// for a transmitter per station, else 1.0); the misfit history at 1e20.
void start_main_loop(RUN_STATE& st);

// Runs the loop from state A until a state leads to END; the caller then closes the run.
// Every routine it calls is taken from st.hooks.
void run_main_loop(RUN_STATE& st, common::IoContext& io, const RUN_OPTIONS& opt);

// State A: the moment response of the whole model at every datum, transmitter by
// transmitter, gathered into BT (LOAD_BT with C); the background-only model write of a
// subset inversion that starts from the stored response. A loop transmitter's resistive-limit
// pass runs with time constants, in the linear mode, and whenever a scanned cell carries a
// property. A background or response that is not finite stops the run, naming the station.
void full_forward_calculation(RUN_STATE& st, common::IoContext& io, const RUN_OPTIONS& opt);

// Loops first..last of a loop-transmitter forward calculation (ITX < 2) that do not repeat the
// hybrid step, at once: each loop's console lines, primary field (PRIMARYFIELD2) and
// resistive-limit pass (FWD_TEM) on a thread of its own with cell fields of its own, and its
// console and log lines, factor-file records and response written and added in loop order,
// the same bytes and bits as the loops one after the other. The run's cell fields are read,
// never written; the tensor arrays stay. Parallel over st.d.threads threads.
void loop_sources_at_once(RUN_STATE& st, common::IoContext& io, int ITX, int first, int last,
                          bool cellsCarryProperty);

// State B: the response summary, the DC level, the background fit (one of six fits) and
// the misfit measures CHI2, L1 and RMS with the normalised residuals B. A datum whose
// standard deviation is 0 has the normalised residual 0 (it adds 0 to CHI2 and the L1
// misfit, whose divisor stays ND); one log warning gives their number. A response,
// background, sum or fitted value that is not finite stops the run before it is reported.
void compute_misfit(RUN_STATE& st, common::IoContext& io);

// State R1: the iteration header (console only), the misfit lines, the DC shift, the
// misfit history and the halving of the step when the misfit rose.
void report_iteration(RUN_STATE& st, common::IoContext& io);

// State R2: the stall flag cleared, the misfit resets, PCHANGE, and the model write when
// the pass keeps the model.
void keep_model(RUN_STATE& st, common::IoContext& io);

// State O: the fit test and the outcome tests; returns the next state.
LOOP_STATE test_outcome(RUN_STATE& st, common::IoContext& io);

// State P: whether a forward calculation is due; the model reload, the full-data restore,
// the counter and its announcement. Returns A or F.
LOOP_STATE reload_step(RUN_STATE& st, common::IoContext& io);

// State F: the final status lines, the last with the RMS and L2 misfits of the model written.
void final_status(RUN_STATE& st, common::IoContext& io);

// The full data set of a subset inversion read back from TOVO_ALL.DAT: ND, NSTAT, the
// station records (position, background, data, entry count, column for ILD <= 0) and the
// transmitter records. A missing file or a record that is missing or unreadable stops the
// run with a message naming the file and the record.
void restore_full_data(RUN_STATE& st, common::IoContext& io);

// Fills every hook that is still empty with the program's routine on st, the inversion steps
// included: W the sizing of the sensitivity matrix, D the derivative pass (its run time
// measured with st.inv.clock), INVERT the update with the field-scale ratio FG/FGD, and
// ADVANCE_RESPONSE the linearised advance of the response.
void install_program_hooks(RUN_STATE& st, common::IoContext& io);

}  // namespace kalvor::driver
