#include "sorvane/passes/data_records.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "common/fortran_io/conversions.hpp"
#include "common/fortran_io/list_reader.hpp"
#include "common/fortran_io/number_parse.hpp"

namespace sorvane::passes {

// The values whose nearest integer (halves away from zero) is IDUMMY: (-9999999.5, -9999998.5].
bool is_missing(double v) { return v > -9999999.5 && v <= -9999998.5; }

bool in_window(const parameters::AEM_PARAMETERS& P, double X, double Y) {
    return X >= double(P.XMIN) && X <= double(P.XMAX) && Y >= double(P.YMIN) && Y <= double(P.YMAX);
}

RecordKind prepare_record(std::string_view raw, DATA_RECORD& r) {
    // What REPLACETABSWITHSPACES and REPLACECOMMASWITHSPACES do, then the slash and colon
    // tests, each a memchr scan over the record.
    r.RECIN.assign(raw.data(), raw.size());
    char* out = r.RECIN.data();
    const std::size_t n0 = r.RECIN.size();
    for (const char c : {'\t', ','})
        for (void* p = std::memchr(out, c, n0); p; p = std::memchr(p, c, n0 - std::size_t(static_cast<char*>(p) - out)))
            *static_cast<char*>(p) = ' ';
    std::size_t firstNonBlank = 0;
    while (firstNonBlank < n0 && out[firstNonBlank] == ' ') ++firstNonBlank;
    const void* slashAt = std::memchr(out, '/', n0);
    const std::size_t slash = slashAt ? std::size_t(static_cast<const char*>(slashAt) - out) : std::string::npos;
    const void* colonAt = std::memchr(out, ':', n0);
    const std::size_t colon = colonAt ? std::size_t(static_cast<const char*>(colonAt) - out) : std::string::npos;
    if (firstNonBlank == n0) firstNonBlank = std::string::npos;
    r.RECOUT.clear();
    r.NWORDS = 0;
    r.colon = false;
    if (firstNonBlank == std::string::npos) return RecordKind::Blank;
    // A backslash in column 1 marks a header record as well (pass 2 passes over both at the
    // start of the file; pass 1 would otherwise stop at it).
    if (slash == 0 || out[0] == '\\') return RecordKind::Comment;
    if (slash != std::string::npos) return RecordKind::Slash;
    if (colon != std::string::npos) {
        out[colon] = ' ';
        r.colon = true;
    }
    // Words: the terminating NUL of the string ends the last one.
    const char* p = r.RECIN.c_str();
    for (;;) {
        while (*p == ' ') ++p;
        if (*p == '\0' && p == r.RECIN.c_str() + r.RECIN.size()) break;
        const char* const start = p;
        while (*p != ' ' && !(*p == '\0' && p == r.RECIN.c_str() + r.RECIN.size())) ++p;
        ++r.NWORDS;
        if (r.RECOUT.size() <= std::size_t(parameters::MAXCOL))
            r.RECOUT.emplace_back(start, std::size_t(p - start));
    }
    return RecordKind::Words;
}

bool is_line_record(const DATA_RECORD& r) {
    return !r.RECOUT.empty() && (r.RECOUT[0] == "Line" || r.RECOUT[0] == "LINE");
}

bool line_record_number(const DATA_RECORD& r, int& LINE) {
    if (r.RECOUT.size() < 2) return false;
    int n = LINE;
    if (common::fio::listRead(r.RECOUT[1], n) != common::fio::Ok) return false;
    LINE = n;
    return true;
}

bool decode_word(std::string_view word, double& v) {
    // Plain decimal forms go straight through from_chars (the correctly rounded value, as
    // the list-directed read gives it); every other form through the list-directed syntax.
    double x = 0;
    const auto r = std::from_chars(word.data(), word.data() + word.size(), x);
    if (r.ec == std::errc() && r.ptr == word.data() + word.size() && std::isfinite(x)) {
        v = x;
        return true;
    }
    if (common::fio::parse_real(word, x)) {
        if (!std::isfinite(x)) return false;
        v = x;
        return true;
    }
    // Repeat counts and null values ("2*5", "3*") keep their list-directed meaning.
    x = v;
    if (common::fio::listRead(word, x) != common::fio::Ok || !std::isfinite(x)) return false;
    v = x;
    return true;
}

namespace {

// VAL(1..500) = MISSING, touching only the entries a decoding may have set.
void reset_values(DATA_RECORD& r, int n) {
    std::fill(r.VAL.data(), r.VAL.data() + r.filled, MISSING);
    r.filled = n;
}

}  // namespace

int decode_values(DATA_RECORD& r, int NVAR) {
    const int n = std::max(0, std::min({NVAR, r.NWORDS, parameters::MAXCOL}));
    reset_values(r, n);
    for (int k = 1; k <= n; ++k) {
        const std::string_view w = r.RECOUT[std::size_t(k - 1)];
        if (w == "*") continue;
        if (!decode_word(w, r.VAL(k))) return k;
    }
    return 0;
}

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// A plain decimal certainly finite: [sign] digits [. digits] [exponent], at most 20 digits
// in all and an exponent of at most 250 (so below 1e271 in magnitude). magnitude is the
// number of digits before the point plus the signed exponent: the value lies below
// 10^magnitude. The word lies in a record held in a std::string, so the character after
// it (a blank or the terminating NUL) stops every scan without a bounds test.
bool plain_finite_number(std::string_view w, int& magnitude) {
    const char* p = w.data();
    const char* const e = p + w.size();
    if (*p == '+' || *p == '-') ++p;
    const char* const start = p;
    while (digit(*p)) ++p;
    const int whole = int(p - start);
    std::ptrdiff_t digits = whole;
    if (*p == '.') {
        const char* f = ++p;
        while (digit(*p)) ++p;
        digits += p - f;
    }
    if (digits == 0 || digits > 20 || p > e) return false;
    magnitude = whole;
    if (p == e) return true;
    const char c = *p;
    int sign = 1;
    if (c == 'e' || c == 'E' || c == 'd' || c == 'D' || c == 'q' || c == 'Q') {
        ++p;
        if (*p == '+' || *p == '-') sign = *p++ == '-' ? -1 : 1;
    } else if (c == '+' || c == '-') {
        sign = c == '-' ? -1 : 1;
        ++p;
    } else {
        return false;
    }
    const char* const ex = p;
    int exponent = 0;
    while (digit(*p) && p - ex < 4) exponent = exponent * 10 + (*p++ - '0');
    magnitude = whole + sign * exponent;
    return p > ex && p == e && exponent <= 250;
}

// Below 10^38 a value certainly lies within single precision (whose largest is 3.4e38).
constexpr int kSingleMagnitude = 38;

}  // namespace

