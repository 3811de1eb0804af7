#pragma once
// List-directed input ("READ(u,*)"): blanks, commas and TABs separate; a file read
// that runs short continues on the next records (blank records passed over); an
// internal read (from a text) never continues and gives End when the text runs out,
// with the items read so far stored. Null values (",,", "r*") leave their item
// unchanged; "r*v" repeats; "/" ends the list with status Ok. Integer items take an
// optional sign and digits only (32-bit unless int64_t); real items take E/D/Q
// exponents or a bare signed exponent, NaN and Inf; float items are converted
// directly to float. A conversion error gives BadValue and consumes the record.
//
// Item kinds: int32_t, int64_t, double, float, std::string (a word, any length),
// Chars (a character variable of declared length: cut or blank-padded),
// Skip (reads and drops one value), and arrays (std::span<T>, std::vector<T>,
// std::array<T,N>, common::Array1<T> of those types) standing for all their elements
// in storage order.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/fortran_io/record_source.hpp"

namespace common::fio {

// A character variable of declared length len.
struct Chars {
    std::string* s;
    std::size_t len;
};
inline Chars chars(std::string& s, std::size_t len) { return Chars{&s, len}; }
struct Skip {};

// One list-directed READ statement, item by item: for lists whose length is known only
// while reading (a count followed by that many pairs), where listRead cannot name the
// items in advance. begin() starts the statement (a file read takes its first record
// there: End at end of file, AfterEnd in the end-of-file state); then item() or read()
// convert the next values, continuing across records as listRead does. After a status
// other than Ok the statement is over. Once a slash ended it, stopped() is true and every
// further item is left unchanged with status Ok.
//
//     ListReader list(src);
//     Status st = list.begin();
//     if (st == Ok) st = list.read(count);
//     for (int i = 0; st == Ok && !list.stopped() && i < count; ++i) st = list.read(unit[i], thick[i]);
class ListReader {
public:
    explicit ListReader(RecordSource& src) : src_(&src) {}
    explicit ListReader(std::string_view text) : rec_(text) {}  // the text must outlive the reader

    Status begin();
    bool stopped() const { return stopped_; }

    // Reads the items in order (arrays element by element), stopping at the first status
    // other than Ok or at a slash.
    template <class... T>
    Status read(T&&... items);

    Status item(int32_t& v);
    Status item(int64_t& v);
    Status item(double& v);
    Status item(float& v);
    Status item(std::string& v);
    Status item(Chars v);
    Status item(Skip);

private:
    enum class Tok { Value, Null, Slash, End };
    Tok next(std::string_view& value, bool& quoted);
    bool loadNext();  // next record of a file source; false at end of file
    void afterValue();

    RecordSource* src_ = nullptr;
    std::string_view rec_;
    std::size_t pos_ = 0;
    bool atStart_ = true;
    bool afterComma_ = false;
    bool stopped_ = false;
    int repeatLeft_ = 0;
    bool repeatNull_ = false;
    bool repeatQuoted_ = false;
    std::string_view repeatValue_;
    std::string scratch_;  // a quoted value with its doubled quotes undone
};

// Reads items list-directed from a record source (continuing across records).
template <class... T>
Status listRead(RecordSource& src, T&&... items);
// Reads items list-directed from one text (an internal read; never continues).
template <class... T>
Status listRead(std::string_view text, T&&... items);
// One real from one text: a plain decimal number (digits with an optional point, sign and
// E exponent, nothing around it), the common data word, is converted at once; any other
// text is read as above, with the same result.
Status listRead(std::string_view text, double& v);

}  // namespace common::fio

#include "common/fortran_io/list_reader_impl.hpp"
