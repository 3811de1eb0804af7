#pragma once
// In-place character maps over a text's whole declared length (the std::string's
// size), trailing blanks included unless a routine says otherwise. A counting map
// adds to the caller's count and never resets it.
#include <string>
#include <string_view>

namespace common::text {

void REPLACETABSWITHSPACES(std::string& STRING);
void REPLACECOMMASWITHUNDERSCORES(std::string& STRING, int& count);
// The two-argument comma map (Sorvane's one-argument map is its own routine).
void REPLACECOMMASWITHSPACES(std::string& STRING, int& count);
// Every run of two or more blanks before the last non-blank character becomes one
// blank (a leading run too); the text keeps its length, blanks entering at the end.
void REPLACEMULTISPACESWITHONESPACE(std::string& STRING);
// Every blank, trailing blanks included, becomes a comma / an underscore.
void REPLACESPACESWITHCOMMAS(std::string& STRING);
void REPLACESPACESWITHUNDERSCORES(std::string& STRING);
void REPLACEUNDERSCORESWITHSPACES(std::string& STRING);

// How many of the characters 1 .. trimmed length of INSTRING equal the first
// character of INCHAR (0 for an empty INCHAR).
int COUNTCHARINSTRING(std::string_view INSTRING, std::string_view INCHAR);

}  // namespace common::text
