#include "pelgrin/driver/cleaning_pass.hpp"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>

#include "common/fortran_io/conversions.hpp"
#include "common/text/case_conversion.hpp"
#include "common/text/char_maps.hpp"
#include "common/text/file_names.hpp"
#include "common/text/missing_value.hpp"
#include "common/text/text_basics.hpp"
#include "pelgrin/driver/header_values.hpp"
#include "pelgrin/driver/paths.hpp"
#include "pelgrin/output/console_lines.hpp"
#include "pelgrin/tem_file/channel_times.hpp"
#include "pelgrin/tem_file/header_records.hpp"
#include "pelgrin/tem_file/survey_line_records.hpp"

namespace pelgrin::driver {

using common::text::TOUPPERCASE;
using common::text::trim_left;
using common::text::trim_right;
using pelgrin::console::freeText;
using pelgrin::console::say;
using pelgrin::console::stopWith;

namespace {

bool next(TEM_INPUT& src, std::string& rec) { return src.read(rec) == common::fio::Ok; }

bool contains(std::string_view s, std::string_view what) { return s.find(what) != std::string_view::npos; }

// TABs to blanks and runs of blanks to one blank; letters, commas and leading blanks
// (one at most) stay.
std::string cleaned(std::string rec) {
    common::text::REPLACETABSWITHSPACES(rec);
    common::text::REPLACEMULTISPACESWITHONESPACE(rec);
    return std::string(trim_right(rec));
}

bool ends_with_continuation(std::string_view rec) {
    const std::string_view t = trim_right(rec);
    return !t.empty() && t.back() == '&';
}

bool names_downhole(std::string_view rec) {
    for (const char* w : {"DOWNHOLE", "DOWN_HOLE", "LTX_DHR", "DRILLHOLE", "BOREHOLE"})
        if (contains(rec, w)) return true;
    return false;
}

[[noreturn]] void avg_section_error(common::IoContext& ctx, const std::vector<std::string>& why) {
    std::vector<std::string> lines{"", ">>>>> ERROR (Pelgrin - avg section):"};
    lines.insert(lines.end(), why.begin(), why.end());
    lines.insert(lines.end(), {"", "Leaving now...", "", "", ""});
    stopWith(ctx, lines);
}

// Step 4: does the keyword record group name a downhole survey?
bool downhole_prescan(TEM_INPUT& src) {
    std::string rec;
    src.rewind();
    while (next(src, rec))
        if (TOUPPERCASE(rec).rfind('/', 0) != 0) break;
    while (next(src, rec)) {
        std::string r = TOUPPERCASE(rec);
        common::text::REPLACETABSWITHSPACES(r);
        common::text::REPLACEMULTISPACESWITHONESPACE(r);
        r = std::string(trim_left(r));
        if (r.rfind('/', 0) == 0) continue;
        if (names_downhole(r)) return true;
        if (!ends_with_continuation(r)) return false;
    }
    return false;
}

// The text holds the needle in any letter case (the needle is upper case and does not
// begin with a letter).
bool contains_upper(std::string_view s, std::string_view needle) {
    if (needle.empty() || s.size() < needle.size()) return false;
    const std::size_t last = s.size() - needle.size();
    for (std::size_t i = 0; i <= last; ++i) {
        const void* hit = std::memchr(s.data() + i, needle[0], last - i + 1);
        if (!hit) return false;
        i = std::size_t(static_cast<const char*>(hit) - s.data());
        std::size_t k = 1;
        for (; k < needle.size(); ++k) {
            char c = s[i + k];
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
            if (c != needle[k]) break;
        }
        if (k == needle.size()) return true;
    }
    return false;
}

// Position of the first "LINE:" of a record in any letter case, or npos.
std::size_t line_key_position(std::string_view s) {
    for (std::size_t from = 4; from < s.size();) {
        const void* colon = std::memchr(s.data() + from, ':', s.size() - from);
        if (!colon) break;
        const std::size_t c = std::size_t(static_cast<const char*>(colon) - s.data());
        std::size_t k = 0;
        for (; k < 4; ++k) {
            char ch = s[c - 4 + k];
            if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
            if (ch != "LINE"[k]) break;
        }
        if (k == 4) return c - 4;
        from = c + 1;
    }
    return std::string_view::npos;
}

// What one read of the whole TEM file gathers for the pre-scans: the record count, the
// channel-time records that decide the times and widths, and the survey lines.
struct PRESCAN {
    int64_t records = 0;
    // Records holding "/TIMES" (any case) in file order: the first two, which carry the
    // times and widths, then the first later one without "(MS)" (an error) or else the last
    // later one (a later record only sets the start-end flag).
    std::vector<std::string> times;
    bool timesError = false;
    std::optional<std::string> lineKey;  // first word after the first "LINE:" key, in the file's case
    int64_t lineRecords = 0;             // line records after the record of the key
    std::string firstLineName;
};

PRESCAN prescan(TEM_INPUT& src) {
    PRESCAN p;
    std::string_view rec;
    src.rewind();
    while (src.read(rec) == common::fio::Ok) {
        ++p.records;
        if (contains_upper(rec, "/TIMES")) {
            if (p.times.size() < 2) {
                p.times.emplace_back(rec);
            } else if (!p.timesError) {
                if (p.times.size() == 2)
                    p.times.emplace_back(rec);
                else
                    p.times.back() = std::string(rec);
                p.timesError = !contains_upper(rec, "(MS)");
            }
        }
        if (p.lineKey) {
            if (pelgrin::tem_file::is_survey_line_record(rec) && ++p.lineRecords == 1)
                p.firstLineName = pelgrin::tem_file::survey_line_record_name(rec);
        } else if (const std::size_t k = line_key_position(rec); k != std::string_view::npos) {
            const std::string_view rest = rec.substr(k + 5);
            p.lineKey = std::string(rest.substr(0, rest.find(' ')));
        }
    }
    return p;
}

// Step 6: the two channel-time records, their times and widths [ms].
void channel_times(common::IoContext& ctx, const PRESCAN& p, const std::string& fileName, CLEANED_HEADER& hdr) {
    bool startEnd = false;
    hdr.NTIMESRECORDS = 0;
    for (const std::string& rec : p.times) {
        const std::string up = TOUPPERCASE(rec);
        if (!contains(up, "(MS)"))
            stopWith(ctx, {"", ">>>>> ERROR reading Times", "      Times do not appear to be in milliseconds (MS).",
                           "      The record read contains the following;", "", std::string(trim_right(rec)), "",
                           "      Please edit the data file, then re-run.", ""});
        std::string copy = rec;
        pelgrin::tem_file::READTIMESSTRING(ctx, copy, hdr.TIMESTEXT, hdr.WIDTHSTEXT, hdr.NTIMESRECORDS, startEnd);
    }
    if (hdr.NTIMESRECORDS < 2) avg_section_error(ctx, {"      At least one time record not found amongst headers"});
    if (startEnd) pelgrin::tem_file::CONVERTTIMESFROMSTARTEND(ctx, fileName, hdr.TIMESTEXT, hdr.WIDTHSTEXT);

    const float nan = float(common::text::SETNAN());
    hdr.TMPCHANTIMES = common::Array1<float>(CHANNEL_TABLE_SIZE, nan);
    hdr.TMPCHANTIMESDELTA = common::Array1<float>(CHANNEL_TABLE_SIZE, nan);
    GETTIMESFROMSTRING(ctx, hdr.TIMESTEXT, hdr.TMPCHANTIMES, hdr.NTIMES);
    GETTIMESFROMSTRING(ctx, hdr.WIDTHSTEXT, hdr.TMPCHANTIMESDELTA, hdr.NWIDTHS);
    // Times and widths are held in single precision: "Inf", "NaN" or a value beyond the
    // single-precision range (4e38) reads without error but is no time.
    const auto finite = [&](const common::Array1<float>& v, int n, const char* what, const std::string& record) {
        if (common::fio::require_finite(std::span<const float>(v.data(), std::size_t(std::max(n, 0)))) ==
            common::fio::Ok)
            return;
        stopWith(ctx, {"", ">>>>> ERROR reading Times",
                       std::string("      A channel ") + what + " is not a finite single-precision number.",
                       "      The record read contains the following;", "", std::string(trim_right(record)), "",
                       "      Please edit the data file, then re-run.", ""});
    };
    finite(hdr.TMPCHANTIMES, hdr.NTIMES, "time", hdr.TIMESTEXT);
    finite(hdr.TMPCHANTIMESDELTA, hdr.NWIDTHS, "width", hdr.WIDTHSTEXT);
    if (hdr.NTIMES != hdr.NWIDTHS)
        avg_section_error(ctx, {"      Number of channel Times differs from number of Widths",
                                freeText("      no. of Times  read = ", hdr.NTIMES),
                                freeText("      no. of Widths read = ", hdr.NWIDTHS),
                                "      Please check your TEM file"});
}

// Step 7: one survey line or several. The multi-line test is the reader's.
void survey_lines(const PRESCAN& p, CLEANED_HEADER& hdr) {
    namespace tf = pelgrin::tem_file;
    hdr.MULTILINECOUNT = 0;
    if (!p.lineKey) return;
    hdr.MULTIFIRSTLINENAME = *p.lineKey;
    if (!tf::is_multi_line_value(*p.lineKey)) {
        hdr.SINGLELINENAME = hdr.MULTIFIRSTLINENAME;
        hdr.MULTILINECOUNT = 1;
        return;
    }
    hdr.MULTILINECOUNT = p.lineRecords;
    if (p.lineRecords > 0) hdr.MULTIFIRSTLINENAME = p.firstLineName;
}

// Of the slash records of the header only the channel-time records are copied.
void copy_slash_record(WORKING_FILES& work, const std::string& rec) {
    if (carried_slash_record(rec)) write_temp2_header(work, rec);
}

// Step 8: the header records, cleaned, into temp2.tem; the column-name record into RECIN.
void copy_header(common::IoContext& ctx, WORKING_FILES& work, CLEANED_HEADER& hdr) {
    TEM_INPUT& src = work.TEMIN;
    std::string rec;
    auto read = [&] {
        if (!next(src, rec))
            avg_section_error(ctx, {"      The TEM file ends before its column-name record."});
        ++hdr.NRECREAD;
        rec = cleaned(rec);
    };
    src.rewind();
    hdr.NRECREAD = 0;
    for (;;) {  // slash records, then the title record
        read();
        if (rec.rfind('/', 0) != 0) break;
        copy_slash_record(work, rec);
    }
    write_temp2_header(work, rec);

    hdr.HEADERDIP = -999999.0f;
    hdr.HEADERAZ = -999999.0f;
    hdr.DIPUPFLAG = false;
    hdr.CONFIGTEXT.clear();
    for (;;) {  // the keyword record group, with its slash records
        read();
        rec = std::string(trim_left(rec));
        if (rec.rfind('/', 0) == 0) {
            copy_slash_record(work, rec);
            continue;
        }
        int dipUp = 0;
        CHECKHEADERDIPAZ(ctx, rec, hdr.HEADERDIP, hdr.HEADERAZ, dipUp, hdr.CONFIGTEXT);
        if (dipUp != 0) hdr.DIPUPFLAG = true;
        write_temp2_header(work, trim_right(rec));
        if (!ends_with_continuation(rec)) break;
    }
    hdr.HEADERDIPAZ = !(hdr.HEADERDIP < -999990.0f || hdr.HEADERAZ <= -999990.0f);

    for (;;) {  // slash records up to the column-name record
        read();
        if (rec.rfind('/', 0) != 0) break;
        copy_slash_record(work, rec);
    }
    hdr.RECIN = rec;
}

}  // namespace

void cleaning_pass(common::IoContext& ctx, RUN_FILES& files, CLEANED_HEADER& hdr, WORKING_FILES& work) {
    // Working folder: the TEM file's folder. A failed change is not reported; the
    // working files then go into the current folder.
    hdr.WORKDIR = common::text::GETPATH(files.TEMFILE);
    std::error_code ec;
    if (!hdr.WORKDIR.empty()) std::filesystem::current_path(native_path(hdr.WORKDIR), ec);
    std::error_code ec2;
    const std::filesystem::path cwd = std::filesystem::current_path(ec2);
    if (!ec2) {
        say(ctx, "Current working directory is");
        say(ctx, cwd.string());
        say(ctx, "");
    } else {
        say(ctx, "Current working directory could not be detected.");
        say(ctx, "");
    }

    const std::string temFile = files.TEMFILE;
    files.OUTPUT = common::published_file(native_path(files.OUTFILE));
    refuse_writing_over_input(ctx, native_path(temFile), native_path(files.OUTFILE), files.OUTPUT);
    errno = 0;
    work.TEMIN.reader = common::fio::StreamRecordReader::open(native_path(temFile), ctx, pelgrin::tem_file::STREAM_CHUNK);
    if (!work.TEMIN.reader) {
        const int code = errno;
        stopWith(ctx, {"", ">>>>> ERROR opening input file.", freeText("      Error code =", code),
                       "      Filename is:", "      " + temFile, ""});
    }
    work.TEMP2 = open_working_writer(ctx, TEMP2_NAME);
    work.TEMP2HEADER.clear();
    work.TEMP3 = open_working_writer(ctx, TEMP3_NAME);
    files.TEMFILE = TEMP3_NAME;

    hdr.HEADERDOWNHOLE = downhole_prescan(work.TEMIN);

    // One read of the whole file for the record count, the channel-time records and the
    // survey lines; the header copy then reads the file again from its start.
    const PRESCAN p = prescan(work.TEMIN);
    hdr.NRECTOTAL = p.records;
    say(ctx, freeText("Total records on input file =  ", hdr.NRECTOTAL));
    say(ctx, "");

    channel_times(ctx, p, temFile, hdr);
    survey_lines(p, hdr);
    copy_header(ctx, work, hdr);
}

}  // namespace pelgrin::driver
