// The example forward run, and an inversion with later saves, of the built kalvor over the files
// and folders users have: whatever stands at a working name (a link, a hard link, a FIFO, a
// folder) is never written through nor taken for another output, an output shared with other
// names, owned by another user or mounted on its name is written as an in-place write left it,
// a name without room for its factor file's working name is refused, a working file over an
// older output is private until it has that output's permissions, every result is closed and on
// disk before it is published, and a publish, close or sync that fails loses neither the older
// pair nor the new model.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../../support/created_files.hpp"
#include "../../support/synced_publishes.hpp"
#include "../../support/syscall_kills.hpp"
#include "driver_support.hpp"
#include "example_edits.hpp"

namespace kalvor_driver_test {
namespace {

const std::string MODEL = "forward_out.mod", FACTORS = "forward_out.mod.DMF";

using tem_test::bytes_of;
using tem_test::NOBODY;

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

// The last lines of the console a run left in console.txt hold lines, in order.
void expect_console_holds(const Lines& lines) {
    const Lines console = read_file("console.txt");
    EXPECT_NE(std::search(console.begin(), console.end(), lines.begin(), lines.end()), console.end())
        << ::testing::PrintToString(console);
}

// An inversion with later saves over the model of a forward run, in the current folder:
// older.ctl, the example's forward run into c.mod; invert.ctl, three iterations of blockB.mod
// (the example's block at 1000.5 mS/m, just above SMIN, so with hybrid cells and factors) into
// c.mod. Its saves publish c.mod and c.mod.DMF, then set the first save's factors aside before
// each later model is published: renames 1 and 2 publish the first save, rename 3 sets its
// factors aside, rename 4 publishes the second model.
const std::string INVERTED = "c.mod";
void prepare_inversion() {
    copy_example_and_models(fs::current_path());
    write_file("older.ctl", example_control("4", "conductor.mod", 0, INVERTED));
    write_file("invert.ctl", example_control("4", "blockB.mod", 3, INVERTED));
    ASSERT_EQ(tem_test::run_logged({kalvor_exe(), "older.ctl"}, fs::current_path(), "older.txt", {}).status, 0);
}
int run_inversion() {
    return tem_test::run_logged({"/usr/bin/timeout", "120", kalvor_exe(), "invert.ctl"}, fs::current_path(),
                                fs::current_path() / "console.txt", {"OMP_NUM_THREADS=1"})
        .status;
}

// The files of the inversion in the current folder that the checks compare.
struct InversionFiles {
    std::string model, factors, working;
    static InversionFiles here() {
        return {bytes_of(INVERTED), bytes_of(INVERTED + ".DMF"), bytes_of(INVERTED + ".TMP")};
    }
};

// What the inversion leaves when it is killed at its third rename (its pair as the first save
// published it, the second model whole in its working file), and what it leaves uninterrupted.
const std::pair<InversionFiles, InversionFiles>& inversion_reference() {
    static const std::pair<InversionFiles, InversionFiles> ref = [] {
        std::pair<InversionFiles, InversionFiles> r;
        const auto strace = tem_test::find_on_path("strace");
        if (!strace) return r;
        WorkFolder w;
        prepare_inversion();
        const tem_test::ChildEnd end = tem_test::run_killed_at(*strace, "kalvor", {"invert.ctl"}, fs::current_path(),
                                                               "rename", 3, "console.txt", {"OMP_NUM_THREADS=1"});
        EXPECT_TRUE(end.killed()) << end.text();
        r.first = InversionFiles::here();
        EXPECT_EQ(run_inversion(), 0);
        r.second = InversionFiles::here();
        return r;
    }();
    return ref;
}

// A run as another user: setpriv works here (the suite runs as root).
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
        expect_console_holds({model ? " **** Error writing output model file: " + MODEL : " **** Error writing " + FACTORS,
                              "      The new file is kept whole in " + kept + ".TMP",
                              " **** STOP called from subr. WRITE_MOD ****"});

        EXPECT_EQ(run_forward(), 0);
        EXPECT_EQ(bytes_of(MODEL), ref.first);
        EXPECT_EQ(bytes_of(FACTORS), ref.second);
        EXPECT_EQ(working_files_left(), std::vector<std::string>{});
    }
}

