// Records 1 to 13 of the input parameter file: echo layouts, warnings, the stops of the
// format and those that guard the tables and the component modes.
#include <optional>

#include "../support/sorvane_support.hpp"
#include "common/fortran_io/record_source.hpp"
#include "sorvane/parameters/records_1_to_13.hpp"

using namespace sorvane_test;
using sorvane::parameters::AEM_PARAMETERS;

namespace {

// Fixture for each test: a temporary folder with a one-line data file, a console that captures
// screen and log output, and a parameter struct. Tests build the records from file(), change some
// of them, and pass them through read() or readWith().
class Records : public ::testing::Test {
protected:
    TempFolder dir{"records"};
    // This path is the name that file() puts in the data file record. P.DATAFILE must equal it
    // whenever that record is read unchanged, as the Identifier test checks.
    std::string data = dir / "data.xyz";
    // Tests compare con.lines() for the screen and con.logLines() for the log. read() empties both
    // first.
    Console con;
    AEM_PARAMETERS P;
    // Passed to read_records_1_to_13 on every read. read() does not reset it, so its state lasts
    // across the reads in one test.
    std::optional<common::fio::StreamRecordReader> unit3;

    // The data file has to exist before any read, because a data file that cannot be opened stops
    // the run (see DataFileRecord).
    void SetUp() override { write_file(data, {"/ header"}); }

    // The result is indexed from zero, so f[k] is record k+1. For example, f[3] is record 4 (NVAR)
    // and f[11] is record 12 (MODE).
    Lines file() const { return records_1_to_13(data); }

    // Reads the records and the checks after record 13; false when the run stopped.
    bool read(const Lines& recs, bool viewer = false, const std::string& parfile = "job.par") {
        // Clearing the output and resetting P means each assertion sees only this call's messages
        // and values.
        con.out.clear();
        con.log.clear();
        P = AEM_PARAMETERS{};
        auto par = common::fio::RecordSource::fromLines(recs, parfile);
        try {
            // The check runs only when reading did not stop, and it works on P as the read left
            // it.
            sorvane::parameters::read_records_1_to_13(con.ctx, par, parfile, viewer, P, unit3);
            sorvane::parameters::check_records_1_to_13(con.ctx, parfile, P);
        } catch (const common::FatalStop&) {
            return false;
        }
        return true;
    }
    // Replaces a record by its one-based number, so readWith(4, ...) changes f[3]. The record must
    // lie between 1 and the size of file().
    bool readWith(int record, const std::string& text) {
        Lines f = file();
        f[std::size_t(record - 1)] = text;
        return read(f);
    }
};

}  // namespace

// Records 6 to 11 are given unusual values, and the whole log echo is compared line by line. The
// period comes from TXFREQ: 1/(2·12.5) = 0.04, which the log prints as 3.9999999E-02.
TEST_F(Records, EchoLayoutsExact) {
    Lines f = file();
    f[5] = "-5 12345678";
    f[6] = "-1234567.5 7654321 0.125 -3e-5";
    f[7] = "-2 2.5";
    f[8] = "3 -1";
    f[9] = "12.5 -250000 0.5";
    f[10] = "4000 0";
    ASSERT_TRUE(read(f));
    // The title is padded to 80 characters: "Test survey" has 11, plus 69 blanks. Reals print with
    // seven significant digits, so XMIN -1234567.5 becomes -0.1234568E+07.
    const Lines expected{
        "#KALV# Sorvane test",
        " Test survey" + std::string(69, ' '),
        "",
        "",
        " LMIN =      -5  LMAX =12345678",
        "",
        "",
        " XMIN =-0.1234568E+07  XMAX = 0.7654321E+07  YMIN = 0.1250000E+00  YMAX =-0.3000000E-04",
        "",
        "",
        " IDAT =-2",
        "",
        "",
        " NSKIP =   3  POSLAG =-1",
        "",
        "",
        " TXFREQ = 12.50 (Hz)  TXMOMi =-0.250000E+06  RXAREA = 0.500000E+00",
        "  ",
        "  PERIOD (time between successive pulses) =    3.9999999E-02  s",
        "",
        "",
        " PULSE =  4000.0 micro.s     ISTEP = 0",
        "",
        "",
        " VERTICAL-AXIS RECEIVER",
    };
    // The second value of record 8 (2.5) becomes CONVERSIONFACTOR. Valid records put nothing on
    // the screen.
    EXPECT_EQ(con.logLines(), expected);
    EXPECT_EQ(P.CONVERSIONFACTOR, 2.5);
    EXPECT_TRUE(con.lines().empty());
}

