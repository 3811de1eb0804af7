#include "pelgrin/driver/line_endpoints.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "common/fortran_io/edit_format.hpp"
#include "common/fortran_io/free_form.hpp"
#include "common/fortran_io/list_reader.hpp"
#include "common/text/case_conversion.hpp"
#include "common/text/char_maps.hpp"
#include "common/text/stop_on_error.hpp"
#include "common/text/text_basics.hpp"
#include "pelgrin/driver/split_record.hpp"
#include "pelgrin/tem_file/survey_line_records.hpp"

namespace pelgrin::driver {

using common::fio::freeLine;
using common::fio::RecordSource;

namespace {

struct Point {
    double east = 0.0, north = 0.0, level = 0.0;
};

// The easting, northing and level of a data record (already upper-cased): TABs and
// commas become blanks, runs of blanks one blank, and the items are the words. No
// value when the record is blank, has too few items or a coordinate is not a number.
std::optional<Point> data_record_point(std::string record, int colEast, int colNorth, int colLevel) {
    int commas = 0;
    common::text::REPLACETABSWITHSPACES(record);
    common::text::REPLACECOMMASWITHSPACES(record, commas);
    common::text::REPLACEMULTISPACESWITHONESPACE(record);
    const std::string_view adjusted = common::text::trim_left(record);
    std::vector<std::string> items;
    SPLITSTRINGONDELIMITER(adjusted, " ", items);
    // No item boundary: one word, or nothing at all.
    const std::string_view word = common::text::trim_right(adjusted);
    if (items.empty() && !word.empty()) items.emplace_back(word);

    auto item = [&](int col) -> std::optional<double> {
        if (col < 1 || std::size_t(col) > items.size()) return std::nullopt;
        double v = std::nan("");
        if (common::fio::listRead(std::string_view(items[std::size_t(col - 1)]), v) != common::fio::Ok ||
            !std::isfinite(v))
            return std::nullopt;
        return v;
    };
    Point p;
    const auto e = item(colEast), n = item(colNorth);
    if (!e || !n) return std::nullopt;
    p.east = *e;
    p.north = *n;
    if (colLevel != 0) {
        const auto l = item(colLevel);
        if (!l) return std::nullopt;
        p.level = *l;
    }
    return p;
}

class EndpointsWriter {
public:
    EndpointsWriter(common::IoContext& ctx, const std::string& path) : ctx_(ctx), path_(path) {
        auto out = RecordSource::openForWrite(path, RecordSource::Mode::Replace);
        if (!out) fail();
        out_.emplace(std::move(*out));
        out_->write("E-start   N-start   LEV-start E-end     N-end     LEV-end  AzimuthDEG LineIndex Line/Hole_Name");
        out_->write("1         11        21        31        41        51        61        71        81");
        out_->write("==========----------==========----------==========----------==========----------==================>");
        flush();
    }

    // Azimuth: the direction from the first to the last point, clockwise from north,
    // in degrees from -180 to 180, held in single precision.
    void row(const Point& first, const Point& last, int index, const std::string& name) {
        const float AZIMUTHDEG =
            static_cast<float>(std::atan2(last.east - first.east, last.north - first.north) * (180.0 / std::numbers::pi));
        for (const auto& rec : common::fio::format(common::fio::Overflow::Separate, "(6F10.1,F10.2,I10,1X,A)",
                                                   first.east, first.north, first.level, last.east, last.north,
                                                   last.level, AZIMUTHDEG, index, name))
            out_->write(rec);
        flush();
    }

    void flush() {
        if (!out_->flush()) fail();
    }

