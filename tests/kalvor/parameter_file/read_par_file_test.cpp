// Parameter file: format types, the geometry block, the standard-deviation search, the
// TEM identifier check, the IDH = -5 rule, the files Sorvane writes, and every stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/fortran_io/fio.hpp"
#include "kalvor/parameter_file/read_par_file.hpp"
#include "kalvor/state/state.hpp"
#include "work_folder.hpp"

namespace kalvor::parameter_file {
namespace {

using namespace kalvor_parameter_file_test;

// The last n lines of a sink, all of them when it holds fewer.
Lines tail(const common::StringSink& sink, std::size_t n) {
    const Lines l = sink.lines();
    return Lines(l.end() - std::ptrdiff_t(std::min(n, l.size())), l.end());
}

// One reading of a parameter file written into a fresh folder beside a data file.
struct ParRun {
    // The folder holds both run.par and data.xyz, and read passes its path as the data folder by
    // default, so the relative name data.xyz in the parameter file resolves here.
    WorkFolder dir;
    // Collects the console and log lines, takes the terminal flag and counts the waits; only c.ctx
    // is handed to READ_PAR_FILE.
    Context c;
    CONTROL_SETTINGS s;
    DRIVER_TABLES tables;
    OBS_DATA obs;
    // Receives ITX, NUMID, ISDCOL and the data file name FILE4; data receives the opened data
    // file.
    ParFileResult par;
    common::fio::RecordSource data;

