// The working files of the built sorvane's results: a result whose name is too long to take
// ".TMP" within the folder's limit on names is written in place and ends like one with a short
// name, and a working file that stands in for an older result is created private (0600) and
// only then given the older file's permission bits.
#include "../../support/created_files.hpp"
#include "../../support/syscall_kills.hpp"
#include "../support/sorvane_support.hpp"

using namespace sorvane_test;

namespace {

const fs::path EXAMPLE = fs::path(TEM_TEST_DATA_DIR) / ".." / "examples" / "sorvane";

// A run on the example: a viewer launch ("tarsel") or a plain one, with the output format of
// the third-last record (bit 0: the parameter file "<stem>_TEM_moment.par") and the IHC of the
// second-last (-1: "<stem>_height_corrected.bdb" in a plain launch).
struct Launch {
    const char* what;
    bool viewer;
    int outputFormat;
    int ihc;
    std::vector<std::string> suffixes;  // the results: "<stem>" and these
};

const Launch VIEWER = {"a viewer launch", true, 2, 0, {"_MOM.XYZ", "_MOM.PAR"}};
const Launch TEM_PAR = {"a plain launch with output format bit 0", false, 3, 0, {"_MOM.XYZ", "_TEM_moment.par"}};
const Launch HEIGHT_CORRECTED = {"a plain launch with IHC -1", false, 2, -1, {"_MOM.XYZ", "_height_corrected.bdb"}};
const Launch ALL_PLAIN = {"a plain launch with every result", false, 3, -1,
                          {"_MOM.XYZ", "_TEM_moment.par", "_height_corrected.bdb"}};

// The example copied into dir, its parameter file named "<stem>.par" and set for the launch.
void prepare(const fs::path& dir, const std::string& stem, const Launch& l) {
    fs::copy(EXAMPLE / "survey.xyz", dir / "survey.xyz");
    Lines par = read_file(EXAMPLE / "survey.par");
    ASSERT_GE(par.size(), 3u);
    ASSERT_EQ(par[par.size() - 3], "1 0 2");
    ASSERT_EQ(par[par.size() - 2], "0");
    par[par.size() - 3] = "1 0 " + std::to_string(l.outputFormat);
    par[par.size() - 2] = std::to_string(l.ihc);
    write_file(dir / (stem + ".par"), par);
}

tem_test::ProgramRun run(const fs::path& dir, const std::string& stem, const Launch& l) {
    return run_sorvane(dir, l.viewer ? std::vector<std::string>{"tarsel", stem + ".par"}
                                     : std::vector<std::string>{stem + ".par"});
}

// The results of an uninterrupted run of the launch with the parameter file survey.par.
std::vector<std::string> reference(const Launch& l) {
    TempFolder dir("working_names_ref");
    prepare(dir.path(), "survey", l);
    const auto r = run(dir.path(), "survey", l);
    EXPECT_EQ(r.status, 0) << ::testing::PrintToString(tail(r.console, 8));
    std::vector<std::string> files;
    for (const auto& s : l.suffixes) files.push_back(read_bytes(dir.path() / ("survey" + s)));
    return files;
}

}  // namespace

// A result named with 252 to 255 bytes has no working name (".TMP" would take it past the 255
// bytes a name may have): it is written in place, and the run ends as with a short name. The
// stem of the parameter file sets every name; the table makes each kind of result the long one
// in turn (in a viewer launch the moment data file and its parameter file are both). The
// parameter file of a result names the moment data file, which is compared as "survey".
TEST(SorvaneWorkingNames, ResultsTooLongForAWorkingNameAreWrittenInPlace) {
    for (const Launch* l : {&VIEWER, &TEM_PAR, &HEIGHT_CORRECTED}) {
        const std::vector<std::string> ref = reference(*l);
        const std::string& longest = l->suffixes.back();
        for (const std::size_t length : {252u, 253u, 254u, 255u}) {
            SCOPED_TRACE(std::string(l->what) + ": " + std::to_string(length) + " bytes");
            TempFolder dir("working_names_long");
            const std::string stem = "survey" + std::string(length - longest.size() - 6, 'x');
            ASSERT_EQ((stem + longest).size(), length);
            prepare(dir.path(), stem, *l);
            const auto r = run(dir.path(), stem, *l);
            EXPECT_EQ(r.status, 0) << ::testing::PrintToString(tail(r.console, 8));
            for (std::size_t i = 0; i < l->suffixes.size(); ++i) {
                const fs::path result = dir.path() / (stem + l->suffixes[i]);
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(result))) << l->suffixes[i];
                EXPECT_EQ(tem_test::replace_all(read_bytes(result), stem, "survey"), ref[i]) << l->suffixes[i];
            }
            EXPECT_EQ(tem_test::working_files_left(dir.path()), std::vector<std::string>{});
        }
    }
}

