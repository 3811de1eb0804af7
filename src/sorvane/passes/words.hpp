#pragma once
// Sorvane's own word routines for the records of the data file (Pelgrin's versions of
// the same names behave differently and live in common::text).
#include <string>
#include <string_view>

namespace sorvane::passes {

// Number of words of STRING separated by DELIM (every caller passes one blank): with a
// blank, the maximal runs of non-blank characters; a final one-character word counts.
// Prints nothing.
int NUMBEROFWORDS(std::string_view STRING, std::string_view DELIM = " ");

// Every comma of STRING becomes a blank; nothing moves.
void REPLACECOMMASWITHSPACES(std::string& STRING);

}  // namespace sorvane::passes
