// Model file header reader: grid, unit count, unit table in both forms, orientation and
// magnetic branches, free-unit count, base modes, roles and the stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "common/fortran_io/fio.hpp"
#include "common/io_context.hpp"
#include "kalvor/model_file/dircos.hpp"
#include "kalvor/model_file/read_mod_par.hpp"
#include "kalvor/state/state.hpp"

namespace kalvor::model_file {
namespace {

const double CM = 1.0 / (4.0 * std::numbers::pi);

// A header as records; every field can be replaced by a test.
struct HeaderText {
    // Records placed ahead of the header; read() skips exactly this many, so the reader starts at
    // the tag while error record numbers still count from the first line of the source.
    std::vector<std::string> before;  // records ahead of the header (control file)
    std::string tag = "#KALVOR#";
    std::string title = "Test model";
    // Extents are read as x min, x max, y min, y max: the default puts the frame's lower-left
    // corner at 1000, 5000 and its upper-right corner at 2000, 6000, a 1000 by 1000 area.
    std::string extents = "1000 2000 5000 6000";
    // Prism sizes in x and y: with the default extents this gives a 10 by 10 grid, and DL is the
    // prism diagonal sqrt(100² + 100²).
    std::string size = "100 100";
    // A positive value is the unit count; a negative count is followed by the number of listed
    // heterogeneous units and then unit number and sub-cell thickness pairs.
    std::string count = "2";
    // Long form: property, min, max, Q, two angles, name. The short form drops Q and the two
    // angles and keeps four items.
    std::vector<std::string> units = {"10 1 100 0 0 0 Cover", "5 5 5 0 0 0 Basement"};
    // Surface elevation, a value read into BDEN, and a flag read into EHSFIX. A fourth item is
    // read only in the OutputModel role.
    std::string surface = "300.0 2.5 0";
    // Background mode, MINEL, KDIST, RDIST, and with MINEL -1 a fifth item that becomes ZMIN.
    std::string base = "2 0 0 0";
    // A body record after the header: the reader must stop before it, which is what the cursor
    // check in TagTitleAndPosition looks at.
    std::vector<std::string> after = {"   1050.00   5050.00   300.00   1.0"};

    // The records come in the order tag, title, extents, size, count, units, surface, base. With
    // two unit records the error records are therefore numbered 3 for extents, 4 for size, 5 for
    // count, 6 and 7 for the units, 8 for surface and 9 for base.
    std::vector<std::string> lines() const {
        std::vector<std::string> l = before;
        for (const auto& r : {tag, title, extents, size, count}) l.push_back(r);
        l.insert(l.end(), units.begin(), units.end());
        l.push_back(surface);
        l.push_back(base);
        l.insert(l.end(), after.begin(), after.end());
        return l;
    }
};

// The state a header read touches, with a local model alone and TEM data by default.
struct HeaderRun {
    CONTROL_SETTINGS s;
    UNIT_TABLE u;
    DRIVER_TABLES tables;
    HET_UNITS het;
    ModelHeader h;
    // The reader clears this to 0 after the first header; TagTitleAndPosition checks this.
    int IFIRST = 1;
    // Separate sinks let each test check console and log output apart, for example warnings that
    // reach only the console.
    common::StringSink console, log;
    common::IoContext ctx{console, log};
    // Read through stdinIsTerminal: the stop tests show one pause per stop when this is true and
    // none when it is false.
    bool terminal = false;
    // Counts calls to readLine, which are the pauses the reader makes before some stops.
    int waits = 0;

