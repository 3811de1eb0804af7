#include "sorvane/parameters/channel_block.hpp"

#include <algorithm>
#include <span>

#include "common/fortran_io/conversions.hpp"
#include "common/fortran_io/edit_format.hpp"
#include "common/fortran_io/list_reader.hpp"
#include "common/text/console_lines.hpp"
#include "sorvane/parameters/record_reading.hpp"
#include "sorvane/parameters/waveform.hpp"

namespace sorvane::parameters {

using common::fio::Ok;

namespace {

constexpr const char* kWhat = "channel record: Time, Width, Err, Std";

// Reads n values (2 or 4) of a channel record; false when it holds fewer or one does not
// read. A value must be finite and within single precision: the window, the channel
// weights t x dt and the error terms are single-precision values, which a larger time,
// width or error would make infinite.
bool channel_values(std::string_view rec, double& t, double& w, double& e, double& s, int n) {
    const common::fio::Status st =
        n == 2 ? common::fio::listRead(rec, t, w) : common::fio::listRead(rec, t, w, e, s);
    if (st != Ok) return false;
    return fits_single(t) && fits_single(w) && (n == 2 || (fits_single(e) && fits_single(s)));
}

}  // namespace

void READCHANNELBLOCK(common::IoContext& ctx, common::fio::RecordSource& par, AEM_PARAMETERS& P,
                      std::string_view PARFILE) {
    // The first record decides whether every channel record carries 2 or 4 values.
    std::string rec = next_record(ctx, par, kWhat);
    par.backspace();
    double t = 0, w = 0, e = 0, s = 0;
    if (!channel_values(rec, t, w, e, s, 2))
        common::text::stopWith(ctx, {"", ">>>>> ERROR : Parameter file record 13 (times, widths).",
                                     ">>>>> Insufficient parameters (should be at least 2),",
                                     ">>>>> or unreadable numeric value present."});
    P.TWOVALUES = !channel_values(rec, t, w, e, s, 4);
    if (P.TWOVALUES)
        common::text::sayAll(ctx, {"", ">>>>> WARNING: Parameter file record 13 (times, etc.)",
                                   ">>>>> does not contain 4 valid values. This may be due",
                                   ">>>>> to use of an old parameter file, or may indicate",
                                   ">>>>> a problem with parameters 3-4 in the new format.",
                                   ">>>>> PROGRAM CONTINUING but assuming only 2 parameters", ">>>>> for every channel.",
                                   ""});

    for (int I = 1; I <= P.NCHNL; ++I) {
        rec = next_record(ctx, par, kWhat);
        if (!channel_values(rec, P.TIMES(I), P.CHW(I), P.CONDY(I), P.Z(I), P.TWOVALUES ? 2 : 4))
            common::text::stopWith(ctx, {"", ">>>>> ERROR : Problem with channel times or widths.",
                                         ">>>>> Insufficient parameters for a channel,",
                                         ">>>>> or unreadable numeric value present.",
                                         P.TWOVALUES ? ">>>>> Expecting 2 parameters for every channel."
                                                     : ">>>>> Expecting 4 parameters for every channel."});
        if (P.TWOVALUES) {
            P.CONDY(I) = -1.0;
            P.Z(I) = -1.0;
        }
    }

    ctx.log.line("");
    ctx.log.line("");
    ctx.log.line(" CHANNEL WIDTHS:");
    for (const auto& l :
         common::fio::format("(12(1X,F5.0))", std::span<const double>(P.CHW.data(), std::size_t(P.NCHNL))))
        ctx.log.line(l);

    for (double& z : P.Z) z *= P.CONVERSIONFACTOR;
    // The integration window from the times as read (microseconds, so milliseconds here).
    P.TWINSTART = (P.TIMES(1) - 0.5 * P.CHW(1)) / 1000.0;
    P.TWINEND = (P.TIMES(P.NCHNL) + 0.5 * P.CHW(P.NCHNL)) / 1000.0;

    SETPULSETIMING(ctx, P, PARFILE);
    P.DTMIN = 1.0e12f;
    for (int I = 1; I <= P.NCHNL; ++I) {
        P.CHW(I) = P.CHW(I) * 1e-6;
        P.DTMIN = std::min(P.DTMIN, float(P.CHW(I)));
        P.TIMES(I) = P.TIMES(I) * 1e-6;
    }
}

}  // namespace sorvane::parameters
