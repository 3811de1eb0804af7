/*
 * Thin wrappers that pass records to the shared text helpers for splitting and blank counting,
 * plus a placeholder that only prints a fixed notice to the console.
 */
#include "pelgrin/driver/split_record.hpp"

#include "common/fortran_io/free_form.hpp"
#include "common/text/char_maps.hpp"
#include "common/text/split.hpp"

namespace pelgrin::driver {

void SPLITSTRINGONDELIMITER(std::string_view STRING, std::string_view DELIM, std::vector<std::string>& SUB) {
    // SUB is overwritten by the helper's result, not appended to.
    SUB = common::text::SPLITSTRING(STRING, DELIM);
}

void COUNTCOLUMNNAMES(std::string_view RECIN, int& NCOLNAMES) {
    NCOLNAMES = common::text::COUNTCHARINSTRING(RECIN, " ");
}

void COUNTUNIQUE_EN_COORDS(common::IoContext& ctx) {
    using common::fio::freeLine;
    const std::string_view bar = "     ######################################";
    // Prints seven console lines: two bars, the notice text, then two bars.
    for (const std::string_view text : std::initializer_list<std::string_view>{bar, bar, "      STILL TO DO;", "     (development work in progress!)",
                             "      count number of unique E,N here", bar, bar})
        ctx.console.line(freeLine(text));
}

}  // namespace pelgrin::driver
