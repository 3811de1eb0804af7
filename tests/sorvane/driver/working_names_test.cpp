// The working files of the built sorvane's results: a moment data file or height-corrected file
// whose name, or whose working name ("<file>.TMP"), is too long for the folder's limit on names
// is refused before anything is written, a modelling parameter file without room for its working
// name is written in place and ends like one with a short name, and a working file that stands
// in for an older result is created private (0600) and only then given the older file's
// permission bits.
#include <map>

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
// bytes a name may have), nor has one whose links lead to such a name. A moment data file or
// height-corrected file without one is refused before anything is written, naming the working
// file that cannot exist: written in place, it would leave a stop a new result beside older
// ones (or the older moment data file emptied). The older results stay as they were. A
// modelling parameter file without one is written in place, and the run ends as with a short
// name. The stem of the parameter file sets every name; the table steps each kind of result
// across the limit in turn (in a viewer launch the moment data file and its parameter file are
// as long). The results of a run are compared with those of a run named "survey".
TEST(SorvaneWorkingNames, ResultsTooLongForAWorkingNameAreRefusedAtTheStart) {
    struct Case {
        const Launch* launch;
        std::size_t stem;      // bytes of the stem
        std::string refused;   // the suffix of the result refused; empty: the run ends
        const char* refusal;
        const char* linkedTo;  // the result refused (in a run that ends, the moment data file) is
                               // a link to "<linkedTo><suffix>"
    };
    const char* MOM = " Error: could not open the output file for writing: ";
    const char* HC = " Error: could not write the height-corrected output file: ";
    const std::string LONG_PREFIX(231, 'y');  // with "_height_corrected.bdb": 252 bytes
    std::vector<Case> cases;
    for (std::size_t stem = 244; stem <= 247; ++stem) cases.push_back({&VIEWER, stem, "_MOM.XYZ", MOM, nullptr});
    for (std::size_t stem = 237; stem <= 240; ++stem) cases.push_back({&TEM_PAR, stem, "", "", nullptr});
    // The moment data file of a plain launch (its parameter file's name cannot exist).
    cases.push_back({&TEM_PAR, 244, "_MOM.XYZ", MOM, nullptr});
    for (std::size_t stem = 231; stem <= 234; ++stem)
        cases.push_back({&HEIGHT_CORRECTED, stem, "_height_corrected.bdb", HC, nullptr});
    // 251 bytes: the working names have the 255 bytes a name may have.
    cases.push_back({&VIEWER, 243, "", "", nullptr});
    cases.push_back({&HEIGHT_CORRECTED, 230, "", "", nullptr});
    // Through a link: a short name leading to a long one has no working name, and a long
    // name leading to a short one has (the viewer launch's parameter file, as long, goes in place).
    cases.push_back({&HEIGHT_CORRECTED, 6, "_height_corrected.bdb", HC, LONG_PREFIX.c_str()});
    cases.push_back({&VIEWER, 244, "", "", "moments"});
    std::map<const Launch*, std::vector<std::string>> refs;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.launch->what) + ", a stem of " + std::to_string(c.stem) + " bytes" +
                     (c.linkedTo ? ", linked" : ""));
        TempFolder dir("working_names_long");
        const std::string stem = "survey" + std::string(c.stem - 6, 'x');
        prepare(dir.path(), stem, *c.launch);
        const std::string linked = c.refused.empty() ? c.launch->suffixes.front() : c.refused;
        std::string target;  // the file the link leads to
        if (c.linkedTo) {
            target = c.linkedTo + linked;
            write_file(dir.path() / target, {"older result"});
            fs::create_symlink(target, dir.path() / (stem + linked));
        }
        if (c.refused.empty()) {
            std::vector<std::string>& ref = refs[c.launch];
            if (ref.empty()) ref = reference(*c.launch);
            const auto r = run(dir.path(), stem, *c.launch);
            EXPECT_EQ(r.status, 0) << ::testing::PrintToString(tail(r.console, 8));
            for (std::size_t i = 0; i < c.launch->suffixes.size(); ++i) {
                const std::string& suffix = c.launch->suffixes[i];
                const fs::path result = dir.path() / (stem + suffix);
                EXPECT_EQ(fs::is_symlink(result), c.linkedTo && suffix == linked) << suffix;
                EXPECT_TRUE(fs::is_regular_file(result)) << suffix;
                EXPECT_EQ(tem_test::replace_all(read_bytes(result), stem, "survey"), ref[i]) << suffix;
            }
            EXPECT_EQ(tem_test::working_files_left(dir.path()), std::vector<std::string>{});
            continue;
        }
        // The older results, where their names can exist.
        for (const auto& suffix : c.launch->suffixes)
            if ((stem + suffix).size() <= 255 && !fs::exists(fs::symlink_status(dir.path() / (stem + suffix))))
                write_file(dir.path() / (stem + suffix), {"older " + suffix});
        const auto before = tem_test::snapshot(dir.path());
        const auto r = run(dir.path(), stem, *c.launch);
        EXPECT_EQ(r.status, 1);
        const std::string name = stem + c.refused;
        const std::string working = (c.linkedTo ? target : name) + ".TMP";
        EXPECT_EQ(tail(r.console, 7),
                  withStop({c.refusal + name, " That name leaves no room for its working file: " + working,
                            " Sorvane stopped!", ""}));
        EXPECT_EQ(tem_test::snapshot(dir.path()), before);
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
        {&TEM_PAR, 241, "", ""},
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
