/*
 * Prepares the transmitter timing held in AEM_PARAMETERS. SETPULSETIMING shifts the channel times
 * and converts PULSE to seconds. SAMPLEHALFSINE and the trapezoid of SETUPWAVEFORM use that value
 * in seconds, so SETPULSETIMING must run first. SETUPWAVEFORM either reads the optional waveform
 * record or builds a four-point trapezoid and passes it through CHECKWAVEFORMTINYTAILS.
 * CHECKRAMPCLEARANCE then reports a first channel that falls inside the turn-off ramp.
 */
#include "sorvane/parameters/waveform.hpp"

#include "common/fortran_io/conversions.hpp"
#include "common/fortran_io/edit_format.hpp"
#include "common/fortran_io/free_form.hpp"
#include "common/fortran_io/list_reader.hpp"
#include "common/text/console_lines.hpp"
#include "common/text/stop_on_error.hpp"
#include "common/text/text_basics.hpp"
#include "sorvane/parameters/record_reading.hpp"

namespace sorvane::parameters {

using common::fio::formatLine;
using common::fio::freeLine;
using common::text::stopWith;

namespace {

// 1 % of the peak current, a single-precision constant.
constexpr double TINY = double(0.01f);

// Lists points 1..NWFM of the 1-based arrays, one log line each.
void list_waveform(common::IoContext& ctx, const char* title, int NWFM, const common::Array1<double>& TTXI,
                   const common::Array1<double>& TXI) {
    ctx.log.line(title);
    ctx.log.line("  J       TTXI(J)              TXI(J)");
    for (int J = 1; J <= NWFM; ++J) ctx.log.line(freeLine(" ", J, TTXI(J), TXI(J)));
}

}  // namespace

void SETPULSETIMING(common::IoContext& ctx, AEM_PARAMETERS& P, std::string_view PARFILE) {
    // pi / PULSE would be infinite or negative, and every moment with it.
    if (P.ISTEP == 0 && !(P.PULSE > 0.0f))
        stopWith(ctx, {"", ">>>>> ERROR: PULSE = " + formatLine("(F0.1)", P.PULSE) + " micro.s in parameter file " +
                               std::string(PARFILE) + ":",
                       "      the half-sine pulse (ISTEP = 0) needs a positive pulse length.", "", "Sorvane stopped!",
                       ""});
    // The shift happens while TIMES and PULSE are both in microseconds: with PULSE 4000, a channel
    // at 100 becomes 4100.
    const float F = P.ISTEP == 0 ? 1.0f : 0.0f;
    for (int I = 1; I <= P.NCHNL; ++I) P.TIMES(I) = P.TIMES(I) + double(F * P.PULSE);
    P.PULSE = P.PULSE * 1.0e-6f;
    // With PULSE now 0.004 s, WPULSE is about 785.4; systems other than ISTEP 0 get 1.
    P.WPULSE = P.ISTEP == 0 ? 3.1415927f / P.PULSE : 1.0f;
}

void SAMPLEHALFSINE(common::IoContext& ctx, AEM_PARAMETERS& P, std::string_view PARFILE) {
    // A DTMIN below 1 microsecond is raised to 1 microsecond, which bounds how fine the refined
    // sampling can be.
    const float DTLIM = P.DTMIN < 1.0e-6f ? 1.0e-6f : P.DTMIN;
    // DELTA changes only for a positive IINT; otherwise it keeps its earlier value.
    if (P.IINT > 0) P.DELTA = P.PULSE / float(P.IINT);
    // IINT of 0 or below gives no sampling: for the half-sine pulse it is refined as a
    // too-coarse one, for other systems DELTA stays 0.
    if (P.ISTEP == 0 && (P.IINT <= 0 || P.DELTA > DTLIM)) {
        // Example: PULSE 0.004 s and DTLIM 1e-5 give n = 400, IINT = 401 and DELTA of about
        // 9.98e-6, which is below DTLIM.
        const auto n = common::fio::nint_checked(double(P.PULSE) / double(DTLIM));
        // A failed rounding stops the run, and so does the largest int, because adding 1 to it
        // would overflow.
        if (!n || *n == 2147483647)
            stopWith(ctx, {"", ">>>>> ERROR: PULSE in parameter file " + std::string(PARFILE) +
                                   " is too long to sample the half-sine pulse.",
                           "", "Sorvane stopped!", ""});
        P.IINT = *n + 1;
        P.DELTA = P.PULSE / float(P.IINT);
    }
    if (P.ISTEP == 0) {
        ctx.log.line("");
        ctx.log.line("");
        ctx.log.line(formatLine("(I3,A)", P.IINT, " time sampling intervals span the half-sine pulse"));
        ctx.log.line(freeLine(" "));
        ctx.log.line(freeLine(" DELTA =", P.DELTA, " (s)"));
    }
}

void CHECKWAVEFORMTINYTAILS(common::IoContext& ctx, int& NWFM, common::Array1<double>& TTXI,
                            common::Array1<double>& TXI, WAVEFORM_TRIM& trim) {
    // The count before trimming is kept for the report.
    const int initial = NWFM;
    list_waveform(ctx, "Waveform as input", NWFM, TTXI, TXI);

    // Trailing trim: the last point is never tested; each step makes point I the new
    // last point, with zero current.
    if (NWFM >= 2) {
        // Example: currents 0, 1, 1, 0.005, 0 with NWFM 5: point 4 is zeroed and becomes the last
        // point, point 3 stops the loop, and NTRAIL is 1.
        for (int I = NWFM - 1; I >= 1 && TXI(I) < TINY; --I) {
            TXI(I) = 0.0;
            ++trim.NTRAIL;
            trim.TRIMMED = true;
            NWFM = I;
        }
    }
    // Leading trim: the waveform starts again at the old second point, at time 0 with
    // zero current.
    while (NWFM >= 3 && TXI(2) < TINY) {
        // Shifts every point left by one. NWFM still counts the old points here, so the loops run
        // to NWFM - 1.
        for (int K = 1; K <= NWFM - 1; ++K) {
            TTXI(K) = TTXI(K + 1);
            TXI(K) = TXI(K + 1);
        }
        // Times are made relative to the new first point, so the waveform starts at 0 again.
        for (int K = 2; K <= NWFM - 1; ++K) TTXI(K) -= TTXI(1);
        TTXI(1) = 0.0;
        TXI(1) = 0.0;
        ++trim.NLEAD;
        trim.TRIMMED = true;
        --NWFM;
    }
    // TRIMMED is never cleared here, so a trim recorded by an earlier call with the same trim
    // object also produces the report.
    if (!trim.TRIMMED) return;

    const std::vector<std::string> report{
        formatLine("(A,F6.3)", " Tx waveform trimmed due to leading/trailing current <", 0.01f),
        freeLine("    points initially defined    :", initial), freeLine("    points trimmed leading      :", trim.NLEAD),
        freeLine("    points trimmed trailing     :", trim.NTRAIL),
        freeLine("    points remaining after trim :", NWFM)};
    for (const auto& l : report) ctx.console.line(l);
    ctx.console.line(freeLine("    (see .OUT file for trimmed waveform values)"));
    // The console shows the report first; the log receives it only if the run goes on.
    if (NWFM < 3) {
        ctx.console.line(freeLine(" >>>>>ERROR: less that 3 points remain on waveform"));
        common::text::STOPONERROR(ctx);
    }
    for (const auto& l : report) ctx.log.line(l);
    list_waveform(ctx, "Waveform after trimming", NWFM, TTXI, TXI);
}

void SETUPWAVEFORM(common::IoContext& ctx, common::fio::RecordSource& par, AEM_PARAMETERS& P, WAVEFORM_TRIM& trim) {
    // Non-ramped systems return with no waveform points and TXWFM "EMPTY".
    P.NWFM = 0;
    P.TXWFM = "EMPTY";
    if (P.ISTEP != -5 && P.ISTEP != -4) return;
    if (P.IDFLAG) {
        std::string rec;
        if (par.read(rec) == common::fio::Ok) {
            if (rec.size() >= 10 && rec.compare(0, 10, "#WAVEFORM#") == 0) {
                par.backspace();
                par.read(rec);
                std::string name;
                // The first ten characters go to TXWFM and the next value to the file name; a
                // failed read is reported by read_error.
                if (common::fio::listRead(rec, common::fio::chars(P.TXWFM, 10), name) != common::fio::Ok)
                    read_error(ctx, ">>>>> ERROR: could not read optional record (TXWFM, TXWFMFILE)");
                P.TXWFMFILE = name;
                // A waveform taken from a record clears the turn-off ramp.
                P.ROFF = 0.0f;
                P.ROFFSEC = 0.0;
            } else {
                P.TXWFM = "EMPTY";
                par.backspace();  // the rotation record reader sees the same record
            }
        }
    }
    // Example: RON 100, PULSE 0.004 s and ROFF 200 give times 0, 1e-4, 0.0041 and 0.0043. Both
    // plateau currents are 1, so nothing is trimmed and the call only lists the points.
    if (common::text::trim_right(P.TXWFM) == "EMPTY") {
        P.NWFM = 4;
        const double ron = double(P.RON) * 1e-6, pulse = double(P.PULSE), roff = double(P.ROFF) * 1e-6;
        P.TTXI(1) = 0.0;
        P.TTXI(2) = ron;
        P.TTXI(3) = ron + pulse;
        P.TTXI(4) = ron + pulse + roff;
        P.TXI(1) = 0.0;
        P.TXI(2) = 1.0;
        P.TXI(3) = 1.0;
        P.TXI(4) = 0.0;
        CHECKWAVEFORMTINYTAILS(ctx, P.NWFM, P.TTXI, P.TXI, trim);
    }
}

void CHECKRAMPCLEARANCE(common::IoContext& ctx, const AEM_PARAMETERS& P) {
    // Only files without an identifier and without a named waveform, for ISTEP below 0 or above
    // 100, are checked.
    if (P.IDFLAG || common::text::trim_right(P.TXWFM) != "EMPTY" || !(P.ISTEP < 0 || P.ISTEP > 100)) return;
    // A first channel later than ROFFSEC passes; an equal or earlier one is reported with code
    // 402, and the run continues.
    if (P.ROFFSEC < P.TIMES(1)) return;
    const std::string blank = freeLine(" ");
    const std::string err = freeLine(" **** Error detected: IERR =", 402);
    ctx.log.line(blank);
    ctx.log.line(err);
    ctx.console.line(blank);
    ctx.console.line(err);
    ctx.console.line(freeLine(" First channel time specified in PAR file ..."));
    ctx.console.line(freeLine(" ... must be later than turn-off ramp for this system (ISTEP=", P.ISTEP, ") ..."));
    ctx.console.line(freeLine(" ... unless #V3# identifier included on first line of PAR file"));
}

}  // namespace sorvane::parameters
