#pragma once
// The converter's string, file-name and character-map routines and its fatal exit, as the
// TEM reader calls them. Texts are passed trimmed or as they stand; a trailing blank never
// decides a comparison.
//
// TEMPORARY: these bodies stand in for the shared routines of src/common/text/ until those
// land; every call site goes through this one header so that the switch is a one-file change.
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/arrays.hpp"
#include "common/fortran_io/fio.hpp"
#include "common/io_context.hpp"

namespace pelgrin::tem_file::txt {

inline std::string rtrim(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && s[n - 1] == ' ') --n;
    return std::string(s.substr(0, n));
}

inline std::string ltrim(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    return std::string(s.substr(i));
}

inline std::string adjustl_trim(std::string_view s) { return rtrim(ltrim(s)); }

// The missing-value marker of the converter.
inline double SETNAN() { return std::bit_cast<double>(std::uint64_t(0x7FFC000000000000ULL)); }

inline std::string TOUPPERCASE(std::string_view s) {
    std::string r = rtrim(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return r;
}

// Parts of s split at delim, only the last delimiter of a run separating; empty when
// there is no counted delimiter.
inline std::vector<std::string> SPLITSTRING(std::string_view s, char delim) {
    const std::string t = rtrim(s);
    const std::size_t L = t.size();
    std::vector<std::size_t> idx;  // 1-based positions
    if (L >= 2)
        for (std::size_t i = 1; i <= L - 1; ++i)
            if (t[i - 1] == delim && t[i] != delim) idx.push_back(i);
    if (idx.empty()) return {};
    std::vector<std::string> sub;
    sub.push_back(adjustl_trim(t.substr(0, idx[0] - 1)));
    for (std::size_t k = 0; k + 1 < idx.size(); ++k)
        sub.push_back(t.substr(idx[k], idx[k + 1] - idx[k] - 1));
    sub.push_back(adjustl_trim(t.substr(idx.back())));
    return sub;
}

inline int FINDSTRELEMENT(const common::Array1<std::string>& a, std::string_view name) {
    const std::string key = adjustl_trim(name);
    for (std::ptrdiff_t i = 1; i <= a.size(); ++i)
        if (adjustl_trim(a(i)) == key) return int(i);
    return -1;
}

// Position (1-based) of the trimmed, left-adjusted needle in s, 0 when absent.
inline int SEARCHSTR(std::string_view s, std::string_view needle) {
    const std::string t = rtrim(s);
    std::string n = ltrim(needle);
    const std::size_t f = rtrim(needle).size();
    n.resize(f, ' ');
    if (f == 0) return 1;
    if (f > t.size()) return 0;
    for (std::size_t o = 0; o + f <= t.size(); ++o)
        if (t.compare(o, f, n) == 0) return int(o + 1);
    return 0;
}

inline std::string GETPATH(std::string_view file) {
    const std::string t = rtrim(file);
    const std::size_t p = t.find_last_of("/\\");
    return p == std::string::npos ? std::string() : t.substr(0, p + 1);
}

inline std::string GETFILENAME(std::string_view file) {
    const std::string t = rtrim(file);
    const std::size_t p = t.find_last_of("/\\");
    return p == std::string::npos ? t : t.substr(p + 1);
}

inline void REPLACETABSWITHSPACES(std::string& s) {
    for (char& c : s)
        if (c == '\t') c = ' ';
}

inline void REPLACECOMMASWITHUNDERSCORES(std::string& s, int& count) {
    for (char& c : s)
        if (c == ',') { c = '_'; ++count; }
}

inline void REPLACECOMMASWITHSPACES(std::string& s, int& count) {
    for (char& c : s)
        if (c == ',') { c = ' '; ++count; }
}

inline void REPLACEMULTISPACESWITHONESPACE(std::string& s) {
    std::string r;
    r.reserve(s.size());
    for (char c : s)
        if (!(c == ' ' && !r.empty() && r.back() == ' ')) r.push_back(c);
    s.swap(r);
}

// Every blank before the last non-blank character becomes a comma.
inline void REPLACESPACESWITHCOMMAS(std::string& s) {
    const std::size_t L = rtrim(s).size();
    for (std::size_t i = 0; i < L; ++i)
        if (s[i] == ' ') s[i] = ',';
}

inline int COUNTCHARINSTRING(std::string_view s, char c) {
    const std::string t = rtrim(s);
    int n = 0;
    for (char x : t) n += (x == c);
    return n;
}

// The one fatal exit of the converters: a blank item, "Stopped on error", a blank item.
[[noreturn]] inline void STOPONERROR(common::IoContext& ctx) {
    common::fatalStop(ctx, {"  ", " Stopped on error", "  "});
}

}  // namespace pelgrin::tem_file::txt

namespace pelgrin::tem_file::txt {

// First number of a text read in free format: status 0 on success, below 0 for a text
// without a value, above 0 for a first value that is not a number.
inline void CHAR2REALSCALAR(std::string_view text, double& value, int& status) {
    const common::fio::Status st = common::fio::listRead(text, value);
    status = st == common::fio::Ok ? 0 : (st == common::fio::End ? -1 : int(st));
}

inline std::string TOLOWERCASE(std::string_view s) {
    std::string r = rtrim(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return r;
}

}  // namespace pelgrin::tem_file::txt
