/*
 * Checks how a header UNITS keyword, together with CURRENT and receiver-area keywords, becomes
 * per-component conversion factors, a time power, a data type and the error factors kept in
 * ReaderState. The table helper builds a keyword/value table through GETHEADERVALUES, and
 * run_units feeds it to GETDATAUNITS with optional data column names. The tests cover the full
 * factor table, further single cases, the stops on unusable input, the quiet flag coming back
 * unchanged, equivalent spellings giving one converted value, and the column variant
 * GETDATACOLUNITS.
 */
#include "pelgrin/tem_file/data_units.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "pelgrin/tem_file/header_records.hpp"
#include "tem_test_support.hpp"

using namespace pelgrin::tem_file;
using namespace pelgrin::tem_file::testing;

namespace {

common::Array2<std::string> table(const std::string& rec) {
    Console con;
    common::Array2<std::string> T;
    // PAD:0 is appended because GETHEADERVALUES stops on a record holding a single pair, so a lone
    // "UNITS:(pV/Am2)" or "CURRENT:8" would not parse on its own.
    GETHEADERVALUES(con.ctx, "a.tem", rec + " PAD:0", T);
    return T;
}

// tp starts at 99 and type at "UNKNOWN" so a test can tell which outputs GETDATAUNITS wrote, as in
// the case without a UNITS keyword.
struct Units {
    common::Array1<double> f;
    double tp = 99;
    std::string unit, type = "UNKNOWN";
};

Units run_units(Console& con, ReaderState& st, const std::string& rec, bool utem = false,
                const std::vector<std::string>& cols = {}) {
    Units u;
    // Names are 1-based; with no columns the array is empty and no data column can supply the
    // current.
    common::Array1<std::string> names(std::ptrdiff_t(cols.size()));
    for (std::size_t i = 0; i < cols.size(); ++i) names(std::ptrdiff_t(i) + 1) = cols[i];
    GETDATAUNITS(con.ctx, st, table(rec), names, u.f, u.tp, utem, u.unit, u.type);
    return u;
}

}  // namespace

// Every row of the table of resulting factors, prefix N (P = 1e3), CURRENT 8, areas 1, 2, 4.
TEST(DataUnits, ResultingFactorsTable) {
    // Worked row: nV/A with areas 1, 2 and 4 gives per_area(1000 * 1e3) = {1e6, 5e5, 2.5e5} and an
    // error factor of 1e3 / 1000 = 1.
    const double P = 1e3, I = 8, A[3] = {1, 2, 4};
    struct Row {
        std::string unit;
        bool utem;
        double tp;
        std::string type;
        double f[3];
        // err is a float because ERRFACTOR holds floats, which is why it is compared with
        // EXPECT_FLOAT_EQ.
        float err;
    };
    // Divides one value by the X, Y and Z areas in that order, for units that are per ampere but
    // not per square metre.
    auto per_area = [&](double v) { return std::vector<double>{v / A[0], v / A[1], v / A[2]}; };
    std::vector<Row> rows;
    auto add = [&](std::string u, bool utem, double tp, std::string type, std::vector<double> f, float err) {
        rows.push_back({u, utem, tp, type, {f[0], f[1], f[2]}, err});
    };
    for (const char* u : {"nV/A", "(nV/A)"}) add(u, false, 1, "dB/dt", per_area(1000 * P), float(P / 1000));
    for (const char* u : {"nV/Am2", "(nV/Am2)"}) add(u, false, 1, "dB/dt", {1000 * P, 1000 * P, 1000 * P}, float(P / 1000));
    // Units without an ampere are divided by CURRENT: nV/m2 with current 8 gives 1e6 / 8 = 125000
    // and an error factor of 1 / 8.
    add("nV/m2", false, 1, "dB/dt", {1000 * P / I, 1000 * P / I, 1000 * P / I}, float(P / (1000 * I)));
    add("(nV)", false, 1, "dB/dt", per_area(1000 * P / I), float(P / (1000 * I)));
    // All four spellings give the same row, so letter case and the parentheses do not change the
    // result: 1e6 / 8 = 125000 for every component.
    for (const char* u : {"(NT/S)", "nT/s", "(nt/s)", "NT/S"})
        add(u, false, 1, "dB/dt", {1e6 / I, 1e6 / I, 1e6 / I}, float(1 / I));
    add("pT/s", false, 1, "dB/dt", {1000 / I, 1000 / I, 1000 / I}, float(1 / (1000 * I)));
    // B-field units give a time power of 0, while every dB/dt row above gives 1.
    for (const char* u : {"nT/A", "(nT/A)"}) add(u, false, 0, "B-field", {1000 * P, 1000 * P, 1000 * P}, float(P));
    add("(nT)", false, 0, "B-field", {1000 * P / I, 1000 * P / I, 1000 * P / I}, float(P / I));
    // With the UTEM flag, all four spellings become B-field with factor 1e6 and error factor 1e3,
    // whatever the area.
    for (const char* u : {"nV/Am2", "(nV/Am2)", "nV/A", "nT/As"})
        add(u, true, 0, "B-field", {1000 * P, 1000 * P, 1000 * P}, float(P));

    for (const auto& r : rows) {
        Console con;
        ReaderState st;
        // Quiet mode keeps the loop from printing; the last check of each row shows the flag is
        // still set afterwards.
        st.SUPPRESSINFO = true;
        const Units u = run_units(con, st, "UNITS:" + r.unit + " CURRENT:8 RXAREAX:1 RXAREAY:2 RXAREAZ:4", r.utem);
        const std::string label = r.unit + (r.utem ? " UTEM" : "");
        EXPECT_EQ(u.tp, r.tp) << label;
        EXPECT_EQ(u.type, r.type) << label;
        // An ASSERT inside the loop returns from the whole test, so a size mismatch ends every
        // remaining row as well.
        ASSERT_EQ(u.f.size(), 3) << label;
        for (int i = 1; i <= 3; ++i) {
            EXPECT_DOUBLE_EQ(u.f(i), r.f[i - 1]) << label << " component " << i;
            EXPECT_FLOAT_EQ(st.ERRFACTOR(i), r.err) << label << " component " << i;
        }
        EXPECT_TRUE(st.SUPPRESSINFO);
    }
}

