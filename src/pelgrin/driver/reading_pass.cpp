#include "pelgrin/driver/reading_table.hpp"

#include <cmath>
#include <filesystem>
#include <string_view>
#include <vector>

#include "common/fortran_io/list_reader.hpp"
#include "common/text/case_conversion.hpp"
#include "common/text/char_maps.hpp"
#include "common/text/missing_value.hpp"
#include "common/text/text_basics.hpp"
#include "pelgrin/output/console_lines.hpp"
#include "pelgrin/tem_file/survey_line_records.hpp"

namespace pelgrin::driver {

using common::text::trim_left;
using common::text::trim_right;
using pelgrin::console::freeText;
using pelgrin::console::say;
using pelgrin::console::stopWith;

namespace {

// Columns of the working-file records between the component and the channels, in
// record order: dip, azimuth, direction cosines Z, E, N, A, U, V (those present).
std::vector<int> drill_columns(const COLUMN_LAYOUT& c) {
    std::vector<int> v;
    for (const int k : {c.COLNUMDIP, c.COLNUMAZ, c.COLNUMDIRCOSZ, c.COLNUMDIRCOSE, c.COLNUMDIRCOSN, c.COLNUMDIRCOSA,
                        c.COLNUMDIRCOSU, c.COLNUMDIRCOSV})
        if (k > 0) v.push_back(k);
    return v;
}

std::string temp2_column_record(const COLUMN_LAYOUT& c) {
    std::string r;
    for (const int64_t k : {int64_t(c.COLNUMEAST), int64_t(c.COLNUMNORTH), int64_t(c.COLNUMLEVEL), c.COLNUMCOMPONENT})
        append_working_field(r, working_column_name(c, k));
    for (const int k : drill_columns(c)) append_working_field(r, working_column_name(c, k));
    for (int64_t k = c.COLNUMCH1; k <= c.COLNUMLASTCH; ++k) append_working_field(r, working_column_name(c, k));
    if (c.COLUMNPRESENTSTATION_YN)
        append_working_field(r, working_column_name(c, c.COLNUMSTATION));
    else
        r += " STATION            ";
    return r;
}

std::string temp3_column_record(const COLUMN_LAYOUT& c) {
    std::string r = "LineIndex " + std::string(10, ' ');
    for (const int64_t k : {int64_t(c.COLNUMEAST), int64_t(c.COLNUMNORTH), int64_t(c.COLNUMLEVEL), c.COLNUMCOMPONENT})
        append_working_field(r, working_column_name(c, k));
    for (const int k : drill_columns(c)) append_working_field(r, working_column_name(c, k));
    for (int64_t k = c.COLNUMCH1; k <= c.COLNUMLASTCH; ++k) append_working_field(r, working_column_name(c, k));
    append_working_field(r, "EpsilonRL_SD");
    append_working_field(r, "PROXYSTN");
    return r;
}

// Step 1: the header of temp2.tem into temp3.tem. With a single survey line in a
// multi-line file the MULTI value of the header's LINE: key becomes that line's name.
void copy_header_to_temp3(const CLEANED_HEADER& hdr, WORKING_FILES& work) {
    for (std::string rec : work.TEMP2HEADER) {
        if (hdr.MULTILINECOUNT == 1) {
            const std::size_t p = common::text::TOUPPERCASE(rec).find("LINE:");
            if (p != std::string::npos) {
                const auto value = pelgrin::tem_file::line_key_value(rec);
                if (value && pelgrin::tem_file::is_multi_line_value(*value))
                    rec = rec.substr(0, p + 5) + std::string(trim_right(hdr.MULTIFIRSTLINENAME)) +
                          rec.substr(p + 5 + value->size());
            }
        }
        work.TEMP3.write(trim_right(rec));
    }
}

// The record upper-cased in place, without its trailing blanks (as TOUPPERCASE makes it).
void upper_in_place(std::string& rec) {
    rec.resize(common::text::trimmed_length(rec));
    for (char& c : rec)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
}

// The record's items: its words, TABs and commas separating like blanks (as after
// TABs and commas became blanks and runs of blanks one blank). A record without a word is
// one empty item.
void split_items(std::string_view rec, std::vector<std::string_view>& items) {
    items.clear();
    const std::size_t n = rec.size();
    auto separator = [](char c) { return c == ' ' || c == '\t' || c == ','; };
    for (std::size_t i = 0;;) {
        while (i < n && separator(rec[i]))
            i = rec[i] == ' ' ? std::size_t(common::text::skip_blanks(rec.data() + i, rec.data() + n) - rec.data())
                              : i + 1;
        if (i >= n) break;
        const std::size_t a = i;
        while (i < n && !separator(rec[i])) ++i;
        items.push_back(rec.substr(a, i - a));
    }
    if (items.empty()) items.emplace_back();
}

[[noreturn]] void not_a_number(common::IoContext& ctx, std::string_view column, int record, std::string_view item) {
    stopWith(ctx, {"", ">>>>> ERROR : DATA item is not a number in column " + std::string(trim_right(column)),
                   freeText("      at input TEM file record =", record),
                   "      Item read was: " + std::string(item), "", "Leaving now...", "", "", ""});
}

}  // namespace

void READING_TABLE::allocate(int64_t nrec, int64_t nchannels, const COLUMN_LAYOUT& cols) {
    const double nan = common::text::SETNAN();
    for (auto* a : {&TMPLINEINDEX, &TMPEAST, &TMPNORTH, &TMPLEVEL, &TMPSTATION}) a->resize(nrec, nan);
    TMPCOMPONENT.resize(nrec);
    TMPCHANNELDATA.resize(nrec, nchannels, nan);
    TMPCHANNELSD.release();  // made from the values by the averaging
    TMPREPEATIDENT.resize(nrec, UNASSIGNED);
    PROXYSTN.resize(nrec, UNASSIGNED);
    const std::pair<common::Array1<double>*, int> drill[] = {
        {&TMPDIP, cols.COLNUMDIP},         {&TMPAZ, cols.COLNUMAZ},           {&TMPDIRCOSE, cols.COLNUMDIRCOSE},
        {&TMPDIRCOSN, cols.COLNUMDIRCOSN}, {&TMPDIRCOSZ, cols.COLNUMDIRCOSZ}, {&TMPDIRCOSA, cols.COLNUMDIRCOSA},
        {&TMPDIRCOSU, cols.COLNUMDIRCOSU}, {&TMPDIRCOSV, cols.COLNUMDIRCOSV}};
    for (const auto& [a, col] : drill)
        if (col > 0)
            a->resize(nrec, nan);
        else
            a->release();
    DATAOUTPUTCOUNT = 0;
}

void READING_TABLE::release_readings() {
    for (auto* a : {&TMPLINEINDEX, &TMPEAST, &TMPNORTH, &TMPLEVEL, &TMPSTATION, &TMPDIP, &TMPAZ, &TMPDIRCOSE,
                    &TMPDIRCOSN, &TMPDIRCOSZ, &TMPDIRCOSA, &TMPDIRCOSU, &TMPDIRCOSV})
        a->release();
    TMPCOMPONENT.release();
    TMPCHANNELDATA.release();
    TMPCHANNELSD.release();
    TMPREPEATIDENT.release();
    PROXYSTN.release();
}

int32_t count_named_stations(const std::vector<std::string>& pairs) {
    // A pair counts once per run of identical consecutive records: the runs are counted.
    int32_t c = 0;
    for (std::size_t i = 0; i < pairs.size(); ++i)
        if (i == 0 || pairs[i] != pairs[i - 1]) ++c;
    return c;
}

void read_data_records(common::IoContext& ctx, CLEANED_HEADER& hdr, const COLUMN_LAYOUT& cols,
                       WORKING_FILES& work, READING_TABLE& tab) {
    TEM_INPUT& in = work.TEMIN;
    copy_header_to_temp3(hdr, work);
    work.TEMP2.write(temp2_column_record(cols));
    work.TEMP3.write(temp3_column_record(cols));

    // The survey-line end points are gathered on the way through the file: first the
    // records before the data (read again), then every record the pass reads.
    work.ENDPOINTS.emplace(cols.COLNUMEAST, cols.COLNUMNORTH, cols.COLNUMLEVEL);
    std::string rec;
    {
        const int position = in.cursor();
        in.rewind();
        for (int k = 1; k < position && in.read(rec) == common::fio::Ok; ++k) {
            upper_in_place(rec);
            work.ENDPOINTS->record(rec);
        }
    }

    // Slash records right after the column-name record: the channel-time records among
    // them go into both working files.
    for (;;) {
        if (in.read(rec) != common::fio::Ok)
            stopWith(ctx, {"", ">>>>> ERROR (Pelgrin - avg section):", "      The TEM file has no data records.", "",
                           "Leaving now...", "", "", ""});
        if (rec.rfind('/', 0) != 0) {
            in.backspace();
            break;
        }
        ++hdr.NRECREAD;
        work.ENDPOINTS->record(common::text::TOUPPERCASE(rec));
        if (!carried_slash_record(rec)) continue;
        work.TEMP2.write(trim_right(rec));
        work.TEMP3.write(trim_right(rec));
    }

    tab.allocate(hdr.NRECTOTAL, cols.NUMBEROFCHANNELS, cols);
    int32_t lineRecords = 0;
    say(ctx, "...reading file...");
    // Named stations: a line/station pair counts once per run of identical consecutive pairs.
    std::string pair, previousPair;
    int64_t pairs = 0;
    int32_t namedStations = 0;
    if (cols.COLUMNPRESENTSTATION_YN) {
        work.PAIRS = open_working_writer(ctx, PAIRS_NAME);
    } else {
        std::error_code ec;
        std::filesystem::remove(PAIRS_NAME, ec);
    }

    const double nan = common::text::SETNAN();
    std::vector<std::string_view> items;
    std::string row;
    auto number = [&](int64_t col) -> double {
        const std::string_view item = items[std::size_t(col - 1)];
        double v = nan;
        if (common::fio::listRead(item, v) != common::fio::Ok) not_a_number(ctx, cols.name(col), hdr.NRECREAD, item);
        return v;
    };
    // A position or drill value must be finite; "NaN", "Inf" and overflowing text read
    // without error but place the reading nowhere.
    auto finite_number = [&](int64_t col) -> double {
        const double v = number(col);
        if (!std::isfinite(v)) not_a_number(ctx, cols.name(col), hdr.NRECREAD, items[std::size_t(col - 1)]);
        return v;
    };
    const std::vector<int> drill = drill_columns(cols);
    const std::pair<common::Array1<double>*, int> angles[] = {
        {&tab.TMPDIP, cols.COLNUMDIP},         {&tab.TMPAZ, cols.COLNUMAZ},
        {&tab.TMPDIRCOSE, cols.COLNUMDIRCOSE}, {&tab.TMPDIRCOSN, cols.COLNUMDIRCOSN},
        {&tab.TMPDIRCOSZ, cols.COLNUMDIRCOSZ}, {&tab.TMPDIRCOSA, cols.COLNUMDIRCOSA},
        {&tab.TMPDIRCOSU, cols.COLNUMDIRCOSU}, {&tab.TMPDIRCOSV, cols.COLNUMDIRCOSV}};

    while (in.read(rec) == common::fio::Ok) {
        upper_in_place(rec);
        ++hdr.NRECREAD;
        work.ENDPOINTS->record(rec);
        if (rec.rfind('/', 0) == 0) continue;
        if (pelgrin::tem_file::is_survey_line_record(rec)) {
            work.TEMP2.write(trim_right(rec));
            ++lineRecords;
            hdr.SINGLELINENAME = std::string(trim_right(rec));
            continue;
        }
        split_items(rec, items);
        if (int64_t(items.size()) != cols.NCOLUMNS) {
            say(ctx, ">>>>> ERROR : Number of DATA items differs from number of column header names");
            say(ctx, freeText("      at input TEM file record =", hdr.NRECREAD));
            say(ctx, "      SKIPPING THIS RECORD !");
            say(ctx, "");
            continue;
        }
        const int64_t r = ++tab.DATAOUTPUTCOUNT;

        // The temp2.tem row: the items as they stand, field by field.
        row.clear();
        auto item = [&](int64_t col) { return items[std::size_t(col - 1)]; };
        append_working_field(row, item(cols.COLNUMEAST));
        append_working_field(row, item(cols.COLNUMNORTH));
        append_working_field(row, cols.COLNUMLEVEL > 0 ? item(cols.COLNUMLEVEL) : std::string_view("0"));
        append_working_field(row, item(cols.COLNUMCOMPONENT));
        for (const int k : drill) append_working_field(row, item(k));
        for (int64_t k = cols.COLNUMCH1; k <= cols.COLNUMLASTCH; ++k) append_working_field(row, item(k));
        if (cols.COLUMNPRESENTSTATION_YN) {
            append_working_field(row, item(cols.COLNUMSTATION));
            pair.assign(trim_right(hdr.SINGLELINENAME));
            pair += ' ';
            pair += item(cols.COLNUMSTATION);
            work.PAIRS->write(pair);
            if (pairs++ == 0 || pair != previousPair) ++namedStations;
            pair.swap(previousPair);
        } else {
            row += " no_station_found   ";
        }
        work.TEMP2.write(row);

        tab.TMPLINEINDEX(r) = lineRecords;
        tab.TMPEAST(r) = finite_number(cols.COLNUMEAST);
        tab.TMPNORTH(r) = finite_number(cols.COLNUMNORTH);
        tab.TMPLEVEL(r) = cols.COLNUMLEVEL > 0 ? finite_number(cols.COLNUMLEVEL) : 0.0;
        if (cols.COLUMNPRESENTSTATION_YN) tab.TMPSTATION(r) = number(cols.COLNUMSTATION);
        tab.TMPCOMPONENT(r) = std::string(item(cols.COLNUMCOMPONENT));
        for (const auto& [a, col] : angles)
            if (col > 0) (*a)(r) = finite_number(col);
        // A reading that is not finite as read is missing, as an asterisk is.
        for (int64_t k = cols.COLNUMCH1; k <= cols.COLNUMLASTCH; ++k)
            if (item(k).find('*') == std::string_view::npos) {
                const double v = number(k);
                if (std::isfinite(v)) tab.TMPCHANNELDATA(r, k - cols.COLNUMCH1 + 1) = v;
            }
    }
    work.ENDPOINTS->end();

    if (cols.COLUMNPRESENTSTATION_YN) {
        flush_working_file(ctx, *work.PAIRS, PAIRS_NAME, true);
        tab.NAMEDSTATIONCOUNT = namedStations;
    }
}

}  // namespace pelgrin::driver
