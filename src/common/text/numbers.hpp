#pragma once
// Numbers read from text in free (list-directed) form.
#include <string>
#include <string_view>

#include "common/arrays.hpp"

namespace common::text {

// Reads the first value of TEXT (blanks, commas and TABs separate; a slash ends the
// list) into VALUE. STATUS 0: read; below 0: no value in the text (blank); above 0:
// the first value is not a number. VALUE is not to be used when STATUS is not 0.
// Prints nothing.
void CHAR2REALSCALAR(std::string_view TEXT, double& VALUE, int& STATUS);

// REAL_OUT is created with the extents of CHAR_IN and set to -999999.0; each element
// of CHAR_IN is then read in free form into the same element of REAL_OUT. A text
// that does not read as a number leaves -999999.0 and reports nothing.
void CHAR2REALARRAY(const Array2<std::string>& CHAR_IN, Array2<double>& REAL_OUT);

}  // namespace common::text
