#pragma once
// The control file: records 1 to 8 with their checks, the settings derived from them,
// the run-mode banner, the side files and the move of the log.
//
//   1  IGRAV DECL INCL FIELD IDH [C6]    data type, field direction and strength, component
//                                         mode; C6 (|integer part| >= 90): DC-shift option and
//                                         forward-calculation period in its first decimal
//   2  IREGNL ILOCAL RUNCODE             model selectors; inversion kind, subset percentage
//                                         or compact fraction packed in RUNCODE
//   3  regional model file   4  local model file
//   5  T GERR                            iterations and target misfit; T < 0 reads
//                                         ITMAX0 GERR NHET (LHET DZSC) x NHET
//   6  PERT DELD [USER_ROI]              7  data or parameter file   8  output model file
#include "common/io_context.hpp"
#include "kalvor/driver/run_state.hpp"

namespace kalvor::driver {

// Reads control records 1 to 8 from st.f.control (positioned at record 1) and leaves it
// before record 9. Opens the data or parameter file, the output model file and the side
// files, and moves the log. Before any file is opened for writing, stops the run (naming
// both) when a file the run will write is one of its inputs or another of its outputs,
// and refuses a file name that holds a control character.
void read_control_file(RUN_STATE& st, common::IoContext& io);

// Whether a data-file name (record 7) names a parameter file: the three characters after
// the last full stop of its last path component are "PAR" or "par" (its first three
// characters when it has no full stop).
bool names_parameter_file(const std::string& name);

// Letters of the model name's extension (the last path component's leftmost full stop
// among its first 12 characters) that read D, T, M in their places.
int extension_dtm(const std::string& name);

}  // namespace kalvor::driver
