// A run of the built sorvane on the example that cannot get the storage it needs ends with
// Sorvane's message and status 1, its console written, never with an abort, and leaves the
// older results as they were.
#include <gtest/gtest.h>

#include "../../support/storage_failures.hpp"
#include "../support/sorvane_support.hpp"

namespace sorvane_test {
namespace {

const fs::path EXAMPLE = fs::path(TEM_TEST_DATA_DIR) / ".." / "examples" / "sorvane";

TEST(SorvaneStorageFailure, RunThatCannotGetStorageStopsWithAMessage) {
    if (!tem_test::ADDRESS_SPACE_LIMITS_WORK) GTEST_SKIP() << "a sanitizer build cannot run under an address-space limit";
    TempFolder dir("storage_failure");
    const std::map<std::string, std::string> older = {{"survey_MOM.XYZ", "older moments\n"},
                                                      {"survey_MOM.PAR", "older parameters\n"}};
    const auto r = tem_test::largest_failing_run(
        "sorvane",
        [&](const fs::path& d) {
            for (const auto& e : fs::directory_iterator(EXAMPLE)) fs::copy(e.path(), d / e.path().filename());
            for (const auto& [name, bytes] : older) std::ofstream(d / name, std::ios::binary) << bytes;
        },
        {"tarsel", "survey.par"}, dir.path());
    tem_test::expect_storage_stop(r, "Sorvane", older);
}

}  // namespace
}  // namespace sorvane_test
