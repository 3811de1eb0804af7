// Proxy stations, repeat groups, means and the error estimates of the averaged readings.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "common/text/missing_value.hpp"
#include "driver_test_support.hpp"
#include "pelgrin/driver/position_cells.hpp"
#include "pelgrin/driver/repeat_groups.hpp"

namespace {

using namespace pelgrin_test;
using pelgrin::driver::CLEANED_HEADER;
using pelgrin::driver::COLUMN_LAYOUT;
using pelgrin::driver::MOMENT_OUTPUT;
using pelgrin::driver::READING_TABLE;
using pelgrin::driver::REPEAT_GROUPS;
using pelgrin::driver::RUN_SETTINGS;

// Missing value for absent coordinates and channel values in the cases below. A NaN coordinate
// never compares within a tolerance, so that reading starts a new number.
const double NaN = common::text::SETNAN();

// One reading of the table. values lists channel values from channel 1 on; channels past its
// length are left as allocate leaves them.
struct Reading {
    double line, east, north, level;
    std::string comp;
    std::vector<double> values = {};
};

// A reading table of the given readings with one spare row, as the reading pass leaves it.
READING_TABLE table(const std::vector<Reading>& rs, int nch = 1) {
    // Rows are 1-based. Row n+1 is the spare that the numbering fills with -999999.
    READING_TABLE t;
    t.allocate(int64_t(rs.size()) + 1, nch, COLUMN_LAYOUT{});
    for (std::size_t k = 0; k < rs.size(); ++k) {
        const auto r = int64_t(k + 1);
        t.TMPLINEINDEX(r) = rs[k].line;
        t.TMPEAST(r) = rs[k].east;
        t.TMPNORTH(r) = rs[k].north;
        t.TMPLEVEL(r) = rs[k].level;
        t.TMPCOMPONENT(r) = rs[k].comp;
        // The loop stops at whichever is shorter, the channel count or the reading's values, so
        // short value lists never index past their end.
        for (int c = 1; c <= nch && std::size_t(c) <= rs[k].values.size(); ++c)
            t.TMPCHANNELDATA(r, c) = rs[k].values[std::size_t(c - 1)];
    }
    // The count leaves out the spare row, so the passes see only the real readings.
    t.DATAOUTPUTCOUNT = int64_t(rs.size());
    return t;
}

// Takes the first n entries from the start of a 1-based column, which is rows 1..n without the
// spare row.
std::vector<int32_t> ids(const common::Array1<int32_t>& a, int64_t n) {
    return std::vector<int32_t>(a.begin(), a.begin() + n);
}

// Each case lists the expected proxy station and repeat group of every reading. "chain": reading 4
// at east 1.2 is 1.2 from reading 1 but 0.7 from reading 3, so it takes station 1 through reading
// 3. "components": stations ignore the component, groups do not. "inclusive bounds": differences
// of exactly 1.0 still join. "line change": the third reading's earlier match lies in a broken
// run, so it gets a new number. "numbers are global": numbering runs on across lines.
TEST(PelgrinRepeatGroups, StationAndGroupNumbers) {
    struct Case {
        const char* what;
        std::vector<Reading> readings;
        std::vector<int32_t> stations, groups;
    };
    const Case cases[] = {
        {"chain", {{0, 0.0, 0, 0, "Z", {}}, {0, 100.0, 0, 0, "Z", {}}, {0, 0.5, 0, 0, "Z", {}}, {0, 1.2, 0, 0, "Z", {}}},
         {1, 2, 1, 1}, {1, 2, 1, 1}},
        {"components", {{0, 0.0, 0, 0, "X", {}}, {0, 0.0, 0, 0, "Y", {}}, {0, 0.9, 0, 0, "X", {}}, {0, 1.5, 0, 0, "X", {}}},
         {1, 1, 1, 1}, {1, 2, 1, 1}},
        {"inclusive bounds", {{0, 0.25, 5, 7, "Z", {}}, {0, 1.25, 4, 8, "Z", {}}, {0, 1.25, 4, 9.25, "Z", {}}},
         {1, 1, 2}, {1, 1, 2}},
        {"NaN coordinate", {{0, 0.0, 0, 0, "Z", {}}, {0, 0.0, NaN, 0, "Z", {}}, {0, 0.0, 0, 0, "Z", {}}},
         {1, 2, 1}, {1, 2, 1}},
        {"line change stops the scan", {{1, 0.0, 0, 0, "Z", {}}, {2, 0.0, 0, 0, "Z", {}}, {1, 0.0, 0, 0, "Z", {}}},
         {1, 2, 3}, {1, 2, 3}},
        {"numbers are global", {{1, 0.0, 0, 0, "Z", {}}, {1, 50.0, 0, 0, "Z", {}}, {2, 0.0, 0, 0, "Z", {}}, {2, 0.0, 0, 0, "X", {}}},
         {1, 2, 3, 3}, {1, 2, 3, 4}},
    };
    RUN_SETTINGS set;  // tolerances 1.0
    for (const Case& c : cases) {
        Console con;
        READING_TABLE t = table(c.readings);
        pelgrin::driver::number_stations_and_groups(con.ctx, set, t);
        const auto n = int64_t(c.readings.size());
        EXPECT_EQ(ids(t.PROXYSTN, n), c.stations) << c.what;
        EXPECT_EQ(ids(t.TMPREPEATIDENT, n), c.groups) << c.what;
        // TMPSTATION carries the same proxy station numbers as doubles.
        for (int64_t r = 1; r <= n; ++r) EXPECT_EQ(t.TMPSTATION(r), double(c.stations[std::size_t(r - 1)]));
        // The spare row after the last reading is marked with -999999 in both columns.
        EXPECT_EQ(t.TMPSTATION(n + 1), -999999.0);
        EXPECT_EQ(t.PROXYSTN(n + 1), -999999);
        EXPECT_EQ(con.lines(), (std::vector<std::string>{" ...proxy station numbers...", " ...checking for repeats..."}));
    }
}

// The per-reading statement of the numbering, computed directly: each reading joins the
// earliest earlier reading of its run of equal line index that lies within the
// tolerances (and, for groups, has its component); otherwise it takes a new number.
std::vector<int32_t> brute_force(const std::vector<Reading>& rs, double tol, bool byComponent) {
    std::vector<int32_t> id(rs.size(), 0);
    int32_t next = 0;
    for (std::size_t j = 0; j < rs.size(); ++j) {
        std::size_t runStart = j;
        while (runStart > 0 && rs[runStart - 1].line == rs[j].line) --runStart;
        // The id[j] == 0 test ends the search at the first match, so the earliest matching reading
        // decides.
        for (std::size_t i = runStart; i < j && id[j] == 0; ++i)
            if (std::fabs(rs[i].east - rs[j].east) <= tol && std::fabs(rs[i].north - rs[j].north) <= tol &&
                std::fabs(rs[i].level - rs[j].level) <= tol && (!byComponent || rs[i].comp == rs[j].comp))
                id[j] = id[i];
        // New numbers count up from 1 in reading order, across all lines.
        if (id[j] == 0) id[j] = ++next;
    }
    return id;
}

TEST(PelgrinRepeatGroups, ScanEqualsTheDirectStatement) {
    RUN_SETTINGS set;
    // The tolerances are set explicitly so the check does not rest on the defaults.
    set.TOLE = set.TOLN = set.TOLRL = 1.0;
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 rng(seed);
        // With stay, about one reading in four draws a fresh line index, which may repeat the
        // current one, so runs of several lengths come up.
        std::uniform_int_distribution<int> grid(0, 8), line(0, 2), comp(0, 2), stay(0, 3);
        std::vector<Reading> rs;
        double l = 0;
        for (int k = 0; k < 120; ++k) {
            // Line indices take values 0..2, so a line index can come back after a change and test
            // the run break.
            if (stay(rng) == 0) l = line(rng);
            // Positions on a half-metre grid, so the tolerance tests are exact.
            rs.push_back({l, 0.5 * grid(rng), 0.5 * (grid(rng) % 3), 0.5 * (grid(rng) % 2),
                          std::string(1, "XYZ"[comp(rng)]), {}});
        }
        Console con;
        READING_TABLE t = table(rs);
        pelgrin::driver::number_stations_and_groups(con.ctx, set, t);
        EXPECT_EQ(ids(t.PROXYSTN, 120), brute_force(rs, 1.0, false)) << "seed " << seed;
        EXPECT_EQ(ids(t.TMPREPEATIDENT, 120), brute_force(rs, 1.0, true)) << "seed " << seed;
        // Every reading is in one group, of its own component and line index.
        std::vector<int> first(121, 0);
        for (int r = 1; r <= 120; ++r) {
            const int g = t.TMPREPEATIDENT(r);
            ASSERT_GE(g, 1);
            // Remembers the first row of each group, which every later member is compared with.
            if (first[std::size_t(g)] == 0) first[std::size_t(g)] = r;
            EXPECT_EQ(t.TMPCOMPONENT(r), t.TMPCOMPONENT(first[std::size_t(g)]));
            EXPECT_EQ(t.TMPLINEINDEX(r), t.TMPLINEINDEX(first[std::size_t(g)]));
        }
    }
}

