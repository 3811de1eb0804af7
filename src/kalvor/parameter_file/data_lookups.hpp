#pragma once
// Small look-ups the driver makes around the moment data file: the transmitter loop a
// line record names, the model column of a point, and the values at the end of a
// header record.
#include <string>

#include "common/arrays.hpp"
#include "common/io_context.hpp"
#include "kalvor/state/control_settings.hpp"
#include "kalvor/state/tx_loops.hpp"

namespace kalvor::parameter_file {

// The loop named by a "LOOP=", "Loop=" or "loop=" item of a line tag (the text of a
// line record after its keyword, 128 characters; shorter tags are padded, TABs become
// blanks as the scan passes them). The tag is scanned from its end: each "=" ends the
// field of a name to its left four characters before it, so items to the right of the
// loop keyword (DCX=0 ...) only shorten the name's field; a four-letter keyword after a
// single blank leaves its first letter in that field. An "=" among the first four
// characters is passed over. The name runs from after the
// "=" to that end, trailing blanks dropped and leading ones kept, and is compared with
// LOOP_ID(1 .. NTXG) (trailing blanks ignored, case kept). The first match i sets
// ILOOP = i and, when LNGS(i) is still 0, LNGS(i) = IDAT. Without a match IERR = 1 and
// the error lines go to the console and the log; ILOOP is then unchanged.
void LOAD_LNGS(std::string& LINE_TAG, const common::Array1<std::string>& LOOP_ID, int& ILOOP, int NTXG,
               int IDAT, int& IERR, TX_LOOPS& tx, common::IoContext& ctx);

// The column holding the point (X, Y), given relative to the south-west corner of the
// grid: int(Y/DY) * NLX + int(X/DX) + 1, the quotients truncated toward zero. No range
// check: the caller keeps the point inside the grid.
void FIND_LIX(double X, double Y, int& LIX, const CONTROL_SETTINGS& s);

// One or two numbers after the last ":" of a header record (192 characters; TABs
// become blanks). The value text ends at the last non-blank character and holds at
// most 32 characters. V1 = 999.0 and V2 = -999.0 unless read: with NVAL = 2 both are
// replaced only when both values read, otherwise V1 alone. A value that is not finite
// counts as unread; so does a record without ":".
void READ_2PAR(std::string& NEXTREC, int NVAL, double& V1, double& V2);

// Field widths of the records these look-ups work on.
inline constexpr int LINE_TAG_LEN = 128;
inline constexpr int NEXTREC_LEN = 192;
inline constexpr int VALUE_TEXT_LEN = 32;

}  // namespace kalvor::parameter_file
