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

class ListReader;

// Reads items list-directed from a record source (continuing across records).
template <class... T>
Status listRead(RecordSource& src, T&&... items);
// Reads items list-directed from one text (an internal read; never continues).
template <class... T>
Status listRead(std::string_view text, T&&... items);

}  // namespace common::fio

#include "common/fortran_io/list_reader_impl.hpp"