    // The defaults select TEM data (IGRAV 4) and a local model alone (ISTYLE -2, ILOCAL 1). JIM is
    // set to 1, 1, 1, so units without their own orientation get JMAG 1 in each component.
    HeaderRun() {
        s.IGRAV = 4;
        s.ISTYLE = -2;
        s.ILOCAL = 1;
        for (int k = 1; k <= 3; ++k) s.JIM(k) = 1.0;
        // The lambdas capture this, so they read terminal and count waits on this very object.
        ctx.stdinIsTerminal = [this] { return terminal; };
        // Each pause gets an empty line back at once, so a stop that waits for a key never blocks
        // the test.
        ctx.readLine = [this] {
            ++waits;
            return std::optional<std::string>("");
        };
    }
    // Builds the record source, skips the leading control records and reads one header in the
    // given role. The source is returned so callers can check where the cursor stopped.
    common::fio::RecordSource read(const HeaderText& text, HeaderRole role = HeaderRole::LocalModel) {
        auto src = common::fio::RecordSource::fromLines(text.lines(), "model.mod");
        src.skip(int(text.before.size()));
        // Unit properties go into u, heterogeneous unit numbers into tables.LHET and their
        // thicknesses into het.DZSC.
        READ_MOD_PAR(src, role, "model.mod", CM, IFIRST, s, u, tables.LHET, het.DZSC, h, ctx);
        return src;
    }
    // Reads a header that must stop the run; returns the console lines.
    std::vector<std::string> stop(const HeaderText& text) {
        // Stops are thrown as FatalStop. EXPECT_THROW catches the throw so the caller can still
        // inspect the console lines and the partly updated state.
        EXPECT_THROW(read(text), common::FatalStop);
        return console.lines();
    }
    bool logHas(const std::string& start) const {
        // A prefix match: rfind with start position 0 succeeds only when the line begins with
        // start.
        for (const auto& l : log.lines())
            if (l.rfind(start, 0) == 0) return true;
        return false;
    }
};

// Pads to n characters, which matches the 64-character STRAT names. n must not be less than
// text.size(), or the subtraction wraps around.
std::string padded(const std::string& text, std::size_t n) { return text + std::string(n - text.size(), ' '); }

// The last n lines of a sink (all of them when it holds fewer).
std::vector<std::string> tail(const common::StringSink& sink, std::size_t n) {
    const auto lines = sink.lines();
    // The min keeps the start iterator inside the vector. For example, n = 3 with 2 lines returns
    // both lines instead of stepping before begin.
    return std::vector<std::string>(lines.end() - std::ptrdiff_t(std::min(n, lines.size())), lines.end());
}

TEST(ReadModPar, TagTitleAndPosition) {
    HeaderRun run;
    HeaderText text;
    // Only the first eight characters are kept as the tag, so "extra" is dropped.
    text.tag = "#TOVO3D#extra";
    const auto src = run.read(text);
    EXPECT_EQ(run.h.MOD_3D, "#TOVO3D#");
    // The title is split into 20 four-character words padded with blanks: "Test model" becomes
    // "Test", " mod", "el  ", and the remaining words are blanks.
    EXPECT_EQ(run.h.TITLE(1), "Test");
    EXPECT_EQ(run.h.TITLE(2), " mod");
    EXPECT_EQ(run.h.TITLE(3), "el  ");
    EXPECT_EQ(run.h.TITLE(20), "    ");
    // With two units the header has 2 + NHREC + 5 = 9 records, so a cursor of 10 points at the
    // first body record.
    EXPECT_EQ(run.s.NHREC, 2);
    EXPECT_EQ(run.IFIRST, 0);
    // The base-elevation range is reset to its empty sentinels, the max at -1e10 and the min at
    // 1e10.
    EXPECT_EQ(run.s.ZLBASE_MAX, -1e10);
    EXPECT_EQ(run.s.ZLBASE_MIN, 1e10);
    // The body reader skips NUNITS + NHREC + 5 records: the header ends exactly there.
    EXPECT_EQ(src.cursor(), run.s.NUNITS + run.s.NHREC + 5 + 1);
}

TEST(ReadModPar, GridTable) {
    struct Case {
        const char* extents;
        const char* size;
        int NLX, NLY;
        double DL, TOLZ;
    };
    // NLX is the width over the prism size rounded to the nearest integer: 1050/100 = 10.5 gives
    // 11, and 1049/100 = 10.49 gives 10. DL is the prism diagonal (60, 80 gives 100) and TOLZ is
    // 1e-4 times DL (0.01 for 100).
    const Case cases[] = {
        {"0 1050 0 1049", "100 100", 11, 10, std::sqrt(20000.0), 1e-4 * std::sqrt(20000.0)},  // 10.5 and 10.49 prisms
        {"0 600 0 800", "60 80", 10, 10, 100.0, 0.01},
        {"0 6000 0 8000", "600 800", 10, 10, 1000.0, 0.1},
    };
    for (const auto& c : cases) {
        HeaderRun run;
        HeaderText text;
        text.extents = c.extents;
        text.size = c.size;
        run.read(text);
        EXPECT_EQ(run.s.NLX, c.NLX) << c.extents;
        EXPECT_EQ(run.s.NLY, c.NLY) << c.extents;
        EXPECT_EQ(run.s.NLP, c.NLX * c.NLY);
        EXPECT_DOUBLE_EQ(run.s.DL, c.DL);
        EXPECT_DOUBLE_EQ(run.s.TOLZ, c.TOLZ);
        // None of these grids comes near the prism limit, so nothing is written to the console.
        EXPECT_TRUE(run.console.lines().empty());
    }
}

TEST(ReadModPar, LocalModelAloneDefinesTheFrame) {
    HeaderRun run;
    run.read(HeaderText{});
    const auto& s = run.s;
    // The local extents become the frame: the origin is their lower-left corner, and the local
    // model spans 0 to 1000 relative to it.
    EXPECT_EQ(s.X0, 1000);
    EXPECT_EQ(s.Y0, 5000);
    EXPECT_EQ(s.XR2, 2000);
    EXPECT_EQ(s.YR2, 6000);
    EXPECT_EQ(s.XPMIN, 0);
    EXPECT_EQ(s.XPMAX, 1000);
    EXPECT_EQ(s.YPMAX, 1000);
    EXPECT_EQ(s.XRMAX, 1000);
    EXPECT_EQ(s.DXR, 100);
    EXPECT_EQ(s.DYR, 100);
    EXPECT_EQ(s.IXR1, 1);
    // Node counts are span over step plus one: 1000/100 + 1 = 11. NLPR is 10 × 10 = 100 prisms.
    EXPECT_EQ(s.IXR2, 11);
    EXPECT_EQ(s.IYR2, 11);
    EXPECT_EQ(s.NLPR, 100);
    EXPECT_EQ(s.NLP, 100);
}

TEST(ReadModPar, RegionalFrameStaysAndMeasuresTheExtents) {
    HeaderRun run;
    run.s.ISTYLE = 3;
    run.s.IREGNL = 3;
    run.s.X0 = 500;
    run.s.Y0 = 4000;
    run.s.XRMIN = 0;
    run.s.XRMAX = 4000;
    run.s.YRMIN = 0;
    run.s.YRMAX = 3000;
    run.s.DXR = 200;
    run.s.DYR = 100;
    // The regional frame is kept, and the local model is placed inside it: XPMIN = 1000 − 500 =
    // 500 and YPMIN = 5000 − 4000 = 1000. Nodes are 4000/200 + 1 = 21 and 3000/100 + 1 = 31, which
    // gives 20 × 30 = 600 regional prisms.
    run.read(HeaderText{});
    EXPECT_EQ(run.s.X0, 500);
    EXPECT_EQ(run.s.XPMIN, 500);
    EXPECT_EQ(run.s.YPMIN, 1000);
    EXPECT_EQ(run.s.IXR2, 21);
    EXPECT_EQ(run.s.IYR2, 31);
    EXPECT_EQ(run.s.NLPR, 600);
}

TEST(ReadModPar, AreaWarnings) {
    const std::string tail = " prisms - the maximum allowed";
    {  // exactly 15,000,000 prisms: no warning
        HeaderRun run;
        HeaderText text;
        // 5000 × 3000 prisms of 1 m is exactly the 15,000,000 limit, and no warning is written.
        text.extents = "0 5000 0 3000";
        text.size = "1 1";
        run.read(text);
        EXPECT_EQ(run.s.NLP, 15000000);
        EXPECT_TRUE(run.console.lines().empty());
    }
    {  // one prism more: the local warning on the console only, and the call returns
        HeaderRun run;
        HeaderText text;
        text.extents = "0 15000001 0 1";
        text.size = "1 1";
        run.read(text);
        EXPECT_EQ(run.s.NLP, 15000001);
        const std::vector<std::string> expected = {
            "", " **** WARNING: Local model area accommodates more than     15000000  prisms - the maximum allowed"};
        EXPECT_EQ(run.console.lines(), expected);
        // The warning goes to the console only; the log receives none.
        for (const auto& l : run.log.lines()) EXPECT_EQ(l.find("WARNING"), std::string::npos);
    }
    {  // a large regional frame warns too, unless the local model is the frame
        HeaderRun run;
        run.s.ISTYLE = 3;
        run.s.IREGNL = 3;
        // 20000 × 1000 one-metre cells make 20,000,000 regional prisms, which is above the limit,
        // while the local model stays at 100.
        run.s.XRMAX = 20000;
        run.s.YRMAX = 1000;
        run.s.DXR = 1;
        run.s.DYR = 1;
        run.read(HeaderText{});
        const std::vector<std::string> expected = {
            "", " **** WARNING: Regional model area accommodates more than     15000000  prisms - the maximum allowed"};
        EXPECT_EQ(run.console.lines(), expected);
    }
}

TEST(ReadModPar, NoFrameGivesNoWindow) {
    // Styles 2 and 0 have no reference frame: 0/0 must give no window, no warning and
    // no undefined conversion.
    for (int style : {2, 0}) {
        HeaderRun run;
        run.s.ISTYLE = style;
        run.s.ILOCAL = style == 2 ? 3 : 0;
        run.read(HeaderText{});
        // With no regional step the window collapses to a single node in each direction and NLPR
        // is 0.
        EXPECT_EQ(run.s.IXR2, 1);
        EXPECT_EQ(run.s.IYR2, 1);
        EXPECT_EQ(run.s.NLPR, 0);
        EXPECT_EQ(run.s.NLX, 10);
        EXPECT_EQ(run.s.XPMIN, 1000);  // measured from the origin the driver left at 0
        EXPECT_TRUE(run.console.lines().empty());
    }
}

TEST(ReadModPar, DataScale) {
    struct Case {
        int IGRAV;
        std::vector<std::string> units;
        double scale;
    };
    const double DL = std::sqrt(20000.0);
    // IGRAV 1 reads four-item unit records and scales by CM × DL. IGRAV -2 gives a scale of 1.
    // IGRAV 4 gives −CM × 10 × 1000. IGRAV keeps its value after the read in each case.
    const Case cases[] = {
        {1, {"2.67 2.0 3.0 Cover", "2.5 2.5 2.5 Basement"}, CM * DL},
        {-2, {"10 1 100 0 0 0 Cover", "5 5 5 0 0 0 Basement"}, 1.0},
        {4, {"10 1 100 0 0 0 Cover", "5 5 5 0 0 0 Basement"}, -(CM * 10 * 1000)},
    };
    for (const auto& c : cases) {
        HeaderRun run;
        run.s.IGRAV = c.IGRAV;
        HeaderText text;
        text.units = c.units;
        run.read(text);
        EXPECT_DOUBLE_EQ(run.s.DATA_SCALE, c.scale) << c.IGRAV;
        EXPECT_EQ(run.s.IGRAV, c.IGRAV);
    }
}

TEST(ReadModPar, InvalidGridStops) {
    struct Case {
        const char* extents;
        const char* size;
    };
    // In order: zero and negative sizes, non-finite sizes, an extent narrower than one prism, a
    // reversed y extent, a width over size that overflows, and a grid of 1e10 one-metre prisms.
    // Every one gives the same two lines.
    const Case cases[] = {{"0 1000 0 1000", "0 100"},  {"0 1000 0 1000", "100 -5"},
                          {"0 1000 0 1000", "nan 100"}, {"0 1000 0 1000", "inf 100"},
                          {"0 40 0 1000", "100 100"},   {"0 1000 0 -1000", "100 100"},
                          {"0 1e300 0 1000", "1e-300 100"}, {"0 100000 0 100000", "1 1"}};
    const std::vector<std::string> expected = {"**** Invalid grid in model file header: model.mod",
                                               "**** STOP called from READ_MOD_PAR ****"};
    for (const auto& c : cases) {
        HeaderRun run;
        HeaderText text;
        text.extents = c.extents;
        text.size = c.size;
        EXPECT_EQ(run.stop(text), expected) << c.extents << " / " << c.size;
        EXPECT_EQ(run.log.lines(), expected);
        // With stdin not a terminal, the stop reads no line.
        EXPECT_EQ(run.waits, 0);
    }
}

TEST(ReadModPar, UnitCountWithHeterogeneousUnits) {
    HeaderRun run;
    HeaderText text;
    // Count −3 means three units. It is followed by two listed units with their pairs: unit 5 with
    // 25.0 and unit −7 with 10.0.
    text.count = "-3 2 5 25.0 -7 10.0";
    text.units = {"10 1 100 0 0 0 Cover", "20 1 100 0 0 0 Middle", "5 5 5 0 0 0 Basement"};
    text.surface = "321.5 2.5 1";
    run.read(text);
    EXPECT_EQ(run.s.NUNITS, 3);
    EXPECT_EQ(run.s.NUNITS1, 2);
    EXPECT_EQ(run.s.NLYR, 3);
    EXPECT_EQ(run.s.NHETU, 2);
    // LHET keeps the sign as written, while DZSC is indexed by the unit number without its sign:
    // −7 stores its thickness in DZSC(7).
    EXPECT_EQ(run.tables.LHET(1), 5);
    EXPECT_EQ(run.tables.LHET(2), -7);
    EXPECT_EQ(run.het.DZSC(5), 25.0);
    EXPECT_EQ(run.het.DZSC(7), 10.0);
    // Units that are not listed keep the default thickness of 25000.
    EXPECT_EQ(run.het.DZSC(6), 25000.0);
    EXPECT_EQ(run.s.HET_LISTED, 1);
    EXPECT_EQ(run.u.DENS(2), 20.0);  // the unit table follows the re-read record
    EXPECT_EQ(run.s.ZSURF, 321.5);
    // The third item of the surface record sets EHSFIX.
    EXPECT_EQ(run.s.EHSFIX, 1);

    // Every finite thickness the writer can put there reads back (a weighting mode writes
    // the control file's weighting value, below 1 or not positive at all).
    for (const double t : {0.5, 0.0, -2.5}) {
        HeaderRun w;
        HeaderText weighted = text;
        char count[64];
        std::snprintf(count, sizeof count, "-3 1 -5 %.1f", t);
        weighted.count = count;
        w.read(weighted);
        EXPECT_EQ(w.s.NHETU, 1) << t;
        EXPECT_EQ(w.tables.LHET(1), -5) << t;
        EXPECT_EQ(w.het.DZSC(5), t);
    }

    HeaderRun plain;
    // A plain positive count resets the heterogeneous settings: the stale NHETU of 4 becomes 0.
    plain.s.NHETU = 4;
    HeaderText three;
    three.count = "3";
    three.units = text.units;
    plain.read(three);
    EXPECT_EQ(plain.s.NHETU, 0);
    EXPECT_EQ(plain.s.HET_LISTED, 0);
}

TEST(ReadModPar, UnitCountLimits) {
    struct Case {
        const char* count;
        const char* what;
    };
    // Counts of 100, 0 and −100 are outside 1 to 99 in magnitude, and so is the most negative int,
    // whose magnitude has no int value. Unit numbers 120 and 0 are refused, and so is a list of
    // 100 heterogeneous units.
    const Case cases[] = {
        {"100", "unit count must be 1 to 99"},
        {"0", "unit count must be 1 to 99"},
        {"-100 1 5 25.0", "unit count must be 1 to 99"},
        {"-2147483648", "unit count must be 1 to 99"},
        {"-2 1 120 25.0", "heterogeneous unit number must be 1 to 99"},
        {"-2 2 5 25.0 0 10.0", "heterogeneous unit number must be 1 to 99"},
        {"-2 100", "at most 99 heterogeneous units"},
    };
    for (const auto& c : cases) {
        HeaderRun run;
        HeaderText text;
        text.count = c.count;
        const std::vector<std::string> expected = {
            std::string("**** Model file header out of limits: ") + c.what + " in model.mod",
            "**** STOP called from READ_MOD_PAR ****"};
        EXPECT_EQ(run.stop(text), expected) << c.count;
        EXPECT_EQ(run.log.lines(), expected);
        // Nothing was stored.
        EXPECT_EQ(run.s.NUNITS, 0);
        EXPECT_EQ(run.tables.LHET(1), 0);
        EXPECT_EQ(run.het.DZSC(5), 25000.0);
    }
}

TEST(ReadModPar, HeterogeneousUnitNumbersAreIntegerItems) {
    // Each pair is an integer unit number and a real thickness: a unit number written
    // as a real does not read.
    for (const char* count : {"-3 2 5 25.0 7.0 10.0", "-3 1 x 25.0"}) {
        HeaderRun run;
        HeaderText text;
        text.count = count;
        text.units = {"10 1 100 0 0 0 Cover", "20 1 100 0 0 0 Middle", "5 5 5 0 0 0 Basement"};
        // A unit number written as a real, or as text, fails while reading the count record, which
        // is record 5.
        const std::vector<std::string> expected = {"***** Error while reading model file header *****",
                                                   "      File: model.mod   record 5",
                                                   "***** STOP called from subr. READ_MOD_PAR *****"};
        EXPECT_EQ(run.stop(text), expected) << count;
        EXPECT_EQ(run.s.NHETU, 0);
        EXPECT_EQ(run.het.DZSC(5), 25000.0);
    }
    // The pairs may go on to the next record.
    HeaderRun run;
    HeaderText text;
    text.count = "-3 2 5 25.0";
    // The first unit record carries the second pair, so Cover is read from the record after it and
    // DENS(1) is 10.
    text.units = {"-7 10.0", "10 1 100 0 0 0 Cover", "20 1 100 0 0 0 Middle", "5 5 5 0 0 0 Basement"};
    run.read(text);
    EXPECT_EQ(run.tables.LHET(2), -7);
    EXPECT_EQ(run.het.DZSC(7), 10.0);
    EXPECT_EQ(run.u.DENS(1), 10.0);
}

// Values that read but cannot be used stop the run as a bad value of their record:
// non-finite extents, properties, elevations, distances and sub-cell thicknesses, a negative
// count of listed heterogeneous units and a column diagonal beyond the double range.
TEST(ReadModPar, UnusableValuesStop) {
    struct Case {
        const char* what;
        // Changes the default header so that one record reads but holds a value the reader cannot
        // use.
        void (*edit)(HeaderText&);
        // The record the error message must name: 3 for extents, 4 for size, 5 for count, 6 and 7
        // for units, 8 for surface and 9 for base.
        int record;
        HeaderRole role = HeaderRole::LocalModel;
    };
    // The NaN background factor stops only in the OutputModel role, since only that role reads the
    // fourth surface item. 1e400 reads as infinity. A diagonal of sqrt(2) × 1.7e308 exceeds the
    // double range, and it is reported against the size record.
    const Case cases[] = {
        {"NaN property", [](HeaderText& t) { t.units[0] = "nan 1 100 0 0 0 Cover"; }, 6},
        {"infinite bound", [](HeaderText& t) { t.units[1] = "5 5 inf 0 0 0 Basement"; }, 7},
        {"NaN Q", [](HeaderText& t) { t.units[0] = "10 1 100 nan 0 0 Cover"; }, 6},
        {"NaN in the short form", [](HeaderText& t) { t.units = {"nan 1 100 Cover", "5 5 5 Basement"}; }, 6},
        {"negative NHETU", [](HeaderText& t) { t.count = "-2 -5"; }, 5},
        {"NaN and zero thickness", [](HeaderText& t) { t.count = "-2 2 1 nan 2 0"; }, 5},
        {"infinite thickness", [](HeaderText& t) { t.count = "-2 1 1 inf"; }, 5},
        {"NaN surface", [](HeaderText& t) { t.surface = "nan 2.5 0"; }, 8},
        {"NaN background factor", [](HeaderText& t) { t.surface = "300 2.5 0 nan"; }, 8, HeaderRole::OutputModel},
        {"infinite base", [](HeaderText& t) { t.base = "2 -1 0 0 1e400"; }, 9},
        {"NaN catchment", [](HeaderText& t) { t.base = "2 0 0 nan"; }, 9},
        {"infinite extent", [](HeaderText& t) { t.extents = "0 inf 0 1000"; }, 3},
        {"diagonal overflow",
         [](HeaderText& t) {
             t.extents = "0 1.7e308 0 1.7e308";
             t.size = "1.7e308 1.7e308";
         },
         4},
    };
    for (const auto& c : cases) {
        HeaderRun run;
        HeaderText text;
        c.edit(text);
        EXPECT_THROW(run.read(text, c.role), common::FatalStop) << c.what;
        const std::vector<std::string> expected = {"***** Error while reading model file header *****",
                                                   "      File: model.mod   record " + std::to_string(c.record),
                                                   "***** STOP called from subr. READ_MOD_PAR *****"};
        // Only the last three lines are compared, so any lines written before the error do not
        // count.
        EXPECT_EQ(tail(run.console, 3), expected) << c.what;
        EXPECT_EQ(tail(run.log, 3), expected) << c.what;
    }
    // A diagonal whose squares overflow but whose length does not is kept.
    HeaderRun run;
    HeaderText text;
    text.extents = "0 1e308 0 1";
    text.size = "1e300 1";
    run.read(text);
    // The squared sizes would overflow, so a DL of exactly 1e300 shows the length does not come
    // from the raw squares.
    EXPECT_EQ(run.s.DL, 1e300);
    EXPECT_EQ(run.s.TOLZ, 1e-4 * 1e300);
}

TEST(ReadModPar, TemShortFormFallback) {
    HeaderRun run;
    run.s.FG_FACT = -1.0;
    HeaderText text;
    text.units = {"10 1 100 Cover", "5 5 5 'Deep basement'"};
    run.read(text);
    // IGRAV stays at 4 when the reader falls back to the short form; FG_FACT is set from −1 to 1
    // and QMAX to 0.
    EXPECT_EQ(run.s.IGRAV, 4);
    EXPECT_EQ(run.s.FG_FACT, 1.0);
    EXPECT_EQ(run.h.QMAX, 0.0);
    EXPECT_EQ(run.u.DENS(1), 10.0);
    EXPECT_EQ(run.u.DMAX(1), 100.0);
    EXPECT_EQ(run.u.DENS(2), 5.0);
    EXPECT_EQ(run.u.STRAT(1), padded("Cover", 64));
    // The quoted name is stored without its quotes and padded to 64 characters.
    EXPECT_EQ(run.u.STRAT(2), padded("Deep basement", 64));
    for (int t = 1; t <= 99; ++t) {
        EXPECT_EQ(run.u.Q(t), 0.0);
        EXPECT_EQ(run.u.QDEC(t), 0.0);
        EXPECT_EQ(run.u.QINC(t), 0.0);
    }
    // JMAG is checked over 100 unit slots, one more than the 99 Q slots. Each slot holds JIM.
    for (int t = 1; t <= 100; ++t)
        for (int k = 1; k <= 3; ++k) EXPECT_EQ(run.u.JMAG(k, t), 1.0);
    EXPECT_EQ(run.s.ZSURF, 300.0);
    EXPECT_EQ(run.s.MINEL, 0);
}

TEST(ReadModPar, HeaderReadErrors) {
    struct Case {
        std::vector<std::string> units;
        int keep;  // records of the header kept (all when 0)
        int record;
    };
    // A long-form first record followed by a short-form second fails at record 7. So does a short
    // form with an unreadable item. Headers cut after the units, inside them, or before the
    // extents name the first missing record: 8, 7 and 3.
    const Case cases[] = {
        // long-form first record, short-form second: a mixed table is refused
        {{"10 1 100 0 0 0 Cover", "5 5 5 Basement"}, 0, 7},
        // a short-form record that does not read in the fallback
        {{"10 1 100 Cover", "5 x 5 Basement"}, 0, 7},
        // the header ends after the unit table
        {{"10 1 100 0 0 0 Cover", "5 5 5 0 0 0 Basement"}, 7, 8},
        // the header ends inside the unit table
        {{"10 1 100 0 0 0 Cover", "5 5 5 0 0 0 Basement"}, 6, 7},
        // the header ends before the extents
        {{}, 2, 3},
    };
    for (const auto& c : cases) {
        HeaderRun run;
        HeaderText text;
        text.units = c.units;
        auto lines = text.lines();
        if (c.keep > 0) lines.resize(std::size_t(c.keep));
        auto src = common::fio::RecordSource::fromLines(lines, "model.mod");
        // The file name carries trailing blanks, yet the message must match the one built from the
        // bare name.
        EXPECT_THROW(READ_MOD_PAR(src, HeaderRole::LocalModel, "model.mod   ", CM, run.IFIRST, run.s, run.u,
                                  run.tables.LHET, run.het.DZSC, run.h, run.ctx),
                     common::FatalStop);
        const std::vector<std::string> expected = {
            "***** Error while reading model file header *****",
            "      File: model.mod   record " + std::to_string(c.record),
            "***** STOP called from subr. READ_MOD_PAR *****"};
        EXPECT_EQ(run.console.lines(), expected) << c.record;
        EXPECT_EQ(tail(run.log, 3), expected);
        EXPECT_EQ(run.waits, 0);
    }
}

TEST(ReadModPar, MagneticReadErrorStops) {
    HeaderRun run;
    run.s.IGRAV = 0;
    HeaderText text;
    // A magnetic run (IGRAV 0) gets no short-form fallback, unlike TEM: Q, declination and
    // inclination are required, and IGRAV is left as it was.
    text.units = {"0.01 0 1 Cover", "0 0 0 Basement"};
    const std::vector<std::string> expected = {"", "***** Error while reading magnetic properties *****",
                                               "      Remanent Q, dec, & inc required",
                                               "***** STOP called from subr. READ_MOD_PAR *****"};
    EXPECT_EQ(run.stop(text), expected);
    EXPECT_EQ(run.s.IGRAV, 0);
}

TEST(ReadModPar, PreferredOrientation) {
    {
        HeaderRun run;
        run.s.ILINEAR = 1;
        HeaderText text;
        // With ILINEAR, a Q of −1 makes the two angle items a strike and a dip. Strike 0 with dip
        // 90 gives the horizontal normal 1, 0, 0.
        text.units = {"10 1 100 -1 0 90 Dyke", "5 5 5 0 0 0 Basement"};
        run.read(text);
        EXPECT_NEAR(run.u.JMAG(1, 1), 1.0, 1e-12);
        EXPECT_NEAR(run.u.JMAG(2, 1), 0.0, 1e-12);
        EXPECT_NEAR(run.u.JMAG(3, 1), 0.0, 1e-7);  // the degree factor is not exactly pi/180
        EXPECT_EQ(run.u.JMAG(1, 2), 1.0);          // the other unit gets JIM
        EXPECT_EQ(run.h.QMAX, 0.0);
        EXPECT_TRUE(run.logHas(" *** Preferred orientation for Unit #           1 :"));
        EXPECT_TRUE(run.logHas("      strike="));
        EXPECT_TRUE(run.logHas("         dip="));
    }
    {  // random strike s and dip: a unit normal, perpendicular to the strike direction
        std::mt19937 gen(7);
        // Strikes range over −180 to 360, so negative strikes and strikes beyond a full turn are
        // covered.
        std::uniform_real_distribution<double> strike(-180, 360), dip(0, 90);
        for (int i = 0; i < 20; ++i) {
            HeaderRun run;
            run.s.ILINEAR = 1;
            const double s = strike(gen), d = dip(gen);
            HeaderText text;
            char rec[128];
            std::snprintf(rec, sizeof rec, "10 1 100 -1 %.17g %.17g Dyke", s, d);
            text.units = {rec, "5 5 5 0 0 0 Basement"};
            run.read(text);
            const double j1 = run.u.JMAG(1, 1), j2 = run.u.JMAG(2, 1), j3 = run.u.JMAG(3, 1);
            EXPECT_NEAR(j1 * j1 + j2 * j2 + j3 * j3, 1.0, 1e-12);
            const double a = s * DIRCOS_DEG;
            // The normal has no component along the strike direction, sin a and cos a in x and y.
            EXPECT_NEAR(j1 * std::sin(a) + j2 * std::cos(a), 0.0, 1e-12);
            EXPECT_GE(j3, -1e-12);  // the upward normal
        }
    }
    {  // without ILINEAR the unit gets JIM; Q counts towards QMAX
        HeaderRun run;
        run.s.JIM(1) = 0.25;
        HeaderText text;
        text.units = {"10 1 100 -1 0 90 Dyke", "5 5 5 7.5 0 0 Basement"};
        run.read(text);
        // Without ILINEAR, a Q of −1 and the angles are not used for orientation, and the unit
        // gets JIM unchanged.
        EXPECT_EQ(run.u.JMAG(1, 1), 0.25);
        EXPECT_EQ(run.u.JMAG(2, 1), 1.0);
        EXPECT_EQ(run.h.QMAX, 7.5);
        EXPECT_FALSE(run.logHas(" *** Preferred orientation"));
    }
}

TEST(ReadModPar, MagneticBranches) {
    const auto JIM = DIRCOS(30, 60);
    const auto R = DIRCOS(10, 20);
    struct Case {
        double DENS, Q;
        int IDH, IGRAV;
        double DEMAG;
        int KZERO, NEGS;
        double Qafter;
        double jimFactor, rFactor;  // JMAG = jimFactor * JIM + rFactor * R
    };
    // Columns: DENS, Q, IDH, IGRAV, DEMAG, KZERO, NEGS, Q after, JIM factor, R factor. For
    // example, −5 with Q 0.5 and |IDH| 3 gives NEGS 1, Q = |−5 × 0.5| = 2.5, and JMAG = JIM − 0.5
    // R. The case 4 with −2 gives JIM − (−2/4) R = JIM + 0.5 R and Q 2.
    const Case cases[] = {
        {0.0, -2.0, 0, 0, 0, 1, 0, 2.0, 0, 1},         // zero susceptibility, remanence only
        {0.0, 0.0, 0, 0, 0, 0, 0, 0.0, 1, 0},          // zero susceptibility, no remanence
        {5.0, 0.5, 0, 0, 0, 0, 0, 0.5, 1, 0.5},        // induced plus Q times remanence
        {-5.0, 0.5, 3, -6, 0, 0, 1, 2.5, 1, -0.5},     // negative: sign flips, Q := |DENS Q|
        {-5.0, 0.5, 0, -6, 0, 0, 0, 2.5, 1, -0.5},     // NEGS only with |IDH| = 3
        {4.0, -2.0, 0, -2, 0, -1, 0, 2.0, 1, 0.5},     // Q <= 0: JIM - (Q/DENS) R
        {-4.0, -1.0, -3, 0, 0, -1, 1, 1.0, 1, -0.25},
        {100.0, 0.0, 2, 0, 0.0003333, -1, 0, 0.0, 1, 0},  // DEMAG applies to the properties
    };
    for (const auto& c : cases) {
        HeaderRun run;
        run.s.IGRAV = c.IGRAV;
        run.s.IDH = c.IDH;
        run.s.DEMAG = c.DEMAG;
        // JIM from DIRCOS is indexed from 0, while s.JIM is indexed from 1.
        for (int k = 1; k <= 3; ++k) run.s.JIM(k) = JIM[std::size_t(k - 1)];
        HeaderText text;
        char rec[128];
        // %.17g writes each double so that it reads back to the same value.
        std::snprintf(rec, sizeof rec, "%.17g -200 200 %.17g 10 20 Unit", c.DENS, c.Q);
        text.units = {rec, "1 1 1 0 0 0 Basement"};
        run.read(text);
        const std::string label = std::string(rec) + " IGRAV " + std::to_string(c.IGRAV);
        EXPECT_EQ(run.u.KZERO(1), c.KZERO) << label;
        EXPECT_EQ(run.u.NEGS(1), c.NEGS) << label;
        EXPECT_DOUBLE_EQ(run.u.Q(1), c.Qafter) << label;
        for (int k = 1; k <= 3; ++k)
            EXPECT_NEAR(run.u.JMAG(k, 1), c.jimFactor * JIM[k - 1] + c.rFactor * R[k - 1], 1e-14) << label;
        // Properties are reduced by demagnetisation as x/(|x| × DEMAG + 1): 100 with DEMAG
        // 0.0003333 gives 100/1.03333. A DEMAG of 0 leaves them unchanged.
        const auto conv = [&](double x) { return x / (std::fabs(x) * c.DEMAG + 1); };
        EXPECT_DOUBLE_EQ(run.u.DENS(1), conv(c.DENS)) << label;
        EXPECT_DOUBLE_EQ(run.u.DMIN(1), conv(-200)) << label;
        EXPECT_DOUBLE_EQ(run.u.DMAX(1), conv(200)) << label;
    }
}

TEST(ReadModPar, ZeroSusceptibilityWithPositiveQStops) {
    for (bool terminal : {false, true}) {
        HeaderRun run;
        run.s.IGRAV = 0;
        run.terminal = terminal;
        HeaderText text;
        // Unit 2 has zero susceptibility and Q 0.5, which must stop. On a terminal the stop first
        // waits once for a line.
        text.units = {"1 1 1 0 0 0 Cover", "0.0 0 1 0.5 0 0 Magnetic"};
        const std::vector<std::string> expected = {
            "", "**** Unit   2 in active model has zero susceptibility but Q > 0 ****",
            "**** Q must be non-positive in a zero susc unit: |Q| is the effective susc",
            "**** STOP called from READ_MOD_PAR ****"};
        EXPECT_EQ(run.stop(text), expected);
        EXPECT_EQ(tail(run.log, 4), expected);
        EXPECT_EQ(run.waits, terminal ? 1 : 0);
    }
}

TEST(ReadModPar, RemanenceInversionNeedsOneQuantity) {
    // Active units must all be K-ratio units or all effective-susceptibility units. A
    // listed heterogeneous unit becomes a K-ratio unit, its Q raised to at least 0.01.
    HeaderText text;
    text.count = "3";
    // Unit One has Q > 0, a K-ratio unit, and unit Two has Q ≤ 0, an effective-susceptibility
    // unit, so an RMI inversion with both must stop.
    text.units = {"5 -200 200 0.5 10 20 One", "3 -200 200 -0.0005 10 20 Two", "1 1 1 0 0 0 Basement"};
    {
        HeaderRun run;
        run.s.IGRAV = -6;
        run.s.ITMAX = 1;
        const auto console = run.stop(text);
        const std::vector<std::string> head = {"", "**** For RMI, invert for same quantity for all active units:"};
        ASSERT_EQ(console.size(), 8u);
        EXPECT_EQ(std::vector<std::string>(console.begin(), console.begin() + 2), head);
        EXPECT_EQ(console[2], "      either effective susc [Q <= 0] or K Ratio [Q > 0] for all active units.");
        EXPECT_EQ(console[7], "**** STOP called from READ_MOD_PAR");
        const auto log = tail(run.log, 8);
        // The log's rule reads Q < 0 where the console's reads Q <= 0, so the two outputs are
        // checked separately.
        EXPECT_EQ(log[2], "      either effective susc [Q < 0] or K Ratio [Q > 0] for all active units.");
        EXPECT_EQ(log[4].rfind("      Number of active units =", 0), 0u);
    }
    {
        HeaderRun run;
        run.s.IGRAV = -6;
        run.s.ITMAX = 1;
        HeaderText listed = text;
        // Listing unit 2 as heterogeneous makes it a K-ratio unit: KZERO 0, and its Q of −0.0005
        // is raised to 0.01.
        listed.count = "-3 1 2 10.0";
        run.read(listed);
        EXPECT_EQ(run.u.KZERO(2), 0);
        EXPECT_EQ(run.u.Q(2), 0.01);
        EXPECT_TRUE(run.logHas(" K=           2   DENS(K)="));
    }
}

TEST(ReadModPar, FreeUnitsAndActiveCount) {
    HeaderText text;
    text.count = "3";
    text.units = {"10 1 100 0 0 0 Free", "5 5 5.00005 0 0 0 Fixed", "1 1 10 0 0 0 Basement"};
    {  // a local model alone counts its last unit like the others
        HeaderRun run;
        run.read(text);
        // IDD numbers the free units in order. A min–max spread of 0.00005, as in unit 2, counts
        // as fixed and gets 0.
        EXPECT_EQ(run.u.IDD(1), 1);
        EXPECT_EQ(run.u.IDD(2), 0);
        EXPECT_EQ(run.u.IDD(3), 2);
        EXPECT_EQ(run.s.NDACTIVE, 2);
        EXPECT_EQ(run.s.NUMD, 2);
        EXPECT_EQ(run.s.KFIN, 3);
        EXPECT_EQ(run.s.KFIN2, 3);
    }
    {  // with a regional model the last unit is the basement; regional surface stays
        HeaderRun run;
        run.s.ISTYLE = 3;
        run.s.IREGNL = 3;
        run.s.ZSURF = 111.0;
        // A stale IDD value checks that the whole table is cleared before the units are numbered.
        run.u.IDD(3) = 9;  // cleared on entry
        run.read(text);
        EXPECT_EQ(run.u.IDD(1), 1);
        EXPECT_EQ(run.u.IDD(2), 0);
        EXPECT_EQ(run.u.IDD(3), 0);
        EXPECT_EQ(run.s.NDACTIVE, 1);
        EXPECT_EQ(run.s.KFIN, 2);
        EXPECT_EQ(run.s.ZSURF, 111.0);
        // The surface record goes to ZSURF_MOD, and the regional ZSURF of 111 is kept.
        EXPECT_EQ(run.s.ZSURF_MOD, 300.0);
        EXPECT_FALSE(run.logHas(" *** ISTYLE="));
    }
}

TEST(ReadModPar, MinAboveMaxStops) {
    for (bool terminal : {false, true}) {
        HeaderRun run;
        run.terminal = terminal;
        HeaderText text;
        // Min 100 above max 1 stops. The log's last line is the message, while the console adds a
        // short STOP line.
        text.units = {"10 100 1 0 0 0 Upside", "5 5 5 0 0 0 Basement"};
        const std::string line = "**** Property min > max for " + padded("Upside", 64);
        const std::vector<std::string> console = {line, "**** STOP called ****"};
        EXPECT_EQ(run.stop(text), console);
        EXPECT_EQ(run.log.lines().back(), line);
        EXPECT_EQ(run.waits, terminal ? 1 : 0);
    }
}

TEST(ReadModPar, ModelBaseModes) {
    struct Case {
        const char* base;
        double ZMIN, DISTMAX;
    };
    // ZMIN and DISTMAX start at 123 and 3.5 so that unchanged values show. MINEL 0, 1 and 2 set
    // ZMIN to −25000, 0 and 1000, and MINEL 2 also sets DISTMAX to 1e12. MINEL −1 takes ZMIN from
    // the fifth item, and MINEL 7 changes neither value.
    const Case cases[] = {
        {"2 0 0 0", -25000, 3.5}, {"2 1 0 0", 0, 3.5},         {"2 2 0 0", 1000, 1e12},
        {"2 -1 0 0 -350.5", -350.5, 3.5}, {"2 7 0 0", 123.0, 3.5},
    };
    for (const auto& c : cases) {
        HeaderRun run;
        run.s.ZMIN = 123.0;
        run.s.DISTMAX = 3.5;
        HeaderText text;
        text.base = c.base;
        run.read(text);
        EXPECT_EQ(run.s.ZMIN, c.ZMIN) << c.base;
        EXPECT_EQ(run.s.DISTMAX, c.DISTMAX) << c.base;
        EXPECT_EQ(run.s.IBACKG, 2);
    }
    {
        HeaderRun run;
        HeaderText text;
        text.base = "-1 0 2 500.0";
        run.read(text);
        EXPECT_EQ(run.s.IBACKG, -1);
        EXPECT_EQ(run.s.KDIST, 2);
        EXPECT_EQ(run.s.RDIST, 500.0);
    }
    {  // MINEL = 3 needs one unit, no local model and no inversion
        HeaderRun run;
        HeaderText text;
        text.base = "0 3 0 0";
        const std::vector<std::string> expected = {
            "", "****** If MINEL=3, NLAYER must = 1, ILOCAL must = 0 and ILD must = 0 ******"};
        EXPECT_EQ(run.stop(text), expected);
        EXPECT_EQ(tail(run.log, 2), expected);

        HeaderRun ok;
        ok.s.ILOCAL = 0;
        ok.s.ISTYLE = 0;
        HeaderText one;
        one.count = "1";
        one.units = {"5 5 5 0 0 0 Basement"};
        one.base = "0 3 0 0";
        ok.read(one);
        EXPECT_EQ(ok.s.MINEL, 3);
    }
}

TEST(ReadModPar, KfinMustAllowInversion) {
    HeaderRun run;
    run.s.ISTYLE = -3;
    run.s.IREGNL = 3;
    run.s.ILOCAL = 0;
    run.s.ILD = 1;
    run.s.ITMAX = 5;
    HeaderText text;
    // With a regional model the single unit is the basement, which leaves no free unit for an ILD
    // 1 inversion, so the read stops.
    text.count = "1";
    text.units = {"5 1 10 0 0 0 Basement"};
    const std::vector<std::string> expected = {
        "", "**** KFIN must be at least 1 for inversion when ILD=1 ****", "**** STOP called ****"};
    EXPECT_EQ(run.stop(text), expected);
    EXPECT_EQ(run.log.lines(), expected);
}

TEST(ReadModPar, SurfaceRecordFourthItemByRole) {
    HeaderText text;
    text.surface = "250.0 3.5 1 0.75";
    text.base = "2 1 0 0";
    {
        HeaderRun run;
        run.h.BACK_FACTOR = -9.0;
        // Only the OutputModel role takes the fourth surface item into BACK_FACTOR; the loop below
        // shows the other roles leave it at −9.
        run.read(text, HeaderRole::OutputModel);
        EXPECT_EQ(run.h.BACK_FACTOR, 0.75);
        EXPECT_EQ(run.s.ZSURF, 250.0);
        EXPECT_EQ(run.s.BDEN, 3.5);
        EXPECT_EQ(run.s.MINEL, 1);
    }
    for (auto role : {HeaderRole::LocalModel, HeaderRole::ControlFile}) {
        HeaderRun run;
        run.h.BACK_FACTOR = -9.0;
        run.read(text, role);
        EXPECT_EQ(run.h.BACK_FACTOR, -9.0);
        EXPECT_EQ(run.s.EHSFIX, 1);
        EXPECT_EQ(run.s.MINEL, 1);
    }
}

TEST(ReadModPar, ControlFileHeaderOverwritesTheFirst) {
    HeaderRun run;
    run.read(HeaderText{});
    EXPECT_EQ(run.IFIRST, 0);
    HeaderText second;
    second.before = {"control record", "another"};
    second.tag = "#MOD_3D#";
    second.size = "50 50";
    second.units = {"20 1 100 0 0 0 New", "5 5 5 0 0 0 Basement"};
    // A control-file header read after a model header replaces tag, grid and units: NLX becomes
    // 1000/50 = 20.
    run.read(second, HeaderRole::ControlFile);
    EXPECT_EQ(run.h.MOD_3D, "#MOD_3D#");
    EXPECT_EQ(run.s.NLX, 20);
    EXPECT_EQ(run.u.DENS(1), 20.0);
    EXPECT_EQ(run.u.STRAT(1), padded("New", 64));
}

TEST(ReadModPar, LogEchoAndBasementBounds) {
    HeaderRun run;
    run.read(HeaderText{});
    const auto log = run.log.lines();
    const std::string rule = " " + std::string(41, '=');
    // Each basement bound line shows 5.00 because the default basement has min = max = 5.
    const std::vector<std::string> bounds = {"", rule, "  Basement densities >  5.00 g/cc",
                                             "  Basement densities <  5.00 g/cc", rule};
    auto it = std::search(log.begin(), log.end(), bounds.begin(), bounds.end());
    EXPECT_NE(it, log.end());
    EXPECT_TRUE(run.logHas(" K=           1   DENS="));
    EXPECT_TRUE(run.logHas(" K=           2   DENS(K)="));
    EXPECT_TRUE(run.logHas(" *** ISTYLE=          -2   ZSURF="));

    HeaderRun inversion;
    inversion.s.ILD = 1;
    inversion.read(HeaderText{});
    // With ILD 1 the NUMD check line is written instead of the basement bounds block with its
    // rules.
    EXPECT_TRUE(inversion.logHas(" Check: NUMD=           1  identical to NDACTIVE=           1  ?"));
    EXPECT_FALSE(inversion.logHas(" ===="));
}

}  // namespace
}  // namespace kalvor::model_file