bool word_reads(std::string_view word, bool single) {
    int magnitude = 0;
    if (plain_finite_number(word, magnitude) && (!single || magnitude <= kSingleMagnitude)) return true;
    double scratch = MISSING;
    return decode_word(word, scratch) && (!single || parameters::fits_single(scratch));
}

std::vector<char> column_flags(const parameters::AEM_PARAMETERS& P, std::initializer_list<int> converted, bool all) {
    std::vector<char> flags(std::size_t(parameters::MAXCOL) + 1, all ? CONVERT : CHECK);
    auto mark = [&](int c, char f) {
        if (c >= 1 && c <= parameters::MAXCOL) flags[std::size_t(c)] |= f;
    };
    for (int c : converted) mark(c, CONVERT);
    for (int c : {P.IALT, P.ITXRL, P.IOFFX, P.IOFFZ, P.ITXCRNT, P.IDEM, P.IRXALT}) mark(c, SINGLE);
    const int blocks = P.MODE == 0 ? P.NCMPT0 : P.NCMPT;
    for (int K = 1; K <= blocks && K <= 3; ++K) {
        const int first = P.IDCOL[std::size_t(K - 1)];
        if (first >= 1)
            for (int I = 0; I < P.NCHNL; ++I) mark(first + I, SINGLE);
    }
    return flags;
}

int decode_wanted_values(DATA_RECORD& r, int NVAR, const std::vector<char>& flags) {
    const int n = std::max(0, std::min({NVAR, r.NWORDS, parameters::MAXCOL}));
    reset_values(r, n);
    for (int k = 1; k <= n; ++k) {
        const std::string_view w = r.RECOUT[std::size_t(k - 1)];
        if (w == "*") continue;
        const char f = flags[std::size_t(k)];
        if (f & CONVERT) {
            double x = 0;
            const auto res = std::from_chars(w.data(), w.data() + w.size(), x);
            if (res.ec == std::errc() && res.ptr == w.data() + w.size() && std::isfinite(x))
                r.VAL(k) = x;
            else if (!decode_word(w, r.VAL(k)))
                return k;
            if ((f & SINGLE) && !parameters::fits_single(r.VAL(k))) return k;
        } else if (!word_reads(w, f & SINGLE)) {
            return k;
        }
    }
    return 0;
}

bool line_of_value(double v, int& LINE) {
    const auto n = common::fio::nint_checked(v);
    if (!n) return false;
    LINE = *n;
    return true;
}

}  // namespace sorvane::passes
