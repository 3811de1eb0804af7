// The cleaning pass: working folder and files, pre-scans and the cleaned header in
// temp2.tem.
#include <gtest/gtest.h>

#include <cmath>

#include "driver_test_support.hpp"

namespace {

using namespace pelgrin_test;

// Runs the pass; returns false when it stopped (the console then holds the block).
bool clean(Console& con, const TempFolder& dir, const std::string& text, Phases& p) {
    // Only common::FatalStop is caught, so any other exception still reaches the test framework
    // and fails the test; a stop gives false and leaves its block on the console.
    try {
        run_phases(con.ctx, dir, text, p, 1);
        return true;
    } catch (const common::FatalStop&) {
        return false;
    }
}

// The header mixes CRLF endings, runs of blanks and tabs, comment records starting with "/ ", a
// keyword group continued with "&", and DIPUP:60. In the cleaned copy the line ends become LF and
// blank or tab runs shrink to one blank. The title keeps one leading blank, while the keyword
// records lose theirs and their trailing blanks. Comment records inside and after the group are
// left out. DIPUP:60 is written as DIP:-60.
TEST(PelgrinCleaningPass, HeaderCopyIsCleanedWithDipUpRewritten) {
    const std::string text =
        "/TIMES(MS)=0.1,0.2,0.4\r\n"
        "  Title   with\tblanks\r\n"
        "/TIMESWIDTH(MS)=0.05,0.1,0.2\r\n"
        "   LINE:100E  CONFIG:MOVINGLOOP &\r\n"
        "/ inside the keyword group\r\n"
        "UNITS:nV/A,CURRENT:10 DIPUP:60\tAZ:90   \r\n"
        "/ after the keywords\r\n"
        "EAST NORTH RL COMP CH1 CH2 CH3\r\n"
        "/ after the columns\r\n"
        "1 2 3 Z 1 2 3\r\n"
        "\r\n";
    TempFolder dir;
    Console con;
    Phases p;
    ASSERT_TRUE(clean(con, dir, text, p));
    // TEMP2 is still open after the pass, so it is flushed before the file is read back; otherwise
    // read_file could see a partly written copy.
    p.work.TEMP2.flush();
    EXPECT_EQ(read_file(dir.file("temp2.tem")),
              "/TIMES(MS)=0.1,0.2,0.4\n"
              " Title with blanks\n"
              "/TIMESWIDTH(MS)=0.05,0.1,0.2\n"
              "LINE:100E CONFIG:MOVINGLOOP &\n"
              "UNITS:nV/A,CURRENT:10 DIP:-60 AZ:90\n");
    // temp3.tem already exists after this pass but holds nothing, even though files.TEMFILE names
    // it.
    EXPECT_EQ(read_file(dir.file("temp3.tem")), "");
    EXPECT_EQ(p.hdr.HEADERDIP, -60.0f);
    EXPECT_EQ(p.hdr.HEADERAZ, 90.0f);
    EXPECT_TRUE(p.hdr.DIPUPFLAG);
    EXPECT_TRUE(p.hdr.HEADERDIPAZ);
    EXPECT_EQ(p.hdr.CONFIGTEXT, "MOVINGLOOP");
    EXPECT_FALSE(p.hdr.HEADERDOWNHOLE);
    EXPECT_EQ(p.hdr.RECIN, "EAST NORTH RL COMP CH1 CH2 CH3");
    // NRECREAD is the record number of the column-name record: /TIMES, title, /TIMESWIDTH, the two
    // keyword records, the two comment records and then the column names make 8.
    EXPECT_EQ(p.hdr.NRECREAD, 8);
    EXPECT_EQ(p.hdr.NRECTOTAL, 11);  // the empty last record counts
    EXPECT_EQ(p.files.TEMFILE, "temp3.tem");
    // The pass moves the process into the working folder. Both sides are compared in canonical
    // form so that a temp path reached through a symbolic link still matches.
    EXPECT_EQ(fs::current_path(), fs::canonical(dir.path()));
    const auto l = con.lines();
    ASSERT_EQ(l.size(), 5u);
    EXPECT_EQ(l[0], " Current working directory is");
    EXPECT_EQ(l[1], " " + fs::canonical(dir.path()).string());
    EXPECT_EQ(l[3], " Total records on input file =            11");
    EXPECT_EQ(l[4], "");
    // The TEM file stays open after its column-name record.
    std::string next;
    // TEMIN is left just past the column-name record, so its next read returns the comment record
    // that follows it.
    ASSERT_EQ(p.work.TEMIN.read(next), common::fio::Ok);
    EXPECT_EQ(next, "/ after the columns");
}

// Each case puts a downhole word either in the title or in the keyword group. Only the group
// counts, in any letter case, including a part joined by "&" across a comment record. BOREHOLE on
// a record without a preceding "&" is outside the group and gives false.
TEST(PelgrinCleaningPass, DownholeWordsOnlyInTheKeywordGroup) {
    struct Case {
        std::string title, keywords;
        bool downhole;
    };
    const Case cases[] = {
        {"SURVEY", "LINE:H1 CONFIG:DOWNHOLE UNITS:nV/A", true},
        {"DOWNHOLE SURVEY", "LINE:H1 CONFIG:FIXEDLOOP UNITS:nV/A", false},
        {"SURVEY", "LINE:H1 UNITS:nV/A &\n/ x\nconfig:borehole", true},
        {"SURVEY", "LINE:H1 UNITS:nV/A\nBOREHOLE", false},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        Console con;
        Phases p;
        const std::string text = "/TIMES(MS)=1\n" + c.title + "\n/TIMESWIDTH(MS)=1\n" + c.keywords +
                                 "\nEAST NORTH COMP CH1\n1 2 Z 3\n";
        ASSERT_TRUE(clean(con, dir, text, p)) << c.keywords;
        EXPECT_EQ(p.hdr.HEADERDOWNHOLE, c.downhole) << c.keywords;
    }
}

// The time records come first, then the shared header. A non-empty block is the exact tail
// expected when the pass stops. The cases are: times without "(MS)", a TIMES record with no
// widths, 5 times against 6 widths, and lowercase records that are accepted.
TEST(PelgrinCleaningPass, ChannelTimeRecords) {
    const std::string head = "TITLE\nLINE:1 UNITS:nV/A\nEAST NORTH COMP CH1 CH2\n1 2 Z 3 4\n";
    struct Case {
        std::string times;
        std::vector<std::string> block;  // empty: the pass goes on
    };
    const Case cases[] = {
        {"/TIMES=0.1,0.2\n/TIMESWIDTH(MS)=1,2\n",
         {"", " >>>>> ERROR reading Times", "       Times do not appear to be in milliseconds (MS).",
          "       The record read contains the following;", "", " /TIMES=0.1,0.2", "",
          "       Please edit the data file, then re-run.", ""}},
        {"/TIMES(MS)=0.1,0.2\n",
         {"", " >>>>> ERROR (Pelgrin - avg section):", "       At least one time record not found amongst headers",
          "", " Leaving now...", "", "", ""}},
        {"/TIMES(MS)=1,2,3,4,5\n/TIMESWIDTH(MS)=1,1,1,1,1,1\n",
         {"", " >>>>> ERROR (Pelgrin - avg section):", "       Number of channel Times differs from number of Widths",
          "       no. of Times  read =            5", "       no. of Widths read =            6",
          "       Please check your TEM file", "", " Leaving now...", "", "", ""}},
        {"/times(ms)=0.1,0.2\n/timeswidth(ms)=0.05,0.1\n", {}},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        Console con;
        Phases p;
        const bool done = clean(con, dir, c.times + head, p);
        EXPECT_EQ(done, c.block.empty()) << c.times;
        if (c.block.empty()) continue;
        const auto l = con.lines();
        const auto want = withStop(c.block);
        // Checking the size first keeps l.end() minus want.size() inside the vector before only
        // the tail is compared.
        ASSERT_GE(l.size(), want.size());
        EXPECT_EQ(std::vector<std::string>(l.end() - std::ptrdiff_t(want.size()), l.end()), want) << c.times;
    }
}

// TIMESSTART and TIMESEND give centre (start+end)/2 and width end-start; for channel 2, 0.3 and
// 0.7 give 0.5 and 0.4. The 1e-6 tolerance absorbs float rounding.
TEST(PelgrinCleaningPass, StartAndEndTimesGiveCentresAndWidths) {
    TempFolder dir;
    Console con;
    Phases p;
    ASSERT_TRUE(clean(con, dir,
                      "/TIMESSTART(MS)=0.1,0.3,1.0\nTITLE\n/TIMESEND(MS)=0.3,0.7,2.0\nLINE:1 UNITS:nV/A\n"
                      "EAST NORTH COMP CH1 CH2 CH3\n1 2 Z 3 4 5\n",
                      p));
    ASSERT_EQ(p.hdr.NTIMES, 3);
    ASSERT_EQ(p.hdr.NWIDTHS, 3);
    const float centres[] = {0.2f, 0.5f, 1.5f}, widths[] = {0.2f, 0.4f, 1.0f};
    for (int c = 1; c <= 3; ++c) {
        EXPECT_NEAR(p.hdr.TMPCHANTIMES(c), centres[c - 1], 1e-6);
        EXPECT_NEAR(p.hdr.TMPCHANTIMESDELTA(c), widths[c - 1], 1e-6);
    }
    // TMPCHANTIMES has 1000 slots, and those past NTIMES hold NaN.
    EXPECT_TRUE(std::isnan(p.hdr.TMPCHANTIMES(4)));
    EXPECT_EQ(p.hdr.TMPCHANTIMES.size(), 1000);
}

TEST(PelgrinCleaningPass, SurveyLines) {
    struct Case {
        std::string line;
        int64_t count;
        std::string first, single;
    };
    const Case cases[] = {
        {"LINE:MULTI", 3, "100N", ""},
        {"LINE:multi", 3, "100N", ""},
        {"LINE:MULTIPLE", 3, "100N", ""},
        {"LINE:L7", 1, "L7", "L7"},
        // The first record holding "LINE:" decides, wherever it stands.
        {"LINES7", 1, "100N", "100N"},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        Console con;
        Phases p;
        const std::string text = "/TIMES(MS)=1\nTITLE\n/TIMESWIDTH(MS)=1\n" + c.line +
                                 " UNITS:nV/A\nEAST NORTH COMP CH1\nline:100N\n1 2 Z 3\n  LINE 150N\nLINE 200N\n"
                                 "1 2 Z 3\nLINE:300N\n1 2 Z 3\n";
        ASSERT_TRUE(clean(con, dir, text, p));
        EXPECT_EQ(p.hdr.MULTILINECOUNT, c.count) << c.line;
        EXPECT_EQ(p.hdr.MULTIFIRSTLINENAME, c.first) << c.line;
        EXPECT_EQ(p.hdr.SINGLELINENAME, c.single) << c.line;
    }
}

TEST(PelgrinCleaningPass, FileEndingBeforeItsColumnRecordStops) {
    TempFolder dir;
    Console con;
    Phases p;
    // The file ends on a comment record without reaching a column-name record, so the pass stops
    // with a block of its own instead of running out of input.
    EXPECT_FALSE(clean(con, dir, "/TIMES(MS)=1\nTITLE\n/TIMESWIDTH(MS)=1\nLINE:1 UNITS:nV/A\n/ nothing more\n", p));
    const auto want = withStop({"", " >>>>> ERROR (Pelgrin - avg section):",
                                "       The TEM file ends before its column-name record.", "", " Leaving now...",
                                "", "", ""});
    const auto l = con.lines();
    EXPECT_EQ(std::vector<std::string>(l.end() - std::ptrdiff_t(want.size()), l.end()), want);
}

}  // namespace
