#pragma once
// The files a run writes, known before the first of them is written, so that the run can
// refuse one that would be written over an input or another of them before it writes anything.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/io_context.hpp"
#include "sorvane/driver/driver_state.hpp"

namespace sorvane::driver {

// What the parameter file decides about the run's files, known once its records up to the
// rotation record are read.
struct OUTPUT_SETTINGS {
    std::string PARFILE;        // as the processing records leave it (print levels 2 and 3 change it)
    int IPRINT = 0;             // the print level, which selects the debug files
    bool TEMPARSELECT = false;  // output format bit 0: <stem>_TEM_moment.par outside a viewer launch
    int IHC = 0;                // -1: <stem>_height_corrected.bdb outside a viewer launch
};

struct PLANNED_OUTPUT {
    std::string_view refusal;  // the first line of the message that refuses it, before its name
    std::string path;
    std::string workingOf;     // the result file whose working file it is; empty: none
    // A result refused at the start when its name or its working name cannot exist: the moment
    // data and height-corrected files, which, made in place or not at all, would let a stop
    // leave new results beside older ones.
    bool refusedWithoutRoom = false;
};

// The files of the run in the order it opens them: the log; with settings also the debug
// files, the moment data file, the parameter file for the modelling program and the
// height-corrected file, as far as the settings select them, each of these three results
// followed by the working file it is written under until it is published.
std::vector<PLANNED_OUTPUT> planned_outputs(const DRIVER_STATE& st, const std::optional<OUTPUT_SETTINGS>& settings);

// Stops the run before it writes anything, checking in turn for: a result refused without
// room whose name cannot exist (too long for its folder); a planned output that is one of
// inputs, naming both files; one that is another planned output (through links: two results
// of the run in one file, or a result in another's working file), naming both; a working file
// which cannot be made (a folder stands at its name), naming it; and a result refused without
// room that has no working name ("<target>.TMP", the target being the file its links lead to,
// would be too long to exist), naming that working file. Each check stops at the first output
// it finds. A working file is named with the file it is for, and compared by its own name (a
// link there is removed, never followed).
void refuse_clashing_outputs(common::IoContext& ctx, const std::vector<PLANNED_OUTPUT>& outputs,
                             const std::vector<std::string>& inputs);

}  // namespace sorvane::driver
