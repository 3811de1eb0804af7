/*
 * Guards the outputs against overwriting an input, issues the run's stop messages, and forms the
 * output names. clashing_input walks the inputs in order, skips empty entries, and returns the
 * first one that same_file_by_name matches. refuse_clash stops with a three-line message when such
 * an input exists. The two stop helpers print through stopWith, which ends with "Sorvane stopped!"
 * and a blank line.
 */
#include "sorvane/output/input_clash.hpp"

#include "common/file_identity.hpp"
#include "common/text/console_lines.hpp"
#include "common/text/file_names.hpp"

namespace sorvane::output {

std::string clashing_input(std::string_view path, const std::vector<std::string>& inputs, bool byOwnName) {
    for (const auto& in : inputs)
        if (!in.empty() && common::same_file_by_name(std::string(path), byOwnName, in, false)) return in;
    return std::string();
}

std::string clash_text(std::string_view input) { return "That file is an input of this run: " + std::string(input); }

void stop_write_failed(common::IoContext& ctx, std::string_view path) {
    common::text::stopWith(ctx, {"Error writing " + std::string(path), "Sorvane stopped!", ""});
}

void stop_unpublished(common::IoContext& ctx, const std::string& first, const common::PublishedFileSink& out) {
    std::vector<std::string> lines = {first};
    // The working-file line is added only when publishing left the whole new file in its working
    // file, so the user can still recover the result.
    if (out.kept()) lines.push_back(common::kept_working_file_text(out.file()));
    lines.insert(lines.end(), {"Sorvane stopped!", ""});
    common::text::stopWith(ctx, lines);
}

void refuse_clash(common::IoContext& ctx, std::string_view refusal, std::string_view path,
                  const std::vector<std::string>& inputs) {
    const std::string input = clashing_input(path, inputs);
    if (!input.empty())
        common::text::stopWith(ctx, {std::string(refusal) + std::string(path), clash_text(input), "Sorvane stopped!", ""});
}

std::string name_stem(std::string_view PARFILE, int IDOT) {
    // This uses the same rule as the Geosoft openers: the IDOT-1 characters before the dot at
    // IDOT, or an empty stem when IDOT is 1 or less.
    return IDOT > 1 ? std::string(PARFILE.substr(0, std::size_t(IDOT - 1))) : std::string();
}

std::string moment_file_name(std::string_view PARFILE) { return common::text::GETOUTFILE(PARFILE, "_MOM.XYZ"); }

std::string mom_par_file_name(std::string_view PARFILE) { return common::text::GETOUTFILE(PARFILE, "_MOM.PAR"); }

std::string tem_par_file_name(std::string_view PARFILE, int IDOT) { return name_stem(PARFILE, IDOT) + "_TEM_moment.par"; }

std::string height_corrected_file_name(std::string_view stem) { return std::string(stem) + "_height_corrected.bdb"; }

}  // namespace sorvane::output
