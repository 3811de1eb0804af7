// Runs of the built sorvane on the example with standard output where it cannot be written:
// a full device stops the run at its next check of the log with status 1 and one line on
// standard error, also after a stop for another reason (a prompt for the parameter file that
// no one answers), and so does a standard output closed at start, leaving the same files; a
// pipe closed by its reader ends it by SIGPIPE.
#include <gtest/gtest.h>

#include "../../support/console_failures.hpp"
#include "../support/sorvane_support.hpp"

namespace sorvane_test {
namespace {

const fs::path EXAMPLE = fs::path(TEM_TEST_DATA_DIR) / ".." / "examples" / "sorvane";

void copy_example(const fs::path& dir) {
    for (const auto& e : fs::directory_iterator(EXAMPLE)) fs::copy(e.path(), dir / e.path().filename());
}

TEST(SorvaneConsoleWrites, StandardOutputThatCannotBeWritten) {
    auto cases = tem_test::standard_output_cases({"survey.par"});
    cases.push_back({"stopped for a missing parameter file, on /dev/full", {"missing.par"}, {"/dev/full"}, false, 1, 0,
                     {tem_test::NO_SPACE_LINE}});
    TempFolder dir("console_writes");
    tem_test::check_console_cases("sorvane", copy_example, "survey_MOM.XYZ", cases, dir.path());
}

}  // namespace
}  // namespace sorvane_test