// The identifier anywhere in record 1, in any case; without one, record 1 is the title and
// the later records move up one place, and a viewer launch refuses the file.
TEST_F(Records, Identifier) {
    Lines f = file();
    // The identifier is found in the middle of the record and in lower case, and the echo keeps
    // the record as written.
    f[0] = "my #kalv# file";
    ASSERT_TRUE(read(f));
    EXPECT_TRUE(P.IDFLAG);
    EXPECT_EQ(con.logLines()[0], "my #kalv# file");

    // This record 1 also sets IDFLAG, and its echo loses the trailing blanks.
    f[0] = "parameters (#v3#)   ";
    ASSERT_TRUE(read(f));
    EXPECT_TRUE(P.IDFLAG);
    EXPECT_EQ(con.logLines()[0], "parameters (#v3#)");

    f.erase(f.begin());  // the title is now the first record
    ASSERT_TRUE(read(f));
    // Without an identifier, the log's first line is a fixed notice. NVAR still reads 12 from the
    // shifted records, which shows that each later record is read one place earlier.
    EXPECT_FALSE(P.IDFLAG);
    EXPECT_EQ(con.logLines()[0], "<this is not a #KALV# parameter file>");
    EXPECT_EQ(P.TITLE, "Test survey" + std::string(69, ' '));
    EXPECT_EQ(P.DATAFILE, data);
    EXPECT_EQ(P.NVAR, 12);

    // The same file passed with viewer set is refused, and the run stops.
    EXPECT_FALSE(read(f, true));
    EXPECT_EQ(con.lines(), withStop({" Error: Incorrect KALV parameter file",
                                     " KALV parameter files must start with identifier #KALV#", " Sorvane stopped!", "",
                                     ""}));
}

TEST_F(Records, DataFileRecord) {
    Lines f = file();
    f[2] = "survey_one.\tb";     // TAB at position 12
    // A tab in the data file name stops the run, and the message gives the tab's one-based
    // position.
    EXPECT_FALSE(read(f));
    EXPECT_EQ(con.lines(), withStop({"", " >>>>> ERROR: the input data filename specified in your",
                                     "       parameter file contains a hard <tab> character.",
                                     "       This is not an accepted character in a filename.",
                                     "       It occurs at character position          12",
                                     "       Edit your parameter file and remove the tab(s),",
                                     "       then run Sorvane again.", "", " Sorvane stopped!", ""}));

    // A viewer launch looks a bare name up beside the parameter file.
    fs::create_directories(dir.path() / "sub");
    // Because the parameter file lies in sub, a viewer launch turns the bare name beside.xyz into
    // dir/sub/beside.xyz.
    write_file(dir.path() / "sub" / "beside.xyz", {"/"});
    f[2] = "beside.xyz";
    ASSERT_TRUE(read(f, true, dir / "sub/job.par"));
    EXPECT_EQ(P.DATAFILE, dir / "sub/beside.xyz");
    f[2] = "missing.xyz";
    // A missing bare name is reported with the path that was resolved beside the parameter file.
    EXPECT_FALSE(read(f, true, dir / "sub/job.par"));
    EXPECT_EQ(con.lines(), withStop({" Error: cannot find DATA file " + dir / "sub/missing.xyz", "",
                                     " Sorvane stopped!", ""}));
    // A name with a folder is used as it stands; outside a viewer launch every name is.
    f[2] = data;
    // A full path is kept as it stands, even in a viewer launch.
    ASSERT_TRUE(read(f, true, dir / "sub/job.par"));
    EXPECT_EQ(P.DATAFILE, data);
    f[2] = dir / "nothing.xyz";
    // Without a viewer launch, a missing file is reported by the open check instead of the lookup.
    EXPECT_FALSE(read(f));
    EXPECT_EQ(con.lines(), withStop({" Error: could not open the data file for reading: " + dir / "nothing.xyz",
                                     " Sorvane stopped!", ""}));
}

