#pragma once
// The output factor file "<output model>.DMF" belongs to the output model beside it: a later
// run that takes that model as its input model applies the factors it finds there. So when a
// run ends, by a stop or not, the file holds the factors of the output model's own full
// forward calculation or no factor record, never those of another model (an earlier run's, an
// earlier calculation's, or those of a run that stopped before it wrote its model).
//
// The driver numbers its full forward calculations and follows which one the model in hand,
// the output model file and the factor file belong to (DRIVER_VALUES modelCalc, writtenCalc,
// factorCalc).
#include "common/io_context.hpp"
#include "kalvor/driver/run_state.hpp"

namespace kalvor::driver {

// Opens "<output model>.DMF" (from OUTPFILE) for writing into st.f.factorOut, emptied at
// once, and notes that the run opened it. Stops with the open error when it cannot be opened.
// The caller refuses an output named like an input first.
void open_output_factor_file(RUN_STATE& st, common::IoContext& io);

// A full forward calculation starts: it numbers itself and holds the model. For loop
// transmitters outside linear mode its tensor pass writes the factor file, which is emptied
// here first, so that a calculation that finds no hybrid cell leaves it without factors.
// Stops when the emptied file cannot be opened.
void start_factor_calculation(RUN_STATE& st, common::IoContext& io);

// The model in hand was updated (properties or contacts): no calculation's model any more.
void model_updated(RUN_STATE& st);

// The model was read back from the output model file.
void model_reloaded(RUN_STATE& st);

// Writes the output model file (the WRITE_MOD hook) and notes whose model it now holds; a write
// that stops leaves it holding none.
void write_output_model(RUN_STATE& st, double C, double FGF);

// At the end of the run, by a stop (stopping) or not. A factor file that this run opened and
// whose factors are not those of the model in the output model file is emptied. A run that
// never opened it (linear mode, small transmitters, other data types) but wrote its output
// model empties an existing "<output model>.DMF". When it cannot be emptied, a run that is
// not already stopping stops with the open error; a stopping one goes on stopping.
void settle_factor_file(RUN_STATE& st, common::IoContext& io, bool stopping);

}  // namespace kalvor::driver
