/*
 * Counts a record's words and turns its commas into blanks in place.
 */
#include "sorvane/passes/words.hpp"

#include <algorithm>

namespace sorvane::passes {

int NUMBEROFWORDS(std::string_view STRING, std::string_view DELIM) {
    // An empty DELIM counts as one blank.
    const char d = DELIM.empty() ? ' ' : DELIM[0];
    int n = 0;
    std::size_t i = 0;
    const std::size_t L = STRING.size();
    while (i < L) {
        // Blanks are skipped between words for any DELIM, but a word ends only at DELIM.
        if (STRING[i] == ' ' || STRING[i] == d) {
            ++i;
            continue;
        }
        // A word runs to the character before the next delimiter.
        ++n;
        while (i < L && STRING[i] != d) ++i;
    }
    return n;
}

void REPLACECOMMASWITHSPACES(std::string& STRING) { std::replace(STRING.begin(), STRING.end(), ',', ' '); }

}  // namespace sorvane::passes
