#pragma once
// Channel times and widths of a TEM survey file: the two times records of the header
// (centre times and widths, or start and end times, all in milliseconds).
#include <string>

#include "common/arrays.hpp"
#include "common/io_context.hpp"

namespace pelgrin::tem_file {

// Normalises one candidate record in place (TAB, comma, underscore -> blank; single blanks;
// blanks before the last non-blank -> commas; upper case) and accepts it as the first
// (/TIMES( or /TIMESSTART() or second (/TIMESWIDTH( or /TIMESEND() times record.
// TIMESARESTARTENDYN is set from every record's own content.
void READTIMESSTRING(common::IoContext& ctx, std::string& STRING, std::string& CHNTIMESSTR,
                     std::string& CHNWIDTHSTR, int& NTIMESREC, bool& TIMESARESTARTENDYN);

// Rewrites a start/end pair in place into a centre-time record "/TIMES(MS)=..." and a width
// record "/TIMESWIDTH(MS)=...", in single precision: centre (start + end) * 0.5, width
// end - start. fileName names the file in the limit message.
void CONVERTTIMESFROMSTARTEND(common::IoContext& ctx, const std::string& fileName,
                              std::string& CHNTIMESSTR, std::string& CHNWIDTHSTR);

// Reads the values of one times record (after its first "=") in milliseconds into a new
// array CHANNELS in seconds.
void GETCHANNELS(common::IoContext& ctx, const std::string& CHANNELSTR,
                 common::Array1<double>& CHANNELS);

// Most values one times record may hold; most values of one start or end list.
inline constexpr int MAX_CHANNEL_VALUES = 999;
inline constexpr int MAX_START_END_VALUES = 200;

}  // namespace pelgrin::tem_file
