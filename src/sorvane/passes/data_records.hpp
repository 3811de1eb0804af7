#pragma once
// One record of the airborne data file (Geosoft XYZ text) as both data passes see it:
// TABs and commas made blanks, comment and slash records told apart, the first colon
// blanked, the record split into blank-separated words, and the values of a data record
// decoded by column. Each record is read from its own words only: columns beyond them are
// missing.
#include <string>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "common/arrays.hpp"
#include "sorvane/parameters/aem_parameters.hpp"

namespace sorvane::passes {

constexpr double MISSING = -9999999.0;  // a value not given ("*" in the file)
constexpr int IDUMMY = -9999999;        // its nearest integer, the missing-value marker

// True when v stands for a missing value: its nearest integer is IDUMMY (a value without a
// 32-bit nearest integer never is).
bool is_missing(double v);

// True when a position lies inside the coordinate window of the parameter file (bounds
// inclusive, the single-precision limits widened to double).
bool in_window(const parameters::AEM_PARAMETERS& P, double X, double Y);

enum class RecordKind {
    Blank,    // nothing but blanks (after the maps)
    Comment,  // "/" or "\" in column 1
    Slash,    // a "/" beyond column 1
    Words,    // anything else: split into words
};

// The work buffers of the passes: the record (RECIN), its words (RECOUT, views into RECIN)
// and the values of a data record by column (VAL(1..500)).
struct DATA_RECORD {
    std::string RECIN;
    std::vector<std::string_view> RECOUT;
    int NWORDS = 0;
    bool colon = false;  // a colon was blanked
    common::Array1<double> VAL{parameters::MAXCOL, MISSING};
    int filled = 0;  // VAL(k) beyond this is MISSING (so a reset touches only these)
    DATA_RECORD() { RECOUT.reserve(parameters::MAXCOL + 1); }
};

// Copies raw into r.RECIN with every TAB and comma a blank and classifies it; a Words record
// has its first colon blanked and is split (at most MAXCOL + 1 words are kept; NWORDS
// counts them all).
RecordKind prepare_record(std::string_view raw, DATA_RECORD& r);

// A line record: the first word is exactly "Line" or "LINE".
bool is_line_record(const DATA_RECORD& r);

// The line number of a line record, list-directed from its second word; false when there is
// none or it is not an integer. LINE is changed only on success.
bool line_record_number(const DATA_RECORD& r, int& LINE);

// One word to a finite number as a list-directed read of the word gives it; false for a
// word that is not a number (or not finite). v is unchanged by a null value ("3*").
bool decode_word(std::string_view word, double& v);

// VAL(1..500) = MISSING, then VAL(k) from word k for k = 1 .. min(NVAR, NWORDS) unless the
// word is "*". Returns 0, or the first column whose word is not a number.
int decode_values(DATA_RECORD& r, int NVAR);

// True when word is a number that decode_word accepts, without converting it where its
// form shows that at once (a plain decimal of at most 20 digits with an exponent of at
// most 250); every other word goes through decode_word. With single, the number must
// also lie within single precision (parameters::fits_single). The word must be followed
// by a readable character (a word of RECOUT, or a whole std::string).
bool word_reads(std::string_view word, bool single = false);

// Flags of a column for decode_wanted_values (index 1..MAXCOL): CONVERT, the pass uses its
// value; SINGLE, the program holds it in single precision (altitudes, elevations,
// offsets, the current and the channels), so a value beyond that range is not a number
// there. Columns without a flag are only checked.
enum ColumnFlag : char { CHECK = 0, CONVERT = 1, SINGLE = 2 };

// SINGLE for the single-precision columns that P names (the channel columns of every
// block a pass reads), CONVERT for the columns in converted; with all, every column is
// converted.
std::vector<char> column_flags(const parameters::AEM_PARAMETERS& P, std::initializer_list<int> converted,
                               bool all = false);

// As decode_values, but only the columns flagged CONVERT are converted; the words of the
// others are only checked, and their VAL stays MISSING; a SINGLE column refuses a value
// beyond single precision. Both passes refuse the same records.
int decode_wanted_values(DATA_RECORD& r, int NVAR, const std::vector<char>& flags);

// The line column's value as a line number; false when it has no 32-bit nearest integer.
bool line_of_value(double v, int& LINE);

}  // namespace sorvane::passes
