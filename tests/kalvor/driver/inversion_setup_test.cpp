// The inversion set-up: the cell numbering made once, the parameter count by kind, the work
// arrays of the update and their extents, the single free unit, and the five stops.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "kalvor/driver/inversion_setup.hpp"
#include "setup_support.hpp"

namespace kalvor_driver_test {
namespace {

using kalvor::driver::set_up_inversion;

// The model columns as the body reader leaves them: two columns of two cells.
void columns(SetupState& t) {
    auto& s = t.st.s;
    t.st.grid.IDSCAN.vec() = {1, 2};
    t.st.grid.NC.vec() = {2, 2};
    // NINTF equals NFREE so the free-interface count check passes; FatalExits raises NINTF to 3 to
    // make it fail, and the message then reads NFREE = 2, NIC = 3.
    s.NINTF = 2;
    s.NFIXED = 0;
    s.NFREE = 2;
    s.IBACKG = 0;
    // A base value the other tests override: SingleFreeUnit sets 102 with C00 given, and the
    // DC-level stop case sets -102 without it.
    s.IDCFIX = -100;
}

// Counts lines that begin with prefix: rfind starting at position 0 can only match at the very
// start, and each bool adds 0 or 1.
int count_prefix(const Lines& lines, const std::string& prefix) {
    int n = 0;
    for (const auto& l : lines) n += l.rfind(prefix, 0) == 0;
    return n;
}

TEST(InversionSetup, ForwardModellingAndTheHeterogeneousUnitModes) {
    // Both ITMAX0 values must finish without a stop and size no update arrays; only 0 prints the
    // begin-cycle banner to the console.
    for (int ITMAX0 : {0, -1}) {
        SCOPED_TRACE(ITMAX0);
        SetupState t;
        columns(t);
        t.st.d.ITMAX0 = ITMAX0;
        t.st.s.ITMAX = 0;
        if (ITMAX0 < 0) t.st.s.NINTF = 700;  // the creation count: not compared in these modes
        t.go([&] { set_up_inversion(t.st, t.io); });
        ASSERT_FALSE(t.stopped);
        const Lines log = t.logged();
        // The first log record prints NINTF as the check value, so in the -1 mode it reads 700 and
        // still no stop follows.
        EXPECT_EQ(log.at(0), common::fio::freeLine(" NFREE =", 2, "  NFREE check =", t.st.s.NINTF));
        EXPECT_EQ(count_prefix(log, " IC_SIZE ="), 1);
        // LDH_SIZE 4 equals the sum of NC (2 + 2) in this layout, and this record closes the log.
        EXPECT_EQ(log.back(), common::fio::freeLine("Allocating DHX,DHY,DHZ in subr. LOAD_IC(", 1,
                                                    "):  LDH_SIZE =", 4, "  IALLOC =", 0));
        EXPECT_TRUE(t.st.d.cellsNumbered);
        EXPECT_TRUE(t.st.f.factorOut);
        EXPECT_TRUE(std::filesystem::exists("out.mod.DMF.TMP"));  // the run's factor file
        EXPECT_EQ(t.con(), ITMAX0 == 0 ? (Lines{"  ", "  Begin the inversion cycle ..."}) : Lines{});
        // With ITMAX 0 the solution table, A1, U and EIG all stay empty.
        EXPECT_TRUE(t.st.tables.SOLN.empty());
        EXPECT_EQ(t.st.sens.A1.size(), 0);
        EXPECT_EQ(t.st.d.U.size(), 0);
        EXPECT_TRUE(t.st.d.EIG.empty());
    }
}

TEST(InversionSetup, CellsAreNumberedOnce) {
    // Numbered by the model set-up (input factors reused): not again.
    SetupState a;
    columns(a);
    // The chained assignment sets both ITMAX0 and ITMAX to 0.
    a.st.d.ITMAX0 = a.st.s.ITMAX = 0;
    a.st.d.cellsNumbered = true;
    set_up_inversion(a.st, a.io);
    EXPECT_EQ(count_prefix(a.logged(), " IC_SIZE ="), 0);

    // Reuse was decided and the output factor file opened, then the body reader lowered
    // IBACKG: the cells are numbered here, the open factor file kept as it is.
    SetupState b;
    columns(b);
    b.st.d.ITMAX0 = b.st.s.ITMAX = 0;
    // LDMF 1 together with an already open output factor file is the case where the cells are
    // numbered here but the file is left alone.
    b.st.d.LDMF = 1;
    write_file("out.mod.DMF", {" kept"});
    b.st.f.factorOut = *common::fio::RecordSource::openForWrite("out.mod.DMF", common::fio::RecordSource::Mode::Unknown);
    set_up_inversion(b.st, b.io);
    EXPECT_EQ(count_prefix(b.logged(), " IC_SIZE ="), 1);
    // This path logs LOAD_IC(0), unlike the LOAD_IC(1) record of the forward-modelling test.
    EXPECT_EQ(count_prefix(b.logged(), common::fio::freeLine("Allocating DHX,DHY,DHZ in subr. LOAD_IC(", 0, ")")), 1);
    // The open file's text is still the single pre-written line, so it was neither truncated nor
    // written to.
    EXPECT_EQ(b.st.f.factorOut->text(), " kept\n");
    // DMF_FILE takes the name of the factor file that was already open.
    EXPECT_EQ(b.st.s.DMF_FILE, "out.mod.DMF");
}

// FILE4 names the same path the factor output would use, so set-up must stop before opening it for
// writing.
TEST(InversionSetup, TheFactorFileIsNeverAnInput) {
    SetupState t;
    columns(t);
    t.st.d.PARFLAG = 0;
    t.st.d.FILE4 = "out.mod.DMF";  // the data file
    write_file("out.mod.DMF", {"1050 5050 300 1.5"});
    t.go([&] { set_up_inversion(t.st, t.io); });
    ASSERT_TRUE(t.stopped);
    EXPECT_EQ(tail(t.con(), 3), (Lines{" **** Output file would overwrite an input file: out.mod.DMF",
                                       "      input file: out.mod.DMF", " **** STOP called ****"}));
    // The data file's one line survives, which shows the stop came before any write.
    EXPECT_EQ(read_file("out.mod.DMF"), (Lines{"1050 5050 300 1.5"}));
}

TEST(InversionSetup, ParametersAndWorkArrays) {
    struct Case {
        const char* what;
        int ILD, ND, NPARgiven, NDACTIVE;
        int NPAR, NSOLN, NA1, NWEIGHT, NU1, NU2;
    };
    // Each row gives inputs then expected sizes; for example, one given parameter with two columns
    // yields NPAR 1 but NSOLN 2 and NA1 2, and the cell rows show U as 1 x 1 for 5 data and 2 x 2
    // for 2 data.
    const std::vector<Case> cases = {
        {"cells, many parameters, 5 data", -1, 5, 1000, 0, 1000, 1000, 1, 1000, 1, 1},
        {"cells, many parameters, 2 data", -1, 2, 1000, 0, 1000, 1000, 1, 1000, 2, 2},
        {"cells, fewer than the columns", -1, 2, 1, 0, 1, 2, 2, 1, 1, 1},
        {"three units", 1, 2, 0, 3, 3, 3, 1, 1, 2, 2},
        {"two contacts", 2, 6, 0, 0, 2, 2, 6, 2, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetupState t;
        columns(t);
        auto& s = t.st.s;
        s.ILD = c.ILD;
        s.ND = c.ND;
        s.NPAR = c.NPARgiven;
        s.NDACTIVE = c.NDACTIVE;
        // NCDERIV 17 only shows up again as NTA in the two-contacts row.
        t.st.d.NCDERIV = 17;
        t.go([&] { set_up_inversion(t.st, t.io); });
        ASSERT_FALSE(t.stopped) << t.con().back();
        const auto& d = t.st.d;
        EXPECT_EQ(s.NPAR, c.NPAR);
        EXPECT_EQ(d.NSOLN, c.NSOLN);
        EXPECT_EQ(t.st.tables.SOLN.size(), c.NSOLN);
        EXPECT_EQ(d.NA1, c.NA1);
        EXPECT_EQ(t.st.sens.A1.size1(), c.NA1);
        // A1 has three columns in every row of this table.
        EXPECT_EQ(t.st.sens.A1.size2(), 3);
        EXPECT_EQ(d.NWEIGHT, c.NWEIGHT);
        EXPECT_EQ(d.NU1, c.NU1);
        EXPECT_EQ(d.NU2, c.NU2);
        EXPECT_EQ(d.U.size1(), c.NU1);
        EXPECT_EQ(d.U.size2(), c.NU2);
        EXPECT_EQ(d.EIG.size(), c.NU2);
        const Lines con = t.con();
        // Only geometry inversion fills WEIGHT with ones, one per free contact, and prints no
        // parameter count.
        if (c.ILD == 2) {
            EXPECT_EQ(t.st.sens.WEIGHT.vec(), (std::vector<double>{1.0, 1.0}));
            EXPECT_EQ(s.NTA, 17);
            EXPECT_EQ(con.size(), 2u);  // no parameter count
        } else {
            EXPECT_EQ(con.at(2), common::fio::freeLine(" Number of inversion parameters =", c.NPAR));
        }
        // IA is checked only for the unit-inversion row, after the derivative-space banner.
        if (c.ILD == 1) {
            EXPECT_EQ(tail(con, 2), (Lines{"  ", "  Setting up space for derivatives ..."}));
            EXPECT_EQ(t.st.sens.IA.vec(), (std::vector<int64_t>{1, 3, 3}));
        }
    }
}

TEST(InversionSetup, SingleFreeUnit) {
    // A zero starting density is replaced by 1.0 and IBACKG drops from 2 to 1; a non-zero start of
    // 25 is kept and IBACKG stays 2.
    for (double start : {0.0, 25.0}) {
        SCOPED_TRACE(start);
        SetupState t;
        columns(t);
        auto& s = t.st.s;
        s.NDACTIVE = 1;
        s.IBACKG = 2;
        s.IDCFIX = 102;
        t.st.d.C00 = 3.5;  // the DC level the fixed option needs
        t.st.units.IDD(2) = 1;
        t.st.units.DENS(2) = start;
        t.go([&] { set_up_inversion(t.st, t.io); });
        ASSERT_FALSE(t.stopped);
        EXPECT_EQ(s.NPAR, 1);
        EXPECT_EQ(t.st.d.LACTIVE, 2);
        EXPECT_EQ(t.st.units.DENS(2), start == 0.0 ? 1.0 : start);
        EXPECT_EQ(s.IBACKG, start == 0.0 ? 1 : 2);
        // DELD is 1.0e6 for both starting values.
        EXPECT_EQ(s.DELD, 1.0e6);
        EXPECT_EQ(t.st.d.U.size1(), 2);  // NSTAT x 3
        EXPECT_EQ(t.st.d.U.size2(), 3);
        EXPECT_EQ(t.st.d.EIG.size(), 3);
        // NA1 is 2 here, against 1 for the three-unit row of the table.
        EXPECT_EQ(t.st.d.NA1, 2);
    }
}

// Each case edits the base columns to trigger exactly one stop with status 1; waits records
// whether the stop pauses for input.
TEST(InversionSetup, FatalExits) {
    struct Case {
        const char* what;
        std::function<void(SetupState&)> edit;
        Lines console, log;  // log: the lines after the " NFREE =" record and the cell numbering
        bool waits;
    };
    const Lines parameters_console = {"  ",
                                      "  No inversion parameters have been identified: check control file settings.",
                                      "  For example, attempting to perform homogeneous unit inversion ...",
                                      "   on a heterogeneous unit will trigger this condition",
                                      "  **** STOP called from MAIN ****"};
    // The log copy differs from the console text: there is no full stop after settings, and the
    // last line has a narrower indent.
    const Lines parameters_log = {"  ", "  No inversion parameters have been identified: check control file settings",
                                  "  For example, attempting to perform homogeneous unit inversion ...",
                                  "  on a heterogeneous unit will trigger this condition",
                                  "  **** STOP called from MAIN ****"};
    const Lines dc = {"  ", " **** In order to enforce a fixed DC level ...", "      ... the DC level must be specified ...",
                      "      ... at the end of the active model file ****", " **** STOP called ****"};
    const std::vector<Case> cases = {
        {"free interfaces miscounted", [](SetupState& t) { t.st.s.NINTF = 3; },
         {"  ", "  *** Problem counting free interfaces: ", "      NFREE =           2   NIC =           3",
          "  *** STOP called from MAIN ***"},
         {"  ", "  *** Problem counting free interfaces: ", "      NFREE =           2   NIC =           3",
          "  *** STOP called from MAIN ***"},
         true},
        {"geometry inversion without free contacts",
         [](SetupState& t) {
             // Geometry inversion with no free contacts stops at once, with no wait and nothing
             // logged after the skipped lines.
             t.st.s.ILD = 2;
             t.st.s.NFREE = 0;
             t.st.s.NFIXED = 2;
         },
         {"  **** NFREE must be greater than zero if ILD = 2", "       ILD=2 for geometry inversion",
          "  **** STOP called ****"},
         {}, false},
        {"no inversion parameters", [](SetupState& t) { t.st.s.NDACTIVE = 0; }, parameters_console, parameters_log, true},
        {"basement inversion finds none", [](SetupState& t) { t.st.s.ILD = 0; }, parameters_console, parameters_log, true},
        {"fixed DC level not given",
         [](SetupState& t) {
             // IBACKG 2 with IDCFIX -102 and no C00 set trips the fixed-DC-level stop.
             t.st.s.NDACTIVE = 1;
             t.st.s.IBACKG = 2;
             t.st.s.IDCFIX = -102;
         },
         dc, dc, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetupState t;
        columns(t);
        // A terminal session makes the waiting stops show a prompt before they wait.
        t.terminal = true;
        c.edit(t);
        t.go([&] { set_up_inversion(t.st, t.io); });
        ASSERT_TRUE(t.stopped);
        EXPECT_EQ(t.status, 1);
        EXPECT_EQ(t.waits, c.waits ? 1 : 0);
        Lines con = t.con();
        if (c.waits) con.pop_back();  // the prompt before the wait
        EXPECT_EQ(tail(con, c.console.size()), c.console);
        const Lines log = t.logged();
        // The miscount stop fires before the cells are numbered, so only the NFREE record comes
        // before its message; in the other cases three lines do.
        const std::size_t before = c.what == std::string("free interfaces miscounted") ? 1 : 3;
        EXPECT_EQ(Lines(log.begin() + std::ptrdiff_t(before), log.end()), c.log);
    }
}

}  // namespace
}  // namespace kalvor_driver_test
