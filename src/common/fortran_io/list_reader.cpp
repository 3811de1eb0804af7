#include "common/fortran_io/list_reader.hpp"

#include <charconv>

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

// The text is "[-]digits[.[digits]][(e|E)[+|-]digits]" and no more.
bool plainDecimal(std::string_view t) {
    std::size_t i = 0;
    const std::size_t n = t.size();
    auto digits = [&] {
        const std::size_t a = i;
        while (i < n && t[i] >= '0' && t[i] <= '9') ++i;
        return i > a;
    };
    if (i < n && t[i] == '-') ++i;
    if (!digits()) return false;
    if (i < n && t[i] == '.') {
        ++i;
        digits();
    }
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
        if (!digits()) return false;
    }
    return i == n;
}

}  // namespace

Status listRead(std::string_view text, double& v) {
    // Such a text is one value for the list reader too, and both conversions round the
    // same decimal number correctly; out of range, the list reader decides.
    if (plainDecimal(text)) {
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
