#pragma once
// The transmitter as the TEM header describes it: the configuration keyword, the
// sides of a moving loop (LSIDE, LSIDEACROSS) and the vertices of a fixed loop
// (LV1X, LV1Y, LV1Z, LV2X, ...), all taken from the header's keyword/value table.
#include <string>
#include <string_view>

#include "common/arrays.hpp"
#include "common/io_context.hpp"

namespace pelgrin::geometry {

using common::Array2;

// Column of the first keyword of TEMVALS equal to key (trailing blanks ignored), or 0.
int key_column(const Array2<std::string>& TEMVALS, std::string_view key);

// A loop vertex value: the first number of its first 20 characters, read as an
// ordinary number (no implied decimals: "512300" is 512300.0). False when none reads.
bool read_vertex_value(std::string_view value, double& v);

// "ML", "SL", "FL" or "DH" from the first pair, in record order, whose keyword is
// CONFIG, CONFIGURATION, LAYOUT, TYPE, MODE or SURVEY_TYPE; stops the run otherwise.
void GETTXCONFIGURATION(common::IoContext& ctx, const Array2<std::string>& TEMVALS, std::string& TXCONFIG);

// LSIDE, and LSIDEACROSS (LSIDE when absent: a square loop); stops the run when a side
// is missing or gives no number.
void GETTXLOOPSIDES(common::IoContext& ctx, const Array2<std::string>& TEMVALS, double& LSIDE,
                    double& LSIDEACROSS);

// Number of loop vertices from the count of LVnX/LVnY/LVnZ keys (n = 1..pair count),
// which must be a multiple of 3.
void COUNTNRVERTICES(common::IoContext& ctx, const Array2<std::string>& TEMVALS, int& NRVERTICES);

// The loop polygon: VERTEXARRAY gets one row per vertex number up to the highest one
// found, each vertex with all three keys; the exact area and orientation follow.
// Without vertices the "#KALV#" form (blank OUTPUTFORMAT) stops the run and the
// "#KALV2" form warns and returns 0 vertices and area 0.
void GETTXCOORDINATES(common::IoContext& ctx, const Array2<std::string>& TEMVALS, int& NRVERTICES,
                      Array2<double>& VERTEXARRAY, double& LOOPAREA, int& CLOCKWISEFLAG,
                      std::string_view OUTPUTFORMAT);

// Every station gets the header polygon: TXX/TXY/TXZ (station, vertex).
void KALV2TXCOORDINATES(common::IoContext& ctx, const Array2<std::string>& TEMVALS, int NRVERTICES,
                        int NRSTATIONS, Array2<double>& TXX, Array2<double>& TXY, Array2<double>& TXZ);

// Method 1 and method 2 of the four-vertex approximation applied straight to the
// header's vertex keys at every station (the loop's own vertex list is not used).
void APPROXTXCOORDINATES(common::IoContext& ctx, const Array2<std::string>& TEMVALS, int NRSTATIONS,
                         Array2<double>& TXX, Array2<double>& TXY, Array2<double>& TXZ);
void APPROXTXCOORDINATESV2(common::IoContext& ctx, const Array2<std::string>& TEMVALS, int NRSTATIONS,
                           Array2<double>& TXX, Array2<double>& TXY, Array2<double>& TXZ);

bool is_blank(std::string_view s);

// The first number of a header value read free-form (a blank, comma or slash ends
// it); false when the text gives no number.
bool read_number(std::string_view text, double& v);

}  // namespace pelgrin::geometry
