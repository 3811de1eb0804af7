/*
 * Builds the fatal messages for reading the parameter file. Each of the four functions writes its
 * lines and then ends the run through stopWith or STOPONERROR, so none of them returns to its
 * caller after a failure. The message of next_record names the line it wanted, while the two
 * record stops name the line already read.
 */
#include "sorvane/parameters/record_reading.hpp"

#include "common/fortran_io/free_form.hpp"
#include "common/text/console_lines.hpp"
#include "common/text/stop_on_error.hpp"

namespace sorvane::parameters {

std::string next_record(common::IoContext& ctx, common::fio::RecordSource& par, std::string_view what) {
    std::string rec;
    if (par.read(rec) != common::fio::Ok)
        common::text::stopWith(ctx, {">>>>> ERROR: parameter file " + par.name() + " ended before line " +
                                     std::to_string(par.recordCount() + 1) + " (" + std::string(what) + ")"});
    return rec;
}

void too_few_values(common::IoContext& ctx, const common::fio::RecordSource& par, std::string_view what) {
    // lastRecordNumber() is the record just read, which holds the faulty values, so the line
    // number shown is that record's own.
    common::text::stopWith(ctx, {">>>>> ERROR: parameter file " + par.name() + " line " +
                                 std::to_string(par.lastRecordNumber()) + " holds too few values (" +
                                 std::string(what) + ")"});
}

void unreadable_value(common::IoContext& ctx, const common::fio::RecordSource& par, std::string_view what) {
    common::text::stopWith(ctx, {">>>>> ERROR: parameter file " + par.name() + " line " +
                                 std::to_string(par.lastRecordNumber()) + " holds a value that does not read (" +
                                 std::string(what) + ")"});
}

void read_error(common::IoContext& ctx, std::string_view text) {
    // freeLine builds the console line, and the leading "\r\n" puts an empty line before the text.
    ctx.console.line(common::fio::freeLine("\r\n" + std::string(text)));
    common::text::STOPONERROR(ctx);
}

}  // namespace sorvane::parameters