TEST(DataUnits, FurtherCases) {
    {
        Console con;
        ReaderState st;
        // No CURRENT is given because nV/A does not need one; the Z area of 2 halves the factor to
        // 5e5.
        const Units u = run_units(con, st, "UNITS:nV/A RXAREAX:1 RXAREAY:1 RXAREAZ:2");
        EXPECT_EQ(u.f(1), 1e6);
        EXPECT_EQ(u.f(2), 1e6);
        EXPECT_EQ(u.f(3), 5e5);
        EXPECT_EQ(st.ERRFACTOR(1), 1.0f);
        // The unit comes back in upper case and padded with blanks to nine characters.
        EXPECT_EQ(u.unit, "NV/A     ");
        // Without quiet mode, a blank line and one conversion note are printed.
        EXPECT_EQ(con.lines(), (std::vector<std::string>{"", " Data converted from NV/A to (pT.ms/A)"}));
    }
    {
        Console con;
        ReaderState st;
        // Units per square metre ignore the areas, so no area keyword is needed; the error factor
        // is 1 / 1000.
        const Units u = run_units(con, st, "UNITS:(pV/Am2)");
        EXPECT_EQ(u.f(2), 1000.0);
        EXPECT_EQ(st.ERRFACTOR(2), 0.001f);
    }
    {
        // B-field per ampere: the receiver areas are not fetched (these would stop the run).
        Console con;
        ReaderState st;
        // These zero area keywords would stop an nV/A run (see the last stop case), so passing
        // here shows they are never read for nT/A.
        const Units u = run_units(con, st, "UNITS:nT/A RXAREAA:0 RXAREAU:0 RXAREAV:0");
        EXPECT_EQ(u.f(1), 1e6);
        EXPECT_EQ(st.ERRFACTOR(1), 1000.0f);
    }
    {
        Console con;
        ReaderState st;
        // Worked case: 1e6 / 20 = 5e4 for the factor and 1e3 / 20 = 50 for the error factor.
        const Units u = run_units(con, st, "UNITS:(nT) CURRENT:20");
        EXPECT_EQ(u.f(3), 5e4);
        EXPECT_EQ(st.ERRFACTOR(3), 50.0f);
    }
    {
        Console con;
        ReaderState st;
        // Both X, given as 0, and Z, not given, are expected to use the Y area of 2, giving 1e6 /
        // 2 = 5e5.
        const Units u = run_units(con, st, "UNITS:nV/A RXAREAX:0 RXAREAY:2");
        EXPECT_EQ(u.f(1), 5e5);
        EXPECT_EQ(u.f(3), 5e5);
    }
    {
        Console con;
        ReaderState st;
        // Preset values that must survive: with no UNITS keyword, the call leaves the error factor
        // and the data type as they were and prints nothing.
        st.ERRFACTOR(1) = 7.0f;
        st.DATATYPE = "dB/dt";
        Units u;
        u.type = st.DATATYPE;
        GETDATAUNITS(con.ctx, st, table("CURRENT:8"), {}, u.f, u.tp, false, u.unit, u.type);
        // A missing UNITS keyword gives a time power of -1 and NaN factors instead of a stop.
        EXPECT_EQ(u.tp, -1.0);
        for (int i = 1; i <= 3; ++i) EXPECT_TRUE(std::isnan(u.f(i)));
        EXPECT_EQ(u.type, "dB/dt");
        EXPECT_EQ(st.ERRFACTOR(1), 7.0f);
        EXPECT_TRUE(con.lines().empty());
    }
}

