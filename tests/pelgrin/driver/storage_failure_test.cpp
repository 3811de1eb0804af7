// A run of the built pelgrin on the example that cannot get the storage it needs ends with
// Pelgrin's message and status 1, its console written, never with an abort, and leaves the
// older moment data file as it was.
#include <gtest/gtest.h>

#include "../../support/storage_failures.hpp"
#include "end_to_end_support.hpp"

namespace pelgrin_driver_test {
namespace {

const fs::path EXAMPLE = fs::path(TEM_TEST_DATA_DIR) / ".." / "examples" / "pelgrin" / "line10.tem";

TEST(PelgrinStorageFailure, RunThatCannotGetStorageStopsWithAMessage) {
    if (!tem_test::ADDRESS_SPACE_LIMITS_WORK) GTEST_SKIP() << "a sanitizer build cannot run under an address-space limit";
    WorkFolder dir("storage_failure");
    const std::map<std::string, std::string> older = {{"line10_MOM.XYZ", "older moments\n"}};
    const auto r = tem_test::largest_failing_run(
        "pelgrin",
        [&](const fs::path& d) {
            fs::copy(EXAMPLE, d / "line10.tem");
            for (const auto& [name, bytes] : older) std::ofstream(d / name, std::ios::binary) << bytes;
        },
        {"line10.tem", "PCERR:5", "SDMIN:0.01", "LSPAC:200"}, dir.path());
    tem_test::expect_storage_stop(r, "Pelgrin", older);
}

}  // namespace
}  // namespace pelgrin_driver_test
