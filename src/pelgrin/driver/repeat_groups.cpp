#include "pelgrin/driver/repeat_groups.hpp"

#include <algorithm>
#include <cmath>

#include "common/fortran_io/edit_format.hpp"
#include "common/text/missing_value.hpp"
#include "common/text/text_basics.hpp"
#include "pelgrin/driver/position_cells.hpp"
#include "pelgrin/output/console_lines.hpp"
#include "pelgrin/tem_file/tem_file_pass.hpp"

namespace pelgrin::driver {

using common::text::blank_equal;
using common::text::trim_right;
using pelgrin::console::say;

void number_stations_and_groups(common::IoContext& ctx, const RUN_SETTINGS& set, READING_TABLE& tab) {
    say(ctx, "...proxy station numbers...");
    number_by_position_cells(tab, set, false, tab.PROXYSTN);
    // The station of every reading is from now on its proxy station number (held in
    // single precision, as the working files carry it).
    for (int64_t k = 1; k <= tab.PROXYSTN.size(); ++k) tab.TMPSTATION(k) = double(float(tab.PROXYSTN(k)));

    say(ctx, "...checking for repeats...");
    number_by_position_cells(tab, set, true, tab.TMPREPEATIDENT);
}

void average_repeat_groups(common::IoContext& ctx, const RUN_SETTINGS& set, const COLUMN_LAYOUT& cols,
                           READING_TABLE& tab, REPEAT_GROUPS& grp, MOMENT_OUTPUT& out) {
    int32_t largest = 0;
    for (const int32_t g : tab.TMPREPEATIDENT) largest = std::max(largest, g);
    const int32_t G = largest;
    const int64_t nch = cols.NUMBEROFCHANNELS;
    const int64_t nrec = tab.TMPREPEATIDENT.size();
    grp.REPEATGROUPCOUNT = G;
    for (auto* a : {&grp.AVGLINEINDEX, &grp.AVGEAST, &grp.AVGNORTH, &grp.AVGLEVEL, &grp.AVGSTATION,
                    &grp.AVGRAWRESLIMEPS})
        a->resize(G, 0.0);
    grp.AVGCOMPONENT.resize(G);
    grp.AVGCHANNELDATA.resize(G, nch, 0.0);
    grp.AVGCOUNTVALUES.resize(G, nch, 0);
    grp.AVGCHANNELEPS.resize(G, nch, 0.0);

    const std::pair<common::Array1<double>*, const common::Array1<double>*> drill[] = {
        {&grp.AVGDIP, &tab.TMPDIP},         {&grp.AVGAZ, &tab.TMPAZ},           {&grp.AVGDIRCOSE, &tab.TMPDIRCOSE},
        {&grp.AVGDIRCOSN, &tab.TMPDIRCOSN}, {&grp.AVGDIRCOSZ, &tab.TMPDIRCOSZ}, {&grp.AVGDIRCOSA, &tab.TMPDIRCOSA},
        {&grp.AVGDIRCOSU, &tab.TMPDIRCOSU}, {&grp.AVGDIRCOSV, &tab.TMPDIRCOSV}};
    for (const auto& [avg, tmp] : drill)
        if (!tmp->empty())
            avg->resize(nrec, 0.0);
        else
            avg->release();

    out.FINALEPS.resize(G, 3, 0.0);
    out.FINALSTN.resize(G, 0.0);
    out.FINALRESLIMEPS.resize(G, 0.0);
    out.FINALSTATION.resize(G, 0.0);
    out.FINALCOMPONENT.resize(G);

    // Each group takes the line, position, station, component and drill values of its
    // first reading; positions are not averaged.
    std::vector<bool> seen(std::size_t(G) + 1, false);
    for (int64_t r = 1; r <= tab.DATAOUTPUTCOUNT; ++r) {
        const int32_t g = tab.TMPREPEATIDENT(r);
        if (g < 1 || seen[std::size_t(g)]) continue;
        seen[std::size_t(g)] = true;
        grp.AVGLINEINDEX(g) = tab.TMPLINEINDEX(r);
        grp.AVGEAST(g) = tab.TMPEAST(r);
        grp.AVGNORTH(g) = tab.TMPNORTH(r);
        grp.AVGLEVEL(g) = tab.TMPLEVEL(r);
        grp.AVGSTATION(g) = tab.TMPSTATION(r);
        grp.AVGCOMPONENT(g) = tab.TMPCOMPONENT(r);
        for (const auto& [avg, tmp] : drill)
            if (!tmp->empty()) (*avg)(g) = (*tmp)(r);
    }

    // Sums of the valid values and of the squared reading errors, in reading order for
    // each channel. Once summed, a reading's value is no longer needed: its place takes the
    // reading's error, so that the table of values becomes the table of errors (NaN where a
    // reading is missing or belongs to no group) without a second table beside it.
    say(ctx, "...summing...");
    const double pc = set.PCERR / 100.0;
    const int64_t rows = tab.TMPCHANNELDATA.size1();
    for (int64_t c = 1; c <= nch && c <= tab.TMPCHANNELDATA.size2(); ++c) {
        for (int64_t r = 1; r <= rows; ++r) {
            double& d = tab.TMPCHANNELDATA(r, c);
            const int32_t g = r <= tab.DATAOUTPUTCOUNT ? tab.TMPREPEATIDENT(r) : 0;
            if (g < 1) {
                d = common::text::SETNAN();
                continue;
            }
            if (std::isnan(d)) continue;
            grp.AVGCHANNELDATA(g, c) += d;
            grp.AVGCOUNTVALUES(g, c) += 1;
            d = std::fabs(d) * pc + set.SDMIN;
            grp.AVGCHANNELEPS(g, c) += d * d;
        }
    }
    tab.TMPCHANNELSD = std::move(tab.TMPCHANNELDATA);
    tab.TMPCHANNELDATA.release();

    // Means, and the RMS of the reading errors (not divided further by sqrt(n)).
    say(ctx, "...averaging...");
    for (int64_t c = 1; c <= nch; ++c)
        for (int32_t g = 1; g <= G; ++g) {
            const int32_t n = grp.AVGCOUNTVALUES(g, c);
            if (n > 1) {
                grp.AVGCHANNELDATA(g, c) /= n;
                grp.AVGCHANNELEPS(g, c) /= n;
            }
            grp.AVGCHANNELEPS(g, c) = std::sqrt(grp.AVGCHANNELEPS(g, c));
        }

    // Finite readings whose sum, or whose squared error, overflows give no average: the
    // working file would carry it as a missing reading.
    for (int32_t g = 1; g <= G; ++g)
        for (int64_t c = 1; c <= nch; ++c) {
            if (grp.AVGCOUNTVALUES(g, c) == 0) continue;
            if (std::isfinite(grp.AVGCHANNELDATA(g, c)) && std::isfinite(grp.AVGCHANNELEPS(g, c))) continue;
            pelgrin::console::stopWith(
                ctx, {"", ">>>>> ERROR (Pelgrin): The average or the error of a reading is not a finite number.",
                      "      Component " + std::string(trim_right(grp.AVGCOMPONENT(g))) + ", channel " +
                          std::to_string(c) + ", reading at " +
                          common::fio::formatLine("(A,F0.2,A,F0.2)", "easting ", grp.AVGEAST(g), ", northing ",
                                                  grp.AVGNORTH(g)),
                      "      Please check the readings (and PCERR, SDMIN) of this station, then re-run.", "",
                      "Leaving now...", ""});
        }
}

void reread_working_header(common::IoContext& ctx, RUN_SETTINGS& set, tem_file::ReaderState& st,
                           WORKING_FILES& work) {
    // The reader opens temp2.tem by name: it must see the whole file.
    flush_working_file(ctx, work.TEMP2, TEMP2_NAME, false);
    st.SUPPRESSINFO_SAVED = st.SUPPRESSINFO;
    st.SUPPRESSINFO = true;
    bool multiLine = false, utem = false;
    int nColNames = 0, nColHeaders = 0;
    common::Array1<int> nRows;
    std::string cmp;
    double largestRxArea = 0.0;
    tem_file::GETSIZEANDHEADER(ctx, st, TEMP2_NAME, multiLine, nColNames, nRows, cmp, utem, set.CHA, set.CHB,
                               nColHeaders, st.DATATYPE, largestRxArea);
    st.SUPPRESSINFO = st.SUPPRESSINFO_SAVED;
}

void raw_moment_errors(common::IoContext& ctx, const RUN_SETTINGS& set, const std::string& DATATYPE,
                       const CLEANED_HEADER& hdr, REPEAT_GROUPS& grp) {
    say(ctx, "...time integration...");
    const bool dbdt = blank_equal(DATATYPE, "dB/dt");
    const bool bfield = blank_equal(DATATYPE, "B-field");
    const int64_t nch = grp.AVGCHANNELEPS.size2();
    for (int32_t g = 1; g <= grp.REPEATGROUPCOUNT; ++g) {
        double s = 0.0;
        for (int c = set.CHA; c <= set.CHB; ++c) {
            if (!dbdt && !bfield)
                pelgrin::console::stopWith(
                    ctx, {"", "Invalid DataType during calculation of standard deviation.",
                          " \"" + std::string(trim_right(DATATYPE)) + "\" ",
                          "Unable to determine if data is dB/dt or BField.", "Leaving now...", ""});
            // A channel the file has no column for carries no error.
            if (c < 1 || c > nch) continue;
            const double eps = grp.AVGCHANNELEPS(g, c);
            // Squares of the channel width and time [ms] in single precision.
            const float w = hdr.TMPCHANTIMESDELTA(c);
            const float t = hdr.TMPCHANTIMES(c);
            const double ww = double(w * w);
            const double tt = double(t * t);
            if (dbdt)
                s = s + ((eps * eps) * ww) * tt;
            else
                s = s + (eps * eps) * ww;
        }
        grp.AVGRAWRESLIMEPS(g) = std::sqrt(s);
    }
}

}  // namespace pelgrin::driver
