#pragma once
// Console lines of the converters written in list form: a text item is preceded by the
// one blank of list output; an empty line carries nothing.
#include <string>
#include <string_view>
#include <vector>

#include "common/fortran_io/free_form.hpp"
#include "common/io_context.hpp"

namespace common::text {

// " " + text, or "" for an empty text (an empty line).
inline std::string listText(std::string_view text) {
    if (text.empty()) return std::string();
    std::string s(" ");
    s += text;
    return s;
}

inline void say(common::IoContext& ctx, std::string_view text) { ctx.console.line(listText(text)); }

// A free-form line without its leading blank, for say(), sayAll() and stopWith(), which
// add the blank back.
template <class... T>
std::string freeText(const T&... items) {
    return common::fio::freeLine(items...).substr(1);
}

// Several lines in order; "" gives an empty line.
inline void sayAll(common::IoContext& ctx, const std::vector<std::string>& lines) {
    for (const auto& l : lines) say(ctx, l);
}

// Prints the lines of an error block, then takes the converters' one fatal exit.
[[noreturn]] void stopWith(common::IoContext& ctx, const std::vector<std::string>& lines);

}  // namespace common::text
