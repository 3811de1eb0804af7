/*
 * Character maps over a whole std::string. One shared loop swaps one character for another and
 * counts the swaps, and the counting routines add that count to the caller's total.
 */
#include "common/text/char_maps.hpp"

#include "common/text/text_basics.hpp"

namespace common::text {

namespace {

int replace_all(std::string& s, char from, char to) {
    int n = 0;
    for (char& c : s)
        if (c == from) { c = to; ++n; }
    return n;
}

}  // namespace

void REPLACETABSWITHSPACES(std::string& STRING) { replace_all(STRING, '\t', ' '); }

void REPLACECOMMASWITHUNDERSCORES(std::string& STRING, int& count) { count += replace_all(STRING, ',', '_'); }

void REPLACECOMMASWITHSPACES(std::string& STRING, int& count) { count += replace_all(STRING, ',', ' '); }

void REPLACEMULTISPACESWITHONESPACE(std::string& STRING) {
    // Only characters up to the last non-blank one are copied. A blank is skipped when the output
    // already ends in one, so "a  b  " gives "a b".
    const std::size_t L = trimmed_length(STRING);
    std::string out;
    out.reserve(STRING.size());
    for (std::size_t i = 0; i < L; ++i)
        if (!(STRING[i] == ' ' && !out.empty() && out.back() == ' ')) out += STRING[i];
    // Padding with blanks restores the original size: "a b" becomes "a b   ", six characters
    // again.
    out.resize(STRING.size(), ' ');
    STRING.swap(out);
}

void REPLACESPACESWITHCOMMAS(std::string& STRING) { replace_all(STRING, ' ', ','); }

void REPLACESPACESWITHUNDERSCORES(std::string& STRING) { replace_all(STRING, ' ', '_'); }

void REPLACEUNDERSCORESWITHSPACES(std::string& STRING) { replace_all(STRING, '_', ' '); }

int COUNTCHARINSTRING(std::string_view INSTRING, std::string_view INCHAR) {
    if (INCHAR.empty()) return 0;
    // Counting stops at the trimmed length, so trailing blanks are never counted, even for a blank
    // INCHAR.
    const std::size_t L = trimmed_length(INSTRING);
    int n = 0;
    for (std::size_t i = 0; i < L; ++i)
        if (INSTRING[i] == INCHAR[0]) ++n;
    return n;
}

}  // namespace common::text
