#pragma once
// The output factor file "<output model>.DMF" belongs to the output model beside it: a later
// run that takes that model as its input model applies the factors it finds there. So at every
// instant of a run, a kill included, the file holds the factors of the output model's own full
// forward calculation or no factor record, never those of another model (an earlier run's, an
// earlier calculation's, or those of a run that stopped before it wrote its model).
//
// The run writes its factors in the factor file's working file, which its derivative passes
// read back. A model save publishes the pair in order. The factors of the model's own
// calculation are written out, put on disk and closed first. Then the published factor file is
// emptied, unless it holds the new model's own factors (factors of the run that its passes may
// still read are moved back to the working file instead). Then the model is renamed over the output
// model (output_files.hpp), and its factors over the factor file. A regular factor file written
// in place (other hard links, another user's file, a shared folder) is emptied and filled where
// it is, in the same order: the run's factors stay in the working file, and a copy of them goes
// into the file once their model is published.
//
// The driver numbers its full forward calculations and follows which one the model in hand,
// the output model file, the run's factor file and the published one belong to (DRIVER_VALUES
// modelCalc, writtenCalc, factorCalc, publishedCalc).
#include "common/io_context.hpp"
#include "kalvor/driver/run_state.hpp"

namespace kalvor::driver {

// Opens the output model on st.f.outModel (named by name_published_files): its content is kept
// until the run first saves a model, which it writes in the working file and renames over the
// output model; one written in place is opened as it is (false when it cannot be).
bool open_output_model(RUN_STATE& st);

// Opens the run's factor file for writing into st.f.factorOut, emptied at once: the working
// file of "<output model>.DMF" (the file itself when it is written in place), which keeps the
// messages' name "<output model>.DMF". Stops with the open error when it cannot be opened. The
// caller refuses an output named like an input first.
void open_output_factor_file(RUN_STATE& st, common::IoContext& io);

// A full forward calculation starts: it numbers itself and holds the model. For loop
// transmitters outside linear mode its tensor pass writes the factor file, which is opened
// emptied here first (the published one keeps the factors of the model saved last), so that
// a calculation that finds no hybrid cell has no factors. Stops when it cannot be opened.
void start_factor_calculation(RUN_STATE& st, common::IoContext& io);

// The model in hand was updated (properties or contacts): no calculation's model any more.
void model_updated(RUN_STATE& st);

// The model was read back from the output model file.
void model_reloaded(RUN_STATE& st);

// Saves the model in hand (the WRITE_MOD hook) and publishes it with its own factors or none.
// Both working files are whole on disk before either published file changes. A save that stops
// before the model is renamed leaves both published files as they were (factors set aside for
// it go back); where only a rename failed, the new model stays whole in its working file. Where
// its factors cannot be put on disk, the model is published with no factor record beside it.
void write_output_model(RUN_STATE& st, common::IoContext& io, double C, double FGF);

// At the end of the run, by a stop (stopping) or not. A run that opened its factor file
// leaves "<output model>.DMF" holding the factors of the model in the output model file, or
// empty when those are not its factors; a run that never opened it has emptied it at its
// first save. Only a regular file is emptied. When it cannot be, a run that is not already
// stopping stops with the open error; a stopping one goes on stopping.
void settle_factor_file(RUN_STATE& st, common::IoContext& io, bool stopping);

// At the end of the run, after its files are closed: the working files of the output model and
// its factor file are removed. A run that ended (every input checked against them) removes
// both, what a kill left included; a stopped one removes only those it wrote, as a stop in
// its checks may have found one to be an input.
void drop_working_files(RUN_STATE& st, bool ended);

}  // namespace kalvor::driver
