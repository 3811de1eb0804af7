// Runs of the built sorvane on the example when a file cannot be written whole, as on a full
// disk: every such run stops with status 1, the file's write-error line, "Sorvane stopped!" and
// the common stop, and none passes for a success with the log or the moment file cut short.
#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "../../support/write_failures.hpp"
#include "../support/sorvane_support.hpp"

namespace sorvane_test {
namespace {

const fs::path EXAMPLE = fs::path(TEM_TEST_DATA_DIR) / ".." / "examples" / "sorvane";

void copy_example(const fs::path& dir) {
    for (const auto& e : fs::directory_iterator(EXAMPLE)) fs::copy(e.path(), dir / e.path().filename());
}

// The file that a stopped run names in its write-error line, which Sorvane's stop follows.
std::optional<std::string> failed_file(const Lines& console) {
    const Lines c = tem_test::without_trailing_blanks(console);
    if (c.size() < 5 || c.back() != " Stopped on error" || c[c.size() - 4] != " Sorvane stopped!") return std::nullopt;
    static const std::regex named[] = {std::regex(R"(^ Error: could not write the output file: (.+)$)"),
                                       std::regex(R"(^ Error: could not write the height-corrected output file: (.+)$)"),
                                       std::regex(R"(^ Error writing (.+)$)")};
    std::smatch m;
    for (const auto& r : named)
        if (std::regex_match(c[c.size() - 5], m, r)) return m[1];
    return std::nullopt;
}

TEST(SorvaneFailedWrites, ExampleRunOnAFillingDisk) {
    TempFolder dir("failed_writes");
    const auto runs = tem_test::sweep_file_limits("sorvane", {"survey.par"}, copy_example, failed_file, dir.path());
    EXPECT_GE(runs.size(), 2u);
}

// The log and the moment data file, each made one that no write reaches. The log, small and
// buffered, fails at its close: the run stops before its end lines report success.
TEST(SorvaneFailedWrites, EachFileOnAFullDevice) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    TempFolder dir("full_device");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"survey.LOG", " Error writing survey.LOG"},
        {"survey_MOM.XYZ", " Error: could not write the output file: survey_MOM.XYZ"},
    };
    for (const auto& [file, message] : cases) {
        SCOPED_TRACE(file);
        const auto r = tem_test::run_with_full_device("sorvane", {"survey.par"}, copy_example, dir.path() / file, file);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(tem_test::console_tail(r, 5), (Lines{message, " Sorvane stopped!", "", "  ", " Stopped on error"}))
            << tem_test::console_text(r);
        for (const auto& l : r.console) EXPECT_EQ(l.find("= end ="), std::string::npos) << l;
    }
}

}  // namespace
}  // namespace sorvane_test