// A factor file with another hard link is filled in place, by a copy of its working file once
// its model is published. A write of that copy that fails (a full file system) leaves the new
// model published and the factor file, under both its names, with no factor record; the factors
// stay whole in their working file, which the message names. The next run fills it.
TEST(KalvorPublishedFiles, FailedCopyIntoALinkedFactorFileKeepsTheFactorsWhole) {
    const auto strace = tem_test::find_on_path("strace");
    if (!strace) GTEST_SKIP() << "strace is not installed";
    const auto& ref = reference();
    WorkFolder w;
    copy_example_with({});
    write_file(MODEL, {"older model"});
    write_file(FACTORS, {"older factors"});
    fs::create_hard_link(FACTORS, "factors.2");
    const tem_test::ChildEnd end = tem_test::run_injected_on_path(
        *strace, "kalvor", {"forward.ctl"}, fs::current_path(), (fs::current_path() / FACTORS).string(), "write",
        "error=ENOSPC:when=1+", fs::current_path() / "console.txt", {"OMP_NUM_THREADS=1"});
    EXPECT_TRUE(end.exited && end.status == 1) << end.text();
    EXPECT_EQ(bytes_of(MODEL), ref.first);
    EXPECT_EQ(bytes_of(FACTORS), "");
    EXPECT_EQ(bytes_of("factors.2"), "");
    EXPECT_EQ(bytes_of(FACTORS + ".TMP"), ref.second);
    EXPECT_EQ(working_files_left(), std::vector<std::string>{FACTORS + ".TMP"});
    expect_console_holds({" **** Error writing " + FACTORS, "      The new file is kept whole in " + FACTORS + ".TMP",
                          " **** STOP called from subr. WRITE_MOD ****"});

    EXPECT_EQ(run_forward(), 0);
    EXPECT_EQ(bytes_of(FACTORS), ref.second);
    EXPECT_EQ(bytes_of("factors.2"), ref.second);
    EXPECT_EQ(working_files_left(), std::vector<std::string>{});
}

