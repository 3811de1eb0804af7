// The reload step: when a forward calculation is due, the reload of the output model with
// the background scale folded in, the catchment of small transmitters set again, the
// full-data restore from TOVO_ALL.DAT and its errors, and the final status lines.
#include <gtest/gtest.h>

#include "common/fortran_io/free_form.hpp"
#include "kalvor/driver/output.hpp"
#include "loop_rig.hpp"

namespace kalvor_driver_test {
namespace {

using kalvor::driver::final_status;
using kalvor::driver::reload_step;
using kalvor::driver::restore_full_data;

// A reload step at the end of the iterations of an inversion with ITMAX 4.
void make_due(LoopRig& r) {
    // ITNOW at the iteration limit with IFWD 0 makes the step due. NothingDue undoes one of these
    // conditions at a time.
    r.iterations(4);
    r.st.loop.ITNOW = 4;
    r.st.loop.IFWD = 0;
}

// Each case starts from a due step and changes one value: IBACKG 1, ITMAX0 0, ITNOW 3 under ITMAX0
// 4, or IFWD 1. Any one of them makes reload_step return F with nothing reloaded, counted or
// printed.
TEST(ReloadStep, NothingDue) {
    struct Case {
        std::string name;
        int IBACKG, ITMAX0, ITNOW, IFWD;
    };
    for (const auto& c : {Case{"fixed background", 1, 4, 4, 0}, Case{"forward modelling", 0, 0, 0, 0},
                          Case{"iterations left", 0, 4, 3, 0}, Case{"after a forward calculation", 0, 4, 4, 1}}) {
        SCOPED_TRACE(c.name);
        LoopRig r;
        make_due(r);
        // Called after make_due, this replaces its limit of 4 with the case's own, so only the
        // forward-modelling case has 0.
        r.iterations(c.ITMAX0);
        r.st.s.IBACKG = c.IBACKG;
        r.st.loop.ITNOW = c.ITNOW;
        r.st.loop.IFWD = c.IFWD;
        // A marker value. A step that did its work would set the count (to 5 in
        // ReloadFoldsTheScale), so a surviving 3 shows the count was left alone.
        r.st.s.ITER_COUNT = 3;
        EXPECT_EQ(reload_step(r.st, r.io), LOOP_STATE::F);
        // The rig counts header and body reads, and their sum must stay 0 when nothing is due.
        EXPECT_EQ(r.reloadHeaders + r.reloadBodies, 0);
        EXPECT_EQ(r.st.s.ITER_COUNT, 3);
        EXPECT_TRUE(r.console.lines().empty());
        EXPECT_TRUE(r.log.lines().empty());
    }
}

// The output model is read back from its start; EHSFIX 0 folds the background scale into
// the background, and C is 1 afterwards either way.
TEST(ReloadStep, ReloadFoldsTheScale) {
    // With C at 2.5, EHSFIX 0 expects each background value times 2.5 (1, 2 and -4 become 2.5, 5
    // and -10). EHSFIX 1 expects them unchanged. C is reset to 1 in both.
    for (const int EHSFIX : {0, 1}) {
        SCOPED_TRACE(EHSFIX);
        LoopRig r;
        make_due(r);
        r.st.s.EHSFIX = EHSFIX;
        r.st.loop.C = 2.5;
        r.st.resp.BACKG(1, 1) = 1.0;
        r.st.resp.BACKG(1, 2) = 2.0;
        r.st.resp.BACKG(1, 3) = -4.0;
        r.st.f.outModel = common::fio::RecordSource::fromLines({"#KALVOR#", "title"});
        std::string rec;
        // One record is read first, so the source is not at its start when the step runs. The
        // cursor the header routine sees then shows where the step placed it.
        r.st.f.outModel.read(rec);
        std::vector<std::string> order;
        // The hooks only record their calls, so the order vector proves the header routine runs
        // once and before the single body read.
        r.st.hooks.READ_MOD_PAR = [&] {
            order.push_back("header@" + std::to_string(r.st.f.outModel.cursor()));
        };
        r.st.hooks.READ_MOD = [&] { order.push_back("body"); };
        // A means the step goes on to the final forward calculation.
        EXPECT_EQ(reload_step(r.st, r.io), LOOP_STATE::A);
        EXPECT_EQ(order, (std::vector<std::string>{"header@1", "body"}));
        EXPECT_EQ(r.st.loop.C, 1.0);
        const double f = EHSFIX == 0 ? 2.5 : 1.0;
        EXPECT_EQ(r.st.resp.BACKG(1, 1), 1.0 * f);
        EXPECT_EQ(r.st.resp.BACKG(1, 2), 2.0 * f);
        EXPECT_EQ(r.st.resp.BACKG(1, 3), -4.0 * f);
        // The count becomes 5, one past the 4 iterations.
        EXPECT_EQ(r.st.s.ITER_COUNT, 5);
        EXPECT_EQ(r.st.loop.RELOAD, 1);
        // The same two lines, a blank and the notice, go to both console and log.
        EXPECT_EQ(r.console.lines(), (Strings{"  ", "  Final forward calculation ..."}));
        EXPECT_EQ(r.log.lines(), (Strings{"  ", "  Final forward calculation ..."}));
    }
}

// For a transmitter per station the catchment radius is set again before the body is read
// (the given radius over DL with radius mode 2, else max(3, 400/DL)).
TEST(ReloadStep, CatchmentOfSmallTransmitters) {
    struct Case {
        int ITX, KDIST;
        double DL, RDIST, DISTMAX;
    };
    // Worked cases: ITX 2, mode 0, DL 100 gives max(3, 400/100) = 4. ITX 3, mode 1, DL 200 gives
    // max(3, 2) = 3, so RDIST 900 is ignored outside mode 2. ITX 2, mode 2 gives 500/100 = 5. ITX
    // 1 keeps the preset 28.
    for (const auto& c : {Case{2, 0, 100, 0, 4}, Case{3, 1, 200, 900, 3}, Case{2, 2, 100, 500, 5},
                          Case{1, 0, 100, 0, 28}}) {
        LoopRig r;
        make_due(r);
        r.st.d.par.ITX = c.ITX;
        r.st.s.KDIST = c.KDIST;
        r.st.s.DL = c.DL;
        r.st.s.RDIST = c.RDIST;
        // Preset to 28 in every case so the ITX 1 case can show the radius is not recomputed.
        r.st.s.DISTMAX = 28;
        double seen = 0;
        // Sampling DISTMAX inside the body routine checks that the new radius is already set when
        // the body is read, not only after the step.
        r.st.hooks.READ_MOD = [&] { seen = r.st.s.DISTMAX; };
        reload_step(r.st, r.io);
        EXPECT_EQ(seen, c.DISTMAX);
    }
}

// An intermediate forward calculation: no reload, the count resumes after ITSAVE.
TEST(ReloadStep, IntermediateForwardCalculation) {
    LoopRig r;
    make_due(r);
    // RELOAD 0 marks an intermediate calculation. No header is read again, ITER_COUNT resumes at
    // ITSAVE plus 1 (3 gives 4), ITSAVE is cleared to -1, and RELOAD is set back to 1.
    r.st.loop.RELOAD = 0;
    r.st.loop.ITSAVE = 3;
    EXPECT_EQ(reload_step(r.st, r.io), LOOP_STATE::A);
    EXPECT_EQ(r.reloadHeaders, 0);
    EXPECT_EQ(r.st.s.ITER_COUNT, 4);
    EXPECT_EQ(r.st.loop.ITSAVE, -1);
    EXPECT_EQ(r.st.loop.RELOAD, 1);
    const Strings lines = {"  ", "  Begin forward calculation ...",
                           "     ...(after stall, trigger, or when due in subset inversion) ..."};
    EXPECT_EQ(r.console.lines(), lines);
    EXPECT_EQ(r.log.lines(), lines);
}

// TOVO_ALL.DAT: a station record (with the column only for ILD <= 0) per station, then a
// transmitter record per loop.
TEST(ReloadStep, FullDataRestore) {
    // ILD -1 adds a trailing column to each station record, which is read into LIX_STAT. ILD 1
    // leaves the records without it.
    for (const int ILD : {-1, 1}) {
        SCOPED_TRACE(ILD);
        LoopRig r;
        auto& s = r.st.s;
        s.ILD = ILD;
        s.NLP = 13;
        s.NCOMP = s.NCH = 2;
        s.ND = 2;  // a subset: one station of two
        // After the restore, ND takes NDOLD's 4 and NSTAT becomes 2, one per station record.
        r.st.d.NDOLD = 4;
        s.NSTAT = 1;
        s.NTXG = 1;
        // NVERT 2 makes the transmitter record six numbers, read as X, Y, Z per vertex: 100 200
        // 300, then 110 210 310.
        s.NVERT = 2;
        r.st.tx.TXX.resize(1, 3, 0.0);
        r.st.tx.TXY.resize(1, 3, 0.0);
        r.st.tx.TXZ.resize(1, 3, 0.0);
        r.st.obs.GOBS.resize(5, 0.0);
        r.st.resp.BACKG.resize(2, 3, 0.0);
        r.st.pts.XG.resize(3);
        r.st.pts.YG.resize(3);
        r.st.pts.ZG.resize(3);
        // Preset to -7 so the ILD 1 run shows LIX_STAT is not written when the column is absent.
        r.st.pts.LIX_STAT.resize(3, -7);
        r.st.sens.IA.resize(3, 0);
        const std::string col = ILD <= 0 ? " 12" : "";
        r.st.f.tovoAll = common::fio::RecordSource::fromLines(
            {"1 2 3 0.1 0.2 0.3 5 6 10" + col, "4, 5, 6, 0.4, 0.5, 0.6, 7, 8, 20" + (ILD <= 0 ? std::string(", 13") : ""),
             "100 200 300 110 210 310"},
            "TOVO_ALL.DAT");
        restore_full_data(r.st, r.io);
        EXPECT_EQ(s.ND, 4);
        EXPECT_EQ(s.NSTAT, 2);
        EXPECT_EQ(r.st.pts.XG(2), 4.0);
        EXPECT_EQ(r.st.pts.ZG(1), 3.0);
        EXPECT_EQ(r.st.resp.BACKG(2, 3), 0.6);
        EXPECT_EQ(r.st.resp.BACKG(1, 2), 0.2);
        EXPECT_EQ(r.st.obs.GOBS(1), 5.0);
        EXPECT_EQ(r.st.obs.GOBS(4), 8.0);
        EXPECT_EQ(r.st.sens.IA(1), 1);
        EXPECT_EQ(r.st.sens.IA(2), 10);
        EXPECT_EQ(r.st.sens.IA(3), 20);
        EXPECT_EQ(r.st.pts.LIX_STAT(1), ILD <= 0 ? 12 : -7);
        EXPECT_EQ(r.st.pts.LIX_STAT(2), ILD <= 0 ? 13 : -7);
        EXPECT_EQ(r.st.tx.TXX(1, 1), 100.0);
        EXPECT_EQ(r.st.tx.TXZ(1, 1), 300.0);
        EXPECT_EQ(r.st.tx.TXX(1, 2), 110.0);
        EXPECT_EQ(r.st.tx.TXZ(1, 2), 310.0);
    }
}

// Each case stops with status 1, printing the same block on console and log and naming the failing
// record. The cases are a missing file, missing records, a word, NaN, a negative count, a column
// above NLP 20, and column 0.
TEST(ReloadStep, FullDataRestoreErrors) {
    struct Case {
        std::string name;
        bool exists;
        Strings records;
        Strings lines;
        int ILD = 1;  // station records without the column
    };
    const std::vector<Case> cases = {
        {"missing", false, {}, {"  ", " **** Cannot open file: TOVO_ALL.DAT", " **** STOP called ****"}},
        {"a station short",
         true,
         {"1 2 3 0 0 0 5 6 3"},
         {"  ", " **** Record missing in file: TOVO_ALL.DAT", "      record           2", " **** STOP called ****"}},
        {"no transmitter record",
         true,
         {"1 2 3 0 0 0 5 6 3", "1 2 3 0 0 0 5 6 3"},
         {"  ", " **** Record missing in file: TOVO_ALL.DAT", "      record           3", " **** STOP called ****"}},
        {"a word among the numbers",
         true,
         {"1 2 3 0 0 0 5 6 3", "1 2 x 0 0 0 5 6 3", "0 0 0"},
         {"  ", " **** Cannot read file: TOVO_ALL.DAT", "      record           2", " **** STOP called ****"}},
        {"not finite",
         true,
         {"1 2 3 0 0 0 5 6 3", "1 2 3 0 0 0 NaN 6 3", "0 0 0"},
         {"  ", " **** Cannot read file: TOVO_ALL.DAT", "      record           2", " **** STOP called ****"}},
        {"a negative entry count",
         true,
         {"1 2 3 0 0 0 5 6 3", "1 2 3 0 0 0 5 6 -1", "0 0 0"},
         {"  ", " **** Cannot read file: TOVO_ALL.DAT", "      record           2", " **** STOP called ****"}},
        {"a column past the model",
         true,
         {"1 2 3 0 0 0 5 6 3 1", "1 2 3 0 0 0 5 6 3 21", "0 0 0"},
         {"  ", " **** Cannot read file: TOVO_ALL.DAT", "      record           2", " **** STOP called ****"},
         -1},
        {"column 0",
         true,
         {"1 2 3 0 0 0 5 6 3 0", "1 2 3 0 0 0 5 6 3 20", "0 0 0"},
         {"  ", " **** Cannot read file: TOVO_ALL.DAT", "      record           1", " **** STOP called ****"},
         -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopRig r;
        auto& s = r.st.s;
        s.ILD = c.ILD;
        // NLP 20 is the column limit: 20 is accepted and 21 refused, while 0 is refused already in
        // the first record.
        s.NLP = 20;
        // NDOLD 4 with NCOMP 2 means two station records, then one transmitter record, so a
        // missing record is numbered 2 or 3.
        r.st.d.NDOLD = 4;
        s.NCOMP = 2;
        s.NVERT = 1;
        r.st.tx.TXX.resize(1, 1);
        r.st.tx.TXY.resize(1, 1);
        r.st.tx.TXZ.resize(1, 1);
        r.st.obs.GOBS.resize(5, 0.0);
        r.st.resp.BACKG.resize(2, 3, 0.0);
        r.st.pts.XG.resize(3);
        r.st.pts.YG.resize(3);
        r.st.pts.ZG.resize(3);
        r.st.pts.LIX_STAT.resize(3);
        r.st.sens.IA.resize(3);
        // With no source assigned the step finds no file and stops with Cannot open.
        if (c.exists) r.st.f.tovoAll = common::fio::RecordSource::fromLines(c.records, "TOVO_ALL.DAT");
        try {
            restore_full_data(r.st, r.io);
            // Reaching this point means restore_full_data returned without stopping.
            FAIL() << "no stop";
        } catch (const common::FatalStop& e) {
            EXPECT_EQ(e.status(), 1);
        }
        EXPECT_EQ(r.console.lines(), c.lines);
        EXPECT_EQ(r.log.lines(), c.lines);
    }
}

// ITER_COUNT past ITMAX0 (5 over 4) reports target not achieved. A count equal to ITMAX0, or a
// negative ITMAX0, reports insufficient iterations. ITMAX0 0 is a forward run, which prints no
// misfit line and logs nothing.
TEST(FinalStatus, Forms) {
    struct Case {
        int ITMAX0, ITER_COUNT;
        std::string status;
        bool logged;
    };
    // RMSBEST 1.5 and CHI2MIN 2.25 appear as fixed 1.50 and exponent form 0.225000E+01.
    const std::string best = " Final RMS misfit =     1.50 pTms/A   Final L2 misfit = 0.225000E+01";
    for (const auto& c : {Case{4, 5, "   ****** Target misfit not yet achieved ************", true},
                          Case{4, 4, "   ****** Insufficient iterations: Target misfit not yet achieved ******", true},
                          Case{-2, 0, "   ****** Insufficient iterations: Target misfit not yet achieved ******", true},
                          Case{0, 0, "   ****** Forward model calculation complete ******", false}}) {
        SCOPED_TRACE(c.status);
        LoopRig r;
        r.iterations(c.ITMAX0);
        r.st.s.ITER_COUNT = c.ITER_COUNT;
        r.st.loop.RMSBEST = 1.5;
        r.st.loop.CHI2MIN = 2.25;
        final_status(r.st, r.io);
        if (c.logged) {
            EXPECT_EQ(r.console.lines(), (Strings{"  ", c.status, "  ", best, "  "}));
            // The log gets only the misfit line after a blank, not the status.
            EXPECT_EQ(r.log.lines(), (Strings{"  ", best}));
        } else {
            EXPECT_EQ(r.console.lines(), (Strings{"  ", c.status, "  "}));
            EXPECT_TRUE(r.log.lines().empty());
        }
    }
}

// The L2 misfit of the final line. A subset inversion whose last full calculation did not
// improve on the kept model still has CHI2MIN at its reset value 1e10: the line gives the
// kept model's CHI2BEST. Any other CHI2MIN, and the reset value outside a subset inversion
// (where CHI2BEST need not be the written model's), stand as they are.
TEST(FinalStatus, MisfitOfTheModelWritten) {
    struct Case {
        std::string name;
        int IDATA_PC;
        double CHI2MIN;
        std::string line;
    };
    const std::string head = " Final RMS misfit =    48.82 pTms/A   Final L2 misfit =";
    for (const auto& c : {Case{"subset, last calculation worse", 25, 1e10, head + " 0.173954E+04"},
                          Case{"subset, last calculation kept", 25, 1650.25, head + " 0.165025E+04"},
                          Case{"no subset, reset value", 0, 1e10, head + " 0.100000E+11"},
                          Case{"no subset", 0, 1650.25, head + " 0.165025E+04"}}) {
        SCOPED_TRACE(c.name);
        LoopRig r;
        r.iterations(4);
        // A nonzero IDATA_PC marks the subset inversion. With CHI2MIN 1e10 the line gives CHI2BEST
        // 1739.54 as 0.173954E+04, while IDATA_PC 0 prints 1e10 as 0.100000E+11.
        r.st.d.IDATA_PC = c.IDATA_PC;
        r.st.s.ITER_COUNT = 5;
        r.st.loop.RMSBEST = 48.82;
        r.st.loop.CHI2BEST = 1739.54;
        r.st.loop.CHI2MIN = c.CHI2MIN;
        final_status(r.st, r.io);
        EXPECT_EQ(r.console.lines(), (Strings{"  ", "   ****** Target misfit not yet achieved ************", "  ",
                                              c.line, "  "}));
        EXPECT_EQ(r.log.lines(), (Strings{"  ", c.line}));
    }
}

// Installing the program's routines keeps a routine already in place and fills the
// inversion steps: the sizing of a matrix without entries stops the run.
TEST(ProgramHooks, InstallsTheInversionStepsAroundRoutinesInPlace) {
    LoopRig r;
    int mine = 0;
    // A routine the test placed must survive installation and still be the one called.
    r.st.hooks.STEP_D = [&] { ++mine; };
    // Null hooks are the empty slots installation has to fill.
    r.st.hooks.STEP_W = nullptr;
    r.st.hooks.INVERT = nullptr;
    kalvor::driver::install_program_hooks(r.st, r.io);
    r.st.hooks.STEP_D();
    EXPECT_EQ(mine, 1);
    ASSERT_TRUE(r.st.hooks.INVERT);
    ASSERT_TRUE(r.st.hooks.ADVANCE_RESPONSE);
    // IA of two zeros leaves the matrix with no entries, so STEP_W stops with status 1.
    r.st.sens.IA.resize(2, 0);
    try {
        r.st.hooks.STEP_W();
        FAIL() << "no stop";
    } catch (const common::FatalStop& e) {
        EXPECT_EQ(e.status(), 1);
    }
    const Strings lines = {"  ", " **** No active parameters sufficiently close to data points for inversion",
                           " **** STOP called ****"};
    EXPECT_EQ(r.console.lines(), lines);
    // The log keeps the NPAR and NTA line written before the stop block, which the console does
    // not get.
    Strings log = {common::fio::freeLine("NPAR=", 0, "  NTA=", int64_t(0))};
    log.insert(log.end(), lines.begin(), lines.end());
    EXPECT_EQ(r.log.lines(), log);
}

}  // namespace
}  // namespace kalvor_driver_test
