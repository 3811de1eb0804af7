#include "pelgrin/driver/final_report.hpp"

#include "processing_support.hpp"

using namespace pelgrin_driver_test;

namespace {

// Every report that is not suppressed ends with this block: a blank line, the in and out names
// with their embedded space kept, and a rule of 64 dashes.
const Lines kClosing = {"", " Successfully processed;", "  in: line 10.tem", " out: line 10_MOM.XYZ", "",
                        " " + std::string(64, '-'), ""};
// These values are the 1.0, 1.0 and 2.5 that report passes, printed with one decimal, so changing
// those arguments means changing this block.
const Lines kTolerance = {"               (default 1m, and can be modified using command line parameters)",
                          "               E  :      1.0", "               N  :      1.0", "               RL :      2.5"};
// This paragraph appears unchanged both in the report for a missing column and in the report for
// counts that differ.
const Lines kGps = {"              For example, coordinates could be read using GPS positioning with",
                    "              repeat readings being assigned slightly different coordinates.",
                    "              The tolerance settings need to be large enough to encompass all",
                    "              such repeat readings at a given physical station. HOWEVER they",
                    "              should not be so large as to accidentally encompass other readings",
                    "              from adjacent physical stations."};

// The column name is passed as "STATION  " with trailing blanks, and the expected text shows it
// trimmed inside quotes as "STATION".
Lines report(bool suppress, bool column, int named, int out) {
    Console con;
    pelgrin::driver::FINAL_REPORT(con.ctx, suppress, column, "STATION  ", named, out, 1.0, 1.0, 2.5,
                                  "C:\\data/surveys\\line 10.tem", "C:\\data/surveys\\line 10_MOM.XYZ");
    return con.lines();
}

// Concatenates the blocks in order, so each expected report can be assembled from the shared
// pieces.
Lines join(std::initializer_list<Lines> parts) {
    Lines all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

}  // namespace

TEST(FinalReport, Blocks) {
    // Suppression gives no output at all, even when the counts differ (3 named against 5 out).
    EXPECT_TRUE(report(true, true, 3, 5).empty());
    // When there is a column and both counts are 5, only the closing block is printed.
    EXPECT_EQ(report(false, true, 5, 5), kClosing);
    // Passing -999999 as the named count, with no column, selects the proxy-station explanation in
    // place of the count comparison.
    EXPECT_EQ(report(false, false, -999999, 5),
              join({{"", " >>>>> INFO : No station name column found.", "              ",
                     "              Pelgrin has calculated unique \"proxy\" station numbers based on",
                     "              unique E,N,RL locations.", "              ",
                     "              Different readings lying within the following tolerances of each",
                     "              other have been treated as the same \"proxy\" station;"},
                    kTolerance, kGps,
                    {"              ", "              If you suspect some stations have been completely lost on output",
                     "              you should check the TEM file coordinates and the tolerances.",
                     "              Also check that the Station or Reading numbering is sensible.", ""},
                    kClosing}));
    // With a column and 7 named against 5 out, both counts are printed and followed by two
    // numbered explanations. The final advice here is indented less than in the no-column case.
    EXPECT_EQ(report(false, true, 7, 5),
              join({{"", " >>>>> INFO : Station data column \"STATION\" is present.",
                     "              Count of named stations on input  :            7",
                     "              Count of proxy stations on output :            5",
                     "              ", "              Why do these counts differ ?", "              ",
                     "           1. One possibility is that there are fewer components present at some",
                     "              stations than at others. Those stations with fewer components will",
                     "              not be processed so won't be included in the output moments file.",
                     "              ",
                     "           2. Some TEM files don't have a station data column, or some files may",
                     "              re-use the same set of station numbers on different survey Lines.",
                     "              To cater for this possibility Pelgrin calculates a new and always ",
                     "              unique \"proxy\" station number based on unique E,N,RL locations.",
                     "              ",
                     "              Different readings lying within the following tolerances of each",
                     "              other will have been treated as the same \"proxy\" station;"},
                    kTolerance, kGps,
                    {"              ", "           If you suspect some stations have been completely lost on output",
                     "           you should check the TEM file coordinates and the tolerances.",
                     "           Also check that the Station or Reading numbering is sensible.", ""},
                    kClosing}));
}
