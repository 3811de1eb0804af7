// Runs of the built pelgrin on the example when a file cannot be written whole, as on a full
// disk: every such run stops with status 1, the file's write-error block and the common stop,
// and none passes for a success with a working file or the moment data file cut short.
#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "../../support/write_failures.hpp"
#include "end_to_end_support.hpp"

namespace pelgrin_driver_test {
namespace {

const fs::path EXAMPLE = fs::path(TEM_TEST_DATA_DIR) / ".." / "examples" / "pelgrin" / "line10.tem";
const std::vector<std::string> ARGS = {"line10.tem", "PCERR:5", "SDMIN:0.01", "LSPAC:200"};

void copy_example(const fs::path& dir) { fs::copy(EXAMPLE, dir / "line10.tem"); }

// The file that a stopped run names in its write-error block; the console must end with the
// common stop.
std::optional<std::string> failed_file(const Lines& console) {
    const Lines c = tem_test::without_trailing_blanks(console);
    if (c.empty() || c.back() != " Stopped on error") return std::nullopt;
    static const std::regex named[] = {std::regex(R"re(^ >>>>> ERROR writing temp working file "(.+)"$)re"),
                                       std::regex(R"(^ Error writing (.+)$)"),
                                       std::regex(R"(^       File: (.+)$)")};
    std::smatch m;
    for (const auto& l : c)
        for (const auto& r : named)
            if (std::regex_match(l, m, r)) return m[1];
    return std::nullopt;
}

TEST(PelgrinFailedWrites, ExampleRunOnAFillingDisk) {
    WorkFolder dir("failed_writes");
    const auto runs = tem_test::sweep_file_limits("pelgrin", ARGS, copy_example, failed_file, dir.path());
    EXPECT_GE(runs.size(), 4u);
}

// Each file that the run writes and does not read back, made one that no write reaches: the
// run stops with that file's own block (the small line files used to be closed unchecked).
TEST(PelgrinFailedWrites, EachFileOnAFullDevice) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    const auto working = [](const std::string& name) {
        return Lines{" >>>>> ERROR writing temp working file \"" + name + "\"", "       Error code =          28", "",
                     "  ", " Stopped on error"};
    };
    WorkFolder dir("full_device");
    struct Case {
        std::string file;
        Lines block;  // the end of the console
    };
    const fs::path moment = dir.path() / "line10_MOM.XYZ" / "line10_MOM.XYZ";  // in the case's own folder
    const std::vector<Case> cases = {
        {"temp_line_stn_pairs_at_input.txt", working("temp_line_stn_pairs_at_input.txt")},
        {"temp_line_reject_flags.txt", working("temp_line_reject_flags.txt")},
        {"temp_line_stations_count.txt", working("temp_line_stations_count.txt")},
        {"line10_MOM.XYZ",
         {" ERROR (writePar@m_WriteFiles):", " Error writing " + moment.string(), " Leaving now...", "  ",
          " Stopped on error"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto r = tem_test::run_with_full_device("pelgrin", ARGS, copy_example, dir.path() / c.file, c.file);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(tem_test::console_tail(r, c.block.size()), c.block) << tem_test::console_text(r);
    }
}

}  // namespace
}  // namespace pelgrin_driver_test
