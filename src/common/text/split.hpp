#pragma once
// Splitting a text at a one-character delimiter. Only the last delimiter of a run
// separates: the others stay at the end of the part before it (A,B,,C at a comma
// gives A, "B," and C; with a blank delimiter a run of blanks acts as one separator).
// A delimiter at the last non-blank character never separates, one at the start does.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace common::text {

// Number of delimiter runs that separate: positions i = 1 .. L-1 (L the trimmed
// length) where character i matches the delimiter and character i+1 does not.
// A character matches when, as a one-character text, it compares equal with the
// blank-padded delimiter: a blank matches a blank delimiter, and a delimiter of two
// or more non-blank characters never matches.
int NROFDELIMITERS(std::string_view STRING, std::string_view delimiter);

// The positions counted by NROFDELIMITERS, in increasing order: the last delimiter
// of each run.
std::vector<int> IDXOFDELIMITERS(std::string_view STRING, std::string_view delimiter);

// The parts between the counted delimiters: the first and last parts left-adjusted,
// the middle parts as they stand; every part without trailing blanks and cut to
// elementLength when one is given. No counted delimiter gives NO array (an empty
// vector), never an array of one part, so an existing result has at least two parts.
std::vector<std::string> SPLITSTRING(std::string_view STRING, std::string_view delimiter,
                                     std::size_t elementLength = std::string::npos);

// The same operation as SPLITSTRING, step for step.
std::vector<std::string> SPLITSTRINGDELIMITERS(std::string_view STRING, std::string_view delimiter,
                                               std::size_t elementLength = std::string::npos);

}  // namespace common::text
