// The moment data file of the built pelgrin is published whole: written under
// "<base>_MOM.XYZ.TMP", closed and put on disk, and renamed once complete. Whatever stands at
// that working name is replaced, never written through (a link there to the TEM file is no
// output over the input); a file with another hard link is written in place; a rename that
// fails keeps the older file and the whole new one; a close or sync that fails, the older file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "../../support/synced_publishes.hpp"
#include "../../support/syscall_kills.hpp"
#include "end_to_end_support.hpp"

namespace pelgrin_driver_test {
namespace {

const fs::path EXAMPLE = fs::path(TEM_TEST_DATA_DIR) / ".." / "examples" / "pelgrin" / "line10.tem";
const std::vector<std::string> ARGS = {"line10.tem", "PCERR:5", "SDMIN:0.01", "LSPAC:200"};
const std::string OUTPUT = "line10_MOM.XYZ", WORKING = "line10_MOM.XYZ.TMP";

using tem_test::bytes_of;

std::string reference() {
    WorkFolder dir("published_ref");
    fs::copy(EXAMPLE, dir.path() / "line10.tem");
    EXPECT_EQ(run_pelgrin(dir.path(), ARGS).status, 0);
    return bytes_of(dir.path() / OUTPUT);
}

TEST(PelgrinPublishedOutput, WhateverStandsAtTheWorkingNameIsReplaced) {
    const std::string ref = reference();
    ASSERT_FALSE(ref.empty());
    struct Kind {
        const char* what;
        std::function<void()> plant;  // in the run's folder
        bool folder = false;
    };
    const Kind kinds[] = {
        {"a link to another file", [] { fs::create_symlink("other.txt", WORKING); }},
        {"a link to the TEM file", [] { fs::create_symlink("line10.tem", WORKING); }},
        {"a hard link of another file", [] { fs::create_hard_link("other.txt", WORKING); }},
        {"a FIFO", [] { ASSERT_EQ(::mkfifo(WORKING.c_str(), 0644), 0); }},
        {"a folder", [] { fs::create_directory(WORKING); }, true},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.what);
        WorkFolder dir("published");
        fs::copy(EXAMPLE, "line10.tem");
        write_file("other.txt", {"a file of the user"});
        ::chmod("other.txt", 0640);
        k.plant();
        const ProgramRun r = run_pelgrin(dir.path(), ARGS);
        EXPECT_EQ(bytes_of("other.txt"), "a file of the user\n");
        struct stat other {};
        ASSERT_EQ(::stat("other.txt", &other), 0);
        EXPECT_EQ(other.st_mode & 07777, 0640u);
        if (k.folder) {
            EXPECT_EQ(r.status, 1);
            EXPECT_TRUE(std::find(r.console.begin(), r.console.end(),
                                  "       Working file: " + (dir.path() / WORKING).string() + " (a folder stands at that name)") !=
                        r.console.end())
                << ::testing::PrintToString(r.console);
            EXPECT_FALSE(fs::exists("temp2.tem"));  // stopped before its first working file
            EXPECT_FALSE(fs::exists(OUTPUT));
            continue;
        }
        EXPECT_EQ(r.status, 0) << ::testing::PrintToString(r.console);
        EXPECT_EQ(bytes_of("line10.tem"), bytes_of(EXAMPLE));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(OUTPUT)));
        EXPECT_EQ(bytes_of(OUTPUT), ref);
        EXPECT_FALSE(fs::exists(fs::symlink_status(WORKING)));
    }
    // Another hard link of the moment data file sees the new file too.
    WorkFolder dir("published_linked");
    fs::copy(EXAMPLE, "line10.tem");
    write_file(OUTPUT, {"older moments"});
    fs::create_hard_link(OUTPUT, "moments.2");
    EXPECT_EQ(run_pelgrin(dir.path(), ARGS).status, 0);
    EXPECT_EQ(bytes_of(OUTPUT), ref);
    EXPECT_EQ(bytes_of("moments.2"), ref);
    EXPECT_FALSE(fs::exists(fs::symlink_status(WORKING)));
}