// A later save of an inversion fails: the rename that sets the first save's factors aside
// (rename 3), or the rename of the second model over the first (rename 4). Either way the pair
// on disk stays the first save's model with its own factors (set aside, they go back), the
// second model stays whole in its working file, which the message names, and the run ends with
// status 1; the next run replaces that file and ends as an uninterrupted one.
TEST(KalvorPublishedFiles, FailedLaterSaveKeepsTheOlderPairAndTheNewModel) {
    const auto strace = tem_test::find_on_path("strace");
    if (!strace) GTEST_SKIP() << "strace is not installed";
    const auto& [killed, whole] = inversion_reference();
    ASSERT_FALSE(killed.working.empty());
    ASSERT_FALSE(killed.factors.empty());
    struct Case {
        int rename;
        const char* error;
        const char* firstLine;
    };
    const Case cases[] = {
        {3, "EIO", " **** Error setting aside the factor file of the older model: c.mod.DMF"},
        {3, "EBUSY", " **** Error setting aside the factor file of the older model: c.mod.DMF"},
        {4, "EIO", " **** Error writing output model file: c.mod"},
        {4, "ENOSPC", " **** Error writing output model file: c.mod"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("rename " + std::to_string(c.rename) + ": " + c.error);
        WorkFolder w;
        prepare_inversion();
        const tem_test::ChildEnd end =
            tem_test::run_injected_at(*strace, "kalvor", {"invert.ctl"}, fs::current_path(), "rename", c.rename,
                                      std::string("error=") + c.error, fs::current_path() / "console.txt",
                                      {"OMP_NUM_THREADS=1"});
        EXPECT_TRUE(end.exited && end.status == 1) << end.text();
        const InversionFiles left = InversionFiles::here();
        EXPECT_EQ(left.model, killed.model);
        EXPECT_EQ(left.factors, killed.factors);
        EXPECT_EQ(left.working, killed.working);
        EXPECT_EQ(working_files_left(), std::vector<std::string>{INVERTED + ".TMP"});
        expect_console_holds({c.firstLine, "      The new file is kept whole in c.mod.TMP",
                              " **** STOP called from subr. WRITE_MOD ****"});

        EXPECT_EQ(run_inversion(), 0);
        const InversionFiles next = InversionFiles::here();
        EXPECT_EQ(next.model, whole.model);
        EXPECT_EQ(next.factors, whole.factors);
        EXPECT_EQ(working_files_left(), std::vector<std::string>{});
    }
}

// The close or the sync of a working file fails (a disk error, a full file system or quota, as
// network file systems report at the close), and the run ends with status 1 and no working file
// left. A failed model file is not published: the older model stands (its factor file emptied,
// as in every stop of a run that wrote factors). A failed factor file keeps the save's new model:
// it is published with no factor record beside it, at the forward run's save as at the last save
// of an inversion (its final model). The next run publishes both.
TEST(KalvorPublishedFiles, FailedCloseOrSyncKeepsTheNewModel) {
    const auto strace = tem_test::find_on_path("strace");
    if (!strace) GTEST_SKIP() << "strace is not installed";
    const auto& ref = reference();
    const auto& whole = inversion_reference().second;
    ASSERT_FALSE(whole.model.empty());
    struct Case {
        bool inversion;  // the inversion, whose second factor file is that of its last save
        const std::string& file;
        const char* call;
        const char* error;  // the calls on the file's working file that fail from the first one on
    };
    const Case cases[] = {{false, FACTORS, "close", "EIO:when=1+"},   {false, FACTORS, "close", "ENOSPC:when=1+"},
                          {false, FACTORS, "close", "EDQUOT:when=1+"}, {false, FACTORS, "fsync", "EIO:when=1+"},
                          {false, MODEL, "close", "EIO:when=1+"},      {false, MODEL, "fsync", "ENOSPC:when=1+"},
                          {true, INVERTED + ".DMF", "fsync", "EIO:when=2+"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + ".TMP: " + c.call + " " + c.error);
        WorkFolder w;
        std::string control = "forward.ctl";
        if (c.inversion) {
            prepare_inversion();
            control = "invert.ctl";
        } else {
            copy_example_with({});
            write_file(MODEL, {"older model"});
            write_file(FACTORS, {"older factors"});
        }
        const std::string model = c.inversion ? INVERTED : MODEL;
        // The first close of the factor file's working file is that of a file the run makes anew
        // at its first record.
        const tem_test::ChildEnd end = tem_test::run_injected_on_path(
            *strace, "kalvor", {control}, fs::current_path(), (fs::current_path() / (c.file + ".TMP")).string(),
            c.call, std::string("error=") + c.error, fs::current_path() / "console.txt", {"OMP_NUM_THREADS=1"});
        EXPECT_TRUE(end.exited && end.status == 1) << end.text();
        const bool modelFailed = c.file == MODEL;
        EXPECT_EQ(bytes_of(model), modelFailed ? "older model\n" : c.inversion ? whole.model : ref.first);
        EXPECT_EQ(bytes_of(model + ".DMF"), "");
        EXPECT_EQ(working_files_left(), std::vector<std::string>{});
        expect_console_holds(modelFailed ? Lines{" **** Error writing output model file: " + MODEL,
                                                 " **** STOP called from subr. WRITE_MOD ****"}
                                         : Lines{" **** Error writing " + model + ".DMF",
                                                 "      The new model is published with no factors beside it: " + model,
                                                 " **** STOP called from subr. WRITE_MOD ****"});

        if (c.inversion) {
            EXPECT_EQ(run_inversion(), 0);
            EXPECT_EQ(bytes_of(INVERTED), whole.model);
            EXPECT_EQ(bytes_of(INVERTED + ".DMF"), whole.factors);
            continue;
        }
        EXPECT_EQ(run_forward(), 0);
        EXPECT_EQ(bytes_of(MODEL), ref.first);
        EXPECT_EQ(bytes_of(FACTORS), ref.second);
    }
}

// Every save of the model and of its factors, the forward run's and an inversion's later ones,
// is written out, put on disk and closed before the rename that publishes it.
TEST(KalvorPublishedFiles, ResultsAreOnDiskBeforeTheyArePublished) {
    const auto strace = tem_test::find_on_path("strace");
    if (!strace) GTEST_SKIP() << "strace is not installed";
    {
        WorkFolder w;
        copy_example_with({});
        const auto renamed = tem_test::expect_results_on_disk_before_publishing(*strace, "kalvor", {"forward.ctl"}, w.path());
        EXPECT_EQ(renamed, (std::vector<std::string>{MODEL + ".TMP", FACTORS + ".TMP"}));
    }
    WorkFolder w;
    prepare_inversion();
    const auto renamed = tem_test::expect_results_on_disk_before_publishing(*strace, "kalvor", {"invert.ctl"}, w.path());
    EXPECT_GE(std::count(renamed.begin(), renamed.end(), INVERTED + ".TMP"), 3);
    EXPECT_GE(std::count(renamed.begin(), renamed.end(), INVERTED + ".DMF.TMP"), 2);
}

// A working file that cannot be created stops the run with the message that names that file,
// not the file it stands in for: the factor file's at its open, the model's at its first save.
TEST(KalvorPublishedFiles, OpenThatFailsNamesTheWorkingFile) {
    const auto strace = tem_test::find_on_path("strace");
    if (!strace) GTEST_SKIP() << "strace is not installed";
    const std::pair<std::string, Lines> cases[] = {
        {FACTORS + ".TMP", {" **** Error opening output file: STOP called ****", " file = \"" + FACTORS + ".TMP\""}},
        {MODEL + ".TMP", {" **** Error writing output model file: " + MODEL + ".TMP"}},
    };
    for (const auto& [working, message] : cases) {
        SCOPED_TRACE(working);
        WorkFolder w;
        copy_example_with({});
        const tem_test::ChildEnd end = tem_test::run_with_open_refused(
            *strace, "kalvor", {"forward.ctl"}, fs::current_path(), working, fs::current_path() / "console.txt", {});
        EXPECT_TRUE(end.exited && end.status == 1) << end.text();
        expect_console_holds(message);
        EXPECT_FALSE(fs::exists(MODEL));
    }
}

// A link at a working name is removed before the working file is made there, so it is never a
// second output: links of both working names to one file or to /dev/null, and a working name's
// link to the other output, leave the run to end as with nothing there, the files they lead to
// untouched. An output's link to a working name is still a second output.
TEST(KalvorPublishedFiles, LinksAtWorkingNamesAreNoSecondOutput) {
    const auto& ref = reference();
    const std::vector<std::vector<std::pair<std::string, std::string>>> cases = {
        {{MODEL + ".TMP", "shared.txt"}, {FACTORS + ".TMP", "shared.txt"}},
        {{MODEL + ".TMP", "/dev/null"}, {FACTORS + ".TMP", "/dev/null"}},
        {{MODEL + ".TMP", FACTORS}},
        {{FACTORS + ".TMP", MODEL}},
    };
    for (const auto& links : cases) {
        SCOPED_TRACE(::testing::PrintToString(links));
        WorkFolder w;
        copy_example_with({});
        write_file("shared.txt", {"a file of the user"});
        for (const auto& [name, to] : links) fs::create_symlink(to, name);
        EXPECT_EQ(run_forward(), 0) << ::testing::PrintToString(tail(read_file("console.txt"), 6));
        EXPECT_EQ(bytes_of(MODEL), ref.first);
        EXPECT_EQ(bytes_of(FACTORS), ref.second);
        EXPECT_EQ(bytes_of("shared.txt"), "a file of the user\n");
        EXPECT_TRUE(S_ISCHR(info_of("/dev/null").st_mode));
        EXPECT_EQ(working_files_left(), std::vector<std::string>{});
    }
    WorkFolder w;
    copy_example_with({});
    fs::create_symlink(MODEL + ".TMP", FACTORS);
    EXPECT_EQ(run_forward(), 1);
    expect_console_holds({" **** Output file would overwrite another output file: " + FACTORS,
                          "      other output file: " + MODEL + ".TMP (the working file of " + MODEL + ")"});
}

// An output model that is the user's own link into a folder that is not there (a disk not
// mounted today) or that the user may not write stops the run at its start, before any
// calculation, naming the model: it is written in place, and the folder that would take it is
// the one the link leads into.
TEST(KalvorPublishedFiles, ModelLinkIntoAFolderThatTakesNoFileStopsAtTheStart) {
    struct Case {
        const char* what;
        const char* folder;
        bool readOnly;
    };
    const Case cases[] = {{"a folder that is not there", "unmounted", false},
                          {"a folder the user may not write", "readonly", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.readOnly && !can_run_as_nobody()) continue;
        WorkFolder w;
        copy_example_with({});
        if (c.readOnly) {
            fs::create_directory(c.folder);
            ::chmod(c.folder, 0555);
            ::chmod(".", 0777);
        }
        fs::create_symlink(std::string(c.folder) + "/out.mod", MODEL);
        EXPECT_EQ(run_forward(c.readOnly ? NOBODY : std::vector<std::string>{}), 1);
        expect_console_holds({" **** Error opening output file: STOP called ****", " file = \"" + MODEL + "\""});
        EXPECT_FALSE(contains(read_file("console.txt"), "   ****** Forward model calculation complete ******"));
        EXPECT_FALSE(fs::exists(std::string(c.folder) + "/out.mod"));
    }
}

// An output model named with 248 bytes or more leaves its factor file "<model>.DMF" no room for
// a working name: written in place, the factor file would keep the first calculation's factors
// while later models are published by renames. The run is refused before it writes anything
// but its start log.
// 247 bytes still run as a short name does (the factor file's first record names the model,
// which is compared as the example's name).
TEST(KalvorWorkingNames, ModelNameWithoutRoomForItsFactorsWorkingNameIsRefused) {
    const auto& ref = reference();
    ASSERT_FALSE(ref.first.empty());
    for (const std::size_t length : {247u, 248u, 249u, 250u, 251u, 252u}) {
        SCOPED_TRACE("output model name of " + std::to_string(length) + " bytes");
        WorkFolder w;
        const std::string model = "forward_out" + std::string(length - MODEL.size(), 'y') + ".mod";
        ASSERT_EQ(model.size(), length);
        copy_example_with({{"forward.ctl", MODEL, model}});
        if (length == 247) {
            EXPECT_EQ(run_forward(), 0) << ::testing::PrintToString(tail(read_file("console.txt"), 8));
            EXPECT_EQ(bytes_of(model), ref.first);
            EXPECT_EQ(tem_test::replace_all(bytes_of(model + ".DMF"), model, MODEL), ref.second);
            EXPECT_EQ(working_files_left(), std::vector<std::string>{});
            continue;
        }
        const auto before = tem_test::snapshot(fs::current_path());
        EXPECT_EQ(run_forward(), 1);
        expect_console_holds(
            {" **** Output model file name is too long for the files written beside it: " + model,
             "      the working file of its factor file cannot exist: " + model + ".DMF.TMP", " **** STOP called ****"});
        // The start log, which holds the message, is the only file the run leaves.
        auto after = tem_test::snapshot(fs::current_path());
        EXPECT_EQ(after.erase("TOVO.LOG"), 1u);
        EXPECT_EQ(after, before);
    }
}

// Over an older model and factor file with mode 0640 both working files are created asking for
// 0600 (never 0666 less the umask, which another user could open before the mode is set), and
// the published outputs have the older files' 0640.
TEST(KalvorWorkingNames, WorkingFilesOverOlderOutputsAreCreatedPrivate) {
    const auto strace = tem_test::find_on_path("strace");
    if (!strace) GTEST_SKIP() << "strace is not installed";
    const auto& ref = reference();
    WorkFolder w;
    copy_example_with({});
    write_file(MODEL, {"older model"});
    write_file(FACTORS, {"older factors"});
    ASSERT_NO_FATAL_FAILURE(
        tem_test::expect_private_working_files(*strace, "kalvor", {"forward.ctl"}, w.path(), {MODEL, FACTORS}));
    EXPECT_EQ(bytes_of(MODEL), ref.first);
    EXPECT_EQ(bytes_of(FACTORS), ref.second);
    EXPECT_EQ(working_files_left(), std::vector<std::string>{});
}

}  // namespace
}  // namespace kalvor_driver_test
