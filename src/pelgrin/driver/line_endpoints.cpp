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

// Up to three items of a data record (already upper-cased): the words left when TABs
// and commas are blanks; item k is the k-th word.
std::string_view item_of(std::string_view rec, int col) {
    if (col < 1) return {};
    std::size_t i = 0;
    const std::size_t n = rec.size();
    auto separator = [](char c) { return c == ' ' || c == '\t' || c == ','; };
    for (int k = 1;; ++k) {
        while (i < n && separator(rec[i])) ++i;
        if (i >= n) return {};
        const std::size_t a = i;
        while (i < n && !separator(rec[i])) ++i;
        if (k == col) return rec.substr(a, i - a);
    }
}

std::optional<double> coordinate(std::string_view item) {
    double v = std::nan("");
    if (item.empty() || common::fio::listRead(item, v) != common::fio::Ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

bool is_line_record(std::string_view rec) { return pelgrin::tem_file::is_survey_line_record(rec); }

}  // namespace

namespace {

// Azimuth: the direction from the first to the last point, clockwise from north,
// in degrees from -180 to 180, held in single precision.
float azimuth_deg(double e1, double n1, double e2, double n2) {
    return static_cast<float>(std::atan2(e2 - e1, n2 - n1) * (180.0 / std::numbers::pi));
}

[[noreturn]] void stop_block(common::IoContext& ctx, std::initializer_list<std::string> lines) {
    for (const auto& l : lines) ctx.console.line(freeLine(l));
    common::text::STOPONERROR(ctx);
}

}  // namespace

line_endpoint_scan::line_endpoint_scan(int COLNUMEAST, int COLNUMNORTH, int COLNUMLEVEL)
    : colEast_(COLNUMEAST), colNorth_(COLNUMNORTH), colLevel_(COLNUMLEVEL) {}

// The easting, northing and level of a data record; no value when an item is missing or
// is not a finite number.
std::optional<line_endpoint_scan::Point> line_endpoint_scan::point(std::string_view upper) const {
    const auto e = coordinate(item_of(upper, colEast_));
    if (!e) return std::nullopt;
    const auto n = coordinate(item_of(upper, colNorth_));
    if (!n) return std::nullopt;
    Point p{*e, *n, 0.0};
    if (colLevel_ != 0) {
        const auto l = coordinate(item_of(upper, colLevel_));
        if (!l) return std::nullopt;
        p.level = *l;
    }
    return p;
}

void line_endpoint_scan::record(std::string_view upper) {
    // Until the first "LINE:" key decides the kind, the records are read as those of a
    // single-line file (which reads them from the first); a multi-line file starts after it.
    if (!keyDecided_ || !multiLine_) single_.record(*this, upper);
    if (keyDecided_) {
        if (multiLine_) multi_.record(*this, upper);
        return;
    }
    const std::size_t p = upper.find("LINE:");
    if (p == std::string_view::npos) return;
    keyDecided_ = true;
    const std::string_view rest = upper.substr(p + 5);
    multiLine_ = pelgrin::tem_file::is_multi_line_value(rest.substr(0, rest.find(' ')));
}

// A single-line file: in its header blocks a record holding "&" continues on the next;
// comments begin with "/" or "\\".
void line_endpoint_scan::Lines::single_record(const line_endpoint_scan& scan, std::string_view upper) {
    if (fault != Fault::None) return;
    const bool comment = !upper.empty() && (upper[0] == '/' || upper[0] == '\\');
    const bool continues = upper.find('&') != std::string_view::npos;
    switch (phase) {
        case Phase::Block1:  // first header block
            if (!comment && !continues) phase = Phase::Block2;
            return;
        case Phase::Block2:  // second header block: the last "LINE:" key names the line
            if (comment) return;
            if (const std::size_t p = upper.find("LINE:"); p != std::string_view::npos) {
                const std::string_view rest = upper.substr(p + 5);
                name = std::string(rest.substr(0, rest.find(' ')));
                ++count;
            }
            if (continues) return;
            if (name.empty()) {
                fault = Fault::NoLineName;
                return;
            }
            phase = Phase::Columns;
            return;
        case Phase::Columns:  // up to and including the column-name record
            if (!comment && !continues) phase = Phase::Data;
            return;
        case Phase::Data:
            if (comment) return;
            if (const auto p = scan.point(upper)) {
                if (!first) first = p;
                last = *p;
            }
            return;
        default:
            return;
    }
}

// A multi-line file: each line record starts a line, whose data records run to the next
// line record; comments begin with "/". A line record is never taken for a data point.
void line_endpoint_scan::Lines::multi_record(const line_endpoint_scan& scan, std::string_view upper) {
    if (fault != Fault::None) return;
    if (!upper.empty() && upper[0] == '/') return;
    const bool lineRecord = is_line_record(upper);
    switch (phase) {
        case Phase::Rest:
            if (!lineRecord) {
                if (const auto p = scan.point(upper)) last = *p;
                return;
            }
            close_line();
            [[fallthrough]];
        case Phase::SeekLine:
            if (!lineRecord) return;
            name = pelgrin::tem_file::survey_line_record_name(upper);
            ++count;
            first.reset();
            phase = Phase::First;
            return;
        case Phase::First:
            if (lineRecord) {
                fault = Fault::NoData;
                return;
            }
            if ((first = scan.point(upper))) {
                last = *first;
                phase = Phase::Rest;
            }
            return;
        default:
            return;
    }
}

void line_endpoint_scan::Lines::close_line() { rows.push_back(Row{*first, last, count, name}); }

void line_endpoint_scan::Lines::end() {
    if (fault != Fault::None) return;
    switch (phase) {
        case Phase::Block1:
        case Phase::Block2:
            if (name.empty()) {
                fault = Fault::NoLineName;
                return;
            }
            [[fallthrough]];
        case Phase::Columns:
        case Phase::Data:
        case Phase::First:
            if (!first) {
                fault = Fault::NoData;
                return;
            }
            close_line();
            return;
        case Phase::Rest:
            close_line();
            return;
        default:
            return;
    }
}

void line_endpoint_scan::end() { (keyDecided_ && multiLine_ ? multi_ : single_).end(); }

void line_endpoint_scan::write(common::IoContext& ctx, const std::string& ENDPOINTSFILE) const {
    auto fail = [&] {
        stop_block(ctx, {" ", ">>>>> ERROR (GetSurveyLineEndPoints):", "      Cannot write the survey-line end points file.",
                         "      File: " + ENDPOINTSFILE, "Leaving now..."});
    };
    auto out = RecordSource::openForWrite(ENDPOINTSFILE, RecordSource::Mode::Replace);
    if (!out) fail();
    out->write("E-start   N-start   LEV-start E-end     N-end     LEV-end  AzimuthDEG LineIndex Line/Hole_Name");
    out->write("1         11        21        31        41        51        61        71        81");
    out->write("==========----------==========----------==========----------==========----------==================>");
    const Lines& L = keyDecided_ && multiLine_ ? multi_ : single_;
    for (const Row& r : L.rows) {
        const float AZIMUTHDEG = azimuth_deg(r.first.east, r.first.north, r.last.east, r.last.north);
        for (const auto& rec : common::fio::format(common::fio::Overflow::Separate, "(6F10.1,F10.2,I10,1X,A)",
                                                   r.first.east, r.first.north, r.first.level, r.last.east,
                                                   r.last.north, r.last.level, AZIMUTHDEG, r.index, r.name))
            out->write(rec);
    }
    if (!out->close()) fail();
    if (L.fault == Fault::NoLineName)
        stop_block(ctx, {" ", ">>>>> ERROR finding LINE: name on TEM file.",
                         "      Cannot find header record containing \"LINE:\" name.", " "});
    if (L.fault == Fault::NoData) {
        const std::string& name = L.name;
        stop_block(ctx, {" ", ">>>>> ERROR (GetSurveyLineEndPoints):",
                         "      Survey line " + (name.empty() ? "number " + std::to_string(L.count) : name) +
                             " has no data records.",
                         "Leaving now..."});
    }
}

}  // namespace pelgrin::driver
