/*
 * Prints each error line as list output, then leaves through STOPONERROR.
 */
#include "common/text/console_lines.hpp"

#include "common/text/stop_on_error.hpp"

namespace common::text {

void stopWith(common::IoContext& ctx, const std::vector<std::string>& lines) {
    sayAll(ctx, lines);
    STOPONERROR(ctx);
}

}  // namespace common::text
