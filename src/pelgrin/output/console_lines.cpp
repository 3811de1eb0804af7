/*
 * Prints each given line, then stops the run through the common stop-on-error routine.
 */
#include "pelgrin/output/console_lines.hpp"

#include "common/text/stop_on_error.hpp"

namespace pelgrin::console {

void stopWith(common::IoContext& ctx, const std::vector<std::string>& lines) {
    sayAll(ctx, lines);
    common::text::STOPONERROR(ctx);
}

}  // namespace pelgrin::console
