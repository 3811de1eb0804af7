// A file the run would write over one of its inputs: the built program stops before it
// writes anything (no log, no moment file, no side file), names both files, and leaves the
// inputs as they were. Outputs the run does not select never stop it.
#include <map>

#include "../support/sorvane_support.hpp"

using namespace sorvane_test;

using tem_test::snapshot;

TEST(SorvaneOutputClash, StopsBeforeAnythingIsWritten) {
    const fs::path example = fs::path(TEM_TEST_DATA_DIR) / ".." / "examples" / "sorvane";
    // Record indices (from 0) of the example's parameter file.
    constexpr std::size_t DATA = 2, PRINT = 19, FORMATS = 23, IHC = 24;
    struct Case {
        const char* name;
        std::string parName;   // the parameter file's name in the folder
        std::string dataName;  // the data file's name in the folder
        std::vector<std::pair<std::size_t, std::string>> records;  // replaced records
        bool viewer;
        std::string refusal;  // the first line of the block, "" for a run that goes on
        std::string input;    // the input the block names
    } cases[] = {
        {"moment file", "survey.par", "survey_MOM.XYZ", {}, false,
         " Error: could not open the output file for writing: survey_MOM.XYZ", "survey_MOM.XYZ"},
        {"moment file named after the print level's tag", "survey.a.par", "survey_MOM.XYZ",
         {{PRINT, "10 0.05 1e-3 2"}}, false, " Error: could not open the output file for writing: survey_MOM.XYZ",
         "survey_MOM.XYZ"},
        {"parameter file for modelling (output format 1)", "survey.par", "survey_TEM_moment.par",
         {{FORMATS, "1 0 3"}}, false, " Error: could not open the Kalv PAR file for writing: survey_TEM_moment.par",
         "survey_TEM_moment.par"},
        {"parameter file of a viewer launch", "survey.par", "survey_MOM.PAR", {}, true,
         " Error: could not open the Kalv PAR file for writing: survey_MOM.PAR", "survey_MOM.PAR"},
        {"height-corrected file", "survey.par", "survey_height_corrected.bdb", {{IHC, "-1"}}, false,
         " Error: could not write the height-corrected output file: survey_height_corrected.bdb",
         "survey_height_corrected.bdb"},
        {"debug file of print level 3", "survey.par", "Veska.par", {{PRINT, "10 0.05 1e-3 3"}}, false,
         " Error: could not open the debug file for writing: Veska.par", "Veska.par"},
        {"debug file of print level 2 is the parameter file", "survey.JVO", "survey.xyz", {{PRINT, "10 0.05 1e-3 2"}},
         false, " Error: could not open the debug file for writing: survey.JVO", "survey.JVO"},
        {"debug file of print level 1", "survey.par", "CHI2.OUT", {{PRINT, "10 0.05 1e-3 1"}}, false,
         " Error: could not open the debug file for writing: CHI2.OUT", "CHI2.OUT"},
        // Names of files the run does not write.
        {"moment file without the tag", "survey.a.par", "survey_MOM.XYZ", {}, false, "", ""},
        {"parameter file for modelling not selected", "survey.par", "survey_TEM_moment.par", {{FORMATS, "1 0 2"}},
         false, "", ""},
        {"height-corrected file in a viewer launch", "survey.par", "survey_height_corrected.bdb", {{IHC, "-1"}}, true,
         "", ""},
    };
    for (const auto& c : cases) {
        TempFolder dir("clash");
        Lines par = read_file(example / "survey.par");
        par[DATA] = c.dataName;
        for (const auto& [k, text] : c.records) par[k] = text;
        write_file(dir.path() / c.parName, par);
        fs::copy_file(example / "survey.xyz", dir.path() / c.dataName);
        const auto before = snapshot(dir.path());

        std::vector<std::string> args{c.parName};
        if (c.viewer) args.insert(args.begin(), "tarsel");
        const auto r = run_sorvane(dir.path(), args);
        if (c.refusal.empty()) {
            EXPECT_EQ(r.status, 0) << c.name;
            EXPECT_EQ(read_bytes(dir.path() / c.dataName), before.at(c.dataName)) << c.name;
            continue;
        }
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(tail(r.console, 7),
                  withStop({c.refusal, " That file is an input of this run: " + c.input, " Sorvane stopped!", ""}))
            << c.name;
        const auto after = snapshot(dir.path());
        std::vector<std::string> namesBefore, namesAfter;
        for (const auto& f : before) namesBefore.push_back(f.first);
        for (const auto& f : after) namesAfter.push_back(f.first);
        EXPECT_EQ(namesAfter, namesBefore) << c.name;
        for (const auto& [name, bytes] : before)
            EXPECT_TRUE(after.count(name) && after.at(name) == bytes) << c.name << ": " << name << " changed";
    }
}

