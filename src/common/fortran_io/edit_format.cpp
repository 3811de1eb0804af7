#include "common/fortran_io/edit_format.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "common/fortran_io/edit_list.hpp"
#include "common/fortran_io/numeric_text.hpp"

namespace common::fio {
namespace detail {

Scalar ItemCursor::next() {
    const OutItem& o = it_[k_];
    Scalar s{};
    std::size_t e = 0;
    if (o.isArray) {
        e = e_++;
    } else {
        ++k_;
    }
    auto text = [&](std::string_view v) { s.kind = Scalar::Text; s.s = v; };
    auto sint = [&](int64_t v) { s.kind = Scalar::Int; s.i = v; };
    auto uint = [&](uint64_t v) { s.kind = Scalar::UInt; s.u = v; };
    switch (o.kind) {
        case Elem::I8: sint(o.isArray ? static_cast<const int8_t*>(o.data)[e] : o.i); break;
        case Elem::I16: sint(o.isArray ? static_cast<const int16_t*>(o.data)[e] : o.i); break;
        case Elem::I32: sint(o.isArray ? static_cast<const int32_t*>(o.data)[e] : o.i); break;
        case Elem::I64: sint(o.isArray ? static_cast<const int64_t*>(o.data)[e] : o.i); break;
        case Elem::U8: sint(o.isArray ? static_cast<const uint8_t*>(o.data)[e] : o.i); break;
        case Elem::U16: sint(o.isArray ? static_cast<const uint16_t*>(o.data)[e] : o.i); break;
        case Elem::U32: sint(o.isArray ? static_cast<const uint32_t*>(o.data)[e] : o.i); break;
        case Elem::U64: uint(o.isArray ? static_cast<const uint64_t*>(o.data)[e] : o.u); break;
        case Elem::F64:
        case Elem::F64ReadBack:
            s.kind = Scalar::Real;
            s.x = o.isArray ? static_cast<const double*>(o.data)[e] : o.x;
            s.readBack = o.kind == Elem::F64ReadBack;
            break;
        case Elem::F32:
            s.kind = Scalar::Single;
            s.x = o.isArray ? double(static_cast<const float*>(o.data)[e]) : o.x;
            break;
        case Elem::Str: text(o.isArray ? std::string_view(static_cast<const std::string*>(o.data)[e]) : o.s); break;
        case Elem::View: text(o.isArray ? static_cast<const std::string_view*>(o.data)[e] : o.s); break;
        case Elem::CStr: text(o.isArray ? std::string_view(static_cast<const char* const*>(o.data)[e]) : o.s); break;
    }
    return s;
}

namespace {

// ---------------------------------------------------------------- fields

// The sign and digits of a number as they stand, and the same without the optional
// leading zero of "0." (the tight form). The field is right-aligned in w.
struct Field {
    std::string text;  // natural form
    std::size_t optionalZero = std::string::npos;  // index of a droppable '0'
};

void appendExponent(std::string& s, int e, char letter) {
    int a = e < 0 ? -e : e;
    if (a <= 99) {
        s += letter;
        s += e < 0 ? '-' : '+';
        s += char('0' + a / 10);
        s += char('0' + a % 10);
    } else {
        s += e < 0 ? '-' : '+';
        s += char('0' + a / 100);
        s += char('0' + a / 10 % 10);
        s += char('0' + a % 10);
    }
}

// NaN and infinities: NaN; Infinity or Inf with its sign, the longest that fits.
void nonFinite(Field& f, double x, int w) {
    if (std::isnan(x)) {
        f.text = "NaN";
    } else if (x > 0) {
        f.text = (w < 0 || w >= 8) ? "Infinity" : "Inf";
    } else {
        f.text = (w < 0 || w >= 9) ? "-Infinity" : "-Inf";
    }
}

void fieldF(Field& f, double x, int w, int d) {
    f.text.clear();
    f.optionalZero = std::string::npos;
    if (!std::isfinite(x)) return nonFinite(f, x, w);
    if (std::signbit(x)) f.text += '-';
    std::size_t at = f.text.size();
    appendFixed(f.text, std::fabs(x), d);
    if (d == 0) f.text += '.';
    else if (f.text[at] == '0') f.optionalZero = at;
}

void fieldE(Field& f, double x, int d, char letter, bool scientific) {
    f.text.clear();
    f.optionalZero = std::string::npos;
    if (!std::isfinite(x)) return nonFinite(f, x, -1);
    if (std::signbit(x)) f.text += '-';
    double ax = std::fabs(x);
    thread_local std::string digits;
    digits.clear();
    if (scientific) {
        int p = ax == 0 ? 0 : scientificDigits(digits, ax, d);
        if (ax == 0) digits.assign(std::size_t(d) + 1, '0');
        f.text += digits[0];
        f.text += '.';
        f.text.append(digits, 1);
        appendExponent(f.text, p, letter);
    } else {
        int e = 0;
        if (ax == 0) digits.assign(std::size_t(d), '0');
        else e = scientificDigits(digits, ax, d - 1) + 1;
        f.optionalZero = f.text.size();
        f.text += "0.";
        f.text += digits;
        appendExponent(f.text, e, letter);
    }
}

void fieldI(Field& f, const Scalar& v, int m) {
    f.text.clear();
    f.optionalZero = std::string::npos;
    uint64_t mag;
    if (v.kind == Scalar::UInt) {
        mag = v.u;
    } else {
        if (v.i < 0) f.text += '-';
        mag = v.i < 0 ? uint64_t(0) - uint64_t(v.i) : uint64_t(v.i);
    }
    if (m == 0 && mag == 0) return;  // Iw.0 of zero: all blanks
    thread_local std::string digits;
    digits.clear();
    appendDigits(digits, mag);
    if (m > 0 && int(digits.size()) < m) f.text.append(std::size_t(m) - digits.size(), '0');
    f.text += digits;
}

// ---------------------------------------------------------------- execution

class Writer {
public:
    Writer(std::string& out, std::vector<std::size_t>* ends, Overflow mode)
        : out_(out), ends_(ends), mode_(mode), recStart_(out.size()) {}