// A moment data file or height-corrected file whose name cannot exist (past the 255 bytes a
// name may have) is refused before anything is written: a stop at it would leave the results
// published before it new beside older ones. The older results stay as they were. A modelling
// parameter file whose name cannot exist is left out, as the run goes on without it.
TEST(SorvaneWorkingNames, ResultsWhoseNamesCannotExistAreRefusedAtTheStart) {
    struct Case {
        const Launch* launch;
        std::size_t stem;        // bytes of the stem
        std::string refused;     // the suffix of the result refused; empty: the run ends
        const char* refusal;
    };
    const Case cases[] = {
        {&ALL_PLAIN, 247, "_height_corrected.bdb", " Error: could not write the height-corrected output file: "},
        {&HEIGHT_CORRECTED, 248, "_MOM.XYZ", " Error: could not open the output file for writing: "},
        {&VIEWER, 248, "_MOM.XYZ", " Error: could not open the output file for writing: "},
        {&TEM_PAR, 247, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.launch->what) + ", a stem of " + std::to_string(c.stem) + " bytes");
        TempFolder dir("working_names_none");
        const std::string stem = "survey" + std::string(c.stem - 6, 'x');
        prepare(dir.path(), stem, *c.launch);
        // The older moment data file, where its name can exist.
        const fs::path moments = dir.path() / (stem + "_MOM.XYZ");
        if (c.stem < 248) write_file(moments, {"older moments"});
        const auto before = tem_test::snapshot(dir.path());
        const auto r = run(dir.path(), stem, *c.launch);
        if (c.refused.empty()) {
            EXPECT_EQ(r.status, 0) << ::testing::PrintToString(tail(r.console, 8));
            EXPECT_TRUE(contains(r.console, " Continue without writing a PAR file ..."));
            EXPECT_NE(read_bytes(moments), "older moments\n");
            continue;
        }
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(tail(r.console, 7), withStop({c.refusal + stem + c.refused,
                                                " That name is too long to exist in its folder", " Sorvane stopped!", ""}));
        EXPECT_EQ(tem_test::snapshot(dir.path()), before);
    }
}

// Over older results with mode 0640 every working file of a result is created asking for 0600
// (never 0666 less the umask, which another user could open before the mode is set), and the
// published results have the older files' 0640.
TEST(SorvaneWorkingNames, WorkingFilesOverOlderResultsAreCreatedPrivate) {
    const auto strace = tem_test::find_on_path("strace");
    if (!strace) GTEST_SKIP() << "strace is not installed";
    for (const Launch* l : {&VIEWER, &ALL_PLAIN}) {
        SCOPED_TRACE(l->what);
        const std::vector<std::string> ref = reference(*l);
        TempFolder dir("working_names_private");
        prepare(dir.path(), "survey", *l);
        std::vector<std::string> results;
        for (const auto& s : l->suffixes) {
            results.push_back("survey" + s);
            write_file(dir.path() / results.back(), {"older result"});
        }
        const std::vector<std::string> args =
            l->viewer ? std::vector<std::string>{"tarsel", "survey.par"} : std::vector<std::string>{"survey.par"};
        ASSERT_NO_FATAL_FAILURE(tem_test::expect_private_working_files(*strace, "sorvane", args, dir.path(), results));
        for (std::size_t i = 0; i < results.size(); ++i)
            EXPECT_EQ(read_bytes(dir.path() / results[i]), ref[i]) << results[i];
        EXPECT_EQ(tem_test::working_files_left(dir.path()), std::vector<std::string>{});
    }
}
