// Runs of the built kalvor on the forward example with standard output where it cannot be
// written: a full device stops the run at its next check of the log with status 1 and one
// line on standard error, also after a stop for another reason, and so does a standard output
// closed at start, leaving the same files; a pipe closed by its reader ends it by SIGPIPE.
#include <gtest/gtest.h>

#include "../../support/console_failures.hpp"
#include "driver_support.hpp"

namespace kalvor_driver_test {
namespace {

const fs::path EXAMPLES = fs::path(TEM_TEST_DATA_DIR) / ".." / "examples";

void copy_example(const fs::path& dir) {
    for (const auto& e : fs::directory_iterator(EXAMPLES / "kalvor")) fs::copy(e.path(), dir / e.path().filename());
}

TEST(KalvorConsoleWrites, StandardOutputThatCannotBeWritten) {
    auto cases = tem_test::standard_output_cases({"forward.ctl"});
    cases.push_back({"stopped for a missing control file, on /dev/full", {"missing.ctl"}, {"/dev/full"}, false, 1, 0,
                     {tem_test::NO_SPACE_LINE}});
    WorkFolder w;
    tem_test::check_console_cases("kalvor", copy_example, "forward_out.mod.DMF", cases, w.path());
}

}  // namespace
}  // namespace kalvor_driver_test
