#pragma once
// File names as the user types them (either "/" or "\" separating folders) turned into
// names the file system takes.
#include <string>
#include <string_view>

namespace pelgrin::driver {

// The name with every "\" turned into "/".
std::string native_path(std::string_view name);

// The name made absolute against folder when it is relative (folder given without or
// with a final separator). An absolute name is returned as it stands.
std::string absolute_path(std::string_view name, std::string_view folder);

}  // namespace pelgrin::driver
