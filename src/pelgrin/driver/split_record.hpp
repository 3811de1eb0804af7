#pragma once
// Records of a TEM file cut into items: the column-name record into column names and
// each data record into its items.
#include <string>
#include <string_view>
#include <vector>

#include "common/io_context.hpp"

namespace pelgrin::driver {

// The items of STRING at runs of DELIM (the shared split: only the last delimiter of
// a run bounds the next item; a leading blank gives an empty first item). A record
// without an item boundary (empty, one word, one character) gives NO array: SUB is
// left empty, never holding one item, and the caller counts such a record's single
// word itself. Items are kept whole, however long.
void SPLITSTRINGONDELIMITER(std::string_view STRING, std::string_view DELIM, std::vector<std::string>& SUB);

// The number of blanks of RECIN up to its last non-blank character (it counts
// blanks, not names: one less than the names of a single-blank-separated record).
void COUNTCOLUMNNAMES(std::string_view RECIN, int& NCOLNAMES);

// A placeholder that only prints its notice.
void COUNTUNIQUE_EN_COORDS(common::IoContext& ctx);

}  // namespace pelgrin::driver
