#pragma once
// The one fatal exit of the converters. Whoever detects a fatal condition prints its
// own message block first, then calls this.
#include "common/io_context.hpp"

namespace common::text {

// Writes the three free-form stop lines (a blank item, "Stopped on error", a blank
// item) to the console and throws FatalStop; each program's main turns that into
// exit status 1. No wait for Enter, nothing to the log, no file removed.
[[noreturn]] void STOPONERROR(IoContext& ctx);

}  // namespace common::text
