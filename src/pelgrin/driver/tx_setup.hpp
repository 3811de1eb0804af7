#pragma once
// Output form and transmitter set-up: the form of the moment data file (polygon loop
// "KALV2" or four corners per row), the transmitter loop of every output row in the
// receivers' frame, the downhole rotation of U, V, A into X, Y, Z, and the channels put
// into increasing delay-time order with their validity flags.
#include <string>

#include "common/arrays.hpp"
#include "common/io_context.hpp"
#include "pelgrin/driver/component_blocks.hpp"
#include "pelgrin/driver/survey_geometry.hpp"
#include "pelgrin/geometry/tx_geometry.hpp"
#include "pelgrin/tem_file/reader_state.hpp"

namespace pelgrin::driver {

// Rewrites OUTFMT ("KALV2", "KALV" or blank as requested) to "KALV2" (polygon form, fixed
// loop and downhole unless KALV was asked for) or blank (4-vertex form), with the warning
// when the request and the configuration disagree.
void SET_OUTPUT_FORM(common::IoContext& ctx, std::string& OUTFMT, const std::string& CONFIGURATION);

// Sets up the transmitter of every output row (EAST, NRTH become receiver positions in a
// Slingram survey). A fixed-loop 4-corner loop comes from the header polygon in survey
// coordinates, so it is carried into the receivers' frame by the receivers' transform.
void SET_TRANSMITTER(common::IoContext& ctx, const tem_file::ReaderState& st, const SURVEY_GEOMETRY& g,
                     const std::string& OUTFMT, common::Array1<double>& EAST, common::Array1<double>& NRTH,
                     const common::Array1<double>& LEVL, geometry::TX_GEOMETRY& tx);

// Downhole rotation (configuration "DH") of the stations in MASKSTN, then the channel-order
// check on rows 1..NROWS(c) of every block, flags moving with their channels.
void ROTATE_AND_ORDER_CHANNELS(common::IoContext& ctx, tem_file::ReaderState& st, const common::Array2<int>& MASKSTN,
                               const common::Array1<int>& NROWS, COMPONENT_BLOCK& b);

}  // namespace pelgrin::driver
