#include "pelgrin/tem_file/reader_state.hpp"

#include <string_view>

namespace pelgrin::tem_file {

namespace {

// Blank-padded text semantics: leading blanks stripped (left-adjust) on request, trailing
// blanks never count.
std::string_view trim_right(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && s[n - 1] == ' ') --n;
    return s.substr(0, n);
}

std::string_view trim_left(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    return s.substr(i);
}

std::string upper_ascii(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return r;
}

}  // namespace

std::string GETTEMVAL(const TEM_HEADER& header, const std::string& name) {
    const std::string key = upper_ascii(trim_right(name));
    const auto& T = header.text.TEMVALS;
    for (std::ptrdiff_t i = 1; i <= T.size2(); ++i) {
        if (upper_ascii(trim_right(trim_left(T(1, i)))) == key)
            return upper_ascii(trim_right(trim_left(T(2, i))));
    }
    return std::string();
}

}  // namespace pelgrin::tem_file
