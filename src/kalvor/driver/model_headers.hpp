#pragma once
// The header of the starting model and the run settings that follow from it: the
// regional model's own header and unit table (a run on the regional model alone), the
// model header (and a header in control record 9), the catchment radius, the domaining
// threshold, the model-area report, the heterogeneous units of the control file merged
// with the model's, MINROI, the parameter file, and the forward-calculation period.
#include "common/io_context.hpp"
#include "kalvor/driver/run_state.hpp"

namespace kalvor::driver {

// The constant of the data scale that the model header reader takes: 1/(4 pi).
inline constexpr double CM = 1.0 / (4.0 * 3.141592653589793);

// Reads the model headers and settles the run settings. On return the active model file
// (st.f.local, or st.f.regional when ISTYLE = -3) stands after its header; with a
// parameter file, the data file it names is open on st.f.data.
void read_model_headers(RUN_STATE& st, common::IoContext& io);

}  // namespace kalvor::driver