// The rename that publishes the moment data file fails (a disk error, a full or read-only file
// system, a name in use): the older file stays byte for byte, the whole new file stays in its
// working file, which the message names, and the run ends with status 1. The next run replaces
// the working file and publishes.
TEST(PelgrinPublishedOutput, FailedPublishKeepsTheOlderFileAndTheNewOne) {
    const auto strace = tem_test::find_on_path("strace");
    if (!strace) GTEST_SKIP() << "strace is not installed";
    const std::string ref = reference();
    for (const char* err : {"EIO", "ENOSPC", "EDQUOT", "EROFS", "EBUSY"}) {
        SCOPED_TRACE(err);
        WorkFolder dir("publish_fails");
        fs::copy(EXAMPLE, "line10.tem");
        write_file(OUTPUT, {"older moments"});
        const fs::path log = dir.path() / "console.txt";
        const tem_test::ChildEnd end = tem_test::run_injected_at(*strace, "pelgrin", ARGS, dir.path(), "rename", 1,
                                                                 std::string("error=") + err, log, {});
        EXPECT_TRUE(end.exited && end.status == 1) << end.text();
        EXPECT_EQ(bytes_of(OUTPUT), "older moments\n");
        EXPECT_EQ(bytes_of(WORKING), ref);
        const std::string console = bytes_of(log);
        EXPECT_NE(console.find(" Error writing " + (dir.path() / OUTPUT).string() + "\n The new file is kept whole in " +
                               (dir.path() / WORKING).string() + "\n Leaving now...\n"),
                  std::string::npos)
            << console;

        EXPECT_EQ(run_pelgrin(dir.path(), ARGS).status, 0);
        EXPECT_EQ(bytes_of(OUTPUT), ref);
        EXPECT_FALSE(fs::exists(fs::symlink_status(WORKING)));
    }
}

// The close or the sync of the working file fails (a disk error, a full file system or quota,
// as network file systems report at the close): the older file stays byte for byte, no working
// file is left, and the run ends with status 1. The moment data file is closed and on disk
// before the rename that publishes it.
TEST(PelgrinPublishedOutput, ResultIsOnDiskBeforeItIsPublished) {
    const auto strace = tem_test::find_on_path("strace");
    if (!strace) GTEST_SKIP() << "strace is not installed";
    {
        WorkFolder dir("publish_synced");
        fs::copy(EXAMPLE, "line10.tem");
        EXPECT_EQ(tem_test::expect_results_on_disk_before_publishing(*strace, "pelgrin", ARGS, dir.path()),
                  std::vector<std::string>{WORKING});
    }
    const std::pair<const char*, const char*> cases[] = {{"close", "EIO"}, {"close", "EDQUOT"}, {"fsync", "EIO"}};
    for (const auto& [call, err] : cases) {
        SCOPED_TRACE(std::string(call) + " " + err);
        WorkFolder dir("publish_sync_fails");
        fs::copy(EXAMPLE, "line10.tem");
        write_file(OUTPUT, {"older moments"});
        const fs::path log = dir.path() / "console.txt";
        const tem_test::ChildEnd end =
            tem_test::run_injected_on_path(*strace, "pelgrin", ARGS, dir.path(), (dir.path() / WORKING).string(), call,
                                           std::string("error=") + err + ":when=1+", log, {});
        EXPECT_TRUE(end.exited && end.status == 1) << end.text();
        EXPECT_EQ(bytes_of(OUTPUT), "older moments\n");
        EXPECT_FALSE(fs::exists(fs::symlink_status(WORKING)));
        const std::string console = bytes_of(log);
        EXPECT_NE(console.find(" Error writing " + (dir.path() / OUTPUT).string() + "\n Leaving now...\n"),
                  std::string::npos)
            << console;
    }
}

// A working file that cannot be created stops the run with a message that names that file.
TEST(PelgrinPublishedOutput, OpenThatFailsNamesTheWorkingFile) {
    const auto strace = tem_test::find_on_path("strace");
    if (!strace) GTEST_SKIP() << "strace is not installed";
    WorkFolder dir("publish_open_fails");
    fs::copy(EXAMPLE, "line10.tem");
    const fs::path working = dir.path() / WORKING, log = dir.path() / "console.txt";
    const tem_test::ChildEnd end =
        tem_test::run_with_open_refused(*strace, "pelgrin", ARGS, dir.path(), working.string(), log, {});
    EXPECT_TRUE(end.exited && end.status == 1) << end.text();
    const std::string console = bytes_of(log);
    EXPECT_NE(console.find(" Output file cannot be opened for writing\n File: " + working.string() + "\n"),
              std::string::npos)
        << console;
    EXPECT_FALSE(fs::exists(OUTPUT));
}

}  // namespace
}  // namespace pelgrin_driver_test
