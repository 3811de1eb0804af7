#include "common/fortran_io/free_form.hpp"

#include <cmath>

#include "common/fortran_io/numeric_text.hpp"

namespace common::fio {
namespace detail {

namespace {

// A real with d significant digits in a field of d+8 (double) or d+7 (float)
// characters: fixed notation with an empty exponent slot while the decimal exponent
// p of the rounded value is in [-1, d-1], else m.mmmE+eee (3 exponent digits for
// double, 2 for float).
void appendReal(std::string& out, double x, int d, bool single) {
    const int width = single ? d + 7 : d + 8;
    const int slot = single ? 4 : 5;
    thread_local std::string body, digits;
    body.clear();
    if (std::isnan(x)) {
        body = "NaN";
    } else if (std::isinf(x)) {
        body = x > 0 ? "Infinity" : "-Infinity";
    } else {
        double ax = std::fabs(x);
        digits.clear();
        int p = ax == 0 ? 0 : scientificDigits(digits, ax, d - 1);
        if (std::signbit(x)) body += '-';
        if (p >= -1 && p <= d - 1) {
            appendFixed(body, ax, d - 1 - p);
            if (d - 1 - p == 0) body += '.';
            if (int(body.size()) < width - slot) out.append(std::size_t(width - slot) - body.size(), ' ');
            out += body;
            out.append(std::size_t(slot), ' ');
            return;
        }
        body += digits[0];
        body += '.';
        body.append(digits, 1);
        body += 'E';
        body += p < 0 ? '-' : '+';
        int a = p < 0 ? -p : p;
        char e[4] = {char('0' + a / 100), char('0' + a / 10 % 10), char('0' + a % 10), 0};
        body += single ? e + 1 : e;
    }
    if (int(body.size()) < width) out.append(std::size_t(width) - body.size(), ' ');
    out += body;
}

void appendInt(std::string& out, bool neg, uint64_t mag) {
    thread_local std::string t;
    t.clear();
    if (neg) t += '-';
    appendDigits(t, mag);
    if (t.size() < 11) out.append(11 - t.size(), ' ');
    out += t;
}

}  // namespace

std::string freeLineOf(const OutItem* items, std::size_t count) {
    std::string out;
    freeLineInto(out, items, count);
    return out;
}

void freeLineInto(std::string& out, const OutItem* items, std::size_t count) {
    out.assign(1, ' ');
    ItemCursor cur(items, count);
    enum { None, Text, Number } last = None;
    while (cur.more()) {
        Scalar v = cur.next();
        if (v.kind == Scalar::Text) {
            // Text items abut each other; after a number they are separated by a blank.
            if (last == Number) out += ' ';
            out += v.s;
            last = Text;
            continue;
        }
        if (last != None) out += ' ';
        last = Number;
        switch (v.kind) {
            case Scalar::Int: appendInt(out, v.i < 0, v.i < 0 ? uint64_t(0) - uint64_t(v.i) : uint64_t(v.i)); break;
            case Scalar::UInt: appendInt(out, false, v.u); break;
            case Scalar::Real: appendReal(out, v.x, v.readBack ? 17 : 15, false); break;
            case Scalar::Single: appendReal(out, v.x, 8, true); break;
            default: break;
        }
    }
}

}  // namespace detail
}  // namespace common::fio
