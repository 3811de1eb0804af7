/*
 * Turns finite, non-negative doubles into locale-free decimal text with std::to_chars: fixed
 * notation, the bare digits and exponent of scientific notation, and unsigned integer digits.
 */
#include "common/fortran_io/numeric_text.hpp"

#include <charconv>
#include <cstdint>
#include <cstdio>

namespace common::fio::detail {

void appendFixed(std::string& out, double ax, int d) {
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, ax, std::chars_format::fixed, d);
    if (r.ec == std::errc()) {
        out.append(buf, std::size_t(r.ptr - buf));
        return;
    }
    // Very many decimals: the same text from printf into a big enough buffer.
    int n = std::snprintf(nullptr, 0, "%.*f", d, ax);
    std::size_t at = out.size();
    // One byte more than the text makes room for the NUL that snprintf writes, and the resize
    // after the call drops that byte.
    out.resize(at + std::size_t(n) + 1);
    std::snprintf(out.data() + at, std::size_t(n) + 1, "%.*f", d, ax);
    out.resize(at + std::size_t(n));
}

int scientificDigits(std::string& digits, double ax, int prec) {
    char small[128];
    std::string big;
    char* b = small;
    char* e = small + sizeof small;
    // Above 100 digits the mantissa could overrun 128 bytes, so a buffer of prec+32 bytes is used
    // instead.
    if (prec > 100) {
        big.resize(std::size_t(prec) + 32);
        b = big.data();
        e = b + big.size();
    }
    auto r = std::to_chars(b, e, ax, std::chars_format::scientific, prec);
    const char* p = b;
    for (; p < r.ptr && *p != 'e'; ++p)
        if (*p != '.') digits += *p;
    int ex = 0;
    // from_chars rejects a leading '+', so it is skipped: 1234.0 at prec 3 gives 1.234e+03, digits
    // 1234 and exponent 3.
    if (p < r.ptr) std::from_chars(p + (p[1] == '+' ? 2 : 1), r.ptr, ex);
    return ex;
}

void appendDigits(std::string& out, uint64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, std::size_t(r.ptr - buf));
}

}  // namespace common::fio::detail
