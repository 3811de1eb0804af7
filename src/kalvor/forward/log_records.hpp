#pragma once
// Free-form ("list") log and console records of the forward routines: one leading blank, text
// items as they stand (two text items abut), integers right-aligned in 11 characters after
// their separator, doubles with 15 significant digits in a G-like field of 23.
#include <string>
#include <string_view>
#include <variant>
#include <initializer_list>

namespace kalvor::forward {

using FreeItem = std::variant<std::string_view, int, double>;

std::string free_record(std::initializer_list<FreeItem> items);

}  // namespace kalvor::forward
