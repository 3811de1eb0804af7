#pragma once
// The files a run publishes under its output model's name: the output model and, beside it,
// its factor file "<output model>.DMF", which a later run that takes the model as its input
// reuses. Each is published whole: a save is written under a working name, "<file>.TMP" in
// the same folder (beside the file that links at the name lead to), and renamed over the file,
// which a rename within a folder replaces at once. A run killed at any moment so leaves each
// of them as it was or as the run published it; the next run of the same output replaces a
// working file that a kill left. A file that exists and is not a regular file the run may
// replace (a device such as /dev/null, a FIFO, a file the run may not write, or one in a folder
// it may not write) is written in place, with no working file beside it.
#include <string>

#include "kalvor/driver/output.hpp"
#include "kalvor/driver/run_state.hpp"

namespace kalvor::driver {

// How the file of that name is published, as the file system stands now.
PUBLISHED_FILE published_file(const std::string& name);

// Names st.d.modelFile and st.d.factorFile from OUTPFILE as control record 8 gives it: the
// output model and "<output model>.DMF".
void name_published_files(RUN_STATE& st);

// The output model and its factor file, each followed by its working file when it has one:
// files the run writes, which no input nor other output may be.
Lines published_file_names(const RUN_STATE& st);

// Renames the working file over the file, with the permissions the file had; false (errno
// set) when it cannot.
bool publish_working_file(const PUBLISHED_FILE& f);

// Empties the file where it is a regular file, creating it when create and it is not there;
// false when it cannot be opened. Another kind of file (a device, a folder) is left alone.
bool empty_regular_file(const std::string& path, bool create);

// Removes the working files of the output model and of its factor file, as asked.
void remove_working_files(const RUN_STATE& st, bool model, bool factors);

}  // namespace kalvor::driver
