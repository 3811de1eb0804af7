#pragma once
// Text searches. Positions count from 1; 0 means absent (FINDSTRELEMENT: -1).
// Comparisons are case-sensitive and blank-padded.
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace common::text {

// Trimmed-needle search: the window is the needle's trimmed length f, and the needle
// is compared left-adjusted. Forwards it returns the start of the first match;
// backwards the END of the last match. A blank needle matches at once (forwards 1,
// backwards at the trimmed length of STRING); a needle longer than STRING gives 0.
int SEARCHSTR(std::string_view STRING, std::string_view needle, bool backwards = false);

// The same search under its second name (used by the file-name routines).
int STRSEARCH(std::string_view STRING, std::string_view needle, bool backwards = false);

// Full-length search: the window is the needle's declared length, trailing blanks
// included, and the needle is not left-adjusted. Forwards the windows reach into the
// trailing blanks of STRING (pass STRING padded to its declared length).
int SEARCHSTRSPC(std::string_view STRING, std::string_view needle, bool backwards = false);

// Stores, in order, every start position j = 1 .. g-f at which the f characters of
// STRING, left-adjusted, equal the left-adjusted needle (f, g: trimmed lengths of
// needle and STRING) into IDX(1), IDX(2), ...; later elements keep their contents.
// The last possible start g-f+1 is not examined. IDX grows when it is too short.
void SEARCHALLSTR(std::vector<int>& IDX, std::string_view STRING, std::string_view needle);

// Index (from 1) of the first element equal to name, both left-adjusted; -1 when
// there is none or the array is empty.
int FINDSTRELEMENT(std::span<const std::string> ARRAY, std::string_view name);

}  // namespace common::text
