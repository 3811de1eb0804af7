// The output factor file and the model it belongs to: which full forward calculation the model
// in hand, the output model file and the factor file hold, and what the end of a run leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "driver_support.hpp"
#include "kalvor/driver/factor_pairing.hpp"
#include "loop_rig.hpp"

namespace kalvor_driver_test {
namespace {

namespace fs = std::filesystem;
using kalvor::driver::RUN_STATE;

std::string file_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The end of a run empties a factor file that holds another calculation's factors than the
// output model's, and the existing factor file of a run that never opened its own but wrote
// its output model; a file that is the model's own, or beside a model the run did not write,
// stays as it is.
TEST(FactorPairing, EndOfRunLeavesOnlyTheModelsOwnFactors) {
    struct Case {
        const char* what;
        bool opened;
        int factorCalc, writtenCalc;
        bool exists, emptied;
    };
    const Case cases[] = {
        {"the last calculation's factors beside its model", true, 3, 3, true, false},
        {"a later calculation's factors beside a best model", true, 4, 3, true, true},
        {"factors beside an updated model", true, 3, 0, true, true},
        {"factors of a run that wrote no model", true, 1, -1, true, true},
        {"opened, no factors of this run", true, 0, -1, true, false},
        {"never opened, model written", false, 0, 2, true, true},
        {"never opened, model written, no factor file", false, 0, 2, false, false},
        {"never opened, no model written", false, 0, -1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkFolder dir;
        const std::string factors = " m.mod\n NG LCOUNT DHX DHY DHZ\n           1\n";
        if (c.exists) std::ofstream("m.mod.DMF", std::ios::binary) << factors;
        RUN_STATE st;
        common::StringSink console, log;
        common::IoContext io{console, log};
        st.s.OUTPFILE = "m.mod";
        st.d.factorFileOpened = c.opened;
        st.d.factorCalc = c.factorCalc;
        st.d.writtenCalc = c.writtenCalc;
        for (const bool stopping : {false, true}) {
            kalvor::driver::settle_factor_file(st, io, stopping);
            EXPECT_EQ(fs::exists("m.mod.DMF"), c.exists);
            if (c.exists) {
                EXPECT_EQ(file_text("m.mod.DMF"), c.emptied ? "" : factors);
            }
        }
        EXPECT_EQ(console.lines(), Strings{});
    }
}

// A full forward calculation of loop transmitters outside linear mode starts from an empty
// factor file (one that finds no hybrid cell leaves no factors); other calculations leave it.
TEST(FactorPairing, ForwardCalculationStartsAnEmptyFactorFile) {
    struct Case {
        int ITX, ILINEAR;
        bool emptied;
    };
    for (const Case c : {Case{1, 0, true}, Case{1, 1, false}, Case{2, 0, false}}) {
        WorkFolder dir;
        std::ofstream("m.mod.DMF", std::ios::binary) << " m.mod\n";
        RUN_STATE st;
        common::StringSink console, log;
        common::IoContext io{console, log};
        st.s.OUTPFILE = "m.mod";
        st.s.ILINEAR = c.ILINEAR;
        st.d.par.ITX = c.ITX;
        st.f.factorOut = common::fio::RecordSource::openForWriteStreamed(
            "m.mod.DMF", common::fio::RecordSource::Mode::Unknown);
        kalvor::driver::start_factor_calculation(st, io);
        kalvor::driver::start_factor_calculation(st, io);
        st.f.factorOut.reset();
        EXPECT_EQ(file_text("m.mod.DMF"), c.emptied ? "" : " m.mod\n") << c.ITX << c.ILINEAR;
        EXPECT_EQ(st.d.fwdCalcs, 2);
        EXPECT_EQ(st.d.modelCalc, 2);
        EXPECT_EQ(st.d.factorCalc, c.emptied ? 2 : 0);
    }
}

// The main loop follows whose model is written: an inversion that ends with a forward
// calculation and the write of its model pairs the two; a subset inversion whose last
// calculation does not beat the best misfit keeps the best model, not that calculation's.
TEST(FactorPairing, MainLoopFollowsWhoseModelIsWritten) {
    {
        LoopRig r;
        subset_inversion(r);
        r.forward = {100.0, 70.0, 50.0, 40.0};
        r.run();
        EXPECT_EQ(r.writes, (std::vector<int>{0, 3, 6, 8}));
        EXPECT_EQ(r.st.d.fwdCalcs, 4);
        EXPECT_EQ(r.st.d.writtenCalc, 4);
    }
    {
        LoopRig r;
        subset_inversion(r);
        r.forward = {100.0, 70.0, 50.0, 60.0};
        r.run();
        EXPECT_EQ(r.writes, (std::vector<int>{0, 3, 6}));
        EXPECT_EQ(r.st.d.fwdCalcs, 4);
        EXPECT_EQ(r.st.d.writtenCalc, 3);
    }
    {
        // Two updates from the first calculation's sensitivities, the second model written
        // without a calculation of its own, then the final calculation and its model.
        LoopRig r;
        r.iterations(2);
        r.forward = {3.0, 1.5};
        r.updates = {2.0, 1.8};
        std::vector<int> written;
        const auto write = r.st.hooks.WRITE_MOD;
        r.st.hooks.WRITE_MOD = [&](double C, double FGF) {
            write(C, FGF);
            written.push_back(r.st.d.modelCalc);
        };
        r.run();
        EXPECT_EQ(written, (std::vector<int>{1, 0, 0, 2}));
        EXPECT_EQ(r.st.d.writtenCalc, 2);
    }
}

}  // namespace
}  // namespace kalvor_driver_test
