// The working files of the built kalvor's output model and factor file: an output whose name
// is too long to take ".TMP" within the folder's limit on names is written in place and ends
// like one with a short name, and a working file that stands in for an older output is created
// private (0600) and only then given the older file's permission bits.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../../support/created_files.hpp"
#include "../../support/syscall_kills.hpp"
#include "driver_support.hpp"
#include "example_edits.hpp"

namespace kalvor_driver_test {
namespace {

const std::string MODEL = "forward_out.mod", FACTORS = "forward_out.mod.DMF";

std::string bytes_of(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The example's forward run in the current folder, with a time limit; its exit status.
int run_forward() {
    const std::vector<std::string> argv = {"/usr/bin/timeout", "120", kalvor_exe(), "forward.ctl"};
    const tem_test::ChildEnd end = tem_test::run_logged(argv, fs::current_path(), fs::current_path() / "console.txt", {});
    return end.exited ? end.status : -1;
}

// The model and factor file of an uninterrupted run on the example.
const std::pair<std::string, std::string>& reference() {
    static const std::pair<std::string, std::string> ref = [] {
        WorkFolder w;
        copy_example_with({});
        EXPECT_EQ(run_forward(), 0);
        return std::make_pair(bytes_of(MODEL), bytes_of(FACTORS));
    }();
    return ref;
}

// The names of the current folder that end in ".TMP", but the time-constant file.
std::vector<std::string> working_files_left() {
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(fs::current_path())) {
        const std::string n = e.path().filename().string();
        if (n.size() > 4 && n.substr(n.size() - 4) == ".TMP" && n != "TIME_CONST.TMP") left.push_back(n);
    }
    return left;
}

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
    return s;
}

// An output model named with 248 to 251 bytes has a working name, but its factor file
// ("<model>.DMF", 252 to 255 bytes) has none: the factor file is written in place, and the
// run ends as with a short name. The factor file's first record names the model, which is
// compared as the example's name.
TEST(KalvorWorkingNames, FactorFileTooLongForAWorkingNameIsWrittenInPlace) {
    const auto& ref = reference();
    ASSERT_FALSE(ref.first.empty());
    ASSERT_FALSE(ref.second.empty());
    for (const std::size_t length : {248u, 249u, 250u, 251u}) {
        SCOPED_TRACE("output model name of " + std::to_string(length) + " bytes");
        WorkFolder w;
        const std::string model = "forward_out" + std::string(length - MODEL.size(), 'y') + ".mod";
        ASSERT_EQ(model.size(), length);
        copy_example_with({{"forward.ctl", MODEL, model}});
        EXPECT_EQ(run_forward(), 0) << ::testing::PrintToString(tail(read_file("console.txt"), 8));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(model)));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(model + ".DMF")));
        EXPECT_EQ(bytes_of(model), ref.first);
        EXPECT_EQ(replace_all(bytes_of(model + ".DMF"), model, MODEL), ref.second);
        EXPECT_EQ(working_files_left(), std::vector<std::string>{});
    }
    // A model of 252 bytes has no working name either: written in place, it is made by the
    // first save, so that the run, which stops at its log ("<model>.LOG" is too long), leaves
    // no model file where none stood.
    WorkFolder w;
    const std::string model = "forward_out" + std::string(252 - MODEL.size(), 'y') + ".mod";
    copy_example_with({{"forward.ctl", MODEL, model}});
    EXPECT_EQ(run_forward(), 1);
    EXPECT_TRUE(contains(read_file("console.txt"), " **** Error opening log file: STOP called ****"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(model)));
}

// Over an older model and factor file with mode 0640 both working files are created asking for
// 0600 (never 0666 less the umask, which another user could open before the mode is set), and
// the published outputs have the older files' 0640.
TEST(KalvorWorkingNames, WorkingFilesOverOlderOutputsAreCreatedPrivate) {
    const auto strace = tem_test::find_on_path("strace");
    if (!strace) GTEST_SKIP() << "strace is not installed";
    const auto& ref = reference();
    WorkFolder traces;
    WorkFolder w;
    copy_example_with({});
    write_file(MODEL, {"older model"});
    write_file(FACTORS, {"older factors"});
    for (const std::string& name : {MODEL, FACTORS}) ASSERT_EQ(::chmod(name.c_str(), 0640), 0);
    const fs::path trace = traces.path() / "trace.txt";
    const std::vector<std::string> argv = {"/usr/bin/timeout", "120", *strace, "-f", "-o", trace.string(), "-e",
                                           "trace=?open,?openat,?creat", kalvor_exe(), "forward.ctl"};
    const tem_test::ChildEnd end =
        tem_test::run_logged(argv, w.path(), traces.path() / "console.txt", tem_test::traced_settings({}));
    ASSERT_TRUE(end.exited && end.status == 0) << end.text() << "\n" << bytes_of(traces.path() / "console.txt");
    const auto opens = tem_test::creating_opens(trace);
    for (const std::string& name : {MODEL, FACTORS}) {
        SCOPED_TRACE(name);
        const auto of = tem_test::creating_opens_of(opens, name + ".TMP", true);
        EXPECT_FALSE(of.empty()) << "no creating open of the working file in the trace";
        for (const auto& o : of) EXPECT_EQ(tem_test::octal_mode(o.mode), "0600") << o.line;
        struct stat info {};
        ASSERT_EQ(::stat(name.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0640u);
    }
    EXPECT_EQ(bytes_of(MODEL), ref.first);
    EXPECT_EQ(bytes_of(FACTORS), ref.second);
    EXPECT_EQ(working_files_left(), std::vector<std::string>{});
}

}  // namespace
}  // namespace kalvor_driver_test
