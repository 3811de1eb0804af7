/*
 * Maps ASCII letters to upper or lower case: each routine copies the text without its trailing
 * blanks and shifts only the bytes in one letter range.
 */
#include "common/text/case_conversion.hpp"

#include "common/text/text_basics.hpp"

namespace common::text {

std::string TOUPPERCASE(std::string_view STRING) {
    // Trailing blanks are dropped before mapping, so "ab  " gives "AB".
    std::string out(trim_right(STRING));
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string TOLOWERCASE(std::string_view STRING) {
    std::string out(trim_right(STRING));
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace common::text
