#pragma once
// The model set-up: from the counts of the preliminary pass to the model arrays filled by the
// model body reader, with the airborne offsets, the regional background, the cell numbering
// of a run that reuses the input model's factors, the DC level option and the iteration limit.
#include "common/io_context.hpp"
#include "kalvor/driver/run_state.hpp"

namespace kalvor::driver {

// In order: BACKG cleared; airborne receiver and transmitter heights of opposite signs turned
// into elevations over the column tops (DZMEAN, DZMIN from them, or from ZREF of a resampled
// file written in this run); FWD_MODEL_PASSIVE_REGIONAL; NPACT = NLP; the model arrays created
// (ZL (NLP + 1, NLYRMAX), INDD, NC, IDSCAN, IFL, IS, DENB, ELM, XP, YP, INTF_LIX, ICELL_LIX, B,
// PHET, PFLAG, WEIGHT; NLYRMAX = 350, NINTF = NP 350 and NHETC = NLP 350 in the heterogeneous-
// unit modes); READ_MOD on the active model file; LOAD_IC(0) when the input factors are reused;
// the DC level (C00, C0000, C0FINAL, IDCFIX and C6) and ITMAX = max(ITMAX0, 0).
// Counts beyond 32 bits and arrays that cannot be created stop the run with a message.
void set_up_model(RUN_STATE& st, common::IoContext& io);

// The steps of the set-up that tests and the reload of the model call on their own.
// Steps 2 and 3: airborne data (IAEM 1) whose receiver and transmitter heights have opposite
// signs (receivers given as negative heights) become elevations over the column tops, and
// DZMEAN, DZMIN become the mean and smallest half separation (TXZ - ZG)/2; for a resampled file
// written in this run they are the mean and smallest height of ZREF over the column tops
// (DZMEAN 0 when no column has a reference). IAEM is 1 again afterwards.
void airborne_heights(RUN_STATE& st, common::IoContext& io);
// Step 5: the model arrays and the counts that size them.
void create_model_arrays(RUN_STATE& st, common::IoContext& io);
// Step 8: several channels always fit their DC level (C00 = C0000 = 0, IDCFIX +-102 for the
// local model, +-101 for the regional one, the sign kept, and C6 likewise); one channel starts
// from the model file's level (C0000 = C00), which |IDCFIX| 100 (or the option of the other
// model file) sets aside. C0FINAL = C00 when a level is given.
void dc_level_option(RUN_STATE& st, common::IoContext& io);

// The cell numbering of the run (LOAD_IC), made once: IOPEN 1 opens the run's factor file
// (outside linear mode).
void number_cells(RUN_STATE& st, common::IoContext& io, int IOPEN);

}  // namespace kalvor::driver
