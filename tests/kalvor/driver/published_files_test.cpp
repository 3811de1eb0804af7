// The example forward run of the built kalvor over the files and folders users have: whatever
// stands at a working name (a link, a hard link, a FIFO, a folder) is never written through,
// an output shared with other names, owned by another user, mounted on its name or named too
// long for a working name is written as an in-place write left it, a working file over an
// older output is private until it has that output's permissions, and a publish that fails
// loses neither the older file nor the new one.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>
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

struct stat info_of(const fs::path& p) {
    struct stat info {};
    EXPECT_EQ(::lstat(p.c_str(), &info), 0) << p;
    return info;
}

// The example's forward run in the current folder, as prefix (a command that starts it:
// another user, another mount namespace) and a time limit start it; its exit status.
int run_forward(const std::vector<std::string>& prefix = {}) {
    std::vector<std::string> argv = {"/usr/bin/timeout", "120"};
    argv.insert(argv.end(), prefix.begin(), prefix.end());
    argv.push_back(kalvor_exe());
    argv.push_back("forward.ctl");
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

// The working files left in the current folder ("TIME_CONST.TMP" is a side file of the run).
std::vector<std::string> working_files_left() { return tem_test::working_files_left(fs::current_path(), {"TIME_CONST.TMP"}); }

// A run as another user: setpriv works here (the suite runs as root).
const std::vector<std::string> NOBODY = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
bool can_run_as_nobody() { return ::geteuid() == 0 && ::access(NOBODY[0].c_str(), X_OK) == 0; }

// Whatever stands at the working name of the model or of its factor file, the run writes
// neither it nor what it leads to: it ends with both outputs regular files of the uninterrupted
// run's bytes and no working file left. A folder there stops the run before its calculation,
// naming the working file. Links to a device are followed by a run of another user, which
// could not change the device on a faulty build.
TEST(KalvorPublishedFiles, WhateverStandsAtAWorkingNameIsReplaced) {
    const auto& ref = reference();
    ASSERT_FALSE(ref.first.empty());
    ASSERT_FALSE(ref.second.empty());
    struct Kind {
        const char* what;
        std::function<void(const std::string&)> plant;
        bool device = false, folder = false;
    };
    const Kind kinds[] = {
        {"a link to another file", [](const std::string& w) { fs::create_symlink("other.txt", w); }},
        {"a hard link of another file", [](const std::string& w) { fs::create_hard_link("other.txt", w); }},
        {"a FIFO", [](const std::string& w) { ASSERT_EQ(::mkfifo(w.c_str(), 0644), 0); }},
        {"a link to /dev/null", [](const std::string& w) { fs::create_symlink("/dev/null", w); }, true},
        {"a folder", [](const std::string& w) { fs::create_directory(w); }, false, true},
    };
    for (const std::string& working : {MODEL + ".TMP", FACTORS + ".TMP"}) {
        for (const Kind& k : kinds) {
            SCOPED_TRACE(working + ": " + k.what);
            if (k.device && !can_run_as_nobody()) continue;
            WorkFolder w;
            copy_example_with({});
            write_file("other.txt", {"a file of the user"});
            ::chmod("other.txt", 0640);
            k.plant(working);
            if (k.device) ::chmod(".", 0777);
            const int status = run_forward(k.device ? NOBODY : std::vector<std::string>{});
            EXPECT_EQ(bytes_of("other.txt"), "a file of the user\n");
            EXPECT_EQ(info_of("other.txt").st_mode & 07777, 0640u);
            EXPECT_TRUE(S_ISCHR(info_of("/dev/null").st_mode));
            if (k.folder) {
                EXPECT_EQ(status, 1);
                EXPECT_TRUE(contains(read_file("console.txt"), " file = \"" + working + "\""))
                    << ::testing::PrintToString(read_file("console.txt"));
                EXPECT_FALSE(fs::exists(MODEL));
                EXPECT_TRUE(fs::is_directory(working));
                continue;
            }
            EXPECT_EQ(status, 0);
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(MODEL)));
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(FACTORS)));
            EXPECT_EQ(bytes_of(MODEL), ref.first);
            EXPECT_EQ(bytes_of(FACTORS), ref.second);
            EXPECT_EQ(working_files_left(), std::vector<std::string>{});
        }
    }
}

