/*
 * Writes the averaged output of the repeat groups. Each group g, from 1 to REPEATGROUPCOUNT,
 * becomes one fixed-width row of temp3.tem and one row of the proxy-station list, and both rows
 * begin with the same line-index field and position. write_averaged_files runs the steps in order:
 * the rows into TEMP3, then the line end points, then the list, and last the input is closed and
 * the writers flushed. append_averaged_row fills a string the caller supplies, so the row loop can
 * reuse one buffer.
 */
#include "pelgrin/driver/averaged_file.hpp"

#include <cmath>

#include "common/fortran_io/conversions.hpp"
#include "common/fortran_io/edit_format.hpp"
#include "common/text/text_basics.hpp"
#include "pelgrin/driver/line_endpoints.hpp"
#include "pelgrin/output/console_lines.hpp"

namespace pelgrin::driver {

using common::fio::formatLine;
using common::fio::Overflow;
using common::text::trim_right;
using pelgrin::console::say;

namespace {

// Line index of an averaged reading: 1 throughout a single-line file, else the index as
// I6, then four blanks.
std::string line_index_field(const CLEANED_HEADER& hdr, double index) {
    // MULTILINECOUNT is 0 when no LINE key was found and 1 for one line; both take this constant,
    // whose six characters match an I6 field.
    if (hdr.MULTILINECOUNT < 2) return "     1    ";
    // An index that does not round to a 32-bit whole number is written as 0.
    return formatLine(Overflow::Separate, "(I6)", common::fio::nint_checked(index).value_or(0)) + "    ";
}

}  // namespace

void append_averaged_row(std::string& r, const CLEANED_HEADER& hdr, const REPEAT_GROUPS& grp, int32_t g) {
    using common::fio::appendEField;
    r += line_index_field(hdr, grp.AVGLINEINDEX(g));
    appendEField(r, grp.AVGEAST(g), 20, 12);
    appendEField(r, grp.AVGNORTH(g), 20, 12);
    appendEField(r, grp.AVGLEVEL(g), 20, 12);
    // Component: ten blanks, then the component in ten characters (a longer one whole).
    const std::string_view comp = trim_right(grp.AVGCOMPONENT(g));
    r.append(10, ' ');
    r += comp;
    // Component "Z" gives ten blanks, Z and nine blanks, 20 characters in all; a 12-character
    // component takes 22 and shifts every later field.
    if (comp.size() < 10) r.append(10 - comp.size(), ' ');
    for (const auto* a : {&grp.AVGDIP, &grp.AVGAZ, &grp.AVGDIRCOSZ, &grp.AVGDIRCOSE, &grp.AVGDIRCOSN,
                          &grp.AVGDIRCOSA, &grp.AVGDIRCOSU, &grp.AVGDIRCOSV})
        if (!a->empty()) appendEField(r, (*a)(g), 20, 12);
    for (int64_t c = 1; c <= grp.AVGCHANNELDATA.size2(); ++c) {
        // A channel without a valid reading stays missing: a lone "*" reads back as
        // missing, where a zero would enter the moment as a reading.
        if (grp.AVGCOUNTVALUES(g, c) == 0) {
            // Nineteen blanks and the star fill the same 20 characters as an E field, so later
            // channels stay aligned.
            r.append(19, ' ');
            r += '*';
        } else {
            appendEField(r, grp.AVGCHANNELDATA(g, c), 20, 8);
        }
    }
    appendEField(r, grp.AVGRAWRESLIMEPS(g), 23, 8);
    appendEField(r, grp.AVGSTATION(g), 20, 12);
}

std::string averaged_row(const CLEANED_HEADER& hdr, const REPEAT_GROUPS& grp, int32_t g) {
    std::string r;
    append_averaged_row(r, hdr, grp, g);
    return r;
}

namespace {

std::string proxy_station_title(const COLUMN_LAYOUT& cols) {
    std::string title = "LineIndex " + std::string(10, ' ');
    append_working_field(title, trim_right(cols.name(cols.COLNUMEAST)));
    append_working_field(title, trim_right(cols.name(cols.COLNUMNORTH)));
    title += cols.COLNUMLEVEL > 0 ? std::string(trim_right(cols.name(cols.COLNUMLEVEL))) : std::string("LEVEL");
    title += "          PROXYSTN";
    return title;
}

std::string proxy_station_row(const CLEANED_HEADER& hdr, const REPEAT_GROUPS& grp, int32_t g) {
    std::string r = line_index_field(hdr, grp.AVGLINEINDEX(g));
    common::fio::appendEField(r, grp.AVGEAST(g), 20, 12);
    common::fio::appendEField(r, grp.AVGNORTH(g), 20, 12);
    common::fio::appendEField(r, grp.AVGLEVEL(g), 20, 12);
    // A number that fills its field is kept apart from the previous item by a blank.
    const std::string station =
        formatLine(Overflow::Separate, "(I10)", common::fio::nint_checked(grp.AVGSTATION(g)).value_or(0));
    // Station 1234567890 formats with no leading blank, so a blank is added here unless the level
    // field already ends in one.
    if (station[0] != ' ' && r.back() != ' ') r += ' ';
    r += station;
    return r;
}

}  // namespace

std::vector<std::string> proxy_station_list(const CLEANED_HEADER& hdr, const COLUMN_LAYOUT& cols,
                                            const REPEAT_GROUPS& grp) {
    std::vector<std::string> list{proxy_station_title(cols)};
    for (int32_t g = 1; g <= grp.REPEATGROUPCOUNT; ++g) list.push_back(proxy_station_row(hdr, grp, g));
    return list;
}

void write_proxy_station_list(const CLEANED_HEADER& hdr, const COLUMN_LAYOUT& cols, const REPEAT_GROUPS& grp,
                              common::fio::StreamRecordWriter& out) {
    out.write(proxy_station_title(cols));
    for (int32_t g = 1; g <= grp.REPEATGROUPCOUNT; ++g) out.write(proxy_station_row(hdr, grp, g));
}

void write_averaged_files(common::IoContext& ctx, const CLEANED_HEADER& hdr, const COLUMN_LAYOUT& cols,
                          const REPEAT_GROUPS& grp, WORKING_FILES& work) {
    say(ctx, "...writing temp3 file...");
    std::string row;
    for (int32_t g = 1; g <= grp.REPEATGROUPCOUNT; ++g) {
        row.clear();
        append_averaged_row(row, hdr, grp, g);
        work.TEMP3.write(row);
    }

    say(ctx, "...getting line endpoint coords...");
    // ENDPOINTS is set only when the reading pass gathered the end points; otherwise the TEM input
    // is rewound so the scan starts at its first record.
    if (work.ENDPOINTS) {
        work.ENDPOINTS->write(ctx, ENDPOINTS_NAME);  // gathered by the reading pass
    } else {
        work.TEMIN.rewind();
        GETSURVEYLINEENDPOINTS(ctx, work.TEMIN, ENDPOINTS_NAME, 20, cols.COLNUMEAST, cols.COLNUMNORTH,
                               cols.COLNUMLEVEL);
    }

    common::fio::StreamRecordWriter list = open_working_writer(ctx, PROXYLIST_NAME);
    write_proxy_station_list(hdr, cols, grp, list);

    // The input is closed only after the end points are taken, because the fallback above reads
    // it.
    work.TEMIN.close();
    flush_working_file(ctx, work.TEMP2, TEMP2_NAME, true);
    flush_working_file(ctx, work.TEMP3, TEMP3_NAME, true);
    flush_working_file(ctx, list, PROXYLIST_NAME, true);
}

}  // namespace pelgrin::driver