    void text(std::string_view s) {
        if (pendingX_ > 0) {
            out_.append(std::size_t(pendingX_), ' ');
            pendingX_ = 0;
        }
        out_.append(s);
    }
    void skip(int n) { pendingX_ += n; }
    void endRecord() {
        pendingX_ = 0;
        out_ += '\n';
        if (ends_) ends_->push_back(out_.size());
        recStart_ = out_.size();
    }

    // A data item: the field right-aligned in w (w < 0: as it stands).
    void field(const Field& f, int w, bool numeric) {
        std::size_t len = f.text.size();
        if (len == 0 && w <= 0) {
            text({});  // an empty item still places the blanks of a pending nX
            return;
        }
        if (w < 0 || int(len) <= w) {
            separate(w < 0 || int(len) == w ? f.text[0] : ' ');
            if (w > int(len)) pad(std::size_t(w) - len);
            text(f.text);
            return;
        }
        if (numeric && f.optionalZero != std::string::npos && int(len) - 1 <= w) {
            separate(int(len) - 1 == w ? f.text[0] == '0' ? '.' : f.text[0] : ' ');
            if (w > int(len) - 1) pad(std::size_t(w) - (len - 1));
            text(std::string_view(f.text).substr(0, f.optionalZero));
            out_.append(f.text, f.optionalZero + 1);
            return;
        }
        // Too wide for the field.
        if (!numeric) {  // Aw keeps its leftmost w characters
            if (mode_ == Overflow::Separate) {
                separate(f.text[0]);
                text(f.text);
            } else {
                text(std::string_view(f.text).substr(0, std::size_t(w)));
            }
            return;
        }
        switch (mode_) {
            case Overflow::Asterisks:
                pad(0);
                out_.append(std::size_t(w), '*');
                break;
            case Overflow::Widen:
                // The narrowest field that holds the value, after one blank.
                text(" ");
                text(f.text);
                break;
            case Overflow::Separate:
                separate(f.text[0]);
                text(f.text);
                break;
        }
    }

private:
    void pad(std::size_t n) {
        if (pendingX_ > 0) {
            out_.append(std::size_t(pendingX_), ' ');
            pendingX_ = 0;
        }
        out_.append(n, ' ');
    }
    // Working files keep a blank between items: one is added when the item's first
    // character would touch a non-blank.
    void separate(char first) {
        if (mode_ != Overflow::Separate || pendingX_ > 0 || first == ' ') return;
        if (out_.size() > recStart_ && out_.back() != ' ') out_ += ' ';
    }