// Long lines: the numbering through position cells gives exactly the numbers of the
// comparison of every pair of readings of a run, for positions with arbitrary decimals (so
// the rounding of the tolerance bounds decides cases on the edge), readings repeated within
// and just outside the tolerances, a tolerance of 0, NaN coordinates and an infinite one.
TEST(PelgrinRepeatGroups, CellsEqualTheScanOnLongLines) {
    // One tolerance per coordinate, which can differ from the others.
    struct Setting {
        double tole, toln, tolrl;
    };
    // Includes zero tolerances, unequal ones and a tolerance of 1e-9, which make ties and rounding
    // on the bounds matter.
    const Setting settings[] = {{1.0, 1.0, 1.0}, {0.3, 2.5, 0.0}, {0.0, 0.0, 0.0}, {7.0, 0.1, 1e-9}};
    for (unsigned seed = 1; seed <= 4; ++seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> jitter(-1.5, 1.5), unit(0.0, 1.0);
        std::uniform_int_distribution<int> comp(0, 2), station(0, 400);
        std::vector<Reading> rs;
        for (int k = 0; k < 3000; ++k) {
            const double line = k < 2500 ? 1 : 2;
            const int s = station(rng);
            // Stations are 12.5 m apart in east and 0.1 m in north at large absolute coordinates,
            // where rounding of the bounds can decide a case.
            Reading r{line, 431250.0 + 12.5 * s, 6.8e6 + 0.1 * s, 310.25, std::string(1, "XYZ"[comp(rng)]), {}};
            if (unit(rng) < 0.5) {  // near an earlier reading: within or just outside a tolerance
                // Copies a random earlier reading, or the reading itself when it is the first.
                const Reading& o = rs.empty() ? r : rs[std::size_t(rng() % rs.size())];
                // The east offset is either up to 1.5 m or of order 1e-12, so some readings sit on
                // a tolerance edge by rounding alone.
                r.east = o.east + jitter(rng) * (unit(rng) < 0.5 ? 1.0 : 1e-12);
                r.north = o.north + jitter(rng);
                // Level mostly stays equal, so east and north decide most matches.
                r.level = o.level + (unit(rng) < 0.8 ? 0.0 : jitter(rng));
            }
            // Rows k = 5, 1002, 1999 and 2996 get a NaN north.
            if (k % 997 == 5) r.north = NaN;
            rs.push_back(r);
        }
        if (seed == 4) rs[2700].level = std::numeric_limits<double>::infinity();  // line 2 by the scan
        for (const Setting& st : settings) {
            RUN_SETTINGS set;
            set.TOLE = st.tole;
            set.TOLN = st.toln;
            set.TOLRL = st.tolrl;
            // Two identical tables, one for the cell-based numbering and one for the reference
            // scan.
            READING_TABLE cells = table(rs), scan = table(rs);
            Console con;
            pelgrin::driver::number_stations_and_groups(con.ctx, set, cells);
            // The scan numbers stations without the component test and groups with it, into the
            // same columns the cell pass fills.
            pelgrin::driver::number_by_scan(scan, set, false, scan.PROXYSTN);
            pelgrin::driver::number_by_scan(scan, set, true, scan.TMPREPEATIDENT);
            EXPECT_EQ(ids(cells.PROXYSTN, 3000), ids(scan.PROXYSTN, 3000)) << seed << " " << st.tole;
            EXPECT_EQ(ids(cells.TMPREPEATIDENT, 3000), ids(scan.TMPREPEATIDENT, 3000)) << seed << " " << st.tole;
        }
    }
}

