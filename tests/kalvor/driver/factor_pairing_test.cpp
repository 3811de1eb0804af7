// The output factor file and the model it belongs to: which full forward calculation the model
// in hand, the output model file and the factor files hold, how a save publishes the pair, and
// what the end of a run leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "driver_support.hpp"
#include "kalvor/driver/factor_pairing.hpp"
#include "kalvor/driver/output_files.hpp"
#include "loop_rig.hpp"

namespace kalvor_driver_test {
namespace {

namespace fs = std::filesystem;
using kalvor::driver::RUN_STATE;

std::string file_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A run on an output model "m.mod" whose files stand as the test leaves them: the output
// model opened as the run opens it, its saves written by a stand-in for the model writer.
struct SaveRig {
    RUN_STATE st;
    common::StringSink console, log;
    common::IoContext io{console, log};
    int saves = 0;
    bool stopInSave = false;  // the save stops before it writes (a failed log, a non-finite value)

    explicit SaveRig(const std::string& output = "m.mod") {
        st.s.OUTPFILE = output;
        kalvor::driver::name_published_files(st);
        EXPECT_TRUE(kalvor::driver::open_output_model(st));
        st.d.par.ITX = 1;
        st.hooks.WRITE_MOD = [this](double, double) {
            if (stopInSave) common::fatalStop(io, {" stopped"});
            st.f.outModel.rewind();
            st.f.outModel.write("model " + std::to_string(++saves));
            ASSERT_TRUE(st.f.outModel.flush());
        };
    }
    void openFactors() { kalvor::driver::open_output_factor_file(st, io); }
    // A forward calculation that writes `factors` as its factor records.
    void calculate(const std::string& factors) {
        kalvor::driver::start_factor_calculation(st, io);
        if (!factors.empty()) st.f.factorOut->write(factors);
        ASSERT_TRUE(st.f.factorOut->flush());
    }
    void save() { kalvor::driver::write_output_model(st, io, 1.0, -1.0); }
    bool saveStops() {
        try {
            save();
        } catch (const common::FatalStop&) {
            return true;
        }
        return false;
    }
    void end(bool stopping = false) {
        kalvor::driver::settle_factor_file(st, io, stopping);
        kalvor::driver::drop_working_files(st, !stopping);
    }
};

// What a name holds: its text, or "-" when there is no such file.
std::string held(const fs::path& p) { return fs::exists(p) ? file_text(p) : "-"; }

// A run's saves publish the model with its own calculation's factors or with none: the
// published factor file is emptied (or the run's factors moved back to its working file,
// where its derivative passes still read them) before the model is renamed over the output,
// and a calculation's factors follow their model. Before the first save, the older pair stays.
TEST(FactorPairing, SavesPublishTheModelWithItsOwnFactorsOrNone) {
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "the output names are links into another folder" : "plain names");
        WorkFolder dir;
        std::string model = "m.mod", factors = "m.mod.DMF";
        if (linked) {
            fs::create_directory("store");
            fs::create_symlink("store/real.mod", "m.mod");
            fs::create_symlink("store/real.dmf", "m.mod.DMF");
            model = "store/real.mod";
            factors = "store/real.dmf";
        }
        std::ofstream(model, std::ios::binary) << "older model\n";
        std::ofstream(factors, std::ios::binary) << "older factors\n";
        fs::permissions(model, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        SaveRig r;
        EXPECT_EQ(r.st.d.modelFile.working, model + ".TMP");
        EXPECT_EQ(r.st.d.factorFile.working, factors + ".TMP");
        const auto pair = [&] { return held(model) + "|" + held(factors); };

        r.openFactors();
        r.calculate("f1");
        EXPECT_EQ(pair(), "older model\n|older factors\n");
        r.save();
        EXPECT_EQ(pair(), "model 1\n|f1\n");
        kalvor::driver::model_updated(r.st);
        r.save();
        EXPECT_EQ(pair(), "model 2\n|-");
        EXPECT_EQ(r.st.f.factorOut->text(), "f1\n");  // still the run's, for its derivative pass
        r.calculate("f3");
        EXPECT_EQ(pair(), "model 2\n|-");
        r.save();
        EXPECT_EQ(pair(), "model 3\n|f3\n");
        r.calculate("");  // no hybrid cell
        EXPECT_EQ(pair(), "model 3\n|f3\n");
        r.save();
        EXPECT_EQ(pair(), "model 4\n|");
        r.end();
        EXPECT_EQ(pair(), "model 4\n|");
        if (linked) {
            EXPECT_TRUE(fs::is_symlink("m.mod"));
            EXPECT_TRUE(fs::is_symlink("m.mod.DMF"));
        }
        EXPECT_FALSE(fs::exists(model + ".TMP"));
        EXPECT_FALSE(fs::exists(factors + ".TMP"));
        // The saved model keeps the permissions the older one had.
        EXPECT_EQ(fs::status(model).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        EXPECT_EQ(r.console.lines(), Strings{});
    }
}

// A save that stops before it writes the model (its log failed, a value is not finite) leaves
// the published pair as it was; so does a stop before the first save.
TEST(FactorPairing, SaveThatStopsChangesNeitherFile) {
    WorkFolder dir;
    SaveRig r;
    r.openFactors();
    r.calculate("f1");
    r.save();
    r.stopInSave = true;
    EXPECT_TRUE(r.saveStops());
    EXPECT_EQ(held("m.mod") + "|" + held("m.mod.DMF"), "model 1\n|f1\n");
    EXPECT_EQ(r.st.d.writtenCalc, 1);
    kalvor::driver::model_updated(r.st);
    EXPECT_TRUE(r.saveStops());
    EXPECT_EQ(held("m.mod") + "|" + held("m.mod.DMF"), "model 1\n|f1\n");
    r.end(true);
    EXPECT_EQ(held("m.mod") + "|" + held("m.mod.DMF"), "model 1\n|f1\n");
}

// What the end of a run leaves in the factor file, by a stop or not: the written model's own
// factors, or no factor record where the run opened its factor file (empty, created if
// need be) or saved a model (emptied at the first save); a file the run neither opened nor
// wrote a model beside stays. Only a regular file is emptied.
TEST(FactorPairing, EndOfRunLeavesOnlyTheModelsOwnFactors) {
    enum class Step { Open, Calculate, Save, Update };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::string left;  // the factor file's text at the end; "-": none; "older": as it was
    };
    using S = Step;
    const Case cases[] = {
        {"the last calculation's factors beside its model", {S::Open, S::Calculate, S::Save}, "f1\n"},
        {"a later calculation's factors beside a model saved before",
         {S::Open, S::Calculate, S::Save, S::Calculate}, ""},
        {"factors beside an updated model", {S::Open, S::Calculate, S::Save, S::Update, S::Save}, ""},
        {"factors of a run that saved no model", {S::Open, S::Calculate}, ""},
        {"opened, no calculation of its own", {S::Open}, ""},
        {"never opened, model saved", {S::Save}, ""},
        {"never opened, no model saved", {}, "older"},
    };
    for (const Case& c : cases) {
        for (const bool stopping : {false, true}) {
            for (const bool exists : {true, false}) {
                SCOPED_TRACE(std::string(c.what) + (stopping ? ", stopping" : "") + (exists ? "" : ", no older file"));
                WorkFolder dir;
                if (exists) std::ofstream("m.mod.DMF", std::ios::binary) << "older\n";
                SaveRig r;
                for (const Step s : c.steps) {
                    if (s == S::Open) r.openFactors();
                    if (s == S::Calculate) r.calculate("f" + std::to_string(r.st.d.fwdCalcs + 1));
                    if (s == S::Save) r.save();
                    if (s == S::Update) kalvor::driver::model_updated(r.st);
                }
                r.end(stopping);
                std::string want = c.left == "older" ? (exists ? "older\n" : "-") : c.left;
                const bool opened = !c.steps.empty() && c.steps[0] == S::Open;
                if (!exists && !opened && want.empty()) want = "-";  // nothing to empty
                EXPECT_EQ(held("m.mod.DMF"), want);
                EXPECT_FALSE(fs::exists("m.mod.TMP"));
                EXPECT_FALSE(fs::exists("m.mod.DMF.TMP"));
                EXPECT_EQ(r.console.lines(), Strings{});
            }
        }
    }
}

// A factor file that is no regular file is never emptied: a folder, and a link to /dev/null
// (written in place, with no working file). A regular one written in place (its folder takes
// no working file) is the run's own factor file, which its derivative passes read after an
// update: it is emptied only at the end.
TEST(FactorPairing, OnlyARegularFactorFileIsEmptied) {
    {
        WorkFolder dir;
        SaveRig r;
        r.st.d.factorFile.working.clear();
        r.openFactors();
        r.calculate("f1");
        r.save();
        EXPECT_EQ(held("m.mod") + "|" + held("m.mod.DMF"), "model 1\n|f1\n");
        kalvor::driver::model_updated(r.st);
        r.save();
        EXPECT_EQ(r.st.f.factorOut->text(), "f1\n");
        r.end();
        EXPECT_EQ(held("m.mod") + "|" + held("m.mod.DMF"), "model 2\n|");
    }
    {
        WorkFolder dir;
        fs::create_directory("m.mod.DMF");
        SaveRig r;
        r.save();
        r.end();
        EXPECT_TRUE(fs::is_directory("m.mod.DMF"));
        EXPECT_EQ(r.console.lines(), Strings{});
    }
    {
        WorkFolder dir;
        fs::create_symlink("/dev/null", "m.mod.DMF");
        SaveRig r;
        EXPECT_TRUE(r.st.d.factorFile.inPlace());
        r.openFactors();
        r.calculate("f1");
        r.save();
        r.end();
        EXPECT_TRUE(fs::is_symlink("m.mod.DMF"));
        EXPECT_FALSE(fs::exists("m.mod.DMF.TMP"));
        EXPECT_EQ(held("m.mod"), "model 1\n");
    }
}

// A factor file made again in place of the published one (the run's own factors taken back to
// its working file by a later save of an updated model, the file then created at the end of the
// run) has the permissions the published file had; so has the working file published over it.
TEST(FactorPairing, FactorFileMadeAgainKeepsItsPermissions) {
    WorkFolder dir;
    std::ofstream("m.mod.DMF", std::ios::binary) << "older\n";
    const fs::perms shared = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                             fs::perms::group_write;  // 0660: no umask gives it to a new file
    fs::permissions("m.mod.DMF", shared);
    SaveRig r;
    r.openFactors();
    r.calculate("f1");
    r.save();
    EXPECT_EQ(held("m.mod.DMF"), "f1\n");
    EXPECT_EQ(fs::status("m.mod.DMF").permissions() & fs::perms::all, shared);
    kalvor::driver::model_updated(r.st);
    r.save();
    EXPECT_EQ(held("m.mod.DMF"), "-");
    r.end();
    EXPECT_EQ(held("m.mod.DMF"), "");
    EXPECT_EQ(fs::status("m.mod.DMF").permissions() & fs::perms::all, shared);
}

// A calculation opens the run's factor file emptied; for loop transmitters outside linear mode
// only, and only where the run keeps one.
TEST(FactorPairing, ForwardCalculationStartsAnEmptyFactorFile) {
    struct Case {
        int ITX, ILINEAR;
        bool emptied;
    };
    for (const Case c : {Case{1, 0, true}, Case{1, 1, false}, Case{2, 0, false}}) {
        WorkFolder dir;
        SaveRig r;
        r.st.s.ILINEAR = c.ILINEAR;
        r.st.d.par.ITX = c.ITX;
        r.openFactors();
        r.st.f.factorOut->write(" m.mod");
        ASSERT_TRUE(r.st.f.factorOut->flush());
        kalvor::driver::start_factor_calculation(r.st, r.io);
        kalvor::driver::start_factor_calculation(r.st, r.io);
        EXPECT_EQ(r.st.f.factorOut->text(), c.emptied ? "" : " m.mod\n") << c.ITX << c.ILINEAR;
        EXPECT_EQ(r.st.f.factorOut->name(), "m.mod.DMF");
        EXPECT_EQ(r.st.d.fwdCalcs, 2);
        EXPECT_EQ(r.st.d.modelCalc, 2);
        EXPECT_EQ(r.st.d.factorCalc, c.emptied ? 2 : 0);
    }
    // A factor file that cannot be opened stops the run, naming it.
    WorkFolder dir;
    RUN_STATE st;
    common::StringSink console, log;
    common::IoContext io{console, log};
    st.s.OUTPFILE = "no_such_folder/out.mod";
    kalvor::driver::name_published_files(st);
    EXPECT_THROW(kalvor::driver::open_output_factor_file(st, io), common::FatalStop);
    EXPECT_EQ(console.lines(), (Strings{"  ", " **** Error opening output file: STOP called ****",
                                        " file = \"no_such_folder/out.mod.DMF\""}));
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