// A link at a working name is removed before the working file is made there, so it is never a
// second result nor an input written over: links of two working names to one file or to
// /dev/null, a working name's link to another result or to the data file, leave the run to end
// as with nothing there, and the files they lead to untouched.
TEST(SorvaneOutputClash, LinksAtWorkingNamesAreNoSecondResult) {
    const std::vector<std::string>& results = ALL_RESULTS;
    const auto prepare = [&](const fs::path& dir) {
        prepare_all_results(dir);
        write_file(dir / "shared.txt", {"a file of the user"});
    };
    std::map<std::string, std::string> ref;
    {
        TempFolder dir("links_ref");
        prepare(dir.path());
        ASSERT_EQ(run_sorvane(dir.path(), {"survey.par"}).status, 0);
        for (const auto& r : results) ref[r] = read_bytes(dir.path() / r);
    }
    const std::vector<std::vector<std::pair<std::string, std::string>>> cases = {
        {{"survey_MOM.XYZ.TMP", "shared.txt"}, {"survey_TEM_moment.par.TMP", "shared.txt"}},
        {{"survey_MOM.XYZ.TMP", "/dev/null"}, {"survey_height_corrected.bdb.TMP", "/dev/null"}},
        {{"survey_MOM.XYZ.TMP", "survey_TEM_moment.par"}},
        {{"survey_height_corrected.bdb.TMP", "survey_MOM.XYZ"}},
        {{"survey_MOM.XYZ.TMP", "survey.xyz"}},
    };
    for (const auto& links : cases) {
        SCOPED_TRACE(::testing::PrintToString(links));
        TempFolder dir("links_at_working_names");
        prepare(dir.path());
        const std::string data = read_bytes(dir.path() / "survey.xyz");
        for (const auto& [name, to] : links) fs::create_symlink(to, dir.path() / name);
        const auto r = run_sorvane(dir.path(), {"survey.par"});
        EXPECT_EQ(r.status, 0) << ::testing::PrintToString(tail(r.console, 6));
        for (const auto& res : results) EXPECT_EQ(read_bytes(dir.path() / res), ref[res]) << res;
        EXPECT_EQ(read_bytes(dir.path() / "shared.txt"), "a file of the user\n");
        EXPECT_EQ(read_bytes(dir.path() / "survey.xyz"), data);
        EXPECT_EQ(tem_test::working_files_left(dir.path()), std::vector<std::string>{});
    }
}

// No two files of a run are one file: a link at one result's name to another result, or to
// another result's working file, would leave one result lost in the other. The run stops
// before it writes anything and names both; an input at a working name is named with the
// result whose working file it is.
TEST(SorvaneOutputClash, ResultsNeverShareAFile) {
    const fs::path example = fs::path(TEM_TEST_DATA_DIR) / ".." / "examples" / "sorvane";
    constexpr std::size_t DATA = 2, FORMATS = 23, IHC = 24;
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;  // name, what it leads to
        std::string dataName;
        bool viewer;
        Lines message;  // the block's first two lines
    } cases[] = {
        {"parameter file of a viewer launch at the moment data file",
         {{"survey_MOM.PAR", "survey_MOM.XYZ"}},
         "survey.xyz",
         true,
         {" Error: could not open the Kalv PAR file for writing: survey_MOM.PAR",
          " That file is another output of this run: survey_MOM.XYZ"}},
        {"parameter file at the moment data file's working file",
         {{"survey_MOM.PAR", "survey_MOM.XYZ.TMP"}},
         "survey.xyz",
         true,
         {" Error: could not open the Kalv PAR file for writing: survey_MOM.PAR",
          " That file is another output of this run: survey_MOM.XYZ.TMP (the working file of survey_MOM.XYZ)"}},
        {"moment data file at the log",
         {{"survey_MOM.XYZ", "survey.LOG"}},
         "survey.xyz",
         false,
         {" Error: could not open the output file for writing: survey_MOM.XYZ",
          " That file is another output of this run: survey.LOG"}},
        {"height-corrected file at the modelling parameter file, through a folder",
         {{"store", "."}, {"survey_height_corrected.bdb", "store/survey_TEM_moment.par"}},
         "survey.xyz",
         false,
         {" Error: could not write the height-corrected output file: survey_height_corrected.bdb",
          " That file is another output of this run: survey_TEM_moment.par"}},
        {"data file at the moment data file's working name",
         {},
         "survey_MOM.XYZ.TMP",
         false,
         {" Error: could not open the output file for writing: survey_MOM.XYZ.TMP (the working file of "
          "survey_MOM.XYZ)",
          " That file is an input of this run: survey_MOM.XYZ.TMP"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir("results_clash");
        Lines par = read_file(example / "survey.par");
        par[DATA] = c.dataName;
        par[FORMATS] = "1 0 3";
        par[IHC] = "-1";
        write_file(dir.path() / "survey.par", par);
        fs::copy_file(example / "survey.xyz", dir.path() / c.dataName);
        for (const auto& [name, to] : c.links) fs::create_symlink(to, dir.path() / name);
        const auto before = snapshot(dir.path());

        std::vector<std::string> args{"survey.par"};
        if (c.viewer) args.insert(args.begin(), "tarsel");
        const auto r = run_sorvane(dir.path(), args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(tail(r.console, 7), withStop({c.message[0], c.message[1], " Sorvane stopped!", ""}));
        EXPECT_EQ(snapshot(dir.path()), before);
        for (const auto& [name, to] : c.links) EXPECT_TRUE(fs::is_symlink(dir.path() / name)) << name;
    }
}