// The UTEM rewrite note is printed even though SUPPRESSINFO is set, unlike the plain conversion
// note.
TEST(DataUnits, UtemRewriteNoteIsPrintedEvenWhenQuiet) {
    Console con;
    ReaderState st;
    st.SUPPRESSINFO = true;
    const Units u = run_units(con, st, "UNITS:(nV/Am2)", true);
    // Only the first six characters are compared because the returned unit is padded.
    EXPECT_EQ(u.unit.substr(0, 6), "(NT/A)");
    EXPECT_EQ(con.lines(), (std::vector<std::string>{
                               "", "  info: UTEM data units {header record} modified from (nV/AM2) to (nT/A)", ""}));
}

TEST(DataUnits, UnusableUnitsStop) {
    struct Case {
        std::string rec;
        bool utem;
        // Matched as a whole line anywhere in the printed block, so the test does not depend on
        // where the message sits.
        std::string line;  // a line the block must hold
    };
    const std::vector<Case> cases = {
        {"UNITS:nV CURRENT:0", false, "       Could not read Tx-Current from TEM file header records."},
        {"UNITS:nV", false, "       Could not read Tx-Current from TEM file header records."},
        {"UNITS:nV CURRENT:ABC", false, "       Could not read Tx-Current from TEM file header records."},
        {"UNITS:nV CURRENT:10", false, "     Could not identify the basic data unit V/ or T/"},
        {"UNITS:counts CURRENT:10", false, "     Could not identify the basic data unit V/ or T/"},
        {"UNITS:kV/A", false, "       Decimal multiplier: K"},
        {"UNITS:V/A", false, "       Decimal multiplier: "},
        {"UNITS:kT/A", false, "       Could not identify the correct data unit for TESLAS."},
        {"UNITS:ppm", false, "       Could not identify data units as Volts or Teslas"},
        {"UNITS:nV/s CURRENT:1", true, "       At present UTEM data units must be one of: xV/AM2 or xV/A or xT/AS"},
        {"UNITS:(nT/s) CURRENT:1", true, "       At present UTEM data units must be one of: xV/AM2 or xV/A or xT/AS"},
        {"UNITS:nV/A RXAREAA:0 RXAREAU:0 RXAREAV:0", false, "       Invalid value for RxArea"},
    };
    for (const auto& c : cases) {
        Console con;
        ReaderState st;
        // A fresh console and state are used for each case so one stop's output cannot leak into
        // the next.
        const auto lines = expect_stop(con, [&] { run_units(con, st, c.rec, c.utem); });
        EXPECT_TRUE(contains_line(lines, c.line)) << c.rec;
    }
    // A CURRENT data column is named in the current error.
    Console con;
    ReaderState st;
    // With a CURRENT data column and no CURRENT keyword, the stop message names the column's
    // 1-based position, 2.
    const auto lines = expect_stop(con, [&] { run_units(con, st, "UNITS:(nV)", false, {"STN", "CURRENT", "CH1"}); });
    EXPECT_TRUE(contains_line(lines, "       Although data CURRENT is defined in data column  2"));
}