TEST_F(Records, Nvar) {
    // The limit on NVAR is inclusive: 500 is accepted and 501 stops the run.
    EXPECT_TRUE(readWith(4, "500"));
    EXPECT_FALSE(readWith(4, "501"));
    EXPECT_EQ(con.lines(), withStop({"", " >>>>> ERROR : Maximum number of data columns exceeded.",
                                     " >>>>>         You have specified :          501",
                                     " >>>>>         Program limit is   :          500", " >>>>>"}));
    // A word in place of NVAR stops the run with a read error. The total line count pins the full
    // message.
    EXPECT_FALSE(readWith(4, "twelve"));
    EXPECT_EQ(con.lines()[1], " >>>>> ERROR reading NVAR from parameter file.");
    EXPECT_EQ(con.lines().size(), 6u + 3u);

    // Binary input: every optional column exceeds a negative NVAR, zero included.
    Lines f = file();
    // NVAR -5 with column numbers up to 9: every optional column is warned about as exceeding the
    // maximum. The binary refusal then stops the run and appears six lines from the end.
    f[3] = "-5";
    f[4] = "1 2 3 4 5 9 0 0 0 0";
    EXPECT_FALSE(read(f));
    const Lines c = con.lines();
    for (const char* w : {" ITXRL column number exceeds maximum specified column.",
                          " IOffX column number exceeds maximum specified column.",
                          " IOffZ column number exceeds maximum specified column.",
                          " Tx current data presumed absent ITxCrnt set to zero"})
        EXPECT_TRUE(contains(c, w)) << w;
    // The log's wording differs from the screen's by one colon.
    EXPECT_TRUE(contains(con.logLines(), " Tx current data presumed absent: ITxCrnt set to zero"));
    EXPECT_EQ(tail(c, 6)[0],
              " >>>>> ERROR: binary (BDB) data input (NVAR < 0) is not supported; give a Geosoft XYZ text file.");
}

