#pragma once
// File names taken apart and built, and the date and time stamps. Both "/" and "\"
// separate folders; the last separator of either kind ends the folder part, and an
// extension is what follows the last full stop of the name (a full stop in a folder
// name never counts).
#include <ctime>
#include <string>
#include <string_view>

namespace common::text {

// Folder part with its final separator, leading blanks dropped; empty without one.
std::string GETPATH(std::string_view FILE);

// Name after the last separator up to the last non-blank character, as it stands
// (leading blanks of a name without folder part stay). With strip_extension the name
// ends before its last full stop, and is empty when it has none or begins with its
// only one.
std::string GETFILENAME(std::string_view FILE, bool strip_extension = false);

// Folder part, base name (up to the last full stop of the name; empty when the name
// has none) and suffix, each left-adjusted and trimmed, joined: C:\DATA\LINE1.TEM with
// "_MOM.XYZ" gives C:\DATA\LINE1_MOM.XYZ.
std::string GETOUTFILE(std::string_view FILE, std::string_view suffix);

// The current local date as CCYY/MM/DD and time as hh:mm:ss.
std::string DATESTAMP();
std::string TIMESTAMP();
// The same forms of a given calendar time.
std::string DATESTAMP(const std::tm& when);
std::string TIMESTAMP(const std::tm& when);

}  // namespace common::text
