#include "sorvane/output/input_clash.hpp"

#include "common/text/file_names.hpp"

namespace sorvane::output {

std::string clashing_input(std::string_view path, const std::vector<std::string>& inputs) {
    for (const auto& in : inputs)
        if (!in.empty() && common::text::same_file(std::string(path), in)) return in;
    return std::string();
}

std::string clash_text(std::string_view input) { return "That file is an input of this run: " + std::string(input); }

}  // namespace sorvane::output