// Record 5 from 6 to 16 values: the warnings and which columns stay 0.
TEST_F(Records, ColumnNumberStages) {
    // NVAR 20 lets every listed column fit, and MODE 0 allows the second and third component
    // blocks. Six values or an unreadable seventh give W7 and all zeros. Seven to nine values give
    // W8 and keep only ITXRL. Ten keep the first three. Eleven leave IDEM at 0, while twelve set
    // IDEM and IRXALT. Fifteen set only the second block, and a seventeenth value is ignored.
    struct Case {
        std::string rec;
        const char* warning;  // "W7", "W8" or ""
        std::vector<int> expected;  // ITXRL IOFFX IOFFZ ITXCRNT IDEM IRXALT IDATI2 IDATF2 IDATI3 IDATF3
    } cases[] = {
        {"1 2 3 4 5 9", "W7", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"1 2 3 4 5 9 x 11 12", "W7", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"1 2 3 4 5 9 10", "W8", {10, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"1 2 3 4 5 9 10 11 12", "W8", {10, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"1 2 3 4 5 9 10 11 12 0", "", {10, 11, 12, 0, 0, 0, 0, 0, 0, 0}},
        {"1 2 3 4 5 9 7 0 0 0 8", "", {7, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"1 2 3 4 5 9 7 0 0 0 8 6", "", {7, 0, 0, 0, 8, 6, 0, 0, 0, 0}},
        {"1,2,3,4,5,9,0,0,0,0,0,0,10,14,15", "", {0, 0, 0, 0, 0, 0, 10, 14, 0, 0}},
        {"1 2 3 4 5 9 0 0 0 0 0 0 10 14 15 19 99", "", {0, 0, 0, 0, 0, 0, 10, 14, 15, 19}},
    };
    for (const auto& c : cases) {
        Lines f = file();
        f[3] = "20";
        f[4] = c.rec;
        f[11] = "0";
        ASSERT_TRUE(read(f)) << c.rec;
        const std::vector<int> got{P.ITXRL, P.IOFFX, P.IOFFZ, P.ITXCRNT, P.IDEM, P.IRXALT, P.IDATI2, P.IDATF2, P.IDATI3,
                                   P.IDATF3};
        EXPECT_EQ(got, c.expected) << c.rec;
        const Lines out = con.lines();
        // Each warning must appear exactly when the case names it, and never otherwise.
        EXPECT_EQ(contains(out, " >>>>> has a 7th value that is invalid. This may be due"), std::string(c.warning) == "W7")
            << c.rec;
        EXPECT_EQ(contains(out, " >>>>> has value(s) 8,9 &/or 10 invalid. This may be due"),
                  std::string(c.warning) == "W8")
            << c.rec;
    }
    // Fewer than six values, or a word among them.
    ASSERT_TRUE(readWith(5, "1 2 3 4 5 9 0 0 0 0"));
    EXPECT_TRUE(con.lines().empty());
    // Fewer than six values, or a word among the first six, both give the same stop. The message
    // numbers this record 4, one less than its place in the file.
    for (const char* rec : {"1 2 3 4 5", "1 2 3 4 x 9"}) {
        EXPECT_FALSE(readWith(5, rec));
        EXPECT_EQ(con.lines(), withStop({"", " >>>>> ERROR : Parameter file record 4 (column numbers).",
                                         " >>>>> Insufficient parameters (should be at least 6),",
                                         " >>>>> or unreadable numeric value present."}));
    }
}

TEST_F(Records, DataTypeRecord) {
    // With a positive IDAT, the factor stays 1.0, and a second value that does not read is not an
    // error.
    ASSERT_TRUE(readWith(8, "1"));
    EXPECT_EQ(P.CONVERSIONFACTOR, 1.0);
    ASSERT_TRUE(readWith(8, "2 abc"));
    EXPECT_EQ(P.IDAT, 2);
    EXPECT_EQ(P.CONVERSIONFACTOR, 1.0);
    EXPECT_TRUE(con.lines().empty());
    // With a negative IDAT, the second value is read as the factor, and a comma may separate the
    // values.
    ASSERT_TRUE(readWith(8, "-1, 1e-3"));
    EXPECT_EQ(P.CONVERSIONFACTOR, 1e-3);
    // A word in place of IDAT stops the run. The message calls this record number 7.
    EXPECT_FALSE(readWith(8, "one 2.0"));
    EXPECT_EQ(con.lines(), withStop({"", " >>>>> ERROR: Parameter file read error;",
                                     "       Parameter IDAT on record number 7.", "       Edit your parameter file,",
                                     "       then run Sorvane again.", ""}));
}

TEST_F(Records, WarningsAndDerivedValues) {
    // ISTEP -2 is reported and the run goes on.
    ASSERT_TRUE(readWith(11, "0 -2"));
    EXPECT_EQ(con.lines(), (Lines{"", "", " ISTEP = -2 is an invalid value for this parameter.",
                                  " Fix your parameter file and re-run Sorvane.", "", ""}));
    EXPECT_EQ(P.ITXTYPE, 2);

    // The x-component message: MODE 1 with a central loop, not for ISTEP -4, never for MODE 12.
    struct XCase {
        const char *mode, *system;
        bool message;
    } xcases[] = {{"1", "0 -1", true}, {"-1", "0 -5", true}, {"1", "0 -4", false},
                  {"12", "0 -1", false}, {"1", "0 0", false}};
    // f[11] is MODE and f[10] is record 11 (PULSE, ISTEP). The message goes to the screen and the
    // log together: for MODE 1 or -1 with ISTEP -1 or -5, and not for ISTEP -4, ISTEP 0 or MODE
    // 12.
    for (const auto& c : xcases) {
        Lines f = file();
        f[11] = c.mode;
        f[10] = c.system;
        ASSERT_TRUE(read(f));
        const std::string msg = " **** x-component not available for central loop geometry ";
        EXPECT_EQ(contains(con.lines(), msg), c.message) << c.mode << " " << c.system;
        EXPECT_EQ(contains(con.logLines(), msg), c.message);
    }

    // The MODE log line by its table.
    struct MCase {
        std::string col, mode, line;
    } mcases[] = {{"1 2 3 4 5 9", "12", " HORIZONTAL-AXIS RECEIVER"},
                  {"1 2 3 4 5 9", "20", " VERTICAL-AXIS RECEIVER"},
                  {"1 2 3 4 5 9 0 0 0 0 0 0 10 14", "32", " BOTH X- & Z-CMPTS"},
                  {"1 2 3 4 5 6 0 0 0 0 0 0 7 8 9 10", "-3", " X-, Y- & Z-CMPTS"},
                  {"1 2 3 4 5 9 0 0 0 0 0 0 10 14", "0", " 2-CMPT TOTAL FIELD (X- & Z-CMPTS)"},
                  {"1 2 3 4 5 6 0 0 0 0 0 0 7 8 9 10", "0", " 3-CMPT TOTAL FIELD"}};
    // The last log line names the component table. With MODE 0, fourteen column values (two
    // blocks) give the 2-component total and sixteen (three blocks) give the 3-component total.
    for (const auto& c : mcases) {
        Lines f = file();
        f[3] = "20";
        f[4] = c.col;
        f[11] = c.mode;
        ASSERT_TRUE(read(f)) << c.mode;
        EXPECT_EQ(con.logLines().back(), c.line);
    }
    // These values come from the last case: channels run from column 5 to 6, so NCHNL = 6 - 5 + 1
    // = 2.
    EXPECT_EQ(P.NCMPT, 1);  // the total field of three blocks
    EXPECT_EQ(P.NCMPT0, 3);
    EXPECT_EQ(P.NCHNL, 2);
    EXPECT_EQ(P.NTGMIN, 0);

    // OFFSET: X0 truncated, 0 for a central loop, ALT0 truncated for ISTEP -4 and -5.
    struct OCase {
        std::string system, geometry;
        int offset;
    } ocases[] = {{"0 0", "7.9 20 30", 7}, {"0 0", "-7.9 20 30", -7}, {"0 -1", "7.9 20 30", 0},
                  {"0 -4", "7.9 20 30.6", 30}, {"0 -5", "7.9 20 -30.6", -30},
                  {"0 -1", "3e9 20 30", 0}, {"0 -4", "3e9 20 30", 30}};  // a loop radius is not truncated
    // X0 is truncated toward zero (7.9 gives 7, -7.9 gives -7), and a central loop gives 0. ISTEP
    // -4 and -5 take ALT0 instead (30.6 gives 30, -30.6 gives -30). X0 = 3e9 does not stop the run
    // in these cases, although it does in Refusals with the default ISTEP.
    for (const auto& c : ocases) {
        Lines f = file();
        f[10] = c.system;
        f[12] = c.geometry;
        ASSERT_TRUE(read(f));
        EXPECT_EQ(P.OFFSET, c.offset) << c.system << " / " << c.geometry;
    }
}

// The transmitter frequency enters no calculation: any finite one is read, and the period
// line of the log gives 1/(2 TXFREQ) only when that is a finite positive value.
TEST_F(Records, AnyFiniteTransmitterFrequency) {
    // The prefix shared by the period lines that are not derived. The cases append the reason to
    // it.
    const std::string none = "  PERIOD (time between successive pulses): not derived, TXFREQ is ";
    struct Case {
        std::string record, frequencyLine, periodLine;
    } cases[] = {
        {"0 1e5 100", " TXFREQ =  0.00 (Hz)  TXMOMi = 0.100000E+06  RXAREA = 0.100000E+03", none + "not positive"},
        {"-0.0 1e5 100", " TXFREQ = -0.00 (Hz)  TXMOMi = 0.100000E+06  RXAREA = 0.100000E+03", none + "not positive"},
        {"-25 1e5 100", " TXFREQ =-25.00 (Hz)  TXMOMi = 0.100000E+06  RXAREA = 0.100000E+03", none + "not positive"},
        {"1e-39 1e5 100", " TXFREQ =  0.00 (Hz)  TXMOMi = 0.100000E+06  RXAREA = 0.100000E+03", none + "too small"},
        {"1e-37 1e5 100", " TXFREQ =  0.00 (Hz)  TXMOMi = 0.100000E+06  RXAREA = 0.100000E+03",
         "  PERIOD (time between successive pulses) =    5.0000000E+36  s"},
        {"25 1e5 100", " TXFREQ = 25.00 (Hz)  TXMOMi = 0.100000E+06  RXAREA = 0.100000E+03",
         "  PERIOD (time between successive pulses) =    2.0000000E-02  s"},
    };
    // Zero, -0.0 and -25 count as not positive. 1e-39 is too small, because 1/(2·1e-39) would be
    // 5e38, while 1e-37 gives 5.0000000E+36. The frequency line shows tiny values as 0.00 and
    // negative zero as -0.00.
    for (const auto& c : cases) {
        ASSERT_TRUE(readWith(10, c.record)) << c.record;
        EXPECT_TRUE(con.lines().empty()) << c.record;
        const Lines log = con.logLines();
        // The period line is two lines after the frequency line, with a line of two blanks between
        // them.
        const auto at = std::find(log.begin(), log.end(), c.frequencyLine);
        ASSERT_NE(at, log.end()) << c.record;
        ASSERT_LT(at + 2, log.end()) << c.record;
        EXPECT_EQ(*(at + 1), "  ") << c.record;
        EXPECT_EQ(*(at + 2), c.periodLine) << c.record;
    }
}

// Records that stop the run, each with its own message.
TEST_F(Records, Refusals) {
    struct Case {
        int record;
        std::string text;
        std::string firstLine;  // the first line of the message
    } cases[] = {
        {6, "10 abc", " \r\n>>>>> ERROR: could not read Record 6 (Lmin, Lmax)"},
        {7, "0 1 2 x", " \r\n>>>>> ERROR: could not read Record 7 (Xmin,Xmax,Ymin,Ymax)"},
        {9, "0 0.5", " \r\n>>>>> ERROR: could not read Record 9 (Nskip, PosLag)"},
        {10, "25 1e5 a", " \r\n>>>>> ERROR: could not read Record 10 (TxFreq,TxMom,RxArea)"},
        {11, "4000 0.5", " \r\n>>>>> ERROR: could not read Record 11 (Pulse, Istep)"},
        {12, "3.0", " \r\n>>>>> ERROR: could not read Record 12 (Mode)"},
        {13, "20 x 30", " \r\n>>>>> ERROR: could not read Record 13 (X0,Del0,Alt0)"},
        // Values that read but are not finite.
        {7, "0 1 NaN 2", " \r\n>>>>> ERROR: could not read Record 7 (Xmin,Xmax,Ymin,Ymax)"},
        {8, "1 inf", " \r\n>>>>> ERROR: could not read Record 8 (Idat, ConversionFactor)"},
        {10, "25 1e39 1", " \r\n>>>>> ERROR: could not read Record 10 (TxFreq,TxMom,RxArea)"},
        {11, "-Infinity 0", " \r\n>>>>> ERROR: could not read Record 11 (Pulse, Istep)"},
        {13, "20 40 nan()", " \r\n>>>>> ERROR: could not read Record 13 (X0,Del0,Alt0)"},
        {10, "NaN 1e5 100", " \r\n>>>>> ERROR: could not read Record 10 (TxFreq,TxMom,RxArea)"},
        {10, "-inf 1e5 100", " \r\n>>>>> ERROR: could not read Record 10 (TxFreq,TxMom,RxArea)"},
        // An offset in whole metres beyond 32 bits.
        {13, "3e9 20 30", " \r\n>>>>> ERROR: could not read Record 13 (X0,Del0,Alt0)"},
        {9, "0", " >>>>> ERROR: parameter file job.par line 9 holds too few values (Nskip, PosLag)"},
        {12, "5", " >>>>> ERROR: MODE = 5 in parameter file job.par produces no moments; MODE is 0, 1, -1, 12, 2, "
                  "-2, 20, 22, 3, -3 or 32."},
        {12, "32", " >>>>> ERROR: MODE = 32 in parameter file job.par needs two or three component blocks (IDATI2, "
                   "IDATI3)."},
        {5, "1 2 3 4 5 155", " >>>>> ERROR: 151 channels (IDATF - IDATI + 1) in parameter file job.par; the limit is "
                             "1 to 150."},
        {5, "1 2 3 4 495 504", " >>>>> ERROR: channel columns 495 to 504 (IDATI) in parameter file job.par lie "
                               "outside 1 to 500."},
        {5, "1 2 600 4 5 9", " >>>>> ERROR: column IY = 600 in parameter file job.par lies outside 1 to 500."},
        {5, "1 2 3 4 5 9 0 0 0 0 0 -2", " >>>>> ERROR: column IRXALT = -2 in parameter file job.par lies outside 1 "
                                        "to 500 (0: absent)."},
        {8, "3", " >>>>> ERROR: IDAT = 3 in parameter file job.par; a positive IDAT is 1 (dB/dt data) or 2 (B-field "
                 "data)."},
    };
    // Every case must stop the run, include its first message line, and end with the same three
    // closing lines as withStop. The log must never contain Infinity or NaN.
    for (const auto& c : cases) {
        // Integer fields refuse fractions such as 0.5 and 3.0. 1e39 for TXMOM reads but is not
        // finite. 155 as IDATF with IDATI 5 gives 151 channels, one over the limit.
        EXPECT_FALSE(readWith(c.record, c.text)) << c.text;
        const Lines out = con.lines();
        const auto it = std::find(out.begin(), out.end(), c.firstLine);
        EXPECT_NE(it, out.end()) << c.text;
        EXPECT_EQ(tail(out, 3), tail(withStop({}), 3));
        for (const auto& l : con.logLines()) {
            EXPECT_EQ(l.find("Infinity"), std::string::npos) << c.text << ": " << l;
            EXPECT_EQ(l.find("NaN"), std::string::npos) << c.text << ": " << l;
        }
    }
    // A second component block (IDATI2 to IDATF2, columns 10 to 14) with a MODE other than 3, -3,
    // 32 or 0: the check on reading record 12 stops the run, before MODE 5 could be refused for
    // giving no moments.
    Lines f = file();
    f[3] = "20";
    f[4] = "1 2 3 4 5 9 0 0 0 0 0 0 10 14";
    f[11] = "5";
    EXPECT_FALSE(read(f));
    // The multi-channel MODE message replaces the "produces no moments" one.
    EXPECT_EQ(con.lines(), withStop({"", " >>>>> ERROR: invalid MODE setting",
                                     "        MODE must be either 3, 32, or 0 for multi-channel processing"}));
    // A file that ends after record 7.
    f = file();
    f.resize(7);
    EXPECT_FALSE(read(f));
    EXPECT_EQ(con.lines(), withStop({" >>>>> ERROR: parameter file job.par ended before line 8 (Idat, ConversionFactor)"}));
}
