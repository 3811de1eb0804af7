/*
 * Reads the two channel-times records of a TEM file and turns them into channel times.
 * READTIMESSTRING normalises each record and accepts them in order, /TIMES or /TIMESSTART first,
 * then /TIMESWIDTH or /TIMESEND, counting them in NTIMESREC. CONVERTTIMESFROMSTARTEND rewrites a
 * start/end pair as a /TIMES and /TIMESWIDTH pair. GETCHANNELS reads the list of such a record,
 * given in ms, into an array in seconds. Every refusal prints its message and ends with
 * STOPONERROR.
 */
#include "pelgrin/tem_file/channel_times.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include "common/fortran_io/fio.hpp"
#include "pelgrin/tem_file/messages.hpp"
#include "pelgrin/tem_file/reader_text.hpp"

namespace pelgrin::tem_file {

namespace {

bool contains(const std::string& s, const char* what) { return s.find(what) != std::string::npos; }

[[noreturn]] void channels_error(common::IoContext& ctx, const std::string& explanation) {
    msg::empty(ctx);
    msg::text(ctx, ">>>>> ERROR (getChannels@m_TemFile):");
    msg::text(ctx, explanation);
    msg::empty(ctx);
    msg::leaving(ctx, 1);
    msg::empty(ctx);
    txt::STOPONERROR(ctx);
}

template <class T>
[[noreturn]] void channels_error_value(common::IoContext& ctx, const char* explanation, int i,
                                       T value) {
    msg::empty(ctx);
    msg::text(ctx, ">>>>> ERROR (getChannels@m_TemFile):");
    msg::items(ctx, explanation, i, value);
    msg::empty(ctx);
    msg::leaving(ctx, 1);
    msg::empty(ctx);
    txt::STOPONERROR(ctx);
}

enum class ListOutcome { Ok, TooMany };

// Reads the values of a times record after its first "=" into values, by the rules of a
// channel list: the record must hold "="; every value must read as a number; a separator
// with nothing before it, or NaN, leaves its slot empty, and every slot up to the last
// number must hold one. At most `limit` values: one slot more is read to detect an
// overlong list, which is reported to the caller before anything past the limit is kept.
template <class T>
ListOutcome read_times_list(common::IoContext& ctx, const std::string& record, int limit,
                            std::vector<T>& values) {
    // values stays empty when the outcome is TooMany, since it is filled only on the last step.
    values.clear();
    const std::size_t eq = record.find('=');
    if (eq == std::string::npos)
        channels_error(ctx, "      Channels not in format \"/TIMES(ms)=\"");
    // Only the text after the first "=" is read, so the keyword and unit never reach the number
    // reader.
    const std::string text = txt::rtrim(std::string_view(record).substr(eq + 1));

    // One slot past the limit catches an overlong list; every slot starts as NaN so that the
    // filled slots can be told from those the read never reached.
    std::vector<T> slots(std::size_t(limit) + 1, std::numeric_limits<T>::quiet_NaN());
    // Double slots take the program's NaN from SETNAN; the tests below still use isnan.
    if constexpr (std::is_same_v<T, double>)
        for (auto& s : slots) s = txt::SETNAN();
    const common::fio::Status st = common::fio::listRead(std::string_view(text), std::span<T>(slots));
    if (st == common::fio::BadValue)
        channels_error(ctx, "      Could not convert channel to numerical value");
    if (st == common::fio::Ok && !std::isnan(slots.back())) return ListOutcome::TooMany;

    int N = 0;
    // N counts the filled slots, and the first N must all be numbers, so a gap surfaces as a NaN
    // among them: "=1,,3" gives slots 1, NaN, 3, N = 2, and stops the run on channel 2.
    for (int i = 0; i < limit; ++i)
        if (!std::isnan(slots[std::size_t(i)])) ++N;
    // An infinity ("Inf", or a value beyond the range) is no time either.
    for (int i = 0; i < N; ++i)
        if (!std::isfinite(slots[std::size_t(i)]))
            channels_error_value(ctx, "      Channel is not a number", i + 1, slots[std::size_t(i)]);
    values.assign(slots.begin(), slots.begin() + N);
    return ListOutcome::Ok;
}

// Shortest decimal forms of float values, separated by commas: each reads back as the
// same float.
std::string join_shortest(const std::vector<float>& v) {
    std::string out;
    char buf[64];
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (i > 0) out += ',';
        const auto r = std::to_chars(buf, buf + sizeof buf, v[i]);
        out.append(buf, r.ptr);
    }
    return out;
}

}  // namespace

