#include "pelgrin/driver/cleaning_pass.hpp"

#include <cerrno>
#include <algorithm>
#include <filesystem>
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
#include "pelgrin/tem_file/survey_line_records.hpp"

namespace pelgrin::driver {

using common::fio::RecordSource;
using common::text::TOUPPERCASE;
using common::text::trim_left;
using common::text::trim_right;
using pelgrin::console::freeText;
using pelgrin::console::say;
using pelgrin::console::stopWith;

namespace {

bool next(RecordSource& src, std::string& rec) { return src.read(rec) == common::fio::Ok; }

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
bool downhole_prescan(RecordSource& src) {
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

// Step 6: the two channel-time records, their times and widths [ms].
void channel_times(common::IoContext& ctx, RecordSource& src, const std::string& fileName, CLEANED_HEADER& hdr) {
    std::string rec;
    bool startEnd = false;
    hdr.NTIMESRECORDS = 0;
    src.rewind();
    while (next(src, rec)) {
        const std::string up = TOUPPERCASE(rec);
        if (!contains(up, "/TIMES")) continue;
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
void survey_lines(RecordSource& src, CLEANED_HEADER& hdr) {
    namespace tf = pelgrin::tem_file;
    hdr.MULTILINECOUNT = 0;
    src.rewind();
    const auto value = tf::find_line_key(src);
    if (!value) return;
    hdr.MULTIFIRSTLINENAME = *value;
    if (!tf::is_multi_line_value(*value)) {
        hdr.SINGLELINENAME = hdr.MULTIFIRSTLINENAME;
        hdr.MULTILINECOUNT = 1;
        return;
    }
    std::string rec;
    while (next(src, rec)) {
        if (!tf::is_survey_line_record(rec)) continue;
        if (++hdr.MULTILINECOUNT == 1) hdr.MULTIFIRSTLINENAME = tf::survey_line_record_name(rec);
    }
}

// Of the slash records of the header only the channel-time records are copied.
void copy_slash_record(RecordSource& temp2, const std::string& rec) {
    if (carried_slash_record(rec)) temp2.write(rec);
}

// Step 8: the header records, cleaned, into temp2.tem; the column-name record into RECIN.
void copy_header(common::IoContext& ctx, RecordSource& src, RecordSource& temp2, CLEANED_HEADER& hdr) {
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
        copy_slash_record(temp2, rec);
    }
    temp2.write(rec);

    hdr.HEADERDIP = -999999.0f;
    hdr.HEADERAZ = -999999.0f;
    hdr.DIPUPFLAG = false;
    hdr.CONFIGTEXT.clear();
    for (;;) {  // the keyword record group, with its slash records
        read();
        rec = std::string(trim_left(rec));
        if (rec.rfind('/', 0) == 0) {
            copy_slash_record(temp2, rec);
            continue;
        }
        int dipUp = 0;
        CHECKHEADERDIPAZ(ctx, rec, hdr.HEADERDIP, hdr.HEADERAZ, dipUp, hdr.CONFIGTEXT);
        if (dipUp != 0) hdr.DIPUPFLAG = true;
        temp2.write(trim_right(rec));
        if (!ends_with_continuation(rec)) break;
    }
    hdr.HEADERDIPAZ = !(hdr.HEADERDIP < -999990.0f || hdr.HEADERAZ <= -999990.0f);

    for (;;) {  // slash records up to the column-name record
        read();
        if (rec.rfind('/', 0) != 0) break;
        copy_slash_record(temp2, rec);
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
    refuse_writing_over_input(ctx, native_path(temFile), native_path(files.OUTFILE));
    errno = 0;
    auto in = RecordSource::openOld(native_path(temFile));
    if (!in) {
        const int code = errno;
        stopWith(ctx, {"", ">>>>> ERROR opening input file.", freeText("      Error code =", code),
                       "      Filename is:", "      " + temFile, ""});
    }
    work.TEMIN = std::move(*in);
    work.TEMP2 = open_working_file(ctx, TEMP2_NAME);
    work.TEMP3 = open_working_file(ctx, TEMP3_NAME);
    files.TEMFILE = TEMP3_NAME;

    hdr.HEADERDOWNHOLE = downhole_prescan(work.TEMIN);

    hdr.NRECTOTAL = work.TEMIN.recordCount();
    say(ctx, freeText("Total records on input file =  ", hdr.NRECTOTAL));
    say(ctx, "");

    channel_times(ctx, work.TEMIN, temFile, hdr);
    survey_lines(work.TEMIN, hdr);
    copy_header(ctx, work.TEMIN, work.TEMP2, hdr);
}

}  // namespace pelgrin::driver
