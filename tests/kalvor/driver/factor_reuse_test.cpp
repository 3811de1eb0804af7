// Reuse of an earlier run's response and tensor factors: the input factor file and its first
// record, the output factor file, the data block of the active model file (channel names,
// station locations) and the single active unit of projected-component inversion.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "kalvor/driver/factor_reuse.hpp"
#include "setup_support.hpp"

namespace kalvor_driver_test {
namespace {

// A model file ending with the data block of an earlier run over the two stations.
Lines model_with_block(const std::string& title = "   EAST NORTH ELEV RLZobs RLZcal RLZbck",
                       const Lines& rows = {"Line 1", "1050 5050 300 1.5 1.4 0.1", "1150 5050 300 2.5 2.4 0.2"}) {
    // The lines before the title stand for the model itself; the title and the rows after it form
    // the data block at the end of the file. The default block names the RLZ channel and gives a
    // line label, then one row per station at 1050/5050 and 1150/5050.
    Lines m = {"#KALVOR#", "Test model", "1050 5050 300 2 250 0.01", "1150 5050 300 2 250 0.01", title};
    m.insert(m.end(), rows.begin(), rows.end());
    return m;
}

// The no-block warning as the console shows it; the log carries the same text after a WARNING
// banner.
const std::string NO_BLOCK_CONSOLE_1 = " **** Data locations do not exist at end of active model file...";
const std::string INVOKED_CONSOLE = "   => Initial forward calc invoked";
// The log's form of the invoked notice, naming the IBACKG reset; the console gets INVOKED_CONSOLE
// instead.
const std::string RESET_LOG = "   => Initial forward calc invoked: IBACKG reset to 0";
// The two lines the check logs first while the setup's IBACKG 2 and ITX 1 stand; a run with no
// input factor file logs only these.
const Lines LOG_START = {" IGRAV=           4   IBACKG=           2", " ITX=           1   ITMAX0=           5"};

// Every case starts from the input factor file of this model ("model.mod.DMF" naming
// "model.mod") and a data block that fits the two stations.
TEST(FactorReuse, InputFactorFileAndDataBlock) {
    // edit changes the setup before the check runs, IBACKG and LDMF are the values expected after
    // it, and check holds extra expectations, skipped when null.
    struct Case {
        const char* what;
        std::function<void(SetupState&)> edit;
        int IBACKG, LDMF;
        std::function<void(SetupState&)> check;
    };
    const std::vector<Case> cases = {
        {"first record names the input model, folder included",
         [](SetupState& t) {
             // A folder with a space in its name shows that the whole first record, path included,
             // is taken as the model name.
             std::filesystem::create_directories("runs/a b");
             t.st.s.INPUTFILE = "runs/a b/model.mod";
             write_file("runs/a b/model.mod.DMF", {" runs/a b/model.mod", " NG LCOUNT DHX DHY DHZ", " 3"});
         },
         2, 1,
         [](SetupState& t) {
             // The output factor name follows the output model, not the input model whose factors
             // are read.
             EXPECT_EQ(t.st.s.DMF_FILE, "out.mod.DMF");
             EXPECT_EQ(t.st.d.FIRSTREC, "runs/a b/model.mod");
             // LFWD stays 0 when the input factors are reused; the single-unit case below sets it
             // to 1.
             EXPECT_EQ(t.st.d.LFWD, 0);
             // The input factors stay open after their first record for the derivative passes.
             std::string rec;
             // The next record read is the one after the name, so the file is left positioned just
             // past its first record.
             auto& in = t.st.f.factorIn;
             ASSERT_TRUE(in);
             ASSERT_EQ(in->read(rec), common::fio::Ok);
             EXPECT_EQ(rec, " NG LCOUNT DHX DHY DHZ");
             EXPECT_TRUE(t.con().empty());
             // The log ends with the channel check, matching RLZobs to code 3, then the first
             // station's coordinates.
             EXPECT_EQ(tail(t.logged(), 7),
                       (Lines{" Checking multi-channel data names...", "    EAST NORTH ELEV RLZobs RLZcal RLZbck",
                              " N=           1   IDCH(N)           3   MCH_NAME=RLZobs",
                              " N=           1   IBACKG=           2   IBACKG OK!",
                              " First data record in model file ...", common::fio::freeLine("X(1):", 1050.0),
                              common::fio::freeLine("Y(1):", 5050.0)}));
         }},
        {"quoted first record", [](SetupState&) { write_file("model.mod.DMF", {"'model.mod'"}); }, 2, 1, nullptr},
        {"another model's factors", [](SetupState&) { write_file("model.mod.DMF", {" other.mod"}); }, 0, 0,
         [](SetupState& t) {
             // Factors that name another model are reported only in the log, followed by the
             // forward-calculation notice; the console stays quiet.
             EXPECT_EQ(t.logged(), (Lines{LOG_START[0], LOG_START[1], "",
                                          " *** Factors stored in DMF file not related to input model file model.mod",
                                          " >>> Full forward calc performed: IBACKG set to zero"}));
             EXPECT_TRUE(t.con().empty());
         }},
        {"empty first record", [](SetupState&) { write_file("model.mod.DMF", {"   "}); }, 0, 0,
         [](SetupState& t) { EXPECT_EQ(t.st.d.FIRSTREC, "XXX"); }},
        {"no factor file: silently a full forward calculation",
         [](SetupState&) { std::filesystem::remove("model.mod.DMF"); }, 0, 0,
         [](SetupState& t) {
             // A missing input factor file writes nothing to the console, and the log holds only
             // its two opening lines.
             EXPECT_TRUE(t.con().empty());
             EXPECT_EQ(t.logged(), LOG_START);
         }},
        {"circular loops: the data block is checked, no factor file read",
         [](SetupState& t) { t.st.d.par.ITX = 2; }, 2, 0, [](SetupState& t) { EXPECT_EQ(t.st.d.FIRSTREC, "0000"); }},
        {"linear mode reads no factor file", [](SetupState& t) { t.st.s.ILINEAR = 1; }, 2, 0, nullptr},
        {"title without the channel's name",
         [](SetupState& t) { t.model(model_with_block("  EAST NORTH ELEV RLXobs RLXcal RLXbck")); }, 0, 0,
         [](SetupState& t) {
             // A title lacking the channel's name warns on the console and in the log; the log
             // also shows the title read and the channel sought.
             EXPECT_EQ(t.con(), (Lines{" **** Multi channel data at end of active model differ from the data file...",
                                       INVOKED_CONSOLE}));
             EXPECT_EQ(tail(t.logged(), 5),
                       (Lines{" Checking multi-channel data names...", "   EAST NORTH ELEV RLXobs RLXcal RLXbck",
                              " N=           1   IDCH(N)           3   MCH_NAME=RLZobs",
                              " *** Multi channel data at end of active model differ from the data file...",
                              "  => Initial forward calc invoked: IBACKG reset to 0"}));
         }},
        {"a channel code without a name is a mismatch", [](SetupState& t) { t.st.obs.IDCH(1) = 5; }, 0, 0, nullptr},
        {"stations exactly 10 TOLZ off pass",
         [](SetupState& t) {
             // Each station is moved 2.5 off its block row, X on the first and Y on the second;
             // both still pass, so the bound is inclusive.
             t.st.pts.XG(1) = 52.5;
             t.st.pts.YG(2) = 47.5;
         },
         2, 1, nullptr},
        {"a station a little further off fails", [](SetupState& t) { t.st.pts.YG(2) = 47.5 - 1e-9; }, 0, 0,
         [](SetupState& t) {
             // Going 1e-9 past that bound fails. The log names station L=2 with its block and data
             // coordinates: XG 1150 for both, YG 5050 against 5047.5-1e-9.
             EXPECT_EQ(t.con(),
                       (Lines{" **** Data locations at end of active model file inconsistent with data file...",
                              INVOKED_CONSOLE}));
             EXPECT_EQ(tail(t.logged(), 5),
                       (Lines{"", " **** WARNING ****",
                              " **** Data locations at end of active model file inconsistent with data file, e.g.",
                              common::fio::freeLine("    L = ", 2, "   XG: ", 1150.0, 1150.0, "   YG: ", 5050.0,
                                                    5047.5 - 1e-9),
                              RESET_LOG}));
         }},
        {"a data block shorter than the data",
         [](SetupState& t) { t.model(model_with_block("   EAST NORTH ELEV RLZobs", {"1050 5050 300 1.5 1.4 0.1"})); },
         0, 0, [](SetupState& t) { EXPECT_EQ(t.con(), (Lines{NO_BLOCK_CONSOLE_1, INVOKED_CONSOLE})); }},
        {"a station record that cannot be read leaves IBACKG 2",
         [](SetupState& t) {
             // An unreadable second station row is not treated as a mismatch: IBACKG stays 2, the
             // factors are reused and the console stays empty.
             t.model(model_with_block("   EAST NORTH ELEV RLZobs", {"1050 5050 300 1.5 1.4 0.1", "x y z"}));
         },
         2, 1, [](SetupState& t) { EXPECT_TRUE(t.con().empty()); }},
        {"no data block in forward modelling",
         [](SetupState& t) {
             // With no iterations, a model with no title or block after it still draws the
             // no-block warning and the IBACKG reset.
             t.st.d.ITMAX0 = 0;
             t.st.s.ITMAX = 0;
             t.model({"#KALVOR#", "Test model", "1050 5050 300 2 250 0.01"});
         },
         0, 0,
         [](SetupState& t) {
             EXPECT_EQ(t.con(), (Lines{NO_BLOCK_CONSOLE_1, INVOKED_CONSOLE}));
             EXPECT_EQ(tail(t.logged(), 4), (Lines{"", " **** WARNING ****", NO_BLOCK_CONSOLE_1, RESET_LOG}));
         }},
    };
    // Each case starts with a fresh setup, a block that fits, input factors naming model.mod and
    // an earlier run's output factors; the last are checked afterwards to be left untouched.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetupState t;
        t.model(model_with_block());
        write_file("model.mod.DMF", {" model.mod"});
        write_file("out.mod.DMF", {" out.mod", "an earlier run's factors"});
        c.edit(t);
        // No case may stop the run; each one ends in either reuse or a full forward calculation.
        t.go([&] { kalvor::driver::check_factor_reuse(t.st, t.io); });
        ASSERT_FALSE(t.stopped);
        EXPECT_EQ(t.st.s.IBACKG, c.IBACKG);
        // IBACKG0 keeps the value IBACKG had before the check, 2 in every case here, even where
        // IBACKG itself is reset.
        EXPECT_EQ(t.st.s.IBACKG0, 2);
        EXPECT_EQ(t.st.d.LDMF, c.LDMF);
        // The factor files are kept exactly while the input factors are reused.
        EXPECT_EQ(bool(t.st.f.factorIn), c.LDMF == 1);
        EXPECT_EQ(bool(t.st.f.factorOut), c.LDMF == 1);
        // The run's factor file is its working file, opened emptied; the published one keeps
        // the earlier run's factors, beside that run's model, until this run saves its own.
        if (c.LDMF == 1) {
            // On reuse the run's own working factor file exists and is empty; the published file
            // beside it is not rewritten.
            EXPECT_EQ(std::filesystem::file_size("out.mod.DMF.TMP"), 0u);
        }
        EXPECT_EQ(read_file("out.mod.DMF"), (Lines{" out.mod", "an earlier run's factors"}));
        if (c.check) c.check(t);
    }
}

// With IDH -4 and one active unit, the response is recomputed even though model.mod.DMF names the
// input model: the factors are not reused and LFWD is 1.
TEST(FactorReuse, SingleUnitOfProjectedDataRecomputesTheResponse) {
    for (int IBACKG : {2, 1, -1}) {
        SCOPED_TRACE(IBACKG);
        SetupState t;
        t.model(model_with_block());
        write_file("model.mod.DMF", {" model.mod"});
        t.st.s.IDH = -4;
        t.st.s.NDACTIVE = 1;
        t.st.s.IBACKG = IBACKG;
        t.go([&] { kalvor::driver::check_factor_reuse(t.st, t.io); });
        EXPECT_EQ(t.st.s.IBACKG0, IBACKG);
        // Traced: 2 becomes 1, while 1 and -1 both become 0.
        EXPECT_EQ(t.st.s.IBACKG, IBACKG == 2 ? 1 : 0);
        EXPECT_EQ(t.st.d.LDMF, 0);
        EXPECT_EQ(t.st.d.LFWD, 1);
        const Lines log = t.logged();
        // Only the change from 2 to 1 logs the seven-line notice, blank lines included; for the
        // other values the first log line already shows IBACKG 0.
        if (IBACKG == 2) {
            ASSERT_GE(log.size(), 7u);
            EXPECT_EQ(Lines(log.begin(), log.begin() + 7),
                      (Lines{"",
                             "  **** Re-set IBACKG from 2 to 1 for hmgs unit inversion of sub-audio magnetic (SAM) data:",
                             "        BX,BY,BZ components are not currently recorded in the output file,",
                             "        but these are needed if a single hmgs unit is active.",
                             "       With IBACKG=1, a forward calc will be performed,",
                             "        but background will be read from the starting model file.", ""}));
        } else {
            EXPECT_EQ(log.front(), " IGRAV=           4   IBACKG=           0");
        }
    }
}

}  // namespace
}  // namespace kalvor_driver_test
