#pragma once
// Outputs are never written over an input of the run: the output's name is compared with
// every input (the same file after resolving folders and links), and a clash stops the run
// with a message that names both files.
#include <string>
#include <string_view>
#include <vector>

#include "common/io_context.hpp"
#include "common/published_file.hpp"

namespace sorvane::output {

// The first line of the message that refuses each kind of output, followed by its name.
inline constexpr std::string_view LOG_REFUSAL = "Error: could not open the logfile for writing: ";
inline constexpr std::string_view MOMENT_FILE_REFUSAL = "Error: could not open the output file for writing: ";
inline constexpr std::string_view PAR_FILE_REFUSAL = "Error: could not open the Kalv PAR file for writing: ";
inline constexpr std::string_view HEIGHT_CORRECTED_REFUSAL = "Error: could not write the height-corrected output file: ";
inline constexpr std::string_view DEBUG_FILE_REFUSAL = "Error: could not open the debug file for writing: ";

// The input of the run that a file named path would overwrite, or an empty text. A working name
// (byOwnName), at which whatever stands is removed before its file is made, is compared by its
// own name: a link there is not followed.
std::string clashing_input(std::string_view path, const std::vector<std::string>& inputs, bool byOwnName = false);

// The console text that names that input, added to the message of the refused output.
std::string clash_text(std::string_view input);

// The stop for an output that was opened but cannot be written whole (a write, flush or
// close failed: a full disk): "Error writing " and path, "Sorvane stopped!".
[[noreturn]] void stop_write_failed(common::IoContext& ctx, std::string_view path);

// The stop for a result whose publishing failed: first, then, where the whole new file stayed
// in its working file (the rename failed), the line that names that file, "Sorvane stopped!".
[[noreturn]] void stop_unpublished(common::IoContext& ctx, const std::string& first,
                                   const common::PublishedFileSink& out);

// Stops the run when path is one of inputs: refusal with path, the line naming the input,
// "Sorvane stopped!". Nothing happens otherwise.
void refuse_clash(common::IoContext& ctx, std::string_view refusal, std::string_view path,
                  const std::vector<std::string>& inputs);

// The names of the outputs, formed from the parameter file PARFILE (whose last path
// component has its first "." at IDOT). The stem is the folder and the name up to that
// dot; the moment data file and the parameter file of a viewer launch end the name at its
// last dot instead.
std::string name_stem(std::string_view PARFILE, int IDOT);
std::string moment_file_name(std::string_view PARFILE);
std::string mom_par_file_name(std::string_view PARFILE);
std::string tem_par_file_name(std::string_view PARFILE, int IDOT);
std::string height_corrected_file_name(std::string_view stem);

}  // namespace sorvane::output
