// The loops of a moving-loop forward calculation after the first go at once, each with cell
// fields of its own, and write what the loops one after the other write: the example run in
// process with the program's routines, its loops 2 to 4 at once on one thread and on three,
// against the same run with the program's own primary-field routine installed as a stand-in
// (which leaves the loops to go one at a time).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver_support.hpp"
#include "kalvor/fields/cell_primary_fields.hpp"
#include "pinned_run.hpp"

namespace kalvor_driver_test {
namespace {

const fs::path EXAMPLES = fs::path(TEM_TEST_DATA_DIR) / ".." / "examples";

TEST(LoopSources, AtOnceWritesWhatOneAfterTheOtherWrites) {
    struct Variant {
        const char* name;
        int threads;
        bool atOnce;
    };
    const Variant variants[] = {{"one after the other", 3, false}, {"at once, one thread", 1, true},
                                {"at once, three threads", 3, true}};
    const Lines files = {"forward_out.mod", "forward_out.mod.LOG", "forward_out.mod.DMF", "forward_out.mod.PTS",
                         "TIME_CONST.TMP"};
    std::vector<std::vector<std::string>> outputs;
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        WorkFolder dir;
        for (const auto& e : fs::directory_iterator(EXAMPLES / "kalvor")) fs::copy(e.path(), fs::current_path());
        KalvorRun run;
        kalvor::driver::RUN_STATE& st = run.st;
        if (!v.atOnce)
            st.hooks.PRIMARYFIELD2 = [&st](int ITX, int ILOOP) {
                kalvor::fields::PRIMARYFIELD2(ITX, ILOOP, st.tx, st.grid, st.s, st.cells);
            };
        kalvor::driver::RUN_OPTIONS opt = test_options();
        opt.threads = v.threads;
        run.go({"forward.ctl"}, opt);
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(bool(st.hooks.LOOP_SOURCES), v.atOnce);
        // Five transmitters with hybrid cells: loops 2 to 4 have record passes to share out.
        EXPECT_EQ(st.s.NTXG, 5);
        EXPECT_GT(st.s.NTC, 0);
        std::vector<std::string> out = {run.console.text()};
        for (const auto& f : files) {
            run.st.f.log.flush();
            EXPECT_TRUE(fs::exists(f)) << f;
            out.push_back(bytes_without_times(f));
        }
        outputs.push_back(out);
    }
    ASSERT_EQ(outputs.size(), 3u);
    EXPECT_GT(outputs[0][3].size(), 500u);  // the factor file holds every loop's records
    for (std::size_t k = 1; k < outputs.size(); ++k)
        for (std::size_t i = 0; i < outputs[0].size(); ++i)
            EXPECT_TRUE(outputs[k][i] == outputs[0][i])
                << variants[k].name << ": " << (i == 0 ? std::string("console") : files[i - 1]) << " differs";
}

}  // namespace
}  // namespace kalvor_driver_test
