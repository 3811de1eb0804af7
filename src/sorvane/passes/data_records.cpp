#include "sorvane/passes/data_records.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "common/fortran_io/conversions.hpp"
#include "common/fortran_io/list_reader.hpp"
#include "common/fortran_io/number_parse.hpp"

namespace sorvane::passes {

bool is_missing(double v) { return common::fio::nint_checked(v) == IDUMMY; }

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
    if (slash == 0) return RecordKind::Comment;
    if (slash != std::string::npos) return RecordKind::Slash;
    if (colon != std::string::npos) {
        out[colon] = ' ';
        r.colon = true;
    }
    const std::string_view rec(r.RECIN);
    std::size_t i = 0;
    const std::size_t n = rec.size();
    while (i < n) {
        while (i < n && rec[i] == ' ') ++i;
        if (i == n) break;
        const std::size_t start = i;
        const void* blank = std::memchr(rec.data() + i, ' ', n - i);
        i = blank ? std::size_t(static_cast<const char*>(blank) - rec.data()) : n;
        ++r.NWORDS;
        if (r.RECOUT.size() <= std::size_t(parameters::MAXCOL)) r.RECOUT.push_back(rec.substr(start, i - start));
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

int decode_values(DATA_RECORD& r, int NVAR) {
    r.VAL.fill(MISSING);
    const int n = std::min({NVAR, r.NWORDS, parameters::MAXCOL});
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
// in all and an exponent of at most 250 (so below 1e271 in magnitude).
bool plain_finite_number(std::string_view w) {
    std::size_t i = 0;
    const std::size_t n = w.size();
    if (i < n && (w[i] == '+' || w[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < n && digit(w[i])) ++i, ++digits;
    if (i < n && w[i] == '.') {
        ++i;
        while (i < n && digit(w[i])) ++i, ++digits;
    }
    if (digits == 0 || digits > 20) return false;
    if (i == n) return true;
    const char c = w[i];
    if (c == 'e' || c == 'E' || c == 'd' || c == 'D' || c == 'q' || c == 'Q') {
        ++i;
        if (i < n && (w[i] == '+' || w[i] == '-')) ++i;
    } else if (c == '+' || c == '-') {
        ++i;
    } else {
        return false;
    }
    int exponent = 0;
    std::size_t ed = 0;
    while (i < n && digit(w[i]) && ed < 4) exponent = exponent * 10 + (w[i++] - '0'), ++ed;
    return ed > 0 && i == n && exponent <= 250;
}

}  // namespace

bool word_reads(std::string_view word) {
    if (plain_finite_number(word)) return true;
    double scratch = MISSING;
    return decode_word(word, scratch);
}

int decode_wanted_values(DATA_RECORD& r, int NVAR, const std::vector<bool>& wanted) {
    r.VAL.fill(MISSING);
    const int n = std::min({NVAR, r.NWORDS, parameters::MAXCOL});
    for (int k = 1; k <= n; ++k) {
        const std::string_view w = r.RECOUT[std::size_t(k - 1)];
        if (w == "*") continue;
        const bool ok = wanted[std::size_t(k)] ? decode_word(w, r.VAL(k)) : word_reads(w);
        if (!ok) return k;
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
