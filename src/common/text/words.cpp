/*
 * Counts the words of a text that end at a one-character delimiter, scanning 1-based positions and
 * jumping from each word start to its delimiter.
 */
#include "common/text/words.hpp"

#include <string>

#include "common/fortran_io/free_form.hpp"
#include "common/text/text_basics.hpp"

namespace common::text {

int NUMBEROFWORDS(IoContext& ctx, std::string_view STRING, std::string_view D) {
    const int L = static_cast<int>(trimmed_length(STRING));
    // Step 2 would look before position 1 for a text shorter than two characters.
    if (L < 2 || D.empty()) return 0;
    const char d = D[0];
    std::string strng(STRING.substr(0, std::size_t(L)));
    strng += ' ';
    // If the last two characters hold no delimiter, the padding blank becomes one, so "AB CD" with
    // '-' is scanned as "AB CD-" and its last word can end.
    if (STRING.substr(std::size_t(L - 2)).find(d) == std::string_view::npos) strng[std::size_t(L)] = d;
    const int M = static_cast<int>(trimmed_length(strng));
    auto at = [&](int pos) { return pos >= 1 && pos <= static_cast<int>(strng.size()) ? strng[std::size_t(pos - 1)] : '\0'; };

    int count = 0;
    int i = 1;
    for (;;) {
        const char c = at(i);
        if (c != d && c != ' ') {
            int p = 0;
            for (int q = i + 1; q <= M + 1; ++q)
                if (at(q) == d) { p = q; break; }
            int lastChr = i;
            if (p > 0) {
                ++count;
                // The ++i below then lands on the delimiter, so the scan resumes just after it.
                i = p - 1;
                lastChr = p - 1;
            }
            ctx.console.line(common::fio::freeLine("DEBUG> utilities 521 >>>> word", count, " last chr", lastChr,
                                                   " (delimiter: blank)"));
        }
        // The scan stops at M-1, so a word starting at position M is never examined.
        if (i >= M - 1) break;
        ++i;
    }
    return count;
}

}  // namespace common::text