void READTIMESSTRING(common::IoContext& ctx, std::string& STRING, std::string& CHNTIMESSTR,
                     std::string& CHNWIDTHSTR, int& NTIMESREC, bool& TIMESARESTARTENDYN) {
    int commas = 0;
    // The replacements leave the values separated by single commas, e.g. "/Times(ms)=0.1  0.2"
    // becomes "/TIMES(MS)=0.1,0.2", so the keyword tests below do not depend on case.
    txt::REPLACETABSWITHSPACES(STRING);
    txt::REPLACECOMMASWITHSPACES(STRING, commas);
    txt::REPLACEUNDERSCORESWITHSPACES(STRING);
    txt::REPLACEMULTISPACESWITHONESPACE(STRING);
    txt::REPLACESPACESWITHCOMMAS(STRING);
    STRING = txt::TOUPPERCASE(STRING);

    // Set from the record of each call, so after the second record it reflects that one.
    TIMESARESTARTENDYN = contains(STRING, "TIMESSTART") || contains(STRING, "TIMESEND");

    auto misplaced = [&](bool second) {
        msg::empty(ctx);
        msg::text(ctx, ">>>>> ERROR reading Times");
        if (second) {
            msg::text(ctx, "      The second Times record should be /TIMESWIDTH or /TIMESEND,");
            msg::text(ctx, "      and should occur immediately after the first Times record.");
        } else {
            msg::text(ctx, "      The first Times record should be /TIMES or /TIMESSTART.");
        }
        msg::text(ctx, "      Times are either missing or misplaced.");
        msg::empty(ctx);
        msg::text(ctx, "      The record read contains the following;");
        msg::text(ctx, "(the display may show different delimiters, and text converted to upper case)");
        msg::empty(ctx);
        msg::text(ctx, txt::rtrim(STRING));
        msg::empty(ctx);
        msg::text(ctx, "      Please edit the data file, then re-run.");
        msg::empty(ctx);
        msg::leaving(ctx, 2);
        msg::empty(ctx);
        txt::STOPONERROR(ctx);
    };

    // The "(" in each test keeps "/TIMES(" from matching /TIMESSTART( or /TIMESWIDTH(.
    if (NTIMESREC == 0) {
        if (contains(STRING, "/TIMES(") || contains(STRING, "/TIMESSTART(")) {
            CHNTIMESSTR = STRING;
            NTIMESREC = 1;
        } else {
            misplaced(false);
        }
    } else if (NTIMESREC == 1) {
        if (contains(STRING, "/TIMESWIDTH(") || contains(STRING, "/TIMESEND(")) {
            CHNWIDTHSTR = STRING;
            NTIMESREC = 2;
        } else {
            misplaced(true);
        }
    }
}

void CONVERTTIMESFROMSTARTEND(common::IoContext& ctx, const std::string& fileName,
                              std::string& CHNTIMESSTR, std::string& CHNWIDTHSTR) {
    auto read_list = [&](const std::string& record, const char* which, std::vector<float>& v) {
        if (read_times_list(ctx, record, MAX_START_END_VALUES, v) == ListOutcome::TooMany) {
            // Guard: a longer list would silently lose its last values.
            msg::empty(ctx);
            msg::text(ctx, ">>>>> ERROR");
            msg::items(ctx, std::string("      Number of times on the ") + which + " record exceeds",
                      MAX_START_END_VALUES);
            msg::fileAndPath(ctx, fileName);
            msg::empty(ctx);
            msg::leaving(ctx, 0);
            msg::empty(ctx);
            txt::STOPONERROR(ctx);
        }
    };
    std::vector<float> TIMESSTART, TIMESEND;
    read_list(CHNTIMESSTR, "/TIMESSTART", TIMESSTART);
    // The blanks in "/TIMESEND  " line its message up with the /TIMESSTART one.
    read_list(CHNWIDTHSTR, "/TIMESEND  ", TIMESEND);
    const int NSTART = int(TIMESSTART.size());
    const int NEND = int(TIMESEND.size());
    // Start and end times pair by position, so their counts must match.
    if (NSTART != NEND) {
        msg::empty(ctx);
        msg::text(ctx, ">>>>> ERROR");
        msg::items(ctx, "      Number of times on the /TIMESSTART record =", NSTART);
        msg::items(ctx, "      Number of times on the /TIMESEND   record =", NEND);
        msg::text(ctx, "      The numbers should be the same.");
        msg::empty(ctx);
        msg::leaving(ctx, 0);
        msg::empty(ctx);
        txt::STOPONERROR(ctx);
    }
    std::vector<float> TIMES(static_cast<std::size_t>(NSTART)), TIMESWIDTH(static_cast<std::size_t>(NSTART));
    for (std::size_t j = 0; j < std::size_t(NSTART); ++j) {
        // Each time is the midpoint of its window and each width its length: start 0.1 and end 0.3
        // give time 0.2 and width 0.2.
        TIMES[j] = (TIMESSTART[j] + TIMESEND[j]) * 0.5f;
        TIMESWIDTH[j] = TIMESEND[j] - TIMESSTART[j];
    }
    // The rewritten records keep the values in ms, in the "/TIMES(MS)=" and "/TIMESWIDTH(MS)="
    // form whose list GETCHANNELS reads after the "=".
    CHNTIMESSTR = "/TIMES(MS)=" + join_shortest(TIMES);
    CHNWIDTHSTR = "/TIMESWIDTH(MS)=" + join_shortest(TIMESWIDTH);
}

void GETCHANNELS(common::IoContext& ctx, const std::string& CHANNELSTR,
                 common::Array1<double>& CHANNELS) {
    // CHANNELS is emptied first, so an empty list leaves it with no elements.
    CHANNELS.release();
    std::vector<double> v;
    if (read_times_list(ctx, CHANNELSTR, MAX_CHANNEL_VALUES, v) == ListOutcome::TooMany)
    {
        msg::empty(ctx);
        msg::text(ctx, ">>>>> ERROR (getChannels@m_TemFile):");
        msg::items(ctx, "      Number of channels exceeds", MAX_CHANNEL_VALUES);
        msg::empty(ctx);
        msg::leaving(ctx, 1);
        msg::empty(ctx);
        txt::STOPONERROR(ctx);
    }
    CHANNELS.resize(std::ptrdiff_t(v.size()));
    // Times are given in ms and stored in seconds: 0.2 becomes 0.0002.
    for (std::size_t i = 0; i < v.size(); ++i) CHANNELS(std::ptrdiff_t(i) + 1) = v[i] * 0.001;
}

}  // namespace pelgrin::tem_file
