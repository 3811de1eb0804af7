/*
 * Splits file names into folder, name and extension with the backwards text search, and formats
 * local date and time stamps. The folder part ends at whichever separator, slash or backslash,
 * lies later. Search positions count from 1, so that position is also the folder part's length,
 * separator included.
 */
#include "common/text/file_names.hpp"

#include <cstdio>

#include "common/text/search.hpp"
#include "common/text/text_basics.hpp"

namespace common::text {

namespace {

// Position of the last folder separator of either kind within the trimmed text, 0 when none.
int last_separator(std::string_view s) {
    const int back = SEARCHSTR(s, "\\", true);
    const int slash = SEARCHSTR(s, "/", true);
    return back > slash ? back : slash;
}

std::tm local_now() {
    const std::time_t t = std::time(nullptr);
    std::tm when{};
    // localtime_r fills this local struct instead of a shared static one.
    localtime_r(&t, &when);
    return when;
}

}  // namespace

std::string GETPATH(std::string_view FILE) {
    const int n = last_separator(FILE);
    return std::string(trim_right(trim_left(FILE.substr(0, std::size_t(n)))));
}

std::string GETFILENAME(std::string_view FILE, bool strip_extension) {
    const std::size_t p = std::size_t(last_separator(FILE));
    const std::size_t L = trimmed_length(FILE);
    // p is the 1-based position of the separator, which as a 0-based index is the name's first
    // character. "C:/A/F.TXT" gives p 5 and the name "F.TXT".
    std::string name(L > p ? FILE.substr(p, L - p) : std::string_view());
    if (strip_extension) {
        const int d = STRSEARCH(name, ".", true);
        // d is the 1-based position of the last full stop. "F.TXT" gives d 2 and "F". A d of 1 (a
        // leading stop) or 0 (no stop) gives an empty name.
        name = d >= 2 ? name.substr(0, std::size_t(d - 1)) : std::string();
    }
    return name;
}

std::string GETOUTFILE(std::string_view FILE, std::string_view suffix) {
    const int p = last_separator(FILE);
    const int q = SEARCHSTR(FILE, ".", true);
    const std::string_view folder = FILE.substr(0, std::size_t(p));
    // q - 1 is the stop's 0-based position. A base exists only when that stop lies after the
    // folder part, so a stop only in a folder name gives an empty base.
    const std::string_view base = q - 1 > p ? FILE.substr(std::size_t(p), std::size_t(q - 1 - p)) : std::string_view();
    std::string out(trim_right(trim_left(folder)));
    out += trim_right(trim_left(base));
    out += trim_right(trim_left(suffix));
    return out;
}

std::string DATESTAMP(const std::tm& when) {
    char buf[32];
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", when.tm_year + 1900, when.tm_mon + 1, when.tm_mday);
    return buf;
}

std::string TIMESTAMP(const std::tm& when) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", when.tm_hour, when.tm_min, when.tm_sec);
    return buf;
}

std::string DATESTAMP() { return DATESTAMP(local_now()); }
std::string TIMESTAMP() { return TIMESTAMP(local_now()); }

}  // namespace common::text
