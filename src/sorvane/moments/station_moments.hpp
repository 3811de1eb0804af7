#pragma once
// The moment of one airborne station per receiver component: the weighted sum over the
// accepted channels of the channel value times its width (times its centre time for
// dB/dt data: the first time moment), scaled once per run by a factor of the system, the
// data type, the component mode and the transmitter-receiver geometry; its standard error
// and the number of channels that went into it. And the end-of-run report on the notional
// transmitter current.
#include <array>
#include <string_view>

#include "common/arrays.hpp"
#include "common/io_context.hpp"
#include "sorvane/parameters/aem_parameters.hpp"

namespace sorvane::moments {

// The moment state of the run: the factors, set once before data pass 1, and the results
// of the current station.
struct MOMENT_STATE {
    std::array<double, 3> FJ{1.0, 1.0, 1.0};  // factor of each component's moment and error
    double FACTORZ = 0, FACTORX = 0;          // primary vertical and horizontal field, or the system factor
    bool factorsSet = false;                  // FACTORX and FACTORZ hold a value
    double SYSFACTOR = -999.0;
    std::array<double, 3> SUMA{}, VSUM{}, SD{};
    std::array<int, 3> NTG1{};
    float RLX = 0, RLY = 0, RLZ = 0, RLT = 0;  // moments by component (x, y, z, total)
    int IMISS = 0, IOK = 0;
    float DIST = 0;  // distance of the station from the start of its line (for the trace)
};

// The channel values of one station: DB(I,K), channel I of component K (150 by 3).
using CHANNEL_VALUES = common::Array2<double>;

// Sets FJ, FACTORZ and FACTORX from the system factor rules and the primary field of a
// vertical dipole (ISTEP 0 or 1 with IDAT above 0), writing the field lines to the log. A
// primary field without an offset, or a normalisation by a zero receiver area, stops the
// run naming PARFILE.
void SETMOMENTFACTORS(common::IoContext& ctx, const parameters::AEM_PARAMETERS& P, MOMENT_STATE& M,
                      std::string_view PARFILE);

// The moments, errors and counts of the station in DB; (XQ, YQ) and (X1, Y1) are the first
// and the latest accepted station of its line (for DIST).
void STATIONMOMENTS(const parameters::AEM_PARAMETERS& P, const CHANNEL_VALUES& DB, MOMENT_STATE& M, double XQ,
                    double YQ, double X1, double Y1);

// True when the station's row is written: no missing channel value and every component
// kept at least NTGMIN channels.
bool STATIONACCEPTED(const parameters::AEM_PARAMETERS& P, MOMENT_STATE& M);

// The no-data message (console) when pass 2 found no data record, and, for a negative
// TXMOMI, the notional transmitter current of a loop of radius X0 (log).
void NOTIONALCURRENTREPORT(common::IoContext& ctx, bool nodata, const parameters::AEM_PARAMETERS& P, float X0);

}  // namespace sorvane::moments
