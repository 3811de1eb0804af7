#include "common/fortran_io/list_reader.hpp"

#include <charconv>
#include <cstdint>
#include <cstring>

#include "common/fortran_io/number_parse.hpp"

namespace common::fio {

namespace {
inline bool isBlank(char c) { return c == ' ' || c == '\t'; }
inline bool endsWord(char c) { return c == ' ' || c == '\t' || c == ',' || c == '/'; }
}  // namespace

Status ListReader::begin() {
    if (!src_) return Ok;
    if (src_->atEndFlag()) return AfterEnd;
    if (!loadNext()) return End;
    return Ok;
}

bool ListReader::loadNext() {
    if (!src_) return false;
    std::string_view r;
    if (!src_->peekRecord(r)) {
        src_->setEndFlag();
        return false;
    }
    src_->advance();
    rec_ = r;
    pos_ = 0;
    return true;
}

// After a value: blanks, then at most one comma belong to its separator.
void ListReader::afterValue() {
    while (pos_ < rec_.size() && isBlank(rec_[pos_])) ++pos_;
    afterComma_ = pos_ < rec_.size() && rec_[pos_] == ',';
    if (afterComma_) ++pos_;
    atStart_ = false;
}

ListReader::Tok ListReader::next(std::string_view& value, bool& quoted) {
    if (repeatLeft_ > 0) {
        --repeatLeft_;
        value = repeatValue_;
        quoted = repeatQuoted_;
        return repeatNull_ ? Tok::Null : Tok::Value;
    }
    for (;;) {
        while (pos_ < rec_.size() && isBlank(rec_[pos_])) ++pos_;
        if (pos_ >= rec_.size()) {
            // End of record: a file read goes on with the next record, a text does not.
            if (!loadNext()) return Tok::End;
            continue;
        }
        char c = rec_[pos_];
        if (c == ',') {
            // Two commas, or a comma opening the statement, enclose a null value.
            ++pos_;
            if (atStart_ || afterComma_) {
                atStart_ = false;
                afterComma_ = true;
                return Tok::Null;
            }
            afterComma_ = true;
            continue;
        }
        if (c == '/') {
            stopped_ = true;
            return Tok::Slash;
        }
        break;
    }
    // A repeat count r* (digits then '*', r > 0; "0*" is left in the value, a bad value).
    int repeat = 0;
    {
        std::size_t i = pos_;
        long r = 0;
        while (i < rec_.size() && rec_[i] >= '0' && rec_[i] <= '9' && r < 100000000) r = r * 10 + (rec_[i++] - '0');
        if (i > pos_ && r > 0 && i < rec_.size() && rec_[i] == '*') {
            repeat = int(r);
            pos_ = i + 1;
        }
    }
    quoted = false;
    if (pos_ < rec_.size() && (rec_[pos_] == '\'' || rec_[pos_] == '"')) {
        char q = rec_[pos_++];
        scratch_.clear();
        while (pos_ < rec_.size()) {
            char ch = rec_[pos_++];
            if (ch == q) {
                if (pos_ < rec_.size() && rec_[pos_] == q) {
                    scratch_ += q;
                    ++pos_;
                    continue;
                }
                break;
            }
            scratch_ += ch;
        }
        value = scratch_;
        quoted = true;
    } else {
        std::size_t a = pos_;
        while (pos_ < rec_.size() && !endsWord(rec_[pos_])) ++pos_;
        value = rec_.substr(a, pos_ - a);
    }
    bool isNull = repeat > 0 && value.empty() && !quoted;
    afterValue();
    if (repeat > 0) {
        repeatLeft_ = repeat - 1;
        repeatNull_ = isNull;
        repeatQuoted_ = quoted;
        repeatValue_ = value;
        return isNull ? Tok::Null : Tok::Value;
    }
    return Tok::Value;
}

#define TEM_LIST_NUMBER_ITEM(TYPE, PARSE)                              \
    Status ListReader::item(TYPE& v) {                                 \
        std::string_view w;                                            \
        bool q = false;                                                \
        switch (next(w, q)) {                                          \
            case Tok::End: return End;                                 \
            case Tok::Null:                                            \
            case Tok::Slash: return Ok;                                \
            case Tok::Value: break;                                    \
        }                                                              \
        if (q) return BadValue;                                        \
        TYPE x{};                                                      \
        if (!PARSE(w, x)) return BadValue;                             \
        v = x;                                                         \
        return Ok;                                                     \
    }

TEM_LIST_NUMBER_ITEM(int32_t, detail::parseInt)
TEM_LIST_NUMBER_ITEM(int64_t, detail::parseInt)
TEM_LIST_NUMBER_ITEM(double, detail::parseReal)
TEM_LIST_NUMBER_ITEM(float, detail::parseReal)
#undef TEM_LIST_NUMBER_ITEM

Status ListReader::item(std::string& v) {
    std::string_view w;
    bool q = false;
    switch (next(w, q)) {
        case Tok::End: return End;
        case Tok::Null:
        case Tok::Slash: return Ok;
        case Tok::Value: break;
    }
    v.assign(w.data(), w.size());
    return Ok;
}

Status ListReader::item(Chars v) {
    std::string_view w;
    bool q = false;
    switch (next(w, q)) {
        case Tok::End: return End;
        case Tok::Null:
        case Tok::Slash: return Ok;
        case Tok::Value: break;
    }
    // A character variable of declared length: cut, or padded with blanks.
    if (w.size() >= v.len) {
        v.s->assign(w.data(), v.len);
    } else {
        v.s->assign(w.data(), w.size());
        v.s->append(v.len - w.size(), ' ');
    }
    return Ok;
}

Status ListReader::item(Skip) {
    std::string_view w;
    bool q = false;
    return next(w, q) == Tok::End ? End : Ok;
}

namespace {

// One scan of a text for "[-]digits[.[digits]][(e|E)[+|-]digits]" and no more (a plain
// decimal, the common data word). For such a text with at most 19 digits making a mantissa
// m of at most 2^53, and a decimal exponent e of at most 22 in magnitude, m and
// 10^|e| are exact doubles, so m * 10^e (or m / 10^-e) is one correctly rounded operation:
// the value any correctly rounding conversion gives (Clinger's fast path).
enum class Plain { No, Converted, Other };

// Eight ASCII digits at p, read as one little-endian word: all digits, and their value.
bool eight_digits(const char* p, uint64_t& value) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    if ((w & 0xF0F0F0F0F0F0F0F0ull) != 0x3030303030303030ull ||
        ((w + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) != 0x3030303030303030ull)
        return false;
    w -= 0x3030303030303030ull;
    w = (w * 10) + (w >> 8);  // pairs of digits
    value = (((w & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
             (((w >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >> 32;
    return true;
}

Plain plainDecimal(std::string_view t, double& v) {
    static constexpr double pow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* p = t.data();
    const char* const end = p + t.size();
    const bool negative = p < end && *p == '-';
    if (negative) ++p;
    // The digits, leading zeros included, as one integer (meaningful while they are at most
    // 19), eight at a time where eight stand in a row.
    uint64_t m = 0;
    auto digits = [&] {
        const char* const from = p;
        for (uint64_t eight; end - p >= 8 && eight_digits(p, eight); p += 8) m = m * 100000000ull + eight;
        for (unsigned d; p < end && (d = unsigned(*p - '0')) <= 9; ++p) m = m * 10 + d;
        return p - from;
    };
    const long intDigits = digits();
    if (intDigits == 0) return Plain::No;
    long fracDigits = 0;
    if (p < end && *p == '.') {
        ++p;
        fracDigits = digits();
    }
    int x = 0;
    bool minus = false;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        minus = p < end && *p == '-';
        if (p < end && (*p == '-' || *p == '+')) ++p;
        const char* const exp0 = p;
        for (; p < end && unsigned(*p - '0') <= 9; ++p)
            if (x < 100000) x = x * 10 + (*p - '0');
        if (p == exp0) return Plain::No;
    }
    if (p != end) return Plain::No;
    if (intDigits + fracDigits > 19) return Plain::Other;
    if (m == 0) {
        v = negative ? -0.0 : 0.0;
        return Plain::Converted;
    }
    const long e = (minus ? -x : x) - fracDigits;
    if (m > (uint64_t(1) << 53) || e < -22 || e > 22) return Plain::Other;
    double r = double(m);
    if (e >= 0)
        r *= pow10[e];
    else
        r /= pow10[-e];
    v = negative ? -r : r;
    return Plain::Converted;
}

}  // namespace

Status listRead(std::string_view text, double& v) {
    // Such a text is one value for the list reader too, and both conversions round the
    // same decimal number correctly; out of range, the list reader decides.
    const Plain plain = plainDecimal(text, v);
    if (plain == Plain::Converted) return Ok;
    if (plain == Plain::Other) {
        double x = 0.0;
        const auto r = std::from_chars(text.data(), text.data() + text.size(), x);
        if (r.ec == std::errc() && r.ptr == text.data() + text.size()) {
            v = x;
            return Ok;
        }
    }
    ListReader r(text);
    return detail::listReadAll(r, v);
}

}  // namespace common::fio
