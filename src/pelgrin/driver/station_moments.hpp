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

// The moments of the output rows; an array exists only for a present component.
struct STATION_MOMENTS_OUT {
    common::Array1<double> MOMX, MOMY, MOMZ;
    // Copies of the averaged readings' errors, components and stations (errors x 0.1 for UTEM).
    common::Array1<double> FINALRESLIMEPS, FINALSTATION;
    common::Array1<std::string> FINALCOMPONENT;
    int NSTATIONSOUT = 0;
};

// Moments of every row (MOMENTS on the block row of each present component), the
// component-count warning, the UTEM factor 0.1 on moments and raw errors, and the errors:
// FINALEPS(J, c) = ERRFACTOR(c) x raw error of the last averaged reading (in group order) of
// component c whose station equals STNS(J) exactly, FINALSTN(J) its station. FINALEPS and
// FINALSTN keep their rows (cleared to 0.0 by the caller); rows without a match stay 0.0.
void STATION_MOMENTS(common::IoContext& ctx, const tem_file::ReaderState& st, const COMPONENT_BLOCK& b,
                     const common::Array2<int>& MASKSTN, const common::Array1<double>& STNS, bool UTEM_YN,
                     const common::Array1<double>& AVGRAWRESLIMEPS, const common::Array1<std::string>& AVGCOMPONENT,
                     const common::Array1<double>& AVGSTATION, common::Array2<double>& FINALEPS,
                     common::Array1<double>& FINALSTN, STATION_MOMENTS_OUT& out);

}  // namespace pelgrin::driver
