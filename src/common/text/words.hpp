#pragma once
// Word counting with a one-character delimiter D (nothing in the programs calls it).
#include <string_view>

#include "common/io_context.hpp"

namespace common::text {

// Counts the words of STRING that are followed by D (a D is appended when none stands
// near the end). A one-character last word is never counted ("A B" with a blank
// delimiter counts 1, "A BC" counts 2); a text of trimmed length below 2 counts 0.
// Writes one debug line to the console for every word start examined.
int NUMBEROFWORDS(IoContext& ctx, std::string_view STRING, std::string_view D);

}  // namespace common::text
