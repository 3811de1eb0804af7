#include "sorvane/driver/planned_outputs.hpp"

#include "sorvane/driver/start_up.hpp"
#include "sorvane/output/input_clash.hpp"
#include "sorvane/output/par_files.hpp"
#include "sorvane/parameters/processing_records.hpp"

namespace sorvane::driver {

std::vector<PLANNED_OUTPUT> planned_outputs(const DRIVER_STATE& st, const std::optional<OUTPUT_SETTINGS>& settings) {
    std::vector<PLANNED_OUTPUT> out{{output::LOG_REFUSAL, log_file_name(st.PARFILE)}};
    if (!settings) return out;
    const OUTPUT_SETTINGS& s = *settings;
    for (const auto& name : parameters::debug_file_names(s.IPRINT, s.PARFILE))
        out.push_back({output::DEBUG_FILE_REFUSAL, name});
    out.push_back({output::MOMENT_FILE_REFUSAL, output::moment_file_name(s.PARFILE)});
    output::PAR_FILE_REQUEST req;
    req.VIEWERLAUNCH = st.VIEWERLAUNCH;
    req.TEMPARSELECT = s.TEMPARSELECT;
    req.PARFILE = s.PARFILE;
    req.IDOT = st.IDOT;
    if (std::string par = output::par_file_name(req); !par.empty()) out.push_back({output::PAR_FILE_REFUSAL, par});
    if (s.IHC == -1 && !st.VIEWERLAUNCH)
        out.push_back({output::HEIGHT_CORRECTED_REFUSAL,
                       output::height_corrected_file_name(output::name_stem(s.PARFILE, st.IDOT))});
    return out;
}

void refuse_outputs_over_inputs(common::IoContext& ctx, const std::vector<PLANNED_OUTPUT>& outputs,
                                const std::vector<std::string>& inputs) {
    for (const auto& o : outputs) output::refuse_clash(ctx, o.refusal, o.path, inputs);
}

}  // namespace sorvane::driver
