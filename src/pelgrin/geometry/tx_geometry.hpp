#pragma once
// Transmitter geometry of a survey, station by station: the loop corners of moving
// in-loop and Slingram surveys from the loop sides, and for fixed-loop and downhole
// surveys the header polygon (reduced to four vertices for the "#KALV#" form).
//
// Other documents name some of these values differently: OUTPUTFORMAT is OUTFMT,
// LOOPAREA is TXLOOPAREA, NRVERTICES is NTXVERTICES, RXX/RXY/RXZ are the driver's
// EAST/NRTH/LEVL, and CLOCKWISEFLAG = -1 is the logical CLOCKWISE_YN.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "common/arrays.hpp"
#include "common/io_context.hpp"

namespace pelgrin::geometry {

using common::Array1;
using common::Array2;

struct TX_GEOMETRY {
    Array1<double> RXX, RXY, RXZ;     // station (Slingram: receiver) positions
    Array2<double> TXX, TXY, TXZ;     // (station, corner 1..4); empty in the polygon form of FL/DH
    Array2<double> VERTEXARRAY;       // (vertex, x/y/z): the header polygon (FL, DH)
    int NRVERTICES = 0;
    int CLOCKWISEFLAG = 0;            // -1: header vertices run clockwise
    double LOOPAREA = 0.0;
    double LSIDE = 0.0, LSIDEACROSS = 0.0;
    std::string TXCONFIG = "  ";      // ML, SL, FL, DH
    std::string LINEDIRECTIONFLAG = "??";
    std::array<float, 2> TxRxSeparationAlong{0.0f, 0.0f};  // transmitter minus receiver (east, north)
    std::string OUTPUTFORMAT;         // blank: "#KALV#" form; "KALV2": polygon form
    std::optional<std::string> LOOPID;
};

// Builds the corners of every station and sets the loop area (see the struct above).
void SETTXCOORDINATES(common::IoContext& ctx, const Array2<std::string>& TEMVALS, std::string_view LINEDIRECTIONFLAG,
                      const std::array<float, 2>& TxRxSeparationAlong, Array1<double>& RXX, Array1<double>& RXY,
                      const Array1<double>& RXZ, Array2<double>& TXX, Array2<double>& TXY, Array2<double>& TXZ,
                      std::string_view OUTPUTFORMAT, int& CLOCKWISEFLAG, std::string& TXCONFIG, int& NRVERTICES,
                      Array2<double>& VERTEXARRAY, double& LOOPAREA, double& LSIDE, double& LSIDEACROSS);

// The same on the fields of one TX_GEOMETRY.
void SETTXCOORDINATES(common::IoContext& ctx, const Array2<std::string>& TEMVALS, TX_GEOMETRY& g);

}  // namespace pelgrin::geometry
