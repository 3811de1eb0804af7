#pragma once
// Survey configuration code and receiver coil areas from the header's keyword/value table.
#include <string>

#include "common/arrays.hpp"
#include "common/io_context.hpp"

namespace pelgrin::tem_file {

// Column of the first keyword of TEMVALS equal to name (blanks around either ignored), or -1.
int find_keyword(const common::Array2<std::string>& TEMVALS, const std::string& name);

// Maps the value of the first configuration keyword (CONFIG, CONFIGURATION, LAYOUT, TYPE,
// MODE, SURVEY_TYPE) onto "ML", "FL", "DH", "AB", "SL", "CL" or two blanks. Unless quiet,
// prints the configuration found and stops on AB, CL or an unrecognised value.
void GETCONFIGURATION(common::IoContext& ctx, bool SUPPRESSINFO, std::string& CONFIGURATION,
                      const common::Array2<std::string>& TEMVALS);

// Value of keyword name read as a number; -1 when absent or unreadable.
double GET(const common::Array2<std::string>& TEMVALS, const std::string& name);

// Receiver area per component [m^2] from the first keyword group that gives one (RXAREA;
// RXAREAX/Y/Z; RXAREAHCP/VCA/VCP; RXAREAA/U/V); -1 for a component its group does not give;
// 1 for all, with a warning unless quiet, when nothing usable was found. An area keyword
// whose value is a number that is not finite stops the run naming it, quiet or not.
void GETRXAREA(common::IoContext& ctx, bool SUPPRESSINFO,
               const common::Array2<std::string>& TEMVALS, common::Array1<double>& RXAREA);

}  // namespace pelgrin::tem_file
