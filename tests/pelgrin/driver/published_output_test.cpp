// The moment data file of the built pelgrin is published whole: written under
// "<base>_MOM.XYZ.TMP" and renamed once complete. Whatever stands at that working name is
// replaced, never written through; a file with another hard link is written in place.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "end_to_end_support.hpp"

namespace pelgrin_driver_test {
namespace {

const fs::path EXAMPLE = fs::path(TEM_TEST_DATA_DIR) / ".." / "examples" / "pelgrin" / "line10.tem";
const std::vector<std::string> ARGS = {"line10.tem", "PCERR:5", "SDMIN:0.01", "LSPAC:200"};
const std::string OUTPUT = "line10_MOM.XYZ", WORKING = "line10_MOM.XYZ.TMP";

std::string bytes_of(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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
        EXPECT_EQ(r.status, 0);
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

}  // namespace
}  // namespace pelgrin_driver_test
