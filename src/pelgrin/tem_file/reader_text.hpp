#pragma once
// The shared text routines as the TEM reader calls them, with the few adapters that fit
// them to the reader's whole-text strings (trailing blanks never decide anything here).
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/arrays.hpp"
#include "common/text/text.hpp"
#include "common/text/text_basics.hpp"

namespace pelgrin::tem_file::txt {

using common::text::CHAR2REALSCALAR;
using common::text::GETFILENAME;
using common::text::GETPATH;
using common::text::REPLACECOMMASWITHSPACES;
using common::text::REPLACECOMMASWITHUNDERSCORES;
using common::text::REPLACEMULTISPACESWITHONESPACE;
using common::text::REPLACETABSWITHSPACES;
using common::text::REPLACEUNDERSCORESWITHSPACES;
using common::text::SEARCHSTR;
using common::text::SETNAN;
using common::text::STOPONERROR;
using common::text::TOLOWERCASE;
using common::text::TOUPPERCASE;

inline std::string rtrim(std::string_view s) { return std::string(common::text::trim_right(s)); }
inline std::string ltrim(std::string_view s) { return std::string(common::text::trim_left(s)); }
// Left-adjusted and without trailing blanks.
inline std::string adjustl_trim(std::string_view s) {
    return std::string(common::text::trim_right(common::text::trim_left(s)));
}

inline std::vector<std::string> SPLITSTRING(std::string_view s, char delimiter) {
    return common::text::SPLITSTRING(s, std::string_view(&delimiter, 1));
}

inline int FINDSTRELEMENT(const common::Array1<std::string>& a, std::string_view name) {
    return common::text::FINDSTRELEMENT(std::span<const std::string>(a.vec()), name);
}

inline int COUNTCHARINSTRING(std::string_view s, char c) {
    return common::text::COUNTCHARINSTRING(s, std::string_view(&c, 1));
}

// Every blank before the last non-blank character becomes a comma; the trailing blanks
// are dropped.
inline void REPLACESPACESWITHCOMMAS(std::string& s) {
    s = rtrim(s);
    common::text::REPLACESPACESWITHCOMMAS(s);
}

}  // namespace pelgrin::tem_file::txt