// Outputs written as an in-place write left them: a model and factor file with other hard
// links (every name sees the new pair), a model of another user (root keeps its owner, group
// and permissions; another user in a shared folder with the sticky bit writes it in place),
// and files mounted on their names (known as such when named: written in place).
TEST(KalvorPublishedFiles, OutputsKeepHowTheyAreShared) {
    const auto& ref = reference();
    {
        SCOPED_TRACE("hard links");
        WorkFolder w;
        copy_example_with({});
        write_file(MODEL, {"older model"});
        write_file(FACTORS, {"older factors"});
        fs::create_hard_link(MODEL, "model.2");
        fs::create_hard_link(FACTORS, "factors.2");
        EXPECT_EQ(run_forward(), 0);
        EXPECT_EQ(bytes_of(MODEL), ref.first);
        EXPECT_EQ(bytes_of("model.2"), ref.first);
        EXPECT_EQ(bytes_of(FACTORS), ref.second);
        EXPECT_EQ(bytes_of("factors.2"), ref.second);
        EXPECT_EQ(working_files_left(), std::vector<std::string>{});
    }
    if (::geteuid() == 0) {
        SCOPED_TRACE("root over another user's files");
        WorkFolder w;
        copy_example_with({});
        write_file(MODEL, {"older model"});
        write_file(FACTORS, {"older factors"});
        ASSERT_EQ(::chown(MODEL.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chown(FACTORS.c_str(), 65534, 65534), 0);
        ::chmod(MODEL.c_str(), 0640);
        ::chmod(FACTORS.c_str(), 0600);
        EXPECT_EQ(run_forward(), 0);
        EXPECT_EQ(bytes_of(MODEL), ref.first);
        EXPECT_EQ(bytes_of(FACTORS), ref.second);
        for (const auto& [name, mode] : {std::pair{MODEL, 0640u}, std::pair{FACTORS, 0600u}}) {
            const struct stat s = info_of(name);
            EXPECT_EQ(s.st_uid, 65534u) << name;
            EXPECT_EQ(s.st_gid, 65534u) << name;
            EXPECT_EQ(s.st_mode & 07777, mode) << name;
        }
    }
    if (can_run_as_nobody()) {
        SCOPED_TRACE("another user's model in a shared folder");
        WorkFolder w;
        copy_example_with({});
        write_file(MODEL, {"older model"});
        ::chmod(MODEL.c_str(), 0666);
        ::chmod(".", 01777);
        EXPECT_EQ(run_forward(NOBODY), 0);
        EXPECT_EQ(bytes_of(MODEL), ref.first);
        EXPECT_EQ(info_of(MODEL).st_uid, 0u);
        EXPECT_EQ(bytes_of(FACTORS), ref.second);
        EXPECT_EQ(working_files_left(), std::vector<std::string>{});
    }
    if (::geteuid() == 0 && std::system("/usr/bin/unshare -m /bin/true 2>/dev/null") == 0) {
        SCOPED_TRACE("files mounted on their names");
        WorkFolder w;
        copy_example_with({});
        fs::create_directory("store");
        for (const std::string& name : {MODEL, FACTORS}) {
            write_file("store/" + name, {"older"});
            write_file(name, {"under the mount"});
        }
        const std::string mount = "mount --bind store/" + MODEL + " " + MODEL + " && mount --bind store/" + FACTORS +
                                  " " + FACTORS + " && exec \"$@\"";
        EXPECT_EQ(run_forward({"/usr/bin/unshare", "-m", "/bin/sh", "-c", mount, "sh"}), 0)
            << ::testing::PrintToString(read_file("console.txt"));
        EXPECT_EQ(bytes_of("store/" + MODEL), ref.first);
        EXPECT_EQ(bytes_of("store/" + FACTORS), ref.second);
        EXPECT_EQ(working_files_left(), std::vector<std::string>{});
    }
}

// The rename that publishes the model, or the one that then publishes its factors, fails (a disk
// error, a full file system, a name in use). The file stays as it was, the whole new one stays
// in its working file, which the message names, and the run ends with status 1; beside the
// model there are its own factors or none (the older factors were emptied before the model was
// published). The next run replaces the working file and publishes both.
TEST(KalvorPublishedFiles, FailedPublishKeepsTheOlderFileAndTheNewOne) {
    const auto strace = tem_test::find_on_path("strace");
    if (!strace) GTEST_SKIP() << "strace is not installed";
    const auto& ref = reference();
    struct Case {
        int rename;  // the run's renames: the model's, then its factors'
        const char* error;
    };
    const Case cases[] = {{1, "EIO"}, {1, "ENOSPC"}, {1, "EBUSY"}, {2, "EIO"}, {2, "EROFS"}};
    for (const Case& c : cases) {
        const bool model = c.rename == 1;
        const std::string& kept = model ? MODEL : FACTORS;
        SCOPED_TRACE(kept + ": " + c.error);
        WorkFolder w;
        copy_example_with({});
        write_file(MODEL, {"older model"});
        write_file(FACTORS, {"older factors"});
        const tem_test::ChildEnd end =
            tem_test::run_injected_at(*strace, "kalvor", {"forward.ctl"}, fs::current_path(), "rename", c.rename,
                                      std::string("error=") + c.error, fs::current_path() / "console.txt",
                                      {"OMP_NUM_THREADS=1"});
        EXPECT_TRUE(end.exited && end.status == 1) << end.text();
        EXPECT_EQ(bytes_of(MODEL), model ? "older model\n" : ref.first);
        EXPECT_EQ(bytes_of(FACTORS), "");
        EXPECT_EQ(bytes_of(kept + ".TMP"), model ? ref.first : ref.second);
        EXPECT_EQ(working_files_left(), std::vector<std::string>{kept + ".TMP"});
        const Lines console = read_file("console.txt");
        const Lines message = model ? Lines{" **** Error writing output model file: " + MODEL,
                                            "      The new file is kept whole in " + MODEL + ".TMP",
                                            " **** STOP called from subr. WRITE_MOD ****"}
                                    : Lines{" **** Error writing " + FACTORS,
                                            "      The new file is kept whole in " + FACTORS + ".TMP",
                                            " **** STOP called from subr. WRITE_MOD ****"};
        EXPECT_NE(std::search(console.begin(), console.end(), message.begin(), message.end()), console.end())
            << ::testing::PrintToString(console);

        EXPECT_EQ(run_forward(), 0);
        EXPECT_EQ(bytes_of(MODEL), ref.first);
        EXPECT_EQ(bytes_of(FACTORS), ref.second);
        EXPECT_EQ(working_files_left(), std::vector<std::string>{});
    }
}

// A working file that cannot be created stops the run with the message that names that file,
// not the file it stands in for.
TEST(KalvorPublishedFiles, OpenThatFailsNamesTheWorkingFile) {
    const auto strace = tem_test::find_on_path("strace");
    if (!strace) GTEST_SKIP() << "strace is not installed";
    WorkFolder w;
    copy_example_with({});
    const tem_test::ChildEnd end = tem_test::run_with_open_refused(
        *strace, "kalvor", {"forward.ctl"}, fs::current_path(), FACTORS + ".TMP", fs::current_path() / "console.txt", {});
    EXPECT_TRUE(end.exited && end.status == 1) << end.text();
    const Lines console = read_file("console.txt");
    const Lines message = {" **** Error opening output file: STOP called ****", " file = \"" + FACTORS + ".TMP\""};
    EXPECT_NE(std::search(console.begin(), console.end(), message.begin(), message.end()), console.end())
        << ::testing::PrintToString(console);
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
        EXPECT_EQ(tem_test::replace_all(bytes_of(model + ".DMF"), model, MODEL), ref.second);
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