// Runs the numbering and then the averaging. Averaging groups readings by TMPREPEATIDENT, which
// the numbering must fill first.
struct Averaged {
    Console con;
    READING_TABLE t;
    REPEAT_GROUPS g;
    MOMENT_OUTPUT out;
    Averaged(const std::vector<Reading>& rs, const RUN_SETTINGS& set, int nch) : t(table(rs, nch)) {
        pelgrin::driver::number_stations_and_groups(con.ctx, set, t);
        COLUMN_LAYOUT cols;
        // The channel count reaches the averaging only through the column layout.
        cols.NUMBEROFCHANNELS = nch;
        pelgrin::driver::average_repeat_groups(con.ctx, set, cols, t, g, out);
    }
};

TEST(PelgrinRepeatGroups, MeansCountsAndErrors) {
    RUN_SETTINGS set;
    set.PCERR = 100.0;  // each reading's error is its own size
    // Readings 1 and 2 (east 0 and 0.5, Z) form group 1, and reading 3 (X at east 9) forms group
    // 2.
    Averaged a({{0, 0, 0, 0, "Z", {2, 2, NaN, 3}}, {0, 0.5, 0, 0, "Z", {4, NaN, NaN, -4}}, {0, 9, 0, 0, "X", {1, 1, 1, 1}}},
               set, 4);
    ASSERT_EQ(a.g.REPEATGROUPCOUNT, 2);
    // Channel 1: mean of 2 and 4 is 3 from 2 values. Channel 2 skips the NaN, giving 2 from 1
    // value with error |2| = 2 at PCERR 100.
    EXPECT_EQ(a.g.AVGCHANNELDATA(1, 1), 3.0);
    EXPECT_EQ(a.g.AVGCOUNTVALUES(1, 1), 2);
    EXPECT_EQ(a.g.AVGCHANNELDATA(1, 2), 2.0);
    EXPECT_EQ(a.g.AVGCOUNTVALUES(1, 2), 1);
    EXPECT_EQ(a.g.AVGCHANNELEPS(1, 2), 2.0);
    // Channel 3 has only NaNs, so its mean, count and error all come out 0.
    EXPECT_EQ(a.g.AVGCHANNELDATA(1, 3), 0.0);
    EXPECT_EQ(a.g.AVGCOUNTVALUES(1, 3), 0);
    EXPECT_EQ(a.g.AVGCHANNELEPS(1, 3), 0.0);
    // Channel 4: mean of 3 and -4 is -0.5. The error is sqrt((9 + 16) / 2) = sqrt(12.5), not
    // divided further by the count.
    EXPECT_EQ(a.g.AVGCHANNELDATA(1, 4), -0.5);
    EXPECT_DOUBLE_EQ(a.g.AVGCHANNELEPS(1, 4), std::sqrt(12.5));  // RMS of 3 and 4
    // A per-reading error is the value's size, so -4 gives 4. A NaN value gives a NaN error.
    EXPECT_EQ(a.t.TMPCHANNELSD(2, 4), 4.0);
    EXPECT_TRUE(std::isnan(a.t.TMPCHANNELSD(2, 2)));
    // The group keeps its first reading's position and component.
    EXPECT_EQ(a.g.AVGEAST(1), 0.0);
    EXPECT_EQ(a.g.AVGCOMPONENT(2), "X");
    // Group 2's station is reading 3's proxy station, 2.
    EXPECT_EQ(a.g.AVGSTATION(2), 2.0);
    // The per-group output arrays are sized and cleared.
    EXPECT_EQ(a.out.FINALEPS.size1(), 2);
    EXPECT_EQ(a.out.FINALEPS.size2(), 3);
    EXPECT_EQ(a.out.FINALSTN(2), 0.0);
    EXPECT_EQ(a.out.FINALCOMPONENT.size(), 2);
    EXPECT_EQ(a.con.lines().back(), " ...averaging...");

    RUN_SETTINGS floor;
    floor.PCERR = 10.0;
    floor.SDMIN = 0.5;
    Averaged b({{0, 0, 0, 0, "Z", {-20}}}, floor, 1);
    // 10% of |-20| is 2. The expected 2.5 is that plus SDMIN 0.5.
    EXPECT_EQ(b.t.TMPCHANNELSD(1, 1), 2.5);
    EXPECT_EQ(b.g.AVGCHANNELEPS(1, 1), 2.5);

    // Under default settings the errors of both channels are expected to be 0 even though the
    // values are nonzero.
    Averaged d({{0, 0, 0, 0, "Z", {-20, 7}}, {0, 0, 0, 0, "Z", {5, 1}}}, RUN_SETTINGS{}, 2);
    for (int c = 1; c <= 2; ++c) EXPECT_EQ(d.g.AVGCHANNELEPS(1, c), 0.0);
}

