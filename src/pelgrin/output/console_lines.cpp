#include "pelgrin/output/console_lines.hpp"

namespace pelgrin::console {

void stopWith(common::IoContext& ctx, const std::vector<std::string>& lines) {
    sayAll(ctx, lines);
    // The converters' common exit: an empty line, "Stopped on error", an empty line.
    common::fatalStop(ctx, {"", " Stopped on error", ""});
}

}  // namespace pelgrin::console
