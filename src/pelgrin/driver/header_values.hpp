#pragma once
// Values taken out of the header text of a TEM survey file by the driver: the dip,
// azimuth and configuration of a drill hole, and the channel times or widths list.
#include <string>
#include <string_view>

#include "common/arrays.hpp"
#include "common/io_context.hpp"

namespace pelgrin::driver {

// Reads the keys DIP:, DIPUP:, DIPANGLE:, AZ:, AZIMUTH: and CONFIG: from one header
// record, in any letter case, in that order; a later key overwrites an earlier one,
// so DIPANGLE: wins over DIPUP: over DIP:, and AZIMUTH: over AZ:. The value follows
// the colon directly and ends at the first blank; the first occurrence of a key
// counts. Dips are in degrees, negative for a rising hole: DIPUP: stores -|value|,
// sets DIPUPFLAG to -1 and rewrites the record in place, "DIPUP:" becoming "DIP:-"
// (the rest moves one place left, a blank enters at the end). HEADERCONFIG receives
// the upper-case value, at most 20 characters. A key that is absent changes nothing.
// A key with an empty or unreadable value changes nothing either and prints a
// warning naming the key and the record; the run continues.
void CHECKHEADERDIPAZ(common::IoContext& ctx, std::string& RECIN, float& HEADERDIP, float& HEADERAZ,
                      int& DIPUPFLAG, std::string& HEADERCONFIG);

// Reads the list after the first "=" of CHNTIMESSTR (from its start when there is no
// "=") list-directed into TIMES(1), TIMES(2), ...: commas or blanks separate, ",,"
// leaves an entry unchanged but counts it, r*v repeats, "/" ends the list. NTIMESREAD
// is the number of entries the list held, or the size of TIMES when a slash ended it.
// Entries beyond keep their values (the caller fills TIMES with NaN first). A list
// with more entries than TIMES holds, or an entry that is not a number, stops the run.
void GETTIMESFROMSTRING(common::IoContext& ctx, std::string_view CHNTIMESSTR, common::Array1<float>& TIMES,
                        int& NTIMESREAD);

}  // namespace pelgrin::driver
