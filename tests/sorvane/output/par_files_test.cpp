// The parameter files for the modelling program: exact records, which file a run writes,
// and an independent check of every listed column against the moment file's column names.
#include <sstream>

#include <unistd.h>

#include "../support/sorvane_support.hpp"
#include "sorvane/output/moment_file.hpp"
#include "sorvane/output/par_files.hpp"

using namespace sorvane_test;
using namespace sorvane::output;

namespace {

// IDOT 13 is the 1-based position of the dot in "/runs/survey.par", after the 12 characters of
// "/runs/survey".
PAR_FILE_REQUEST request(int mode, int ncmpt, int txtype) {
    PAR_FILE_REQUEST r;
    r.VIEWERLAUNCH = true;
    r.PARFILE = "/runs/survey.par";
    r.IDOT = 13;
    r.RUNDATE = "20240105";
    r.XYZFILE = "/runs/survey_MOM.XYZ";
    r.MODE = mode;
    r.NCMPT = ncmpt;
    r.ITXTYPE = txtype;
    return r;
}

}  // namespace

// Each case lists the records after the "#KALV#" key and the data file name. One component gives
// "-1   ! NCH". Two or three components give the count right-justified in 12 columns, with the
// last moment line indented by one more blank.
TEST(ParFiles, MomParRecords) {
    struct Case {
        int mode, ncmpt, txtype;
        Lines records;  // from record 3 on
    } cases[] = {
        {12, 1, 2, {" 8   ! NVAR", "-1   ! NCH", " 4 RLX", " 5 CLX", " 6 CLY", " 7 CLZ", " 8 LINE", "11 RLXE"}},
        {2, 1, 3, {" 8   ! NVAR", "-1   ! NCH", " 4 RLZ", " 5 VDX", " 6 VDY", " 7 VDZ", " 8 LINE", "11 RLZE"}},
        {3, 2, 3,
         {" 9   ! NVAR", "          -2", " 4 RLX", "  5 RLZ", " 6 VDX", " 7 VDY", " 8 VDZ", " 9 LINE", "13 RLXE",
          "14 RLZE"}},
        {32, 3, 2,
         {"10   ! NVAR", "          -3", " 4 RLX", " 5 RLY", "  6 RLZ", " 7 CLX", " 8 CLY", " 9 CLZ", "10 LINE",
          "15 RLXE", "16 RLYE", "17 RLZE"}},
        {0, 1, 3, {" 8   ! NVAR", "-1   ! NCH", " 4 RLT", " 5 VDX", " 6 VDY", " 7 VDZ", " 8 LINE", "11 RLTE"}},
        {22, 1, 2, {" 8   ! NVAR", "-1   ! NCH", " 4 RLZ", " 5 CLX", " 6 CLY", " 7 CLZ", " 8 LINE", "11 RLZE"}},
    };
    for (const auto& c : cases) {
        const Lines rec = mom_par_records(request(c.mode, c.ncmpt, c.txtype));
        ASSERT_GE(rec.size(), 2u);
        EXPECT_EQ(rec[0], "#KALV#");
        EXPECT_EQ(rec[1], " survey_MOM.XYZ");
        // The mode is printed with each failure so the failing case can be found.
        EXPECT_EQ(Lines(rec.begin() + 2, rec.end()), c.records) << c.mode;

        // Read independently: every listed identifier names its column in the moment file's
        // column-name line; NCH is -M, NVAR the LINE column.
        std::istringstream names(column_names(c.txtype, c.mode, c.ncmpt));
        std::vector<std::string> cols;
        for (std::string w; names >> w;) cols.push_back(w);
        int nvar = 0, nch = 0, moments = 0;
        // Records holding "!" set NVAR or NCH by the word after it, a record holding only a number
        // is the bare NCH count, and each other record is a column number and its name.
        for (std::size_t k = 2; k < rec.size(); ++k) {
            std::istringstream in(rec[k]);
            int n = 0;
            std::string id;
            in >> n >> id;
            if (id == "!") {
                std::string what;
                in >> what;
                (what == "NVAR" ? nvar : nch) = n;
                continue;
            }
            if (id.empty()) {
                nch = n;
                continue;
            }
            ASSERT_LE(std::size_t(n), cols.size()) << rec[k];
            EXPECT_EQ(cols[std::size_t(n - 1)], id) << rec[k];
            // Moments are the three-letter names starting with RL. Their error columns have four
            // letters and are not counted: with one component, RLXE is column 11 of RXX RXY RXZ
            // RLX CLX CLY CLZ LINE DEM NTGX RLXE.
            if (id.size() == 3 && id[0] == 'R' && id[1] == 'L') ++moments;
        }
        EXPECT_EQ(nch, -moments) << c.mode;
        // NVAR is the LINE column number, for example 8 with one component and 10 with three.
        EXPECT_EQ(cols[std::size_t(nvar - 1)], "LINE") << c.mode;
    }
}

