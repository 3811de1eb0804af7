#pragma once
// Letter case of plain ASCII text. The result has the argument's trimmed length;
// only a-z (codes 97-122) or A-Z (65-90) change, everything else (leading blanks,
// digits, bytes of accented letters) is copied as it stands.
#include <string>
#include <string_view>

namespace common::text {

std::string TOUPPERCASE(std::string_view STRING);
std::string TOLOWERCASE(std::string_view STRING);

}  // namespace common::text
