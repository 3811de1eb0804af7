#pragma once
// The parameter file that tells the modelling program which moment data file to read and
// in which column every moment, transmitter coordinate, line number and error stands:
// <stem>_MOM.PAR for a viewer launch, else <stem>_TEM_moment.par when output format 1 is
// selected, else none.
#include <string>
#include <string_view>
#include <vector>

#include "common/io_context.hpp"
#include "common/published_file.hpp"

namespace sorvane::output {

struct PAR_FILE_REQUEST {
    bool VIEWERLAUNCH = false;
    bool TEMPARSELECT = false;
    std::string PARFILE;  // as the processing records leave it
    int IDOT = 0;         // its first "." (of the last path component)
    std::string RUNDATE;  // CCYYMMDD
    std::string XYZFILE;  // the moment data file
    int MODE = 0, NCMPT = 1, ITXTYPE = 3;
};

// The records of <stem>_MOM.PAR up to the closing one (moment, transmitter, line and error
// columns in the order of the moment data file's rows).
std::vector<std::string> mom_par_records(const PAR_FILE_REQUEST& r);
// The records of <stem>_TEM_moment.par.
std::vector<std::string> tem_par_records(const PAR_FILE_REQUEST& r);

// The file the request selects (<stem>_MOM.PAR, <stem>_TEM_moment.par), or an empty text.
std::string par_file_name(const PAR_FILE_REQUEST& r);

// Writes the file the request selects. A file that would be one of inputs stops the run;
// one that cannot be opened is reported on the console and the run goes on without it;
// one that cannot be written whole is removed and stops the run. Returns the name of the
// file this run wrote, or an empty text. The file is written under its working file into out,
// which the caller publishes once the run's results are whole (a stop before leaves the
// older file); the form without out publishes it at once.
std::string WRITEPARFILES(common::IoContext& ctx, const PAR_FILE_REQUEST& r, const std::vector<std::string>& inputs,
                          common::PublishedFileSink& out);
std::string WRITEPARFILES(common::IoContext& ctx, const PAR_FILE_REQUEST& r, const std::vector<std::string>& inputs);

}  // namespace sorvane::output