    ParRun() {
        // IGRAV 4 turns on the TEM identifier check; cases that set IGRAV 0 skip it and keep NVAR
        // as read.
        s.IGRAV = 4;
        // The data file starts with a header record, so a successful open can be checked by
        // reading "/ X Y Z" back.
        dir.write("data.xyz", {"/ X Y Z", "1 2 3 4"});
    }
    void read(const Lines& lines, const std::string& folder = "") {
        dir.write("run.par", lines);
        auto src = common::fio::RecordSource::openOld(dir.file("run.par"));
        ASSERT_TRUE(src);
        // A FatalStop thrown here leaves read at once, which the Stops test relies on; ASSERT_TRUE
        // above only ends read early when run.par cannot be opened.
        READ_PAR_FILE(*src, "run.par", folder.empty() ? dir.path() : folder, s, tables, obs, par, data, c.ctx);
    }
    // IDCH is indexed from 1, so the first n channel codes are entries 1 to n.
    std::vector<int> idch(int n) const {
        std::vector<int> v;
        for (int k = 1; k <= n; ++k) v.push_back(obs.IDCH(k));
        return v;
    }
    // Entries of ECH with no standard deviation column read 0.
    std::vector<int> ech(int n) const {
        std::vector<int> v;
        for (int k = 1; k <= n; ++k) v.push_back(tables.ECH(k));
        return v;
    }
};

TEST(ReadParFile, FormatTypesAndEntryLists) {
    // Each row sets IDH and IGRAV before reading, gives the file's records and the expected
    // results. In the rows shown, the standard deviation columns sit in the last NCH entries of
    // ECH and the earlier entries are 0.
    struct Case {
        const char* what;
        int IDH, IGRAV;
        Lines file;
        int FTYPE, NCH, NVERT, ITX, NUMID, ISDCOL, NVAR, IDH_after;
        std::vector<int> IDCH;
        std::vector<int> ECH;  // the first NUMID entries
    };
    // First row: RLX and RLZ in columns 4 and 5 give codes 1 and 3. RLXE and RLZE in columns 8 and
    // 9 fill ECH 3 and 4, so NUMID is 4 and ISDCOL 1. NVAR becomes the largest column, 9. In the
    // "2.9" row the channel count reads as 2.
    const std::vector<Case> cases = {
        {"type 2: no geometry block, loops from the data file", 0, 4,
         {"#KALV2", "data.xyz", "9", "2", "4 RLX", "5 RLZ", "8 RLXE", "9 RLZE"},
         2, 2, 0, 1, 4, 1, 9, 0, {1, 3, 1, 3}, {0, 0, 8, 9}},
        {"type 2 with IDH -5: ITX -1, IDH reset (two channels)", -5, 4,
         {"#KALV2", "data.xyz", "9", "2", "4 RLX", "5 RLZ"},
         2, 2, 0, -1, 2, 0, 5, 0, {1, 3}, {0, 0}},
        {"type 1 without a block loses its first standard deviation", 0, 4,
         {"#KALV#", "data.xyz", "9", "2", "4 RLX", "5 RLZ", "8 RLXE", "9 RLZE"},
         1, 2, 0, 0, 2, 0, 5, 0, {1, 3}, {0, 0}},
        {"negative channel count, trailing comments", 0, 4,
         {"#TOVO#", "data.xyz", "10   ! NVAR", "-3   ! NCH", "4 RLX", "5 RLY", "6 RLZ", "7 XXX"},
         1, 3, 0, 0, 3, 0, 6, 0, {1, 2, 3}, {0, 0, 0}},
        {"dipole block, LINE passed over, standard deviations in 15 to 17", 0, 4,
         {"#KALV#", "data.xyz", "10", "3", "4 RLX", "5 RLY", "6 RLZ", "7 VDX", "8 VDY", "9 VDZ", "10 LINE",
          "15 RLXE", "16 RLYE", "17 RLZE"},
         1, 3, 1, 3, 9, 1, 17, 0, {1, 2, 3, 1, 2, 3}, {0, 0, 0, 0, 0, 0, 15, 16, 17}},
        {"four-vertex loop block", 0, 4,
         {"#KALV#", "data.xyz", "16", "1", "4 RLZ", "5 LX1", "6 LX2", "7 LX3", "8 LX4", "9 LY1", "10 LY2",
          "11 LY3", "12 LY4", "13 LZ1", "14 LZ2", "15 LZ3", "16 LZ4"},
         1, 1, 4, 1, 13, 0, 16, 0, {3}, std::vector<int>(13, 0)},
        {"one RLTE for three channels: none taken", 0, 4,
         {"#KALV#", "data.xyz", "20", "3", "4 RLX", "5 RLY", "6 RLZ", "7 CLX", "8 CLY", "9 CLZ", "12 RLTE"},
         1, 3, 1, 2, 6, 0, 9, 0, {1, 2, 3}, std::vector<int>(6, 0)},
        {"no channels: the empty search succeeds", 0, 4,
         {"#KALV2", "data.xyz", "5", "0"},
         2, 0, 0, 1, 0, 1, 0, 0, {}, {}},
        {"IDH -5 kept for a single RLT channel", -5, 4,
         {"#KALV2", "data.xyz", "5", "1", "4 RLT", "5 RLTE"},
         2, 1, 0, -1, 2, 1, 5, -5, {4, 4}, {0, 5}},
        {"other data types: no identifier check, NVAR as read", 0, 0,
         {"#KALV2", "data.xyz", "7", "2.9", "4 GRAV", "5 rlx"},
         2, 2, 0, 1, 2, 0, 7, 0, {0, 0}, {0, 0}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // A fresh ParRun per case keeps folders, tables and IDH from carrying over between rows.
        ParRun run;
        run.s.IDH = k.IDH;
        run.s.IGRAV = k.IGRAV;
        run.read(k.file);
        EXPECT_EQ(run.s.FTYPE, k.FTYPE);
        EXPECT_EQ(run.s.NCH, k.NCH);
        EXPECT_EQ(run.s.NVERT, k.NVERT);
        EXPECT_EQ(run.par.ITX, k.ITX);
        EXPECT_EQ(run.par.NUMID, k.NUMID);
        EXPECT_EQ(run.par.ISDCOL, k.ISDCOL);
        EXPECT_EQ(run.s.NVAR, k.NVAR);
        EXPECT_EQ(run.s.IDH, k.IDH_after);
        EXPECT_EQ(run.idch(int(k.IDCH.size())), k.IDCH);
        // The entry just past the listed codes must read 0. It is skipped when no codes are
        // expected.
        if (!k.IDCH.empty()) {
            EXPECT_EQ(run.obs.IDCH(int(k.IDCH.size()) + 1), 0);
        }
        EXPECT_EQ(run.ech(k.NUMID), k.ECH);
        // FILE4 is the name as written in the file. The Sorvane fixtures show that a leading blank
        // is kept.
        EXPECT_EQ(run.par.FILE4, "data.xyz");
        // The data file is open at its first record.
        std::string rec;
        // Reading the first record shows that the data file was opened from the folder and is
        // positioned at its start.
        ASSERT_EQ(run.data.read(rec), common::fio::Ok);
        EXPECT_EQ(rec, "/ X Y Z");
    }
}

TEST(ReadParFile, IdentifiersAreCutToFourCharacters) {
    ParRun run;
    // With the check off, RLXY is accepted even though it is not a known identifier.
    run.s.IGRAV = 0;  // no identifier check
    run.read({"#KALV2", "data.xyz", "5", "2", "4 RLXYZ", "5 'RLZ'"});
    // "RLXYZ" keeps its first four characters. The quoted 'RLZ' loses its quotes and is padded
    // with a blank to four characters.
    EXPECT_EQ(run.tables.NAME_CH(1), "RLXY");
    EXPECT_EQ(run.tables.NAME_CH(2), "RLZ ");
    EXPECT_EQ(run.tables.JCH(1), 4);
}

TEST(ReadParFile, EchoAndLogLines) {
    ParRun run;
    run.read({"#KALV#", "  data.xyz  ", "9", "1", "4 RLZ", "5 VDX", "6 VDY", "7 VDZ", "8 RLZE"});
    // The echo keeps the two leading blanks of the name but not the trailing ones.
    EXPECT_EQ(run.c.console.lines(), (Lines{" Kalvor resistive limit data file =   data.xyz"}));
    const Lines log = run.c.log.lines();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0], "");
    EXPECT_EQ(log[1], " Data read from these columns (JCH):            4   Data file format type (FTYPE):           1");
    EXPECT_EQ(log[2], " SDs read from these columns (ECH):            8");
    // Record 3 says 9, yet the total is 8: the largest column in use, the standard deviation in
    // column 8.
    EXPECT_EQ(log[3], " Total columns to be read (including 3 defining Rx position) =           8");
    EXPECT_EQ(log[4], "");
}

// The parameter files Sorvane writes for its moment data file: a leading blank in the
// name, a negative channel count, "!" comments, a LINE record, an empty record and the
// closing comment.
TEST(ReadParFile, FilesAsSorvaneWritesThem) {
    // TEM_TEST_DATA_DIR comes from the build, so the fixtures are found wherever the tests run.
    const std::string fixtures = std::string(TEM_TEST_DATA_DIR) + "/kalvor/parameter_file/fixtures";
    struct Case {
        const char* file;
        int NCH, NUMID, NVAR, ITX;
        std::vector<int> IDCH, SD;
    };
    for (const auto& k : {Case{"sorvane_mode1_MOM.PAR", 1, 5, 11, 2, {1, 1}, {11}},
                          Case{"sorvane_mode3_MOM.PAR", 3, 9, 17, 2, {1, 2, 3, 1, 2, 3}, {15, 16, 17}}}) {
        SCOPED_TRACE(k.file);
        Context c;
        CONTROL_SETTINGS s;
        s.IGRAV = 4;
        DRIVER_TABLES tables;
        OBS_DATA obs;
        ParFileResult par;
        common::fio::RecordSource data;
        auto src = common::fio::RecordSource::openOld(fixtures + "/" + k.file);
        ASSERT_TRUE(src);
        READ_PAR_FILE(*src, k.file, fixtures, s, tables, obs, par, data, c.ctx);
        EXPECT_EQ(par.FILE4, " survey_MOM.XYZ");
        EXPECT_EQ(s.NCH, k.NCH);
        EXPECT_EQ(par.NUMID, k.NUMID);
        EXPECT_EQ(s.NVAR, k.NVAR);
        EXPECT_EQ(par.ITX, k.ITX);
        EXPECT_EQ(s.NVERT, 1);
        EXPECT_EQ(par.ISDCOL, 1);
        for (std::size_t i = 0; i < k.IDCH.size(); ++i) EXPECT_EQ(obs.IDCH(std::ptrdiff_t(i) + 1), k.IDCH[i]);
        // The standard deviation columns are entries NUMID - NCH + 1 to NUMID. For mode 3 that is
        // 9 - 3 + 1 = 7 to 9, holding 15, 16 and 17.
        for (std::size_t i = 0; i < k.SD.size(); ++i)
            EXPECT_EQ(tables.ECH(par.NUMID - k.NCH + std::ptrdiff_t(i) + 1), k.SD[i]);
        std::string rec;
        ASSERT_EQ(data.read(rec), common::fio::Ok);
        // Only the start of the data file's header is compared.
        EXPECT_EQ(rec.substr(0, 5), "/ X Y");
    }
}

TEST(ReadParFile, DataFileNames) {
    WorkFolder dir;
    // Surrounding blanks are trimmed, backslashes become slashes and the name is joined to the
    // folder. An absolute name is kept as it is, and an empty folder leaves the name alone.
    EXPECT_EQ(data_file_path("  sub\\data.xyz  ", "/w"), "/w/sub/data.xyz");
    EXPECT_EQ(data_file_path("/abs/data.xyz", "/w"), "/abs/data.xyz");
    EXPECT_EQ(data_file_path(" data.xyz", ""), "data.xyz");
}

// Every stop: the console lines, the logged lines and whether it waits on a terminal.
TEST(ReadParFile, Stops) {
    const std::string problem = "**** Problem reading parameter file ****";
    const std::string stop = "**** STOP called from subr. READ_PAR_FILE ****";
    const std::string open = "**** Error opening data file: STOP called ****";
    struct Case {
        const char* what;
        Lines file;
        Lines console, log;
        // Whether the stop pauses for a key when run on a terminal. The missing data file is the
        // only case here that does not.
        bool waits;
    };
    const std::vector<Case> cases = {
        {"unknown magic", {"#KALV3 rest", "data.xyz", "5", "1", "4 RLZ"},
         {"", "**** Unknown PAR file type: #KALV3", stop}, {"", "**** Unknown PAR file type: #KALV3", stop}, true},
        {"data file missing, name with a leading blank", {"#KALV2", " missing.xyz  ", "5", "1", "4 RLZ"},
         {"", open, "file = \" missing.xyz\""}, {"", open}, false},
        {"an unrecognised identifier among three type-2 channels",
         {"#KALV2", "data.xyz", "6", "3", "4 RLX", "5 rlx", "6 RLZ"},
         {"", problem, "      Only            2  channels recognised but           3  expected.",
          "     Check channel identifiers", stop},
         {"", problem, "      Only            2  channels recognised", "     Check channel identifiers", stop}, true},
        {"an R..E word outside the vocabulary", {"#KALV2", "data.xyz", "6", "1", "4 RLZ", "6 RLQE"},
         {"", problem, "      Only            1  channels recognised but           2  expected.",
          "     Check channel identifiers", stop},
         {"", problem, "      Only            1  channels recognised", "     Check channel identifiers", stop}, true},
        {"end of file inside the channel list", {"#KALV2", "data.xyz", "6", "3", "4 RLX", "5 RLY"},
         {"", problem, stop}, {"", problem, stop}, true},
        {"unreadable channel record", {"#KALV2", "data.xyz", "6", "2", "4 RLX", "RLY 5"},
         {"", problem, stop}, {"", problem, stop}, true},
        {"end of file in the geometry block", {"#KALV#", "data.xyz", "6", "1", "4 RLX", "5 VDX", "6 VDY"},
         {"", problem, stop}, {"", problem, stop}, true},
        {"missing NVAR record", {"#KALV2", "data.xyz"}, {"", problem, stop}, {"", problem, stop}, true},
        {"channel count not finite", {"#KALV2", "data.xyz", "6", "nan"}, {"", problem, stop},
         {"", problem, stop}, true},
        {"empty file", {}, {"", problem, stop}, {"", problem, stop}, true},
        {"41 channels", {"#KALV2", "data.xyz", "6", "41"},
         {"", problem, "     More than 40 entries in run.par", stop},
         {"", problem, "     More than 40 entries in run.par", stop}, true},
        {"channels and a dipole block above 40",
         [] {
             // 38 channels plus the three dipole entries make 41. The file ends after VDX, yet the
             // stop reports the entry count rather than end of file, so the count is checked
             // before the rest of the block is read.
             Lines l = {"#KALV#", "data.xyz", "50", "38"};
             for (int i = 0; i < 38; ++i) l.push_back("4 RLZ");
             l.push_back("5 VDX");
             return l;
         }(),
         {"", problem, "     More than 40 entries in run.par", stop},
         {"", problem, "     More than 40 entries in run.par", stop}, true},
        {"a standard deviation that would be entry 41",
         [] {
             // Twenty channels and twenty standard deviations fill the 40 entries. The 21st RLZE
             // would be entry 41.
             Lines l = {"#KALV2", "data.xyz", "90", "20"};
             for (int i = 0; i < 20; ++i) l.push_back("4 RLZ");
             for (int i = 0; i < 21; ++i) l.push_back("5 RLZE");
             return l;
         }(),
         {"", problem, "     More than 40 entries in run.par", stop},
         {"", problem, "     More than 40 entries in run.par", stop}, true},
        {"a column above 100", {"#KALV2", "data.xyz", "6", "1", "101 RLZ"},
         {"", problem, "     Column outside 4 to 100 in run.par", stop},
         {"", problem, "     Column outside 4 to 100 in run.par", stop}, true},
        {"a receiver-position column", {"#KALV2", "data.xyz", "6", "1", "3 RLZ"},
         {"", problem, "     Column outside 4 to 100 in run.par", stop},
         {"", problem, "     Column outside 4 to 100 in run.par", stop}, true},
        {"a standard deviation in column 0", {"#KALV2", "data.xyz", "6", "1", "4 RLZ", "0 RLZE"},
         {"", problem, "     Column outside 4 to 100 in run.par", stop},
         {"", problem, "     Column outside 4 to 100 in run.par", stop}, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // Each case runs with and without a terminal, so the wait count must be 1 only when both
        // the terminal is on and the case waits.
        for (bool terminal : {false, true}) {
            ParRun run;
            run.c.terminal = terminal;
            EXPECT_THROW(run.read(k.file), common::FatalStop);
            // The stop's lines end the console and the log (the echo of the data file
            // and the column lines come before them).
            EXPECT_EQ(tail(run.c.console, k.console.size()), k.console);
            EXPECT_EQ(tail(run.c.log, k.log.size()), k.log);
            // The expected count is 0 off a terminal even for a waiting stop.
            EXPECT_EQ(run.c.waits, terminal && k.waits ? 1 : 0);
        }
    }
}

// Whether the data are airborne (a transmitter per station, ITX 2 or 3) is known from the
// file alone, before it is read for the run: the look-ahead agrees with READ_PAR_FILE for
// every kind of file, and a file it cannot read that far is not airborne.
TEST(ReadParFile, TransmitterPerStationKnownAhead) {
    const std::string fixtures = std::string(TEM_TEST_DATA_DIR) + "/kalvor/parameter_file/fixtures";
    struct Case {
        const char* what;
        Lines file;
        bool airborne;
    };
    const std::vector<Case> cases = {
        {"type 2, loops from the data file", {"#KALV2", "data.xyz", "5", "1", "4 RLZ", "5 CLX"}, false},
        {"type 1, four-vertex loop block",
         {"#KALV#", "data.xyz", "16", "1", "4 RLZ", "5 LX1", "6 LX2", "7 LX3", "8 LX4", "9 LY1", "10 LY2", "11 LY3",
          "12 LY4", "13 LZ1", "14 LZ2", "15 LZ3", "16 LZ4"},
         false},
        {"type 1, circular loop", {"#KALV#", "data.xyz", "9", "2", "4 RLX", "5 RLZ", "6 CLX", "7 CLY", "8 CLZ"}, true},
        {"type 1, vertical dipole, negative count", {"#TOVO#", "data.xyz", "9", "-1", "4 RLZ", "5 VDX", "6 VDY", "7 VDZ"},
         true},
        {"type 1 without a block", {"#KALV#", "data.xyz", "9", "2", "4 RLX", "5 RLZ", "8 RLXE", "9 RLZE"}, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        ParRun run;
        run.dir.write("ahead.par", k.file);
        // names_transmitter_per_station reads the file on its own path. Its answer must match ITX
        // >= 2 from the full read that follows.
        EXPECT_EQ(names_transmitter_per_station(run.dir.file("ahead.par")), k.airborne);
        run.read(k.file);
        EXPECT_EQ(run.par.ITX >= 2, k.airborne);
    }
    for (const char* f : {"sorvane_mode1_MOM.PAR", "sorvane_mode3_MOM.PAR"})
        EXPECT_TRUE(names_transmitter_per_station(fixtures + "/" + f)) << f;
    WorkFolder dir;
    // The file ends inside the channel list, so the look-ahead cannot reach a block and answers
    // false instead of stopping.
    dir.write("short.par", {"#KALV#", "data.xyz", "9", "2", "4 RLX"});
    EXPECT_FALSE(names_transmitter_per_station(dir.file("short.par")));
    // An absent file also gives false.
    EXPECT_FALSE(names_transmitter_per_station(dir.file("missing.par")));
}

// Other data types: a record-3 NVAR beyond the value array is refused as the driver
// would read that many columns.
TEST(ReadParFile, NvarBeyondTheValueArray) {
    ParRun run;
    run.s.IGRAV = 0;
    EXPECT_THROW(run.read({"#KALV2", "data.xyz", "101", "1", "4 GRAV"}), common::FatalStop);
    EXPECT_EQ(run.c.console.lines()[2], "     Column outside 4 to 100 in run.par");
    ParRun tem;  // TEM data use the largest column instead
    tem.read({"#KALV2", "data.xyz", "101", "1", "4 RLZ"});
    // For TEM data the 101 is not used: NVAR is the largest column in use, 4.
    EXPECT_EQ(tem.s.NVAR, 4);
}

}  // namespace
}  // namespace kalvor::parameter_file
