#pragma once
// The processing records after the channel block (iteration settings and print level,
// pulse sampling, conductivity estimates, error settings, output options, height
// correction, ramp times), the debug files of the print level, and the output-format
// selection.
#include <optional>
#include <string>
#include <vector>

#include "common/fortran_io/record_source.hpp"
#include "common/io_context.hpp"
#include "sorvane/parameters/aem_parameters.hpp"

namespace sorvane::parameters {

// The debug files of the print level, open until the end of the run. Only "Veska.par"
// (print level 3) receives records: a copy of the input parameters.
struct DEBUG_FILES {
    // False: the records are read without opening a file (the run's files are looked at
    // before any of them is written).
    bool openFiles = true;
    std::optional<common::fio::RecordSource> CONDY_OUT;     // print level 1
    std::optional<common::fio::RecordSource> CHI2_OUT;      // print level 1
    std::optional<common::fio::RecordSource> CALCVALS_DAT;  // print level 1
    std::optional<common::fio::RecordSource> JVO;           // print level 2: the parameter-file name with JVO
    std::optional<common::fio::RecordSource> VESKA;         // print level 3: "Veska.par"
};

// OUTPUTFMTBINARYSTRING of OUTPUTFMT (fifty "1" for 0 or less) and TEMPARSELECT, its bit 0.
void select_output_formats(AEM_PARAMETERS& P);

// The debug files that print level IPRINT opens, PARFILE named as the processing records
// leave it: CONDY.OUT, CHI2.OUT and CALCVALS.DAT (1), PARFILE (2), "Veska.par" (3).
std::vector<std::string> debug_file_names(int IPRINT, const std::string& PARFILE);

// Reads the seven processing records from par (after the channel block). PARFILE (with
// its first "." at IDOT) gets "JVO" or "AIF" after that dot at print levels 2 and 3.
// inputs are the files this run reads: a debug file that would be one of them stops the
// run; one that cannot be opened is left out with a console warning.
void READPROCESSINGRECORDS(common::IoContext& ctx, common::fio::RecordSource& par, AEM_PARAMETERS& P,
                           std::string& PARFILE, int IDOT, const std::vector<std::string>& inputs, DEBUG_FILES& debug);

// Writes the open debug files to disk, and closes them when close is set. One that cannot
// be written whole stops the run naming it.
void flush_debug_files(common::IoContext& ctx, DEBUG_FILES& debug, bool close);

}  // namespace sorvane::parameters
