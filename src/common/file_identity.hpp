#pragma once
// Whether two names denote one file, so that no program writes over one of its inputs.
#include <string>

namespace common {

// True when a and b name the same file: the same existing file (through links and
// relative folders), or, when either does not exist yet, the same absolute path once
// "." and ".." and links of the existing folders are resolved. An empty name names nothing.
bool same_file(const std::string& a, const std::string& b);

}  // namespace common
