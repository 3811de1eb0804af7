// Runs of the built pelgrin on the example with standard output where it cannot be written:
// Pelgrin keeps no log, so its console is its whole report. A full device stops the run at
// its next working-file check with status 1 and one line on standard error, also after a stop
// for another reason, and so does a standard output closed at start, leaving the same files; a
// pipe closed by its reader ends it by SIGPIPE.
#include <gtest/gtest.h>

#include "../../support/console_failures.hpp"
#include "end_to_end_support.hpp"

namespace pelgrin_driver_test {
namespace {

const fs::path EXAMPLE = fs::path(TEM_TEST_DATA_DIR) / ".." / "examples" / "pelgrin" / "line10.tem";

void copy_example(const fs::path& dir) { fs::copy(EXAMPLE, dir / "line10.tem"); }

TEST(PelgrinConsoleWrites, StandardOutputThatCannotBeWritten) {
    auto cases = tem_test::standard_output_cases({"line10.tem", "PCERR:5", "SDMIN:0.01", "LSPAC:200"});
    const tem_test::StandardOutput full{"/dev/full"};
    cases.push_back({"usage for no arguments, on /dev/full", {}, full, false, 1, 0, {tem_test::NO_SPACE_LINE}});
    cases.push_back({"stopped for a missing TEM file, on /dev/full", {"missing.tem"}, full, false, 1, 0,
                     {tem_test::NO_SPACE_LINE}});
    WorkFolder dir("console_writes");
    tem_test::check_console_cases("pelgrin", copy_example, "line10_MOM.XYZ", cases, dir.path());
}

}  // namespace
}  // namespace pelgrin_driver_test
