#pragma once
// Character replacement and small rearrangements of a text.
#include <string>
#include <string_view>

#include "common/io_context.hpp"

namespace common::text {

// STRING with every character that equals pattern replaced by the first character of
// replacement, except the last non-blank character, which never changes (a TAB that
// ends a record stays). Pattern and replacement must have the same length: otherwise
// the error block is printed and the run stops through STOPONERROR.
std::string REPLACESTR(IoContext& ctx, std::string_view STRING, std::string_view pattern,
                       std::string_view replacement);

// The characters up to the last non-blank one in reverse order with every blank
// removed, left-adjusted in a text of STRING's length ("AB CD" gives "DCBA ").
std::string INVERTSTRING(std::string_view STRING);

// STR_IN from its first non-blank character on; an all-blank text comes back unchanged.
std::string DELLEADINGBLANKS(std::string_view STR_IN);

}  // namespace common::text