TEST(ParFiles, WhichFileARunWrites) {
    TempFolder dir("parfiles");
    const std::string par = dir / "survey.b.par";
    struct Case {
        bool viewer, temSelect;
        bool mom, tem;
    } cases[] = {{true, false, true, false}, {true, true, true, false}, {false, true, false, true}, {false, false, false, false}};
    for (const auto& c : cases) {
        // Both outputs are removed before each case so that an existence check reflects that case
        // only.
        std::filesystem::remove(dir / "survey.b_MOM.PAR");
        std::filesystem::remove(dir / "survey_TEM_moment.par");
        PAR_FILE_REQUEST r = request(1, 1, 2);
        r.VIEWERLAUNCH = c.viewer;
        r.TEMPARSELECT = c.temSelect;
        r.PARFILE = par;
        r.IDOT = int(par.size()) - 5;  // first dot of the name
        r.XYZFILE = dir / "survey.b_MOM.XYZ";
        Console con;
        // The parameter file is listed as an input, and neither output name clashes with it.
        WRITEPARFILES(con.ctx, r, {par});
        EXPECT_EQ(fs::exists(dir / "survey.b_MOM.PAR"), c.mom);
        // The TEM file name is cut at the first dot, giving survey_TEM_moment.par, while the MOM
        // file keeps survey.b.
        EXPECT_EQ(fs::exists(dir / "survey_TEM_moment.par"), c.tem);
        if (c.mom) {
            const Lines f = read_file(dir / "survey.b_MOM.PAR");
            // The ten records of the one-component layout are followed by a blank record and a
            // note in which the run date 20240105 reads 2024-01-05.
            ASSERT_EQ(f.size(), 10u + 2);
            EXPECT_EQ(f[10], "");
            EXPECT_EQ(f[11], " ! Kalv PAR file created by Sorvane on 2024-01-05 (yr-mo-dy)");
            EXPECT_EQ(con.lines(), (Lines{"", " Successfully written the Kalv PAR file: survey.b_MOM.PAR", ""}));
        }
        if (c.tem) {
            EXPECT_EQ(read_file(dir / "survey_TEM_moment.par"),
                      (Lines{"#KALV#", " survey.b_MOM.XYZ", "           8", " 4 RLX", " 5 TXX", " 6 TXY", " 7 TXZ", " 8 LINE"}));
            // Writing the TEM file prints nothing on the console.
            EXPECT_TRUE(con.lines().empty());
        }
    }
    // A parameter file that would be an input stops the run, naming both; one that cannot
    // be opened is left out with a message.
    PAR_FILE_REQUEST r = request(2, 1, 3);
    r.PARFILE = dir / "in.par";
    r.XYZFILE = dir / "in_MOM.XYZ";
    write_file(dir / "in_MOM.PAR", {"input"});
    Console con;
    // The MOM parameter file would overwrite a listed input, so the run stops and the input keeps
    // its content.
    EXPECT_THROW(WRITEPARFILES(con.ctx, r, {dir / "in_MOM.PAR"}), common::FatalStop);
    EXPECT_EQ(read_file(dir / "in_MOM.PAR"), Lines{"input"});
    EXPECT_EQ(con.lines(), withStop({" Error: could not open the Kalv PAR file for writing: " + dir / "in_MOM.PAR",
                                      " That file is an input of this run: " + dir / "in_MOM.PAR", " Sorvane stopped!",
                                      ""}));
    r.TEMPARSELECT = true;
    r.VIEWERLAUNCH = false;
    // The folder does not exist, so the TEM file cannot be opened; this reports the error and does
    // not throw.
    r.PARFILE = dir / "no_folder/x.par";
    r.IDOT = int(r.PARFILE.size()) - 3;
    Console tem;
    WRITEPARFILES(tem.ctx, r, {});
    EXPECT_EQ(tem.lines()[0], " Error: could not open the Kalv PAR file for writing: " + dir / "no_folder/x_TEM_moment.par");
    // One that opens but whose records cannot all be written (a full device) is removed and
    // stops the run: a run that lost one of its outputs is no success.
    if (::access("/dev/full", W_OK) == 0) {
        // The symlink makes the TEM file open onto /dev/full, so the open succeeds and then the
        // writes fail. This is tried only where that device is writable.
        r.PARFILE = dir / "full.par";
        r.IDOT = int(r.PARFILE.size()) - 3;
        fs::create_symlink("/dev/full", dir / "full_TEM_moment.par");
        Console full;
        EXPECT_THROW(WRITEPARFILES(full.ctx, r, {}), common::FatalStop);
        EXPECT_EQ(full.lines(), withStop({" Error writing " + dir / "full_TEM_moment.par", " Sorvane stopped!", ""}));
        // symlink_status tests the link itself, so this checks that the link was removed and not
        // just that its target is gone.
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "full_TEM_moment.par")));
    }
}