    [[noreturn]] void fail() {
        ctx_.console.line(freeLine(" "));
        ctx_.console.line(freeLine(">>>>> ERROR (GetSurveyLineEndPoints):"));
        ctx_.console.line(freeLine("      Cannot write the survey-line end points file."));
        ctx_.console.line(freeLine("      File: " + path_));
        ctx_.console.line(freeLine("Leaving now..."));
        common::text::STOPONERROR(ctx_);
    }

private:
    common::IoContext& ctx_;
    std::string path_;
    std::optional<RecordSource> out_;
};

[[noreturn]] void no_data_records(common::IoContext& ctx, const std::string& name, int index) {
    ctx.console.line(freeLine(" "));
    ctx.console.line(freeLine(">>>>> ERROR (GetSurveyLineEndPoints):"));
    ctx.console.line(freeLine("      Survey line " + (name.empty() ? "number " + std::to_string(index) : name) +
                              " has no data records."));
    ctx.console.line(freeLine("Leaving now..."));
    common::text::STOPONERROR(ctx);
}

}  // namespace

void GETSURVEYLINEENDPOINTS(common::IoContext& ctx, RecordSource& INUNIT, const std::string& ENDPOINTSFILE,
                            int /*ITEMLEN*/, int COLNUMEAST, int COLNUMNORTH, int COLNUMLEVEL) {
    EndpointsWriter out(ctx, ENDPOINTSFILE);
    int LINECOUNT = 0;
    std::string LINENAME;
    std::string RECIN;

    // Every record is looked at in upper case.
    auto next = [&]() {
        if (INUNIT.read(RECIN) != common::fio::Ok) return false;
        RECIN = common::text::TOUPPERCASE(RECIN);
        return true;
    };
    auto point = [&]() { return data_record_point(RECIN, COLNUMEAST, COLNUMNORTH, COLNUMLEVEL); };

    const auto lineKey = pelgrin::tem_file::find_line_key(INUNIT);
    const bool MULTILINE = lineKey && pelgrin::tem_file::is_multi_line_value(*lineKey);

    if (MULTILINE) {
        auto is_comment = [&] { return !RECIN.empty() && RECIN[0] == '/'; };
        // One pass per line: find its line record, then its data records up to the next
        // line record (stepped back over, to start the next pass) or the end of the file.
        for (;;) {
            bool found = false;
            while (next())
                if (!is_comment() && pelgrin::tem_file::is_survey_line_record(RECIN)) {
                    found = true;
                    break;
                }
            if (!found) break;
            LINENAME = pelgrin::tem_file::survey_line_record_name(RECIN);
            ++LINECOUNT;

            // A line record is never taken for a data point: a line without data stops.
            std::optional<Point> first;
            bool atNextLine = false;
            while (!first && next()) {
                if (is_comment()) continue;
                if (pelgrin::tem_file::is_survey_line_record(RECIN)) {
                    atNextLine = true;
                    break;
                }
                first = point();
            }
            if (!first || atNextLine) no_data_records(ctx, LINENAME, LINECOUNT);

            Point last = *first;
            while (next()) {
                if (is_comment()) continue;
                if (pelgrin::tem_file::is_survey_line_record(RECIN)) {
                    INUNIT.backspace(1);
                    break;
                }
                if (const auto p = point()) last = *p;
            }
            out.row(*first, last, LINECOUNT, LINENAME);
        }
        return;
    }

    // Single-line file: in its header blocks a record ending with "&" continues on the next.
    INUNIT.rewind();
    auto is_comment = [&] { return !RECIN.empty() && (RECIN[0] == '/' || RECIN[0] == '\\'); };
    auto continues = [&] { return RECIN.find('&') != std::string::npos; };

    while (next())   // first header block
        if (!is_comment() && !continues()) break;

    while (next()) {   // second header block: the last "LINE:" key names the line
        if (is_comment()) continue;
        const std::size_t p = RECIN.find("LINE:");
        if (p != std::string::npos) {
            const std::string_view rest = std::string_view(RECIN).substr(p + 5);
            LINENAME = std::string(rest.substr(0, rest.find(' ')));
            ++LINECOUNT;
        }
        if (!continues()) break;
    }
    if (LINENAME.empty()) {
        ctx.console.line(freeLine(" "));
        ctx.console.line(freeLine(">>>>> ERROR finding LINE: name on TEM file."));
        ctx.console.line(freeLine("      Cannot find header record containing \"LINE:\" name."));
        ctx.console.line(freeLine(" "));
        common::text::STOPONERROR(ctx);
    }

    while (next())   // up to and including the column-name record
        if (!is_comment() && !continues()) break;

    std::optional<Point> first;
    Point last;
    while (next()) {
        if (is_comment()) continue;
        if (const auto p = point()) {
            if (!first) first = p;
            last = *p;
        }
    }
    if (!first) no_data_records(ctx, LINENAME, LINECOUNT);
    out.row(*first, last, LINECOUNT, LINENAME);
}

}  // namespace pelgrin::driver
