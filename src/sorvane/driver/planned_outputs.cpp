#include "sorvane/driver/planned_outputs.hpp"

#include "common/file_identity.hpp"
#include "common/published_file.hpp"
#include "common/text/console_lines.hpp"
#include "sorvane/driver/start_up.hpp"
#include "sorvane/output/input_clash.hpp"
#include "sorvane/output/par_files.hpp"
#include "sorvane/parameters/processing_records.hpp"

namespace sorvane::driver {

std::vector<PLANNED_OUTPUT> planned_outputs(const DRIVER_STATE& st, const std::optional<OUTPUT_SETTINGS>& settings) {
    std::vector<PLANNED_OUTPUT> out{{output::LOG_REFUSAL, log_file_name(st.PARFILE), {}}};
    if (!settings) return out;
    const OUTPUT_SETTINGS& s = *settings;
    for (const auto& name : parameters::debug_file_names(s.IPRINT, s.PARFILE))
        out.push_back({output::DEBUG_FILE_REFUSAL, name, {}});
    // A result and the working file it is written under.
    const auto result = [&out](std::string_view refusal, const std::string& path, bool refusedWithoutRoom) {
        out.push_back({refusal, path, {}, refusedWithoutRoom});
        const common::PUBLISHED_FILE f = common::published_file(path);
        if (!f.inPlace()) out.push_back({refusal, f.working, path});
    };
    result(output::MOMENT_FILE_REFUSAL, output::moment_file_name(s.PARFILE), true);
    output::PAR_FILE_REQUEST req;
    req.VIEWERLAUNCH = st.VIEWERLAUNCH;
    req.TEMPARSELECT = s.TEMPARSELECT;
    req.PARFILE = s.PARFILE;
    req.IDOT = st.IDOT;
    // A parameter file whose name cannot exist is left out as the run goes ("Continue without
    // writing a PAR file"): it is no reason to refuse the run.
    if (std::string par = output::par_file_name(req); !par.empty()) result(output::PAR_FILE_REFUSAL, par, false);
    if (s.IHC == -1 && !st.VIEWERLAUNCH)
        result(output::HEIGHT_CORRECTED_REFUSAL,
               output::height_corrected_file_name(output::name_stem(s.PARFILE, st.IDOT)), true);
    return out;
}

void refuse_clashing_outputs(common::IoContext& ctx, const std::vector<PLANNED_OUTPUT>& outputs,
                             const std::vector<std::string>& inputs) {
    const auto label = [](const PLANNED_OUTPUT& o) {
        return o.workingOf.empty() ? o.path : o.path + " (the working file of " + o.workingOf + ")";
    };
    const auto stop = [&](const PLANNED_OUTPUT& o, const std::string& why) {
        common::text::stopWith(ctx, {std::string(o.refusal) + label(o), why, "Sorvane stopped!", ""});
    };
    // A result that could not be made would stop the run after the results before it were
    // published: it is refused before any is written.
    for (const auto& o : outputs)
        if (o.refusedWithoutRoom && !common::name_can_exist(o.path))
            stop(o, "That name is too long to exist in its folder");
    const auto own = [](const PLANNED_OUTPUT& o) { return !o.workingOf.empty(); };
    for (const auto& o : outputs)
        if (const std::string input = output::clashing_input(o.path, inputs, own(o)); !input.empty())
            stop(o, output::clash_text(input));
    // Two results in one file (a link at one name to another, or to its working file) would
    // leave one of them lost.
    for (std::size_t j = 1; j < outputs.size(); ++j)
        for (std::size_t i = 0; i < j; ++i)
            if (common::same_file_by_name(outputs[j].path, own(outputs[j]), outputs[i].path, own(outputs[i])))
                stop(outputs[j], "That file is another output of this run: " + label(outputs[i]));
    for (const auto& o : outputs) {
        if (o.workingOf.empty()) continue;
        common::PUBLISHED_FILE f;
        f.name = o.workingOf;
        f.working = o.path;
        if (const std::string problem = common::working_name_problem(f); !problem.empty())
            common::text::stopWith(ctx, {std::string(o.refusal) + o.path,
                                         "That file is the working file of " + o.workingOf + ": " + problem,
                                         "Sorvane stopped!", ""});
    }
    // A result without a working name is written in place: the moment data file is emptied as
    // it is opened, and the height-corrected file is written before the moment data file is
    // published, so a later stop would leave a new result beside older ones.
    for (const auto& o : outputs) {
        if (!o.refusedWithoutRoom) continue;
        if (const common::PUBLISHED_FILE f = common::published_file(o.path); f.noWorkingName)
            stop(o, "That name leaves no room for its working file: " + f.target + std::string(common::WORKING_SUFFIX));
    }
}

}  // namespace sorvane::driver
