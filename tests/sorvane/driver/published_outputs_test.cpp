// The results of the built sorvane are published whole: written under "<file>.TMP", closed and
// put on disk, and renamed once the run's results are complete. Whatever stands at a working
// name is replaced, never written through; a stop leaves the older results and no working file;
// a rename that fails keeps the older file and the whole new one; a sync that fails, the older.
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>

#include "../../support/synced_publishes.hpp"
#include "../../support/syscall_kills.hpp"
#include "../support/sorvane_support.hpp"

using namespace sorvane_test;

namespace {

const fs::path EXAMPLE = fs::path(TEM_TEST_DATA_DIR) / ".." / "examples" / "sorvane";

// The moment data file and the parameter file of a viewer launch on the example, uninterrupted.
std::pair<std::string, std::string> reference() {
    TempFolder dir("published_ref");
    fs::copy(EXAMPLE, dir.path(), fs::copy_options::recursive);
    EXPECT_EQ(run_sorvane(dir.path(), {"tarsel", "survey.par"}).status, 0);
    return {read_bytes(dir.path() / "survey_MOM.XYZ"), read_bytes(dir.path() / "survey_MOM.PAR")};
}

}  // namespace

// Whatever stands at the working name of the moment data file or of the parameter file: the
// other file it is keeps its bytes and permissions, the run ends with its results as an
// uninterrupted run writes them, and no working file stays. A folder there stops the run
// before anything is written, naming the working file.
TEST(SorvanePublishedOutputs, WhateverStandsAtAWorkingNameIsReplaced) {
    const auto ref = reference();
    ASSERT_FALSE(ref.first.empty());
    struct Kind {
        const char* what;
        std::function<void(const fs::path&)> plant;
        bool folder = false;
    };
    const Kind kinds[] = {
        {"a link to another file", [](const fs::path& w) { fs::create_symlink("other.txt", w); }},
        {"a hard link of another file",
         [](const fs::path& w) { fs::create_hard_link(w.parent_path() / "other.txt", w); }},
        {"a FIFO", [](const fs::path& w) { ASSERT_EQ(::mkfifo(w.c_str(), 0644), 0); }},
        {"a folder", [](const fs::path& w) { fs::create_directory(w); }, true},
    };
    for (const std::string working : {"survey_MOM.XYZ.TMP", "survey_MOM.PAR.TMP"}) {
        for (const Kind& k : kinds) {
            SCOPED_TRACE(working + ": " + k.what);
            TempFolder dir("published");
            fs::copy(EXAMPLE, dir.path(), fs::copy_options::recursive);
            write_file(dir.path() / "other.txt", {"a file of the user"});
            ::chmod((dir / "other.txt").c_str(), 0640);
            k.plant(dir.path() / working);
            const auto r = run_sorvane(dir.path(), {"tarsel", "survey.par"});
            EXPECT_EQ(read_file(dir.path() / "other.txt"), Lines{"a file of the user"});
            struct stat other {};
            ASSERT_EQ(::stat((dir / "other.txt").c_str(), &other), 0);
            EXPECT_EQ(other.st_mode & 07777, 0640u);
            if (k.folder) {
                EXPECT_EQ(r.status, 1);
                EXPECT_TRUE(contains(r.console, " That file is the working file of " +
                                                    working.substr(0, working.size() - 4) +
                                                    ": a folder stands at that name"));
                EXPECT_FALSE(fs::exists(dir.path() / "survey_MOM.XYZ"));
                EXPECT_FALSE(fs::exists(dir.path() / "survey.LOG"));
                continue;
            }
            EXPECT_EQ(r.status, 0);
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.path() / "survey_MOM.XYZ")));
            EXPECT_EQ(read_bytes(dir.path() / "survey_MOM.XYZ"), ref.first);
            EXPECT_EQ(read_bytes(dir.path() / "survey_MOM.PAR"), ref.second);
            EXPECT_EQ(tem_test::working_files_left(dir.path()), std::vector<std::string>{});
        }
    }
}

// A run that stops after it began its results (here: no station gives a data row) leaves the
// older moment data file and parameter file as they were, and no working file; before, the
// moment data file was emptied when the run began it and removed at the stop. A moment data
// file with another hard link is written in place, so that both names see the new file.
TEST(SorvanePublishedOutputs, StopKeepsTheOlderResults) {
    TempFolder dir("published_stop");
    fs::copy(EXAMPLE, dir.path(), fs::copy_options::recursive);
    write_file(dir.path() / "survey_MOM.XYZ", {"older moments"});
    write_file(dir.path() / "survey_MOM.PAR", {"older parameters"});
    Lines par = read_file(dir.path() / "survey.par");
    const Lines kept = par;
    par[5] = "500 600";  // a line range without a line of the data
    write_file(dir.path() / "survey.par", par);
    const auto r = run_sorvane(dir.path(), {"tarsel", "survey.par"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.console, " >>>>> ERROR: no station of the data file survey.xyz gave a data row"));
    EXPECT_EQ(read_file(dir.path() / "survey_MOM.XYZ"), Lines{"older moments"});
    EXPECT_EQ(read_file(dir.path() / "survey_MOM.PAR"), Lines{"older parameters"});
    EXPECT_EQ(tem_test::working_files_left(dir.path()), std::vector<std::string>{});

    write_file(dir.path() / "survey.par", kept);
    fs::create_hard_link(dir.path() / "survey_MOM.XYZ", dir.path() / "moments.2");
    EXPECT_EQ(run_sorvane(dir.path(), {"tarsel", "survey.par"}).status, 0);
    EXPECT_EQ(read_bytes(dir.path() / "moments.2"), reference().first);
    EXPECT_EQ(read_bytes(dir.path() / "survey_MOM.XYZ"), reference().first);
    EXPECT_EQ(tem_test::working_files_left(dir.path()), std::vector<std::string>{});
}

