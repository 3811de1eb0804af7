#pragma once
// How a TEM file names its survey lines. The first record holding "LINE:" (in any
// case) decides: its value MULTI or MULTIPLE, in any case, makes the file a
// multi-line file, whose data are then grouped under line records; any other value is
// the name of the file's single line. A line record is a record whose first four
// characters, upper-cased, are "LINE". The reader, the cleaning pass that counts the
// lines and the line end-points writer all use these, so that the n-th line record
// is line n everywhere.
#include <optional>
#include <string>
#include <string_view>

#include "common/fortran_io/record_source.hpp"

namespace pelgrin::tem_file {

// The value of the first "LINE:" key of the record, found without regard to case:
// the text after the colon up to the first blank, in the record's own case (empty
// when a blank follows the colon). No value when the record holds no "LINE:".
std::optional<std::string> line_key_value(std::string_view record);

// True for the values that mark a multi-line file: MULTI or MULTIPLE in any case.
bool is_multi_line_value(std::string_view value);

// Reads records until the first one holding "LINE:" and returns its value; the
// source is then positioned after that record. No value (and the source at its end)
// when no record holds "LINE:".
std::optional<std::string> find_line_key(common::fio::RecordSource& source);

// A line record of a multi-line file: the first four characters, upper-cased, are
// "LINE" (an indented record is not one).
bool is_survey_line_record(std::string_view record);

// The name on a line record: after runs of blanks are collapsed, the word that starts
// at character 6 ("LINE:200N" and "LINE   200N" both name 200N), up to the first blank;
// empty when a blank follows. Letters are returned in the record's case.
std::string survey_line_record_name(std::string_view record);

}  // namespace pelgrin::tem_file