TEST(PelgrinRepeatGroups, NoReadingsNoGroups) {
    Averaged a({}, RUN_SETTINGS{}, 3);
    EXPECT_EQ(a.g.REPEATGROUPCOUNT, 0);
    // With no readings, even the per-group data arrays stay empty.
    EXPECT_EQ(a.g.AVGCHANNELDATA.size(), 0);
    EXPECT_EQ(a.out.FINALSTN.size(), 0);
}

TEST(PelgrinRepeatGroups, RawMomentError) {
    CLEANED_HEADER hdr;
    // Only channels 1 and 2 get times and widths; the other entries stay NaN and are unused when
    // CHA and CHB lie in 1..2.
    hdr.TMPCHANTIMES = common::Array1<float>(1000, float(NaN));
    hdr.TMPCHANTIMESDELTA = common::Array1<float>(1000, float(NaN));
    hdr.TMPCHANTIMES(1) = 1.0f;
    hdr.TMPCHANTIMES(2) = 2.0f;
    hdr.TMPCHANTIMESDELTA(1) = 0.5f;
    hdr.TMPCHANTIMESDELTA(2) = 0.5f;
    REPEAT_GROUPS g;
    g.REPEATGROUPCOUNT = 1;
    // Every channel of the single group has error 2.
    g.AVGCHANNELEPS.resize(1, 2, 2.0);
    g.AVGRAWRESLIMEPS.resize(1, 0.0);
    struct Case {
        int cha, chb;
        std::string type;
        double want;
    };
    // The expected values fit 2 × width 0.5 = 1 per channel for B-field. For dB/dt that is also
    // multiplied by the channel time (1 or 2). Channels CHA..CHB are combined as a root sum of
    // squares: sqrt(1 + 1) and sqrt(1 + 4). The type "dB/dt  " with trailing blanks counts as
    // dB/dt.
    const Case cases[] = {{1, 1, "dB/dt", 1.0},   {1, 1, "B-field", 1.0}, {2, 2, "dB/dt  ", 2.0},
                          {2, 2, "B-field", 1.0}, {1, 2, "B-field", std::sqrt(2.0)},
                          {1, 2, "dB/dt", std::sqrt(5.0)}};
    for (const Case& c : cases) {
        Console con;
        RUN_SETTINGS set;
        set.CHA = c.cha;
        set.CHB = c.chb;
        pelgrin::driver::raw_moment_errors(con.ctx, set, c.type, hdr, g);
        EXPECT_DOUBLE_EQ(g.AVGRAWRESLIMEPS(1), c.want) << c.type << c.cha << c.chb;
        EXPECT_EQ(con.lines(), std::vector<std::string>{" ...time integration..."});
    }

    RUN_SETTINGS set;
    set.CHA = 1;
    set.CHB = 2;
    Console con;
    // A type that is neither dB/dt nor B-field stops the run with the message below.
    EXPECT_THROW(pelgrin::driver::raw_moment_errors(con.ctx, set, "UNKNOWN", hdr, g), common::FatalStop);
    EXPECT_EQ(con.lines(), withStop({" ...time integration...", "",
                                     " Invalid DataType during calculation of standard deviation.", "  \"UNKNOWN\" ",
                                     " Unable to determine if data is dB/dt or BField.", " Leaving now...", ""}));
    // With no groups the same unknown type must not stop; an escaping exception would fail the
    // test.
    REPEAT_GROUPS none;
    Console quiet;
    pelgrin::driver::raw_moment_errors(quiet.ctx, set, "UNKNOWN", hdr, none);
}

TEST(PelgrinRepeatGroups, HeaderReReadRestoresTheQuietFlag) {
    for (const bool quiet : {false, true}) {
        TempFolder dir;
        Console con;
        Phases p;
        // The working header has three channels, CH1 to CH3, from which CHA 1 and CHB 3 are
        // expected.
        run_phases(con.ctx, dir, tem_text("E N C CH1 CH2 CH3", {"1 2 Z 3 4 5"}), p);
        pelgrin::tem_file::ReaderState st;
        st.SUPPRESSINFO = quiet;
        RUN_SETTINGS set;
        pelgrin::driver::reread_working_header(con.ctx, set, st, p.work);
        // Whatever SUPPRESSINFO held before the re-read is expected back afterwards, for both
        // values.
        EXPECT_EQ(st.SUPPRESSINFO, quiet);
        EXPECT_EQ(set.CHA, 1);
        EXPECT_EQ(set.CHB, 3);
        EXPECT_EQ(st.DATATYPE, "dB/dt");
    }
}

}  // namespace