// The rename that publishes one of the three results fails (a disk error, a full file system):
// the results published before it are the new ones, that one stays older byte for byte with the
// whole new file in its working file, which the message names, and those after it stay older
// with no working file; status 1.
TEST(SorvanePublishedOutputs, FailedPublishKeepsTheOlderFileAndTheNewOne) {
    const auto strace = tem_test::find_on_path("strace");
    if (!strace) GTEST_SKIP() << "strace is not installed";
    const auto prepare = prepare_all_results;
    const std::vector<std::string>& results = ALL_RESULTS;
    const std::vector<std::string> first = {" Error: could not write the output file: survey_MOM.XYZ",
                                            " Error writing survey_TEM_moment.par",
                                            " Error: could not write the height-corrected output file: "
                                            "survey_height_corrected.bdb"};
    std::map<std::string, std::string> ref;
    {
        TempFolder dir("published_ref3");
        prepare(dir.path());
        ASSERT_EQ(run_sorvane(dir.path(), {"survey.par"}).status, 0);
        for (const auto& r : results) ref[r] = read_bytes(dir.path() / r);
    }
    for (const char* err : {"EIO", "ENOSPC"}) {
        for (std::size_t k = 0; k < results.size(); ++k) {
            SCOPED_TRACE(std::string(err) + " publishing " + results[k]);
            TempFolder dir("publish_fails");
            prepare(dir.path());
            for (const auto& r : results) write_file(dir.path() / r, {"older " + r});
            const fs::path log = dir.path().parent_path() / (dir.path().filename().string() + ".console");
            const tem_test::ChildEnd end = tem_test::run_injected_at(
                *strace, "sorvane", {"survey.par"}, dir.path(), "rename", int(k) + 1, std::string("error=") + err, log, {});
            EXPECT_TRUE(end.exited && end.status == 1) << end.text();
            for (std::size_t j = 0; j < results.size(); ++j) {
                const fs::path file = dir.path() / results[j];
                EXPECT_EQ(read_bytes(file), j < k ? ref[results[j]] : "older " + results[j] + "\n") << results[j];
                if (j == k) {
                    EXPECT_EQ(read_bytes(file.string() + ".TMP"), ref[results[j]]);
                }
            }
            EXPECT_EQ(tem_test::working_files_left(dir.path()), std::vector<std::string>{results[k] + ".TMP"});
            const Lines console = read_file(log);
            EXPECT_EQ(tail(console, 7), withStop({first[k], " The new file is kept whole in " + results[k] + ".TMP",
                                                  " Sorvane stopped!", ""}))
                << ::testing::PrintToString(console);
            fs::remove(log);
            fs::remove(log.string() + ".trace");
        }
    }
}

// Every result is closed and on disk before the rename that publishes it. A sync that fails (a
// disk error) stops the run with every older result as it was and no working file left.
TEST(SorvanePublishedOutputs, ResultsAreOnDiskBeforeTheyArePublished) {
    const auto strace = tem_test::find_on_path("strace");
    if (!strace) GTEST_SKIP() << "strace is not installed";
    {
        TempFolder dir("publish_synced");
        prepare_all_results(dir.path());
        std::vector<std::string> working;
        for (const auto& r : ALL_RESULTS) working.push_back(r + ".TMP");
        EXPECT_EQ(tem_test::expect_results_on_disk_before_publishing(*strace, "sorvane", {"survey.par"}, dir.path()),
                  working);
    }
    for (const std::string& failing : ALL_RESULTS) {
        SCOPED_TRACE(failing);
        TempFolder dir("publish_sync_fails");
        prepare_all_results(dir.path());
        for (const auto& r : ALL_RESULTS) write_file(dir.path() / r, {"older " + r});
        const fs::path log = dir.path().parent_path() / (dir.path().filename().string() + ".console");
        const tem_test::ChildEnd end =
            tem_test::run_injected_on_path(*strace, "sorvane", {"survey.par"}, dir.path(),
                                           (dir.path() / (failing + ".TMP")).string(), "fsync", "error=EIO:when=1+", log, {});
        EXPECT_TRUE(end.exited && end.status == 1) << end.text();
        for (const auto& r : ALL_RESULTS) EXPECT_EQ(read_bytes(dir.path() / r), "older " + r + "\n") << r;
        EXPECT_EQ(tem_test::working_files_left(dir.path()), std::vector<std::string>{});
        EXPECT_TRUE(contains(read_file(log), " Sorvane stopped!")) << ::testing::PrintToString(read_file(log));
        fs::remove(log);
        fs::remove(log.string() + ".trace");
    }
}

// A working file that cannot be created stops the run with the message that names that file.
TEST(SorvanePublishedOutputs, OpenThatFailsNamesTheWorkingFile) {
    const auto strace = tem_test::find_on_path("strace");
    if (!strace) GTEST_SKIP() << "strace is not installed";
    TempFolder dir("publish_open_fails");
    fs::copy(EXAMPLE, dir.path(), fs::copy_options::recursive);
    const fs::path log = dir.path().parent_path() / (dir.path().filename().string() + ".console");
    const tem_test::ChildEnd end = tem_test::run_with_open_refused(*strace, "sorvane", {"survey.par"}, dir.path(),
                                                                   "survey_MOM.XYZ.TMP", log, {});
    EXPECT_TRUE(end.exited && end.status == 1) << end.text();
    EXPECT_EQ(tail(read_file(log), 6),
              withStop({" Error: could not open the output file for writing: survey_MOM.XYZ.TMP", " Sorvane stopped!", ""}));
    fs::remove(log);
    fs::remove(log.string() + ".trace");
}
