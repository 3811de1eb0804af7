/*
 * Turns typed file names into usable ones: backslashes become slashes, and relative names are
 * joined to a folder.
 */
#include "pelgrin/driver/paths.hpp"

namespace pelgrin::driver {

std::string native_path(std::string_view name) {
    std::string s(name);
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

std::string absolute_path(std::string_view name, std::string_view folder) {
    // A leading separator of either kind marks the name absolute.
    if (!name.empty() && (name.front() == '/' || name.front() == '\\')) return std::string(name);
    std::string s(folder);
    if (!s.empty() && s.back() != '/' && s.back() != '\\') s += '/';
    s += name;
    return s;
}

}  // namespace pelgrin::driver
