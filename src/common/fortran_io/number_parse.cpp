/*
 * Converts data words to integers and reals for both readers. Integers are built digit by digit
 * with an overflow test before each step. Reals are first rewritten by normalize() into the syntax
 * std::from_chars accepts. Text that is not numeric is then tried as a NaN or Inf word, and a
 * value from_chars reports out of range is passed to strtod or strtof. A stack buffer serves
 * ordinary lengths, and a heap string the rest.
 */
#include "common/fortran_io/number_parse.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace common::fio::detail {

namespace {

template <class I>
bool parseIntT(std::string_view s, I& v) {
    std::size_t i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    // An empty text or a lone sign fails, as does any character other than a digit, blanks
    // included.
    if (i == s.size()) return false;
    // Accumulate negatively so that the most negative value is reachable.
    I acc = 0;
    constexpr I lo = std::numeric_limits<I>::min();
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c < '0' || c > '9') return false;
        I d = I(c - '0');
        // The check comes before the multiply, keeping acc*10-d at or above lo. For int32 with acc
        // = -214748364, d = 8 passes, since (lo+8)/10 = -214748364, and gives lo. d = 9 fails,
        // since (lo+9)/10 truncates to -214748363.
        if (acc < (lo + d) / 10) return false;
        acc = I(acc * 10 - d);
    }
    if (!neg) {
        // A positive text cannot reach lo: "2147483648" for int32 fails here instead of wrapping.
        if (acc == lo) return false;
        acc = I(-acc);
    }
    v = acc;
    return true;
}

// lowerB must already be lowercase; only ASCII A to Z in a is folded.
bool iequal(std::string_view a, std::string_view lowerB) {
    if (a.size() != lowerB.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != lowerB[i]) return false;
    }
    return true;
}

// NaN, Inf, Infinity (any case, optional sign), nan(...). 0: not such a word.
// 1: +Inf, -1: -Inf, 2: NaN.
int specialWord(std::string_view s) {
    bool neg = false;
    std::string_view t = s;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        neg = t[0] == '-';
        t.remove_prefix(1);
    }
    if (iequal(t, "inf") || iequal(t, "infinity")) return neg ? -1 : 1;
    if (iequal(t, "nan")) return 2;
    // The sign of a NaN word is accepted and dropped. The characters inside nan(...) are checked,
    // but they do not change the value.
    if (t.size() >= 5 && iequal(t.substr(0, 4), "nan(") && t.back() == ')') {
        for (char c : t.substr(4, t.size() - 5))
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'))
                return 0;
        return 2;
    }
    return 0;
}

// Checks the Fortran real syntax and rewrites it in the form from_chars takes
// ("[-]digits[.digits][e[-]digits]"). Returns the length written, 0 on bad syntax,
// or -1 when the value does not fit buf.
int normalize(std::string_view s, char* buf, int cap) {
    std::size_t i = 0, n = s.size();
    int o = 0;
    // put keeps counting past cap, so o ends as the full length needed even when buf is too small.
    auto put = [&](char c) {
        if (o < cap) buf[o] = c;
        ++o;
    };
    if (i < n && (s[i] == '+' || s[i] == '-')) {
        if (s[i] == '-') put('-');
        ++i;
    }
    std::size_t digits = 0;
    bool leadingPoint = i < n && s[i] == '.';
    // A leading point gets a 0 in front: ".5" is written as "0.5".
    if (leadingPoint) put('0');
    for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i, ++digits) put(s[i]);
    if (i < n && s[i] == '.') {
        put('.');
        ++i;
        for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i, ++digits) put(s[i]);
    }
    // digits counts integer and fraction digits together, so "5." and ".5" pass while "." or "-"
    // alone fails.
    if (digits == 0) return 0;
    if (i < n) {
        char c = s[i];
        // D and Q exponent letters become e, and a '+' exponent sign is dropped: "1.5D+03" becomes
        // "1.5e03".
        if (c == 'e' || c == 'E' || c == 'd' || c == 'D' || c == 'q' || c == 'Q') {
            ++i;
            if (i < n && (s[i] == '+' || s[i] == '-')) {
                if (s[i] == '-') { put('e'); put('-'); } else put('e');
                ++i;
            } else {
                put('e');
            }
        } else if (c == '+' || c == '-') {
            put('e');
            if (c == '-') put('-');
            ++i;
        } else {
            return 0;
        }
        std::size_t ed = 0;
        for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i, ++ed) put(s[i]);
        if (ed == 0) return 0;
    }
    if (i != n) return 0;
    // -1 means the text is valid but did not fit, and the caller retries with a larger buffer.
    return o <= cap ? o : -1;
}

template <class F>
bool parseRealT(std::string_view s, F& v) {
    char small[96];
    int len = normalize(s, small, int(sizeof small));
    // A result of 0 covers bad syntax, which includes the NaN and Inf words, so only then are they
    // tried.
    if (len == 0) {
        int w = specialWord(s);
        if (w == 0) return false;
        v = w == 2 ? std::numeric_limits<F>::quiet_NaN()
                   : (w > 0 ? std::numeric_limits<F>::infinity() : -std::numeric_limits<F>::infinity());
        return true;
    }
    std::string big;
    const char* p = small;
    if (len < 0) {
        // The rewrite adds at most a leading 0 and one e to the text, so twice its length plus
        // four always holds it.
        big.resize(s.size() * 2 + 4);
        len = normalize(s, big.data(), int(big.size()));
        p = big.data();
    }
    F x{};
    auto r = std::from_chars(p, p + len, x);
    if (r.ec == std::errc() && r.ptr == p + len) {
        v = x;
        return true;
    }
    // Out of range: strtod/strtof give +-HUGE_VAL (infinity) on overflow and the
    // nearest small value or zero on underflow, which is the rule wanted.
    std::string z(p, std::size_t(len));
    if constexpr (std::is_same_v<F, float>)
        v = std::strtof(z.c_str(), nullptr);
    else
        v = std::strtod(z.c_str(), nullptr);
    // Syntax was already checked, so an out-of-range number still gives a value and true.
    return true;
}

}  // namespace

// Fixed-type entry points over the templates, one for each item type the readers take.
bool parseInt(std::string_view s, int32_t& v) { return parseIntT(s, v); }
bool parseInt(std::string_view s, int64_t& v) { return parseIntT(s, v); }
bool parseReal(std::string_view s, double& v) { return parseRealT(s, v); }
bool parseReal(std::string_view s, float& v) { return parseRealT(s, v); }

}  // namespace common::fio::detail
