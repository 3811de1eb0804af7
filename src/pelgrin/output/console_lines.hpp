#pragma once
// Console lines of the converter written in list form (the converters' shared helpers).
#include "common/text/console_lines.hpp"

namespace pelgrin::console {

using common::text::freeText;
using common::text::listText;
using common::text::say;
using common::text::sayAll;
using common::text::stopWith;

}  // namespace pelgrin::console
