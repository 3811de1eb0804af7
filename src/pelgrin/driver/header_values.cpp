#include "pelgrin/driver/header_values.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "common/fortran_io/free_form.hpp"
#include "common/fortran_io/list_reader.hpp"
#include "common/text/case_conversion.hpp"
#include "common/text/stop_on_error.hpp"
#include "common/text/text_basics.hpp"

namespace pelgrin::driver {

using common::fio::freeLine;

namespace {

void warn_no_value(common::IoContext& ctx, std::string_view key, std::string_view record) {
    ctx.console.line(freeLine(">>>>> WARNING (CheckHeaderDipAz): no readable value after " + std::string(key) +
                              " in header record:"));
    ctx.console.line(common::text::trim_right(record));
}

}  // namespace

void CHECKHEADERDIPAZ(common::IoContext& ctx, std::string& RECIN, float& HEADERDIP, float& HEADERAZ,
                      int& DIPUPFLAG, std::string& HEADERCONFIG) {
    // Upper-case copy: positions are those of RECIN, so the rewrite below lands in place.
    const std::string TMPRECIN = common::text::TOUPPERCASE(RECIN);
    const std::string original = RECIN;
    static constexpr std::string_view keys[] = {"DIP:", "DIPUP:", "DIPANGLE:", "AZ:", "AZIMUTH:", "CONFIG:"};
    for (const std::string_view key : keys) {
        const std::size_t P = TMPRECIN.find(key);
        if (P == std::string::npos) continue;
        const std::string_view TEMPSTRING = std::string_view(TMPRECIN).substr(P);
        const std::size_t B = TEMPSTRING.find(' ');
        const std::string_view value =
            TEMPSTRING.substr(key.size(), B == std::string_view::npos ? std::string_view::npos : B + 1 - key.size());

        if (key == "CONFIG:") {
            std::string config = HEADERCONFIG;
            if (common::fio::listRead(value, common::fio::chars(config, 20)) != common::fio::Ok) {
                warn_no_value(ctx, key, original);
                continue;
            }
            HEADERCONFIG = std::string(common::text::trim_right(config));
            continue;
        }

        const bool isDip = key.starts_with("DIP");
        float v = isDip ? HEADERDIP : HEADERAZ;
        if (common::fio::listRead(value, v) != common::fio::Ok) {
            warn_no_value(ctx, key, original);
            continue;
        }
        if (!isDip) {
            HEADERAZ = v;
            continue;
        }
        HEADERDIP = v;
        if (key == "DIPUP:") {
            HEADERDIP = -std::fabs(HEADERDIP);
            DIPUPFLAG = -1;
            RECIN = RECIN.substr(0, P) + "DIP:-" + RECIN.substr(P + key.size()) + " ";
        }
    }
}

namespace {

[[noreturn]] void times_error(common::IoContext& ctx, const std::string& why, std::string_view record) {
    ctx.console.line(freeLine(" "));
    ctx.console.line(freeLine(">>>>> ERROR (GetTimesFromString):"));
    ctx.console.line(freeLine(why));
    ctx.console.line(common::text::trim_right(record));
    ctx.console.line(freeLine("Leaving now..."));
    common::text::STOPONERROR(ctx);
}

// True when any of the entries past `from` received a value. A null entry leaves its
// target unchanged, so the entries are read twice over two different fills: a value
// shows as a change from at least one of them.
bool values_beyond(std::string_view list, std::size_t from, std::size_t n, common::fio::Status& status) {
    static constexpr float fills[2] = {-1.2345678e-33f, 3.0517578e-37f};
    for (const float fill : fills) {
        std::vector<float> probe(n, fill);
        status = common::fio::listRead(list, std::span<float>(probe));
        for (std::size_t i = from; i < n; ++i)
            if (std::bit_cast<std::uint32_t>(probe[i]) != std::bit_cast<std::uint32_t>(fill)) return true;
    }
    return false;
}

}  // namespace

void GETTIMESFROMSTRING(common::IoContext& ctx, std::string_view CHNTIMESSTR, common::Array1<float>& TIMES,
                        int& NTIMESREAD) {
    const std::size_t eq = CHNTIMESSTR.find('=');
    const std::string_view list = eq == std::string_view::npos ? CHNTIMESSTR : CHNTIMESSTR.substr(eq + 1);
    const std::size_t size = std::size_t(TIMES.size());

    const common::fio::Status status = common::fio::listRead(list, std::span<float>(TIMES.data(), size));
    if (status == common::fio::BadValue)
        times_error(ctx, "      A channel time or width does not read as a number in the record:", CHNTIMESSTR);

    if (status == common::fio::Ok) {
        // The list filled TIMES or a slash ended it. Entries past the table would be lost
        // silently: every entry needs at least one character, so list.size() + 1 more
        // probes reach past the end of a list without repeat counts.
        common::fio::Status beyond = common::fio::Ok;
        const std::size_t n = size + list.size() + 1;
        if (values_beyond(list, size, n, beyond) || beyond == common::fio::BadValue)
            times_error(ctx,
                        "      More than " + std::to_string(size) + " channel times or widths in the record:",
                        CHNTIMESSTR);
        NTIMESREAD = static_cast<int>(size);
        return;
    }

    // The text ran out before TIMES was full: the count is the largest number of
    // entries that still reads completely (a read of more runs out of text).
    std::size_t lo = 0, hi = size;   // reading lo entries succeeds, hi does not
    std::vector<float> probe(size);
    while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (common::fio::listRead(list, std::span<float>(probe.data(), mid)) == common::fio::Ok)
            lo = mid;
        else
            hi = mid;
    }
    NTIMESREAD = static_cast<int>(lo);
}

}  // namespace pelgrin::driver
