#pragma once
// Free-form ("list") output: one leading blank, text items as they stand (two text
// items abut), integers right-aligned in 11 characters after their separator, double
// reals with 15 significant digits (field 23) and float reals with 8 (field 15) in
// the G-like form; ReadBack{x} writes a double with 17 digits (field 25) so that it
// reads back exactly.
#include <string>

#include "common/fortran_io/out_item.hpp"  // ReadBack

namespace common::fio {

template <class... T>
std::string freeLine(const T&... items);

// The same line written into out (its former content replaced, its capacity reused), for
// writers of many records that should not allocate per record.
template <class... T>
void freeLineInto(std::string& out, const T&... items);

}  // namespace common::fio

#include "common/fortran_io/free_form_impl.hpp"
