#pragma once
// Outputs are never written over an input of the run: the output's name is compared with
// every input (the same file after resolving folders and links), and a clash is reported
// with a line that names the input.
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::output {

// The input of the run that a file named path would overwrite, or an empty text.
std::string clashing_input(std::string_view path, const std::vector<std::string>& inputs);

// The console text that names that input, added to the message of the refused output.
std::string clash_text(std::string_view input);

}  // namespace sorvane::output
