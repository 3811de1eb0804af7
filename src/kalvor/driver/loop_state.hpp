#pragma once
// The main loop's own state: its loop states, the driver's counters, flags and misfit
// history, and the routines it calls, held as function objects so that the loop can be
// driven by stand-ins (the real ones are installed by install_program_hooks).
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

#include "common/arrays.hpp"

namespace kalvor::driver {

// The states of the main loop. A: full forward calculation; B: misfit; R1: iteration
// header and misfit report; R2: misfit bookkeeping and model write; O: outcome tests;
// W: sizing of the sensitivity matrix; D: weights and sensitivities; G: iteration gate;
// U: model update; P: reload step (forward calculation due?); F: final status; END: the
// run's closing step.
enum class LOOP_STATE { A, B, R1, R2, O, W, D, G, U, P, F, END };

// The state's letter ("A", "R1", ..., "END").
const char* state_name(LOOP_STATE s);

// Driver values that live through the main loop. ITER_COUNT and ITMAX are settings
// (CONTROL_SETTINGS); ITMAX0, ITRUN, PERIODIC, IDATA_PC, PERT, RUNCODE are driver values
// of the control file.
struct LOOP_VALUES {
    // Counters and flags.
    int ITER = 0;        // iteration number printed by the report
    int ITNOW = 0;       // ITER_COUNT as the outcome tests and the gate see it
    int ITFWD = 0;       // ITER_COUNT at the last full forward calculation
    int IFWD = 0;        // 1 from the start of a full forward calculation until the next update
    int IAMAT = 0;       // 1: size the sensitivity matrix before the next sensitivities
    int IDERIV = 1;      // 1: compute weights and sensitivities in the next iteration
    int RELOAD = 1;      // 1: the reload step re-reads the output model file
    int ITSAVE = 0;      // iteration to resume from after an intermediate forward calculation
    double STALLPC = 1.0;   // stall threshold in per cent (0.5 for a transmitter per station)
    double PCHANGE = 100.0; // per-cent change of the L2 misfit against the previous pass
    double C = 1.0;         // background scale factor
    int ISTALL = 0;         // stall flag of the outcome tests, cleared by every report
    int update_forward = 0; // 1 while the forward calculation that replaces a linearised
                            // update (contact geometry with IBACKG = 1) is due or running
    int forward_of_update = 0; // 1 when the last full forward calculation was such a one: it
                               // belongs to its update, which the outcome tests count

    // Misfit of the pass.
    double C0 = 0.0;          // DC level of the pass
    double CHI2 = 0.0;        // L2 (chi-squared) misfit
    double l1_misfit = 0.0;   // L1 misfit (0 until a misfit is computed)
    double rms_misfit = 0.0;  // RMS misfit (data units)
    int no_weighted_data = 0; // 1 when no datum has a standard deviation (the misfits are then 0)
    int zero_sd_warned = 0;   // 1 once the warning on data without a standard deviation was logged

    // Misfit history of the report.
    double CHI2NOW = 1e20, CHI2OLD = 1e20, CHI2MIN = 1e20, CHI2BEST = 1e20, RMSBEST = 1e20;
    double DCFINAL = 0.0;     // DC shift passed to the model writer
    double FGF = -1.0;        // field-factor value passed to the model writer
    int IFWD_OLD = 0;         // IFWD of the previous pass

    // Forward calculation.
    int ILOOP = 0;                                                 // transmitter in hand
    common::Array1<int> IPERCENT = common::Array1<int>(100, 0);    // progress marks
    int NPERCENT = 0;                                              // marks set
};

// The routines the main loop calls. Each acts on the run state its creator bound it to;
// the arguments are the values the loop passes in its own variables.
struct LOOP_HOOKS {
    // Full forward calculation. The loop rewinds TIME_CONST.TMP and zeroes B0X, B0Y, B0Z
    // before INITHYBRIDMOM and zeroes them before PRIMARYFIELD2.
    std::function<void()> LOAD_ZS;                        // ZSF rebuilt (ZSF freed by the loop first)
    std::function<void(int ITX, int ILOOP)> INITHYBRIDMOM; // TIME_CONST.TMP and NTC for loop ILOOP
    std::function<void(int ITX, int ILOOP)> PRIMARYFIELD2; // B0X, B0Y, B0Z of loop ILOOP
    std::function<void(int ILOOP)> FWD_TEM;                // resistive-limit response into BX, BY, BZ
    // Loops FIRST..LAST (from the second loop on, none of them with a hybrid step) at once,
    // with what PRIMARYFIELD2 and FWD_TEM would give them one after the other. Left empty
    // when those two are stand-ins: the loop then calls them loop by loop.
    std::function<void(int ITX, int FIRST, int LAST, bool cellsCarryProperty)> LOOP_SOURCES;
    std::function<void(int ILOOP)> VMD1;                   // DHX, DHY, DHZ of the dipole in the window
    std::function<void(int ILOOP)> CIRCULAR;               // the same for a circular loop
    std::function<void(int ILOOP)> FWDCALCULATION;         // window response into BX, BY, BZ

    // Background fits of the misfit step; BT, BX, BY, BZ, BACKG are those of the run.
    std::function<void(int ITER, int IBACKG, double& C, int IFIT)> OPT_FG;
    std::function<void(double& C, double DC, double& X2, double& X1, double& MS, double SIG2)> EHSDENS2;
    std::function<void(double& C, double& DC, double& X2, double& X1, double& MS)> EHSDENS;
    std::function<void(double AMP, double AMPSD, int NCH, int ILOOP, int IPOINT, double& RES, double& SIG)>
        FIND_SIG;
    std::function<void(double& C, double& X2, double& X1, double& MS)> EHS_NONLIN;
    std::function<void(double& C, double& DC, double& X2, double& X1, double& MS)> EHSSUSC;  // kind 1

    // The output model file: the write of a kept model, and the two reads of a reload
    // (header, then body; the loop rewinds the file first).
    std::function<void(double C, double FGF)> WRITE_MOD;
    std::function<void()> READ_MOD_PAR;
    std::function<void()> READ_MOD;

    // Inversion: sizing of the sensitivity matrix (W), weights and sensitivities (D), the
    // model update and the linearised advance of the response (U).
    std::function<void()> STEP_W;
    std::function<void()> STEP_D;
    std::function<void()> INVERT;
    std::function<void()> ADVANCE_RESPONSE;

    // Told of every state the loop enters (tests follow the loop with it).
    std::function<void(LOOP_STATE)> on_state;
};

// Calls a hook; one that nobody installed is an error of the program, not of its input.
template <class F, class... A>
void call_hook(const F& hook, const char* name, A&&... args) {
    if (!hook) throw std::logic_error(std::string("main loop: no routine installed for ") + name);
    hook(std::forward<A>(args)...);
}

}  // namespace kalvor::driver
