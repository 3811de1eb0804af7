/*
 * Formats free-form records: free_record takes the items in order, puts a blank before each one
 * except the first and a text item that follows text, right-aligns integers in 11 characters and
 * hands doubles to free_real, which picks fixed or exponent form from the decimal exponent.
 */
#include "kalvor/forward/log_records.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kalvor::forward {

namespace {

// A double with 15 significant digits: fixed form for decimal exponents -1..14 (with a blank
// exponent slot of 5), otherwise m.mmm...E+ddd, both right-aligned in 23 characters.
std::string free_real(double x) {
    constexpr int d = 15, width = d + 8, expSlot = 5;
    char buf[64];
    if (std::isnan(x) || std::isinf(x)) {
        std::snprintf(buf, sizeof buf, "%*s", width, std::isnan(x) ? "NaN" : (x > 0 ? "Infinity" : "-Infinity"));
        return buf;
    }
    int p = 0;
    if (x != 0.0) {
        std::snprintf(buf, sizeof buf, "%.*e", d - 1, std::fabs(x));
        // p is the decimal exponent after rounding to 15 digits: 123.4 prints
        // 1.23400000000000e+02, so p = 2.
        p = std::atoi(std::strchr(buf, 'e') + 1);
    }
    if (x == 0.0 || (p >= -1 && p <= d - 1)) {
        char num[64];
        // d - 1 - p decimals keep 15 significant digits; p = 14 gives %.0f, which prints no point,
        // hence the next line.
        std::snprintf(num, sizeof num, "%.*f", d - 1 - p, std::fabs(x));
        std::string s = num;
        if (s.find('.') == std::string::npos) s += '.';
        // signbit also keeps the sign of -0.0.
        if (std::signbit(x)) s = "-" + s;
        std::snprintf(buf, sizeof buf, "%*s%*s", width - expSlot, s.c_str(), expSlot, "");
        return buf;
    }
    std::snprintf(buf, sizeof buf, "%.*e", d - 1, x);
    std::string s = buf;
    const auto e = s.find('e');
    const int ex = std::atoi(s.c_str() + e + 1);
    char tail[16];
    // At least three exponent digits: 1e20 becomes E+020.
    std::snprintf(tail, sizeof tail, "E%c%03d", ex < 0 ? '-' : '+', std::abs(ex));
    s = s.substr(0, e) + tail;
    std::snprintf(buf, sizeof buf, "%*s", width, s.c_str());
    return buf;
}

}  // namespace

std::string free_record(std::initializer_list<FreeItem> items) {
    std::string line = " ";
    bool first = true, prevText = false;
    for (const auto& item : items) {
        const bool text = std::holds_alternative<std::string_view>(item);
        // The first item has only the record's leading blank before it.
        if (!first && !(text && prevText)) line += ' ';
        if (text) {
            line += std::get<std::string_view>(item);
        } else if (std::holds_alternative<int>(item)) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%11d", std::get<int>(item));
            line += buf;
        } else {
            line += free_real(std::get<double>(item));
        }
        first = false;
        prevText = text;
    }
    return line;
}

}  // namespace kalvor::forward
