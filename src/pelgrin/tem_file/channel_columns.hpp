#pragma once
// Channel columns CH1, CH2, ... of the column-name record of a TEM survey file.
#include <string>

#include "common/io_context.hpp"

namespace pelgrin::tem_file {

// Counts the channel columns: CH1 (with a blank before it) and the channel names that follow
// it directly, numbered 2, 3, ...; refuses an on-time column PP, a record without CH1 and
// names out of order. CHANNELCOUNTACTIVE_STR is the count in I3 form.
void GETNRCHN_BRIN(common::IoContext& ctx, const std::string& record,
                   std::string& CHANNELCOUNTACTIVE_STR, int& NCHNCOLS);

// Earlier counter (no caller): the ordinal of the last "CH" followed by a two-digit number.
void GETNRCHN(common::IoContext& ctx, std::string& INSTR, std::string& NrChnStr, int& NrChnInt);

}  // namespace pelgrin::tem_file
