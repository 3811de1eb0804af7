#pragma once
// The fixed-length text conventions shared by the string routines: a blank is the
// space character only (TAB is not a blank); the trimmed length is the position of
// the last non-blank character; two texts compare equal when they are equal after
// the shorter one is padded with blanks (trailing blanks never decide a comparison).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace common::text {

// Position of the last non-blank character, 0 for a text of blanks only.
inline std::size_t trimmed_length(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && s[n - 1] == ' ') --n;
    return n;
}

// The text without its trailing blanks.
inline std::string_view trim_right(std::string_view s) { return s.substr(0, trimmed_length(s)); }

// The text without its leading blanks (the blanks that left-adjusting moves to the end).
inline std::string_view trim_left(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    return s.substr(i);
}

// Leading blanks moved to the end: the length does not change.
inline std::string left_adjust(std::string_view s) {
    std::string out(trim_left(s));
    out.resize(s.size(), ' ');
    return out;
}

// The first position from p on (up to end) that is not a blank. Blanks are stepped over
// eight at a time: fixed-width fields of machine-written records are mostly blanks.
inline const char* skip_blanks(const char* p, const char* end) {
    constexpr uint64_t eight = 0x2020202020202020ull;
    uint64_t w;
    while (end - p >= 8 && (std::memcpy(&w, p, 8), w == eight)) p += 8;
    while (p < end && *p == ' ') ++p;
    return p;
}

// Equality after the shorter text is padded with blanks.
inline bool blank_equal(std::string_view a, std::string_view b) {
    return trim_right(a) == trim_right(b);
}

}  // namespace common::text
