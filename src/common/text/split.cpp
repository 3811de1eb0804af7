/*
 * Finds where delimiter runs end and splits a text there. IDXOFDELIMITERS marks the last delimiter
 * of each run, NROFDELIMITERS counts those marks, and SPLITSTRING cuts the text at them. A
 * character matches by blank-padded comparison, and the trimmed length bounds every scan.
 */
#include "common/text/split.hpp"

#include "common/text/text_basics.hpp"

namespace common::text {

namespace {

bool matches_delimiter(char c, std::string_view delimiter) {
    const char one[1] = {c};
    return blank_equal(std::string_view(one, 1), delimiter);
}

// A part loses its trailing blanks, is cut to elementLength, and then loses any blanks the cut
// exposed. With elementLength 3, "AB CD" becomes "AB".
std::string stored_part(std::string_view part, std::size_t elementLength) {
    std::string_view p = trim_right(part);
    if (p.size() > elementLength) p = p.substr(0, elementLength);
    return std::string(trim_right(p));
}

}  // namespace

std::vector<int> IDXOFDELIMITERS(std::string_view STRING, std::string_view delimiter) {
    std::vector<int> idx;
    const std::size_t L = trimmed_length(STRING);
    // i stops at L - 1 so that STRING[i], the next character, exists. This is why a delimiter at
    // the last non-blank character is never marked.
    for (std::size_t i = 1; i + 1 <= L; ++i)
        if (matches_delimiter(STRING[i - 1], delimiter) && !matches_delimiter(STRING[i], delimiter))
            idx.push_back(static_cast<int>(i));
    return idx;
}

int NROFDELIMITERS(std::string_view STRING, std::string_view delimiter) {
    return static_cast<int>(IDXOFDELIMITERS(STRING, delimiter).size());
}

std::vector<std::string> SPLITSTRING(std::string_view STRING, std::string_view delimiter,
                                     std::size_t elementLength) {
    const std::vector<int> idx = IDXOFDELIMITERS(STRING, delimiter);
    std::vector<std::string> sub;
    const std::size_t h = idx.size();
    if (h < 1) return sub;
    sub.reserve(h + 1);
    // The marks are 1-based, so idx[0] - 1 characters precede the first marked delimiter.
    sub.push_back(stored_part(trim_left(STRING.substr(0, std::size_t(idx[0] - 1))), elementLength));
    for (std::size_t k = 1; k < h; ++k) {
        const std::size_t from = std::size_t(idx[k - 1]);  // 0-based start after the delimiter
        // The length covers the characters strictly between two marks. For "A,B,C", the marks 2
        // and 4 give "B".
        sub.push_back(stored_part(STRING.substr(from, std::size_t(idx[k]) - 1 - from), elementLength));
    }
    // The last part runs from just after the last mark to the end of the text.
    sub.push_back(stored_part(trim_left(STRING.substr(std::size_t(idx[h - 1]))), elementLength));
    return sub;
}

std::vector<std::string> SPLITSTRINGDELIMITERS(std::string_view STRING, std::string_view delimiter,
                                               std::size_t elementLength) {
    return SPLITSTRING(STRING, delimiter, elementLength);
}

}  // namespace common::text
