#pragma once
// What Sorvane knows of the transmitter current: the time origin of the channel times
// (the half-sine pulse of ISTEP 0 ends at time 0, so its channel times move by the pulse
// length), the angular factor pi/PULSE, the sampling of the half-sine pulse, the
// trapezoid of the ramped systems (ISTEP -4, -5) with its tiny currents trimmed, and the
// check that the first channel lies after the turn-off ramp. Only the shifted channel
// times and WPULSE enter the moments; the rest is checked, logged and kept.
#include <string_view>

#include "common/arrays.hpp"
#include "common/fortran_io/record_source.hpp"
#include "common/io_context.hpp"
#include "sorvane/parameters/aem_parameters.hpp"

namespace sorvane::parameters {

// Adds the pulse shift (PULSE microseconds for ISTEP 0, else none) to TIMES(1..NCHNL),
// still in microseconds, then turns PULSE into seconds and sets WPULSE. A half-sine pulse
// of no positive length stops the run (PARFILE named in the message).
void SETPULSETIMING(common::IoContext& ctx, AEM_PARAMETERS& P, std::string_view PARFILE);

// Sets DELTA = PULSE / IINT; for ISTEP 0 a sampling coarser than the narrowest channel
// (or 1 microsecond) is refined, and the sampling is logged.
void SAMPLEHALFSINE(common::IoContext& ctx, AEM_PARAMETERS& P, std::string_view PARFILE);

// The points trimmed by CHECKWAVEFORMTINYTAILS, kept from call to call.
struct WAVEFORM_TRIM {
    int NLEAD = 0;
    int NTRAIL = 0;
    bool TRIMMED = false;
};

// Drops the points of current below 1 % of the peak at both ends of the waveform (each
// end left as one point of zero current, the first at time 0), lists the waveform in the
// log and reports a trim; fewer than three points left stops the run.
void CHECKWAVEFORMTINYTAILS(common::IoContext& ctx, int& NWFM, common::Array1<double>& TTXI,
                            common::Array1<double>& TXI, WAVEFORM_TRIM& trim);

// The optional waveform record (ISTEP -4 and -5 in a file with an identifier) and the
// trapezoid built from RON, PULSE and ROFF when there is none.
void SETUPWAVEFORM(common::IoContext& ctx, common::fio::RecordSource& par, AEM_PARAMETERS& P, WAVEFORM_TRIM& trim);

// Reports (log and console, not fatal) a first channel that does not lie after the
// turn-off ramp, for files without an identifier and systems below 0 or above 100.
void CHECKRAMPCLEARANCE(common::IoContext& ctx, const AEM_PARAMETERS& P);

}  // namespace sorvane::parameters
