#pragma once
// Rotation of downhole data from the probe axes U, V, A (A along the hole) into the
// survey axes X (east), Y (north), Z (up), channel by channel at every station common
// to the three components. After the rotation the first block holds X, the second Y
// and the third Z; rows that no mask column names become NaN.
#include <string_view>

#include "common/arrays.hpp"
#include "common/io_context.hpp"
#include "pelgrin/tem_file/reader_state.hpp"

namespace pelgrin::moments {

using common::Array2;

// Rotates with the drill angles of the file last read: direction cosines when its
// columns give them (they win when the file has both kinds), else dip and azimuth.
void ROTATEDATADH(common::IoContext& ctx, const tem_file::ReaderState& st, const Array2<int>& MASK,
                  Array2<double>& DATX, Array2<double>& DATY, Array2<double>& DATZ);

// Picks the rotation from the drill-angle kind: "COSDIR" (direction cosines per
// record) or "DIPAZM" (dip and azimuth); any other kind stops the run.
// DRILLANGLE(v, r): values 3c-2..3c belong to the record in row r of block c.
// MASK(c, k): row in block c of the k-th common station.
void ROTATEDATADH_KIND(common::IoContext& ctx, std::string_view kind, const Array2<double>& DRILLANGLE,
                       const Array2<int>& MASK, Array2<double>& DATX, Array2<double>& DATY, Array2<double>& DATZ);

// Columns of each component's axis in survey coordinates from its own direction cosines.
void ROTATEDATADH_DIRCOS(common::IoContext& ctx, const Array2<double>& DRILLANGLE, const Array2<int>& MASK,
                         Array2<double>& DATX, Array2<double>& DATY, Array2<double>& DATZ);

// Axes from the dip D (below horizontal) and azimuth Az (clockwise from north) of the
// U record: U along (sinD sinAz, sinD cosAz, cosD), V along (-cosAz, sinAz, 0), A
// along (-cosD sinAz, -cosD cosAz, sinD).
void ROTATEDATADH_DIPAZIM(common::IoContext& ctx, const Array2<double>& DRILLANGLE, const Array2<int>& MASK,
                          Array2<double>& DATX, Array2<double>& DATY, Array2<double>& DATZ);

}  // namespace pelgrin::moments
