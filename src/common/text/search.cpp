/*
 * Searches text with 1-based positions. SEARCHSTR compares trimmed, blank-padded windows and
 * SEARCHSTRSPC exact full-length ones. The other routines use the same comparisons to collect
 * every match or find a matching array element.
 */
#include "common/text/search.hpp"

#include "common/text/text_basics.hpp"

namespace common::text {

int SEARCHSTR(std::string_view STRING, std::string_view needle, bool backwards) {
    const int f = static_cast<int>(trimmed_length(needle));
    const int e = static_cast<int>(trimmed_length(STRING));
    const std::string adjusted = left_adjust(needle);
    // A blank needle is answered here, before any window loop runs.
    if (f == 0) return backwards ? e : 1;
    if (f > e) return 0;
    if (!backwards) {
        for (int o = 1; o <= e - f + 1; ++o)
            if (blank_equal(STRING.substr(o - 1, f), adjusted)) return o;
    } else {
        for (int o = e; o >= f; --o)
            if (blank_equal(STRING.substr(o - f, f), adjusted)) return o;
    }
    return 0;
}

int STRSEARCH(std::string_view STRING, std::string_view needle, bool backwards) {
    return SEARCHSTR(STRING, needle, backwards);
}

int SEARCHSTRSPC(std::string_view STRING, std::string_view needle, bool backwards) {
    const int b = static_cast<int>(needle.size());
    if (!backwards) {
        // For a needle longer than STRING, last is zero or negative, and the loop does not run.
        const int last = static_cast<int>(STRING.size()) - b + 1;
        for (int o = 1; o <= last; ++o)
            if (STRING.substr(o - 1, b) == needle) return o;
    } else {
        const int e = static_cast<int>(trimmed_length(STRING));
        // Backwards, only windows that end at or before the last non-blank character are tried.
        for (int o = e; o >= b; --o)
            if (STRING.substr(o - b, b) == needle) return o;
    }
    return 0;
}

void SEARCHALLSTR(std::vector<int>& IDX, std::string_view STRING, std::string_view needle) {
    const int f = static_cast<int>(trimmed_length(needle));
    const int g = static_cast<int>(trimmed_length(STRING));
    // A needle as long as the trimmed text, or longer, stores nothing and leaves IDX untouched.
    if (f >= g) return;
    const std::string_view want = trim_right(trim_left(needle));
    std::size_t k = 0;
    for (int j = 1; j <= g - f; ++j) {
        // Both sides are trimmed at both ends, so a window matches when its non-blank core equals
        // the needle's.
        if (trim_right(trim_left(STRING.substr(j - 1, f))) == want) {
            if (k >= IDX.size()) IDX.resize(k + 1, 0);
            IDX[k++] = j;
        }
    }
}

int FINDSTRELEMENT(std::span<const std::string> ARRAY, std::string_view name) {
    const std::string_view want = trim_right(trim_left(name));
    for (std::size_t i = 0; i < ARRAY.size(); ++i)
        if (trim_right(trim_left(ARRAY[i])) == want) return static_cast<int>(i) + 1;
    return -1;
}

}  // namespace common::text