TEST(DataUnits, QuietFlagIsGivenBackUnchanged) {
    // All four combinations of the quiet flag and its saved copy are tried, because the call may
    // change both while it runs.
    for (bool quiet : {false, true})
        for (bool saved : {false, true}) {
            Console con;
            ReaderState st;
            st.SUPPRESSINFO = quiet;
            st.SUPPRESSINFO_SAVED = saved;
            // Without an area keyword, the area look-up runs in its warning path; no WARNING line
            // may reach the console, and in quiet mode nothing at all is printed.
            run_units(con, st, "UNITS:nV/A");  // no area keyword: the area look-up would warn
            EXPECT_EQ(st.SUPPRESSINFO, quiet);
            EXPECT_EQ(st.SUPPRESSINFO_SAVED, saved);
            for (const auto& l : con.lines()) EXPECT_EQ(l.find("WARNING"), std::string::npos);
            if (quiet) {
                EXPECT_TRUE(con.lines().empty());
            }
        }
}

// One dB/dt decay v in nV/A, written four ways with RXAREA:100, converts to 1e4 v.
TEST(DataUnits, EquivalentUnitsGiveTheSameConvertedValue) {
    const double v = 3.7;
    struct Form {
        std::string rec;
        double value;
    };
    // Traced: nV/A gives 1e6 / 100 = 1e4, times v; (pV/Am2) gives 1000, times 10v; uV/A gives 1e7,
    // times v / 1000; (nV) gives 1e6 / 8 / 100 = 1250, times 8v.
    const std::vector<Form> forms = {{"UNITS:nV/A", v}, {"UNITS:(pV/Am2)", 10 * v},
                                     {"UNITS:uV/A", v / 1000}, {"UNITS:(nV) CURRENT:8", 8 * v}};
    for (const auto& f : forms) {
        Console con;
        ReaderState st;
        const Units u = run_units(con, st, f.rec + " RXAREA:100");
        // The tolerance is relative, 1e-14 of the expected value, so it allows only rounding in
        // the factor.
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(u.f(i) * f.value, 1e4 * v, 1e-14 * 1e4 * v) << f.rec;
    }
    const double w = 0.25;
    Console con;
    ReaderState st;
    // Both calls share one state; nT/A gives 1e6, and (nT) with current 8 gives 125000, which
    // times 8w matches 1e6 w.
    const Units a = run_units(con, st, "UNITS:nT/A");
    const Units b = run_units(con, st, "UNITS:(nT) CURRENT:8");
    EXPECT_NEAR(a.f(1) * w, b.f(1) * 8 * w, 1e-14 * a.f(1) * w);
}

TEST(DataUnits, ColumnVariantDiffersFromHeaderVariant) {
    Console con;
    ReaderState st;
    // Column 2 is declared as CURRENT, so the column variant reads the current 4 from the data
    // record "100 4.0" instead of the header.
    st.header.text.COLNDEFS.resize(2);
    st.header.text.COLNDEFS(1) = "STN";
    st.header.text.COLNDEFS(2) = "CURRENT";
    common::Array1<double> f;
    double tp = 0;
    std::string unit = "(nV)", type;
    GETDATACOLUNITS(con.ctx, st, table("RXAREA:2"), f, tp, false, unit, "100 4.0", type);
    // Worked: 1e6 / 4 for the current, then / 2 for RXAREA, gives 125000.
    EXPECT_EQ(f(1), 1e6 / 4 / 2);  // current 4 from the data column, area 2
    EXPECT_EQ(tp, 1.0);
    const auto lines = con.lines();
    // At least ten lines are printed, and the same note is expected at positions 1 and 8, so it is
    // printed twice.
    ASSERT_GE(lines.size(), 10u);
    EXPECT_EQ(lines[1], " xxxx this UTEM part needs to be made the same as in \"getDataUnits\"");
    EXPECT_EQ(lines[8], lines[1]);

    Console con2;
    std::string u2 = "nV/A";
    // With the UTEM flag, the column unit nV/A is rewritten to nT/A in its given case, unlike the
    // upper-cased header variant, and the time power drops to 0.
    GETDATACOLUNITS(con2.ctx, st, table("RXAREA:2"), f, tp, true, u2, "", type);
    EXPECT_EQ(u2, "nT/A");
    EXPECT_EQ(tp, 0.0);
    EXPECT_TRUE(contains_line(con2.lines(), "  info: UTEM data units {column} modified from nV/A to nT/A"));
}