    std::string& out_;
    std::vector<std::size_t>* ends_;
    Overflow mode_;
    std::size_t recStart_;
    int pendingX_ = 0;
};

[[noreturn]] void itemMismatch(std::string_view editList, const char* what) {
    throw FormatError("edit list \"" + std::string(editList) + "\": " + what);
}

void writeItem(Writer& wr, const Node& n, const Scalar& v, std::string_view editList) {
    thread_local Field f;
    switch (n.kind) {
        case K::A:
            if (v.kind != Scalar::Text) itemMismatch(editList, "A needs a text item");
            f.text.assign(v.s);
            f.optionalZero = std::string::npos;
            wr.field(f, n.w, false);
            return;
        case K::I:
            if (v.kind != Scalar::Int && v.kind != Scalar::UInt) itemMismatch(editList, "I needs an integer item");
            fieldI(f, v, n.m);
            wr.field(f, n.w == 0 ? -1 : n.w, true);
            return;
        default: break;
    }
    double x;
    switch (v.kind) {
        case Scalar::Real:
        case Scalar::Single: x = v.x; break;
        case Scalar::Int: x = double(v.i); break;
        case Scalar::UInt: x = double(v.u); break;
        default: itemMismatch(editList, "a real edit descriptor needs a number");
    }
    if (n.kind == K::F) {
        fieldF(f, x, n.w, n.d);
        // F0.d is the minimal width: without the optional zero of "0.".
        if (n.w == 0 && f.optionalZero != std::string::npos) {
            f.text.erase(f.optionalZero, 1);
            f.optionalZero = std::string::npos;
        }
    } else {
        fieldE(f, x, n.d, n.kind == K::D ? 'D' : 'E', n.kind == K::ES);
    }
    if (!std::isfinite(x) && n.kind != K::F && n.w >= 0 && !std::isnan(x)) {
        // Infinity when it fits, else Inf.
        if (int(f.text.size()) > n.w) nonFinite(f, x, 0);
    }
    wr.field(f, n.w == 0 ? -1 : n.w, true);
}

}  // namespace

void formatInto(std::string& out, std::vector<std::size_t>* ends, Overflow mode, std::string_view editList,
                const OutItem* items, std::size_t count) {
    const Format& f = lookupEditList(editList);
    ItemCursor cur(items, count);
    Writer wr(out, ends, mode);
    struct Frame {
        std::size_t open;
        int left;
    };
    Frame stack[64];
    int depth = 0;
    std::size_t pc = 0;
    bool dataSinceReversion = false;
    const std::size_t end = f.nodes.size();
    for (;;) {
        if (pc == end) {
            // The final ')': with items left the record ends and the list reverts.
            if (!cur.more()) break;
            if (!dataSinceReversion) itemMismatch(editList, "items left but no data edit descriptor");
            wr.endRecord();
            pc = f.reversion;
            dataSinceReversion = false;
            continue;
        }
        const Node& n = f.nodes[pc];
        switch (n.kind) {
            case K::Open:
                if (depth == 64) itemMismatch(editList, "groups nested too deep");
                stack[depth++] = Frame{pc, n.rep};
                ++pc;
                break;
            case K::Close:
                if (--stack[depth - 1].left > 0) {
                    pc = stack[depth - 1].open + 1;
                } else {
                    --depth;
                    ++pc;
                }
                break;
            case K::Lit: wr.text(std::string_view(f.lits).substr(n.lit, n.litLen)); ++pc; break;
            case K::X: wr.skip(n.rep); ++pc; break;
            case K::Slash:
                for (int k = 0; k < n.rep; ++k) wr.endRecord();
                ++pc;
                break;
            default:
                for (int k = 0; k < n.rep; ++k) {
                    // Output stops at the first data descriptor that finds no item.
                    if (!cur.more()) {
                        wr.endRecord();
                        return;
                    }
                    writeItem(wr, n, cur.next(), editList);
                    dataSinceReversion = true;
                }
                ++pc;
                break;
        }
    }
    wr.endRecord();
}

std::vector<std::string> splitRecords(const std::string& out, const std::vector<std::size_t>& ends) {
    std::vector<std::string> r;
    r.reserve(ends.size());
    std::size_t a = 0;
    for (std::size_t e : ends) {
        r.emplace_back(out, a, e - 1 - a);
        a = e;
    }
    return r;
}

}  // namespace detail

namespace {

// The d significant digits of ax > 0 rounded as printf rounds them (the exact binary value
// to the nearest, ties to even) and the exponent e that makes them "0.ddd" x 10^e, by exact
// integer arithmetic: ax = M 2^E with M < 2^53, and ax 10^s (s = d - 1 - k for 10^k <= ax <
// 10^(k+1)) is M 5^s 2^(E+s) or M 2^(E-t) / 5^t (t = -s), whose integer part and remainder
// 128-bit integers hold for |s| <= 27 and d <= 15. False outside that range (the caller then
// rounds through the library).
bool exact_rounded(double ax, int d, char* digits, int& e) {
    using u128 = unsigned __int128;
    static constexpr uint64_t pow10[] = {1ull,
                                         10ull,
                                         100ull,
                                         1000ull,
                                         10000ull,
                                         100000ull,
                                         1000000ull,
                                         10000000ull,
                                         100000000ull,
                                         1000000000ull,
                                         10000000000ull,
                                         100000000000ull,
                                         1000000000000ull,
                                         10000000000000ull,
                                         100000000000000ull,
                                         1000000000000000ull};
    static constexpr auto pow5 = [] {
        std::array<uint64_t, 28> p{};
        p[0] = 1;
        for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 5;
        return p;
    }();
    if (d > 15 || !(ax >= std::numeric_limits<double>::min())) return false;
    // ax = M 2^E: the significand with its hidden bit, and the exponent of its last bit.
    const uint64_t bits = std::bit_cast<uint64_t>(ax);
    const uint64_t M = (bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1) << 52);
    const int E = int(bits >> 52) - 1075;
    const uint64_t pow10d = pow10[d];
    // k = floor(log10 ax), first estimated from the binary exponent (78913 / 2^18 ~ log10 2),
    // then corrected by the integer part found below.
    int k = ((E + 52) * 78913) >> 18;
    static constexpr double tens[] = {1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (k >= 0 && k < 22 && ax >= tens[k]) ++k;  // the estimate is often one low
    for (int attempt = 0; attempt < 4; ++attempt) {
        const int s = d - 1 - k;
        if (s > 27 || s < -27) return false;
        u128 T = 0;       // integer part of ax 10^s
        bool up = false;  // rounding adds one
        if (s >= 0) {
            const u128 P = u128(M) * pow5[std::size_t(s)];
            const int sh = E + s;
            if (sh >= 0) {
                if (sh > 60) return false;
                T = P << sh;
            } else {
                if (-sh > 120) return false;
                T = P >> -sh;
                const u128 rem = P & ((u128(1) << -sh) - 1), half = u128(1) << (-sh - 1);
                up = rem > half || (rem == half && (T & 1));
            }
        } else {
            const int t = -s;
            const u128 D = pow5[std::size_t(t)];
            const int sh = E - t;
            u128 num, den;
            if (sh >= 0) {
                if (sh > 70) return false;
                num = u128(M) << sh;
                den = D;
            } else {
                if (-sh > 60) return false;
                num = M;
                den = D << -sh;
            }
            T = num / den;
            const u128 rem2 = (num % den) * 2;
            up = rem2 > den || (rem2 == den && (T & 1));
        }
        if (T >= pow10d) {  // ax >= 10^(k+1): one more digit before the point
            ++k;
            continue;
        }
        if (T < pow10d / 10) {  // ax < 10^k
            --k;
            continue;
        }
        uint64_t R = uint64_t(T) + (up ? 1 : 0);
        e = k + 1;
        if (R == pow10d) {  // rounded up to the next power of ten
            R /= 10;
            ++e;
        }
        std::to_chars(digits, digits + d, R);  // exactly d digits: 10^(d-1) <= R < 10^d
        return true;
    }
    return false;
}

}  // namespace

void appendEField(std::string& out, double x, int w, int d) {
    // The common case written at once: "0." and the d digits of printf("%.*e", d - 1, |x|)
    // with the exponent one higher, as "E+dd" or, beyond 99, "+ddd".
    if (std::isfinite(x) && d >= 1 && d <= 40 && w >= d + 7) {
        char buf[80];
        const double ax = std::fabs(x);
        char digits[48];
        int n = 0, e = 0;
        // The digits and decimal exponent of a scientific form written by to_chars.
        auto scan = [&](const char* p, const char* end) {
            n = 0;
            for (; p < end && *p != 'e'; ++p)
                if (*p != '.') digits[n++] = *p;
            const bool minus = p[1] == '-';
            e = 0;
            for (p += 2; p < end; ++p) e = e * 10 + (*p - '0');
            e = (minus ? -e : e) + 1;
        };
        if (ax == 0.0) {
            for (; n < d; ++n) digits[n] = '0';
        } else if (!exact_rounded(ax, d, digits, e)) {
            const auto r = std::to_chars(buf, buf + sizeof buf, ax, std::chars_format::scientific, d - 1);
            scan(buf, r.ptr);
        }
        char field[64];
        char* o = field;
        if (std::signbit(x)) *o++ = '-';
        *o++ = '0';
        *o++ = '.';
        for (int k = 0; k < d; ++k) *o++ = digits[k];
        const int a = e < 0 ? -e : e;
        if (a <= 99) {
            *o++ = 'E';
            *o++ = e < 0 ? '-' : '+';
        } else {
            *o++ = e < 0 ? '-' : '+';
            *o++ = char('0' + a / 100);
        }
        *o++ = char('0' + a / 10 % 10);
        *o++ = char('0' + a % 10);
        const std::size_t len = std::size_t(o - field);
        out.append(std::size_t(w) - len, ' ');
        out.append(field, len);
        return;
    }
    thread_local detail::Field f;
    detail::fieldE(f, x, d, 'E', false);
    if (w < int(f.text.size())) {  // never when w >= d + 7: the edit list decides
        out += formatLine(Overflow::Separate, "(E" + std::to_string(w) + "." + std::to_string(d) + ")", x);
        return;
    }
    out.append(std::size_t(w) - f.text.size(), ' ');
    out += f.text;
}

}  // namespace common::fio
