#pragma once
// Formatted input with an edit list as the file formats use it: Aw and A of part of
// a record (short records padded with blanks), Iw and Fw.d (blanks ignored; a
// Fw.d field without a written point is read as an ordinary number: no implied
// decimals), nX, repeat counts and groups such as (20A4), (10A8), (A4,1X,A128).
// Items: std::string& (A: whole field; the target's declared length is given with
// Chars), int32_t&, double&, float&, std::span<std::string>.
#include <string_view>

#include "common/fortran_io/list_reader.hpp"

namespace common::fio {

template <class... T>
Status readFormatted(RecordSource& src, std::string_view editList, T&&... items);
template <class... T>
Status readFormatted(std::string_view record, std::string_view editList, T&&... items);

}  // namespace common::fio

#include "common/fortran_io/formatted_read_impl.hpp"
