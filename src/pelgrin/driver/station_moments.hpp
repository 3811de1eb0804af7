#pragma once
// Moments and their errors per output row: the moment of every present component at every
// station of the mask, the component-count check, the UTEM factor, and the moment error
// of each row and component taken from the averaged readings of the same station.
#include <string>

#include "common/arrays.hpp"
#include "common/io_context.hpp"
#include "pelgrin/driver/component_blocks.hpp"
#include "pelgrin/tem_file/reader_state.hpp"

namespace pelgrin::driver {

// Moments of every row into MOMX, MOMY, MOMZ (created for a present component only;
// MOMENTS on the block row of each present component), the
// component-count warning, the UTEM factor 0.1 on moments and raw errors, and the errors:
// FINALEPS(J, c) = ERRFACTOR(c) x raw error of the last averaged reading (in group order) of
// component c whose station equals STNS(J) exactly, FINALSTN(J) its station. FINALEPS and
// FINALSTN keep their rows (cleared to 0.0 by the caller); rows without a match stay 0.0.
// FINALRESLIMEPS, FINALCOMPONENT, FINALSTATION become copies of the averaged readings'
// raw errors (x 0.1 for UTEM data), components and stations; NSTATIONSOUT the row count.
void STATION_MOMENTS(common::IoContext& ctx, const tem_file::ReaderState& st, const COMPONENT_BLOCK& b,
                     const common::Array2<int>& MASKSTN, const common::Array1<double>& STNS, bool UTEM_YN,
                     const common::Array1<double>& AVGRAWRESLIMEPS, const common::Array1<std::string>& AVGCOMPONENT,
                     const common::Array1<double>& AVGSTATION, common::Array1<double>& MOMX,
                     common::Array1<double>& MOMY, common::Array1<double>& MOMZ, common::Array2<double>& FINALEPS,
                     common::Array1<double>& FINALSTN, common::Array1<double>& FINALRESLIMEPS,
                     common::Array1<std::string>& FINALCOMPONENT, common::Array1<double>& FINALSTATION,
                     int& NSTATIONSOUT);

}  // namespace pelgrin::driver
