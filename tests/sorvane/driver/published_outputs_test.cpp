// The results of the built sorvane are published whole: written under "<file>.TMP" and renamed
// once the run's results are complete. Whatever stands at a working name is replaced, never
// written through; a stop leaves the older results and no working file.
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>

#include "../support/sorvane_support.hpp"

using namespace sorvane_test;

namespace {

const fs::path EXAMPLE = fs::path(TEM_TEST_DATA_DIR) / ".." / "examples" / "sorvane";

// The files of the folder whose name ends in ".TMP".
std::vector<std::string> working_files_left(const fs::path& dir) {
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        if (n.size() > 4 && n.substr(n.size() - 4) == ".TMP") left.push_back(n);
    }
    return left;
}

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
            EXPECT_EQ(working_files_left(dir.path()), std::vector<std::string>{});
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
    EXPECT_EQ(working_files_left(dir.path()), std::vector<std::string>{});

    write_file(dir.path() / "survey.par", kept);
    fs::create_hard_link(dir.path() / "survey_MOM.XYZ", dir.path() / "moments.2");
    EXPECT_EQ(run_sorvane(dir.path(), {"tarsel", "survey.par"}).status, 0);
    EXPECT_EQ(read_bytes(dir.path() / "moments.2"), reference().first);
    EXPECT_EQ(read_bytes(dir.path() / "survey_MOM.XYZ"), reference().first);
    EXPECT_EQ(working_files_left(dir.path()), std::vector<std::string>{});
}
