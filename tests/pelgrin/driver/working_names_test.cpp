// The working file of the built pelgrin's moment data file: an output name too long to take
// ".TMP" within the folder's limit on names is written in place and ends like a short one, and
// a working file that stands in for an older moment data file is created private (0600) and
// only then given the older file's permission bits.
#include <gtest/gtest.h>

#include "../../support/created_files.hpp"
#include "../../support/syscall_kills.hpp"
#include "end_to_end_support.hpp"

namespace pelgrin_driver_test {
namespace {

const fs::path EXAMPLE = fs::path(TEM_TEST_DATA_DIR) / ".." / "examples" / "pelgrin" / "line10.tem";
const std::vector<std::string> KEYWORDS = {"PCERR:5", "SDMIN:0.01", "LSPAC:200"};

using tem_test::bytes_of;

std::vector<std::string> args_for(const std::string& tem) {
    std::vector<std::string> args{tem};
    args.insert(args.end(), KEYWORDS.begin(), KEYWORDS.end());
    return args;
}

// The moment data file of an uninterrupted run on the example under its own name.
const std::string& reference() {
    static const std::string ref = [] {
        WorkFolder dir("working_names_ref");
        fs::copy(EXAMPLE, "line10.tem");
        EXPECT_EQ(run_pelgrin(dir.path(), args_for("line10.tem")).status, 0);
        return bytes_of("line10_MOM.XYZ");
    }();
    return ref;
}

// A moment data file named with 252 to 255 bytes has no working name (".TMP" would take it past
// the 255 bytes a name may have): it is written in place, and the run ends as with a short
// name, with the same file (which names neither input nor output) and no working file.
TEST(PelgrinWorkingNames, OutputTooLongForAWorkingNameIsWrittenInPlace) {
    const std::string& ref = reference();
    ASSERT_FALSE(ref.empty());
    const std::string suffix = "_MOM.XYZ";
    for (const std::size_t length : {252u, 253u, 254u, 255u}) {
        SCOPED_TRACE("output name of " + std::to_string(length) + " bytes");
        WorkFolder dir("working_names_long");
        const std::string base = "line10" + std::string(length - suffix.size() - 6, 'x');
        const std::string output = base + suffix;
        ASSERT_EQ(output.size(), length);
        fs::copy(EXAMPLE, base + ".tem");
        const ProgramRun r = run_pelgrin(dir.path(), args_for(base + ".tem"));
        EXPECT_EQ(r.status, 0) << ::testing::PrintToString(tail(r.console, 8));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(output)));
        EXPECT_EQ(bytes_of(output), ref);
        EXPECT_EQ(tem_test::working_files_left(dir.path()), std::vector<std::string>{});
    }
}

// Over an older moment data file with mode 0640 the working file is created asking for 0600
// (never 0666 less the umask, which another user could open before the mode is set), and the
// published file has the older file's 0640.
TEST(PelgrinWorkingNames, WorkingFileOverAnOlderResultIsCreatedPrivate) {
    const auto strace = tem_test::find_on_path("strace");
    if (!strace) GTEST_SKIP() << "strace is not installed";
    const std::string& ref = reference();
    WorkFolder dir("working_names_private");
    fs::copy(EXAMPLE, "line10.tem");
    write_file("line10_MOM.XYZ", {"older moments"});
    ASSERT_NO_FATAL_FAILURE(tem_test::expect_private_working_files(*strace, "pelgrin", args_for("line10.tem"),
                                                                   dir.path(), {"line10_MOM.XYZ"}));
    EXPECT_EQ(bytes_of("line10_MOM.XYZ"), ref);
    EXPECT_EQ(tem_test::working_files_left(dir.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace pelgrin_driver_test
