#pragma once
// Formatted output driven by an edit list: Aw, A, Iw, Iw.m, I0, Fw.d, Ew.d, Dw.d,
// ESw.d, nX, /, quoted literals, repeat counts and groups, format reversion, run-time
// edit lists (parsed once per distinct text and cached). Rounding is C printf's.
// A value too wide for its field gives asterisks (Overflow::Asterisks), or, in files
// that a program reads back, the narrowest field that holds it after one blank
// (Overflow::Widen), or in working files an item never cut and always separated from
// the previous one by a blank (Overflow::Separate).
//
// Items: integers, double, float (formatted as its exact double value), text
// (std::string, std::string_view, const char*, char arrays), and arrays of numbers or
// strings (std::span, std::vector, std::array, common::Array1/Array2 in storage order:
// an array in a repeat group stays one call). An integer under F or E is written as
// its value; text under I/F/E, a real under I, or a bad edit list throws FormatError.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/fortran_io/status.hpp"

namespace common::fio {

enum class Overflow { Asterisks, Widen, Separate };

// A malformed edit list (status 5006), a repeat count of 0, or an item that its
// edit descriptor cannot write (text under I or F, a real under I).
class FormatError : public std::runtime_error {
public:
    explicit FormatError(const std::string& what) : std::runtime_error(what) {}
    Status status() const { return BadFormat; }
};

// One string per record.
template <class... T>
std::vector<std::string> format(std::string_view editList, const T&... items);
template <class... T>
std::vector<std::string> format(Overflow mode, std::string_view editList, const T&... items);
// The records joined with '\n' (no final '\n'): for edit lists that make one record.
template <class... T>
std::string formatLine(std::string_view editList, const T&... items);
template <class... T>
std::string formatLine(Overflow mode, std::string_view editList, const T&... items);
// Appends every record followed by '\n' to out (no allocation per value: for big files).
template <class... T>
void formatAppend(std::string& out, Overflow mode, std::string_view editList, const T&... items);

// Appends the one field "(Ew.d)" writes for x, for rows of many numbers written without an
// edit list per value. With w >= d + 7 every value fits (finite ones, NaN and Infinity),
// so the field is always w characters.
void appendEField(std::string& out, double x, int w, int d);

}  // namespace common::fio

#include "common/fortran_io/edit_format_impl.hpp"
