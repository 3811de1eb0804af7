/*
 * Replaces characters, reverses a text and drops leading blanks. Each routine returns a new string
 * and leaves its argument as it is. Only REPLACESTR can stop the run.
 */
#include "common/text/replace.hpp"

#include "common/fortran_io/free_form.hpp"
#include "common/text/stop_on_error.hpp"
#include "common/text/text_basics.hpp"

namespace common::text {

std::string REPLACESTR(IoContext& ctx, std::string_view STRING, std::string_view pattern,
                       std::string_view replacement) {
    // The lengths are checked first, so a mismatch stops the run even for an empty text.
    if (pattern.size() != replacement.size()) {
        using common::fio::freeLine;
        ctx.console.line(freeLine(" "));
        ctx.console.line(freeLine("ERROR(ReplaceStr@modUtils):"));
        ctx.console.line(freeLine("2nd argument does not have the same size as the 3rd argument "));
        ctx.console.line(freeLine("The pattern length should match the replacement length"));
        ctx.console.line(freeLine("Leaving now..."));
        STOPONERROR(ctx);
    }
    std::string out(STRING);
    const std::size_t L = trimmed_length(STRING);
    // A text of at most one non-blank character has no character that may change.
    if (L <= 1) return out;
    // An empty replacement stores a blank, as a character assignment pads.
    const char with = replacement.empty() ? ' ' : replacement[0];
    // i + 1 < L stops before the last non-blank character. Each character is compared as a
    // one-character text, blank-padded, so a blank pattern matches blanks.
    for (std::size_t i = 0; i + 1 < L; ++i)
        if (blank_equal(std::string_view(&out[i], 1), pattern)) out[i] = with;
    return out;
}

std::string INVERTSTRING(std::string_view STRING) {
    std::string out;
    out.reserve(STRING.size());
    // Reading backwards from the trimmed length appends non-blank characters only. The result is
    // padded back to the input's size.
    for (std::size_t i = trimmed_length(STRING); i > 0; --i)
        if (STRING[i - 1] != ' ') out += STRING[i - 1];
    out.resize(STRING.size(), ' ');
    return out;
}

std::string DELLEADINGBLANKS(std::string_view STR_IN) {
    const std::string_view rest = trim_left(STR_IN);
    // trim_left leaves nothing only for an empty or all-blank text, which is then returned whole.
    return rest.empty() ? std::string(STR_IN) : std::string(rest);
}

}  // namespace common::text
