// The openers of the CDI result files: names, the copied parameter file and the aligned
// column records of the array-channel file.
#include "../support/sorvane_support.hpp"
#include "common/fortran_io/record_source.hpp"
#include "sorvane/output/geosoft_xyz.hpp"

using namespace sorvane_test;
using namespace sorvane::output;

// Checks the three openers of the CDI result files against a copied twenty-record parameter file:
// the file for one flightline, the line-channel file for all lines and the array-channel file.
// Each opener writes into the shared FileSink. It writes run and title records, copies the
// parameter records between two dashed rules, and ends with column headings. The sink is closed
// before each read_file so the whole file is on disk. The array opener is called while the
// line-channel file is still open, to show that it replaces that file on the same sink and that a
// later record goes to the new file.
TEST(GeosoftXyz, HeadersAndNames) {
    TempFolder dir("cdi");
    Lines parLines;
    for (int i = 1; i <= 20; ++i) parLines.push_back("record " + std::to_string(i) + "   ");
    auto par = common::fio::RecordSource::fromLines(parLines, "SURVEY.PAR");
    const std::string PARFIL = dir / "SURVEY.PAR";
    // IDOT is the 1-based position of the dot in the file name, searched for only after the last
    // slash so that a dot in the folder path is not taken; for "/tmp/x/SURVEY.PAR" rfind gives 6,
    // find gives 13, and IDOT is 14.
    const int IDOT = int(PARFIL.find('.', PARFIL.rfind('/'))) + 1;
    common::FileSink unit;

    ASSERT_TRUE(OPENGEOSOFTXYZ(unit, PARFIL, IDOT, 10010, "20240105", "12:30:45.1", par));
    unit.close();
    const Lines a = read_file(dir / "SURVEY_10010.xyz");
    // 31 records: the parameter records sit at 5 to 24 between the rules at 4 and 25, and the
    // remaining records up to 30 hold the notes and column headings.
    ASSERT_EQ(a.size(), 5u + 20 + 2 + 4);
    EXPECT_EQ(a[0], "/ Quelvin v4.10d ( 7/10)");
    EXPECT_EQ(a[1], "/ Run date and time : 20240105 12:30:45.1");
    // 41 characters: the 22-character label, the 8-character date, one blank and the 10-character
    // time exactly as given, with no padding after it.
    EXPECT_EQ(a[1].size(), 41u);
    EXPECT_EQ(a[2], "/ CDI data for flightline 10010");
    EXPECT_EQ(a[4], "/ " + std::string(44, '-'));
    EXPECT_EQ(a[5], "/ record 1");
    EXPECT_EQ(a[24], "/ record 20");
    EXPECT_EQ(a[25], a[4]);
    EXPECT_EQ(a[27], "/ \"Line\" headers refer to STATIONS on the current flightline.");
    EXPECT_EQ(a[29].size(), 94u);
    EXPECT_EQ(a[30], "/        X      Y  Conduct_mS_per_m  RL        East       North    Time_usec    TxAlt     TxRL");

    // The line-channel opener takes no line number, so its name is built from the stem alone.
    ASSERT_TRUE(OPENGEOSOFTXYZL(unit, PARFIL, IDOT, "20240105", "12:30:45.1", par));
    unit.close();
    const Lines l = read_file(dir / "SURVEY_line_channel.xyz");
    EXPECT_EQ(l[2], "/ CDI data for all selected flightlines.");
    EXPECT_EQ(l[27].size(), 137u);
    EXPECT_EQ(l[29].size(), 104u);
    EXPECT_EQ(l[30].size(), 104u);

    // Opening another file on the same unit closes the one before.
    ASSERT_TRUE(OPENGEOSOFTXYZA(unit, PARFIL, IDOT, 2, "20240105", "12:30:45.1", par));
    // This record is written after the array file was opened without closing the sink first, so it
    // must land in that file.
    unit.line("extra");
    unit.close();
    // The line-channel file still has its former record count, so nothing after the second open
    // was written into it.
    EXPECT_EQ(read_file(dir / "SURVEY_line_channel.xyz").size(), l.size());
    const Lines x = read_file(dir / "SURVEY_array.XYZ");
    EXPECT_EQ(x[26], "/ The format of this file is consistent with Geosoft ARRAY CHANNEL XYZ.");
    const std::string numbers = x[28], names = x[29];
    EXPECT_EQ(numbers, "/        1         2           3           4        5        6"
                       "          7          8        9       10           11           12         13         14");
    EXPECT_EQ(names, "      Line  Distance           X           Y      ALT     TXRL"
                     "     Depth1     Depth2    Cond1    Cond2        Time1        Time2        RL1        RL2");
    // Every number ends in the column where its name ends.
    std::size_t pos = 0;
    // Each search starts just past the previous number, so each k is found in its own column; pos
    // then points one past its last digit, which must be the last letter of a name followed by a
    // blank or the end of the record.
    for (int k = 1; k <= 14; ++k) {
        const std::string num = std::to_string(k);
        pos = numbers.find(num, pos) + num.size();
        EXPECT_NE(names[pos - 1], ' ') << k;
        EXPECT_TRUE(pos == names.size() || names[pos] == ' ') << k;
    }
    EXPECT_EQ(x.back(), "extra");
    // The array opener returns false for 1000 where it accepted 2.
    EXPECT_FALSE(OPENGEOSOFTXYZA(unit, PARFIL, IDOT, 1000, "20240105", "12:30:45.1", par));
}
