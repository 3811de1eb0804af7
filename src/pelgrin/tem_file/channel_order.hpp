#pragma once
// Channel order: channels numbered from the latest delay time to the earliest are put into
// forward order (CH1 the earliest) in the header and in the data of every component.
#include "common/arrays.hpp"
#include "common/io_context.hpp"
#include "pelgrin/tem_file/reader_state.hpp"

namespace pelgrin::tem_file {

// When CHNTIMES(1) > CHNTIMES(NCHN), reverses CHNTIMES and CHNWDTHS and, for component k,
// rows 1..NROWS(k) of its data DAT(station, channel) and validity flags MASKCHN along the
// channel axis (a flag of a valid channel is renumbered to its new channel index), then
// prints the notes whatever the quiet flag.
void CHECKCHANNELTIMESINCREASE(common::IoContext& ctx, TEM_HEADER& header,
                               common::Array2<double>& DATX, common::Array2<double>& DATY,
                               common::Array2<double>& DATZ, common::Array2<int>& MASKCHNX,
                               common::Array2<int>& MASKCHNY, common::Array2<int>& MASKCHNZ,
                               const common::Array1<int>& NROWS);

}  // namespace pelgrin::tem_file
