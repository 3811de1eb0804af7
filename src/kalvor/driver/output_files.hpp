#pragma once
// The files a run publishes under its output model's name: the output model and, beside it,
// its factor file "<output model>.DMF", which a later run that takes the model as its input
// reuses. Each is published whole (common/published_file.hpp): a save is written under a
// working name, "<file>.TMP" beside the file that links at the name lead to, and renamed over
// the file; a file the rename would change or cannot replace is written in place. A regular
// factor file written in place is written under its working file all the same, and copied into
// the file once its model is published.
#include <string>

#include "common/io_context.hpp"
#include "common/published_file.hpp"
#include "kalvor/driver/output.hpp"
#include "kalvor/driver/run_state.hpp"

namespace kalvor::driver {

// Names st.d.modelFile and st.d.factorFile from OUTPFILE as control record 8 gives it: the
// output model and "<output model>.DMF".
void name_published_files(RUN_STATE& st);

// The output model and its factor file, each followed by its working file when it has one:
// files the run writes, which no input nor other output may be.
Lines published_file_names(const RUN_STATE& st);

// The working names of the output model and of its factor file (those they have): whatever
// stands there is removed before the file is made, so they are compared by their own names.
Lines working_names(const RUN_STATE& st);
bool is_working_name(const RUN_STATE& st, const std::string& name);

// Stops the run, before anything is written, when the output model's name leaves no room for
// the working name of its factor file ("<output model>.DMF.TMP" too long to exist): written in
// place, that file would keep the first calculation's factors beside later models.
void refuse_name_without_room(const RUN_STATE& st, common::IoContext& io);

// How the messages name the working file of f: with the file it belongs to.
std::string working_file_label(const common::PUBLISHED_FILE& f);

// Stops the run, before anything is written, when the working file of the output model or of
// its factor file cannot be made (a folder stands at its name), naming it.
void refuse_blocked_working_files(const RUN_STATE& st, common::IoContext& io);

// Removes the working files of the output model and of its factor file, as asked.
void remove_working_files(const RUN_STATE& st, bool model, bool factors);

}  // namespace kalvor::driver
