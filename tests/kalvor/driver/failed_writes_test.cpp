// Runs of the built kalvor on the examples when a file cannot be written whole, as on a full
// disk: every such run stops with status 1, the file's write-error lines and a stop line, and
// none passes for a success with a file cut short (the log included, which the run writes from
// worker threads too and checks between its steps).
#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "../../support/write_failures.hpp"
#include "driver_support.hpp"

namespace kalvor_driver_test {
namespace {

const fs::path EXAMPLES = fs::path(TEM_TEST_DATA_DIR) / ".." / "examples";

void copy_example(const fs::path& dir) {
    for (const auto& e : fs::directory_iterator(EXAMPLES / "kalvor")) fs::copy(e.path(), dir / e.path().filename());
}

// The file that a stopped run names in the write-error lines that, with their stop line, end
// its console.
std::optional<std::string> failed_file(const Lines& console) {
    const Lines c = tem_test::without_trailing_blanks(console);
    if (c.size() < 2) return std::nullopt;
    const std::string &message = c[c.size() - 2], &last = c.back();
    std::smatch m;
    static const std::regex logName(R"re(^ file = "(.+)"$)re");
    if (message == " **** Error writing log file: STOP called ****")
        return std::regex_match(last, m, logName) ? std::optional<std::string>(m[1]) : std::nullopt;
    static const std::regex stop(R"(^ \*\*\*\* STOP called( from .+)? \*\*\*\*$)");
    if (!std::regex_match(last, stop)) return std::nullopt;
    static const std::regex named[] = {std::regex(R"(^ \*\*\*\* Error writing output model file: (.+)$)"),
                                       std::regex(R"(^ \*\*\*\* Error writing (FIXED_CELL\.LK) \*\*\*\*$)"),
                                       std::regex(R"(^ \*\*\*\* Error writing (\S+)$)")};
    for (const auto& r : named)
        if (std::regex_match(message, m, r)) return m[1];
    return std::nullopt;
}

// The size of every output less one byte, and half the largest: each run stops naming a file
// it could not write whole. Before, a log cut short ended the run with status 0.
TEST(KalvorFailedWrites, ExampleRunsOnAFillingDisk) {
    WorkFolder w;
    for (const std::string ctl : {"forward.ctl", "invert.ctl"}) {
        SCOPED_TRACE(ctl);
        const auto runs = tem_test::sweep_file_limits("kalvor", {ctl}, copy_example, failed_file, w.path() / ctl);
        ASSERT_GE(runs.size(), 4u);
        // The log is the largest file: the highest limit, one byte below its size, cuts only the
        // log, at its last lines.
        const auto& last = runs.back();
        EXPECT_EQ(last.run.status, 1);
        EXPECT_EQ(last.named.value_or(""), ctl.substr(0, ctl.find('.')) + "_out.mod.LOG");
    }
}

// Each file the examples write, made one that no write reaches: the run stops with that
// file's own lines (the log's on the console only, the others also in the log), and leaves no
// working file beside the device.
TEST(KalvorFailedWrites, EachFileOnAFullDevice) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    struct Case {
        std::string ctl, file;
        Lines block;  // the end of the console
        std::string log;  // the log that ends with the block, when it is not the file that failed
    };
    const std::string forwardLog = "forward_out.mod.LOG";
    const std::vector<Case> cases = {
        {"forward.ctl", "forward_out.mod.DMF",
         {"  ", " **** Error writing forward_out.mod.DMF", " **** STOP called from subr. FWD_TEM ****"}, forwardLog},
        {"forward.ctl", "forward_out.mod.PTS",
         {"  ", " **** Error writing forward_out.mod.PTS", " **** STOP called from subr. INITHYBRIDMOM ****"},
         forwardLog},
        {"forward.ctl", "TIME_CONST.TMP",
         {"  ", " **** Error writing TIME_CONST.TMP", " **** STOP called from subr. INITHYBRIDMOM ****"}, forwardLog},
        {"forward.ctl", forwardLog,
         {"  ", " **** Error writing log file: STOP called ****", " file = \"forward_out.mod.LOG\""}, ""},
        // The output model is no regular file: never read back (reading /dev/full gives zeros
        // without end) nor replaced by its working file, it is written in place at the first save.
        {"forward.ctl", "forward_out.mod",
         {" **** Error writing output model file: forward_out.mod", " **** STOP called from subr. WRITE_MOD ****"},
         forwardLog},
        {"invert.ctl", "invert_out.mod",
         {" **** Error writing output model file: invert_out.mod", " **** STOP called from subr. WRITE_MOD ****"},
         "invert_out.mod.LOG"},
        {"invert.ctl", "invert_out.mod.LOG",
         {"  ", " **** Error writing log file: STOP called ****", " file = \"invert_out.mod.LOG\""}, ""},
        {"invert.ctl", "FIXED_CELL.LK",
         {" **** Error writing FIXED_CELL.LK ****", " **** STOP called from subr. LOAD_ICELL_LIX ****"},
         "invert_out.mod.LOG"},
    };
    WorkFolder w;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path dir = w.path() / c.file;
        const auto r = tem_test::run_with_full_device("kalvor", {c.ctl}, copy_example, dir, c.file);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(tem_test::console_tail(r, c.block.size()), c.block) << tem_test::console_text(r);
        EXPECT_FALSE(fs::exists(dir / (c.file + ".TMP")));
        if (!c.log.empty()) {
            Lines log = read_file(dir / c.log);
            while (!log.empty() && log.back().find_first_not_of(' ') == std::string::npos) log.pop_back();
            ASSERT_GE(log.size(), c.block.size());
            EXPECT_EQ(Lines(log.end() - std::ptrdiff_t(c.block.size()), log.end()), c.block);
        }
    }
}

}  // namespace
}  // namespace kalvor_driver_test
