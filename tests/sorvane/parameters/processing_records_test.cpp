// The processing records after the channel block: defaults, warnings, scaling, the
// output-format selection and the debug files of the print level.
#include <sstream>

#include "../support/sorvane_support.hpp"
#include "common/fortran_io/record_source.hpp"
#include "sorvane/parameters/processing_records.hpp"

using namespace sorvane_test;
using namespace sorvane::parameters;

namespace {

// The fixture's ISTEP is -1, with two channels. CONDY(1) holds 5 percent and CONDY(2) holds -1.
// The conversion factor is 2.
struct Processing {
    Console con;
    AEM_PARAMETERS P;
    DEBUG_FILES debug;
    std::string PARFILE = "job.par";
    Processing() {
        P.ISTEP = -1;
        P.NCHNL = 2;
        P.CONDY(1) = 5.0;
        P.CONDY(2) = -1.0;
        P.CONVERSIONFACTOR = 2.0;
        P.PULSE = 1e-3f;
        P.DTMIN = 1e-4f;
    }
    // The seven records, record k replaced by the entries of replace.
    static Lines records(std::vector<std::pair<int, std::string>> replace = {}) {
        // The default seven records are: ITMAX PERT TOL IPRINT; IINT; SIG1 SIG1MAX; PCERR SDMIN;
        // ISHARP ITSHEET OutputFmt; IHC; RON ROFF.
        Lines r{"10 0.05 1e-3 0", "8", "0.01 1.0", "5 1e-3", "1 0 3", "0", "800 40"};
        // k is 1-based, so {3, text} replaces the third record.
        for (const auto& [k, text] : replace) r[std::size_t(k - 1)] = text;
        return r;
    }
    bool read(const Lines& recs, std::vector<std::string> inputs = {"job.par"}) {
        auto par = common::fio::RecordSource::fromLines(recs, PARFILE);
        try {
            // IDOT is the 1-based position of the first dot of PARFILE. A FatalStop raised by the
            // reader becomes a false return, and the console keeps its messages.
            READPROCESSINGRECORDS(con.ctx, par, P, PARFILE, int(PARFILE.find('.')) + 1, inputs, debug);
        } catch (const common::FatalStop&) {
            return false;
        }
        return true;
    }
};

}  // namespace

TEST(ProcessingRecords, EchoAndScaling) {
    Processing p;
    // Record 3 asks for a starting conductivity of 2.5 above its maximum of 1.5. Record 4 gives 5
    // percent and an SDMIN of -0.25.
    ASSERT_TRUE(p.read(Processing::records({{3, "2.5 1.5"}, {4, "5 -0.25"}})));
    EXPECT_EQ(p.con.logLines(),
              (Lines{"", "", " ITMAX = 10   PERT =0.0500  TOL = 0.100000E-02  IPRINT = 0", "", "",
                     " CHANNELS  1 -  2 INCLUDED", "", "", " GROUPS OF  1 CHANNELS TO BE FITTED: only option for this version",
                     "", "", " INITIAL CONDUCTIVITY ESTIMATE = 0.250000E+01 S/m  Maximum starting conductivity = "
                             "0.150000E+01 S/m",
                     "", "", " PERCENT ERROR =  5.00  SDMIN =-0.250000E+00 data units", "",
                     " ISHARP = 1 ITSHEET = 0 OutputFMT =  3", " RON=   800.00000       ROFF=   40.000000    "}));
    EXPECT_TRUE(p.con.lines().empty());
    // The echo shows 2.5, and the value is capped to 1.5 only after that echo.
    EXPECT_EQ(p.P.SIG1, 1.5f);  // capped after the echo
    EXPECT_EQ(p.P.PCERR, 0.05f);
    // Percent values are divided by 100: PCERR 5 becomes 0.05, and CONDY(1) 5 becomes 0.05. The -1
    // of CONDY(2) is left as it is.
    EXPECT_EQ(p.P.CONDY(1), 0.05);
    EXPECT_EQ(p.P.CONDY(2), -1.0);  // not divided
    // SDMIN -0.25 times the conversion factor 2 gives -0.5, and SDMINABS is its magnitude 0.5.
    EXPECT_EQ(p.P.SDMIN, -0.5f);
    EXPECT_EQ(p.P.SDMINABS, 0.5);
    // ROFF 40 microseconds is converted in single precision before it is widened to double.
    EXPECT_EQ(p.P.ROFFSEC, double(40.0f * 1.0e-6f));
    // OutputFmt 3 has its lowest bit set, which selects the TEM parameter file.
    EXPECT_TRUE(p.P.TEMPARSELECT);

    Processing zero;
    // A PCERR of zero stays zero and is not replaced by a default.
    ASSERT_TRUE(zero.read(Processing::records({{4, "0 0"}})));
    EXPECT_EQ(zero.P.PCERR, 0.0f);
}

TEST(ProcessingRecords, WarningsAndDefaults) {
    const std::string D = " >>>>> WARNING : Peculiar parameter settings in PAR file";
    const std::string E = " >>>>> POSSIBLE ERROR IN YOUR PARAMETER FILE ?";
    const std::string F = " >>>>> WARNING: Parameter file does not contain 3 valid";
    const std::string G = " >>>>> WARNING: Parameter file contains an \"OutputFmt\"";
    const std::string H = " >>>>> WARNING: Thin sheet option can only be used for";
    const std::string I = " >>>>> the \"ISHARP\" are either not present, or a read";
    const std::string J = " >>>>> the \"IHC\" are either not present, or a read";
    struct Case {
        const char* name;
        int istep;
        std::vector<std::pair<int, std::string>> replace;
        std::size_t records;  // records given (7 = all)
        std::vector<std::string> warnings;
        int IINT, IHC, ITSHEET, OUTPUTFMT;
        bool TEMPARSELECT;
    } cases[] = {
        {"plain", -1, {}, 7, {}, 8, 0, 0, 3, true},
        {"ITMAX -1", -1, {{1, "-1 0.05 1e-3 0"}}, 7, {D}, 8, 1, 0, 3, true},
        {"PERT 1", -1, {{1, "10 1.0 1e-3 0"}}, 7, {D}, 8, 0, 0, 3, true},
        {"two IINT values", -1, {{2, "8 2"}}, 7, {E}, 8, 0, 0, 3, true},
        {"OutputFmt 16", -1, {{5, "1 0 16"}}, 7, {G}, 8, 0, 0, 0, true},
        {"OutputFmt 2", -1, {{5, "1 0 2"}}, 7, {}, 8, 0, 0, 2, false},
        {"ISHARP record of two", -1, {{5, "1 1"}}, 7, {F}, 8, 0, 0, 0, true},
        {"thin sheet with ISTEP -3", -3, {{5, "1 1 2"}}, 7, {}, 8, 0, 1, 2, false},
        {"thin sheet with ISTEP -4", -4, {{5, "1 1 2"}}, 7, {H}, 8, 0, 0, 2, false},
        {"ends after ISHARP", -1, {}, 5, {I, J}, 8, 0, 0, 3, true},
        {"ends after IHC", -1, {{6, "-1"}}, 6, {J}, 8, -1, 0, 3, true},
    };
    // Each case is checked both for the warnings it expects and for the absence of every other
    // one.
    const std::vector<std::string> all{D, E, F, G, H, I, J};
    for (const auto& c : cases) {
        Processing p;
        p.P.ISTEP = c.istep;
        Lines recs = Processing::records(c.replace);
        // resize drops the trailing records to simulate a file that ends early.
        recs.resize(c.records);
        ASSERT_TRUE(p.read(recs)) << c.name;
        for (const auto& w : all) {
            const bool expected = std::find(c.warnings.begin(), c.warnings.end(), w) != c.warnings.end();
            EXPECT_EQ(contains(p.con.lines(), w), expected) << c.name << ": " << w;
        }
        EXPECT_EQ(p.P.IINT, c.IINT) << c.name;
        EXPECT_EQ(p.P.IHC, c.IHC) << c.name;
        EXPECT_EQ(p.P.ITSHEET, c.ITSHEET) << c.name;
        EXPECT_EQ(p.P.OUTPUTFMT, c.OUTPUTFMT) << c.name;
        EXPECT_EQ(p.P.TEMPARSELECT, c.TEMPARSELECT) << c.name;
        if (c.records < 7) {
            // With record 7 absent, RON and ROFF still hold 800 and 40, and the echo ends at the
            // ISHARP line.
            EXPECT_EQ(p.P.RON, 800.0f);
            EXPECT_EQ(p.P.ROFF, 40.0f);
            EXPECT_EQ(p.con.logLines().back().substr(0, 8), " ISHARP ") << c.name;  // no "RON=" line
        }
    }
    // The warning E block in full: it ends with "<ctrl-C> to abort" and nothing is read.
    Processing p;
    ASSERT_TRUE(p.read(Processing::records({{2, "8 2"}})));
    // Warning E is a 17-line block. Reading continues, and IINT keeps 8.
    EXPECT_EQ(p.con.lines().size(), 17u);
    EXPECT_EQ(p.con.lines().back(), " <ctrl-C> to abort");
}

TEST(ProcessingRecords, ReadErrorsAndInputStops) {
    struct Case {
        int record;
        std::string text;
        std::string first;
    } cases[] = {
        {1, "10 x 1e-3 0", " \r\n>>>>> ERROR: could not read first record after channel block (ITMAX, PERT, TOL, IPRINT)"},
        {2, "8.5", " \r\n>>>>> ERROR: could not read second record after channel block (Iint)"},
        {3, "0.01 NaN", " \r\n>>>>> ERROR: could not read third record after channel block (Sig1,Sig1Max)"},
        {4, "x 1", " \r\n>>>>> ERROR: could not read fourth record after channel block (Pcerr,Sdmin)"},
        {6, "one", " \r\n>>>>> ERROR: could not read second-last record (Ihc)"},
        {7, "800 4O", " \r\n>>>>> ERROR: could not read last record (Ron, Roff)"},
        {1, "10 0.05 1e-3", " >>>>> ERROR: parameter file job.par line 1 holds too few values (first record after channel "
                            "block (ITMAX, PERT, TOL, IPRINT))"},
        {7, "800", " >>>>> ERROR: parameter file job.par line 7 holds too few values (last record (Ron, Roff))"},
    };
    // Each bad record is a number that will not read: a letter, 8.5 for an integer, NaN, or 4O
    // with a letter O. Too few values gives its own message naming the file and line.
    for (const auto& c : cases) {
        Processing p;
        EXPECT_FALSE(p.read(Processing::records({{c.record, c.text}}))) << c.text;
        EXPECT_EQ(tail(p.con.lines(), 4), withStop({c.first})) << c.text;
    }
    Processing p;
    // Only three records are given, so the reader reports where the file ended and which record it
    // expected.
    EXPECT_FALSE(p.read({"10 0.05 1e-3 0", "8", "0.01 1.0"}));
    EXPECT_EQ(tail(p.con.lines(), 4), withStop({" >>>>> ERROR: parameter file job.par ended before line 4 (fourth "
                                                "record after channel block (Pcerr,Sdmin))"}));
}

// Zero and negative formats select all 50 outputs. A positive format is written as binary digits
// with the most significant bit first, so 14 gives 1110. TEMPARSELECT follows the last digit,
// which is why 2 and 14 give false.
TEST(ProcessingRecords, OutputFormatBits) {
    struct Case {
        int fmt;
        std::string bits;
        bool temPar;
    } cases[] = {{0, std::string(50, '1'), true}, {-3, std::string(50, '1'), true}, {1, "1", true},
                 {2, "10", false},                {3, "11", true},                   {14, "1110", false},
                 {15, "1111", true}};
    for (const auto& c : cases) {
        AEM_PARAMETERS P;
        P.OUTPUTFMT = c.fmt;
        select_output_formats(P);
        EXPECT_EQ(P.OUTPUTFMTBINARYSTRING, c.bits) << c.fmt;
        EXPECT_EQ(P.TEMPARSELECT, c.temPar) << c.fmt;
    }
}

TEST(ProcessingRecords, DebugFiles) {
    WorkFolder work("debug");
    // Print level 2: an empty stem.JVO beside the parameter file; an existing one keeps its content.
    {
        Processing p;
        p.PARFILE = "stem.PAR";
        // The fourth value of record 1 is the print level.
        ASSERT_TRUE(p.read(Processing::records({{1, "10 0.05 1e-3 2"}})));
        // Print level 2 renames PARFILE to the debug name by overwriting the three characters
        // after the dot.
        EXPECT_EQ(p.PARFILE, "stem.JVO");
        // Replacing the debug files with an empty set releases the ones it held before the disk is
        // checked.
        p.debug = DEBUG_FILES{};
        EXPECT_TRUE(fs::exists("stem.JVO"));
        EXPECT_EQ(fs::file_size("stem.JVO"), 0u);
        write_file("stem.JVO", {"kept"});
        Processing q;
        q.PARFILE = "stem.PAR";
        ASSERT_TRUE(q.read(Processing::records({{1, "10 0.05 1e-3 2"}})));
        q.debug = DEBUG_FILES{};
        // A second run at level 2 leaves the existing stem.JVO content in place.
        EXPECT_EQ(read_file("stem.JVO"), Lines{"kept"});
    }
    // The three characters after the first dot change, blank padded.
    for (const auto& [name, changed] : std::vector<std::pair<std::string, std::string>>{
             {"survey.a.par", "survey.JVOar"}, {"job.p", "job.JVO"}}) {
        // For "survey.a.par" the three characters "a.p" after the first dot become JVO, giving
        // survey.JVOar; for "job.p" the result is "job.JVO".
        Processing p;
        p.PARFILE = name;
        ASSERT_TRUE(p.read(Processing::records({{1, "10 0.05 1e-3 2"}})));
        EXPECT_EQ(p.PARFILE, changed);
    }
    // Print level 1: three empty files.
    {
        Processing p;
        ASSERT_TRUE(p.read(Processing::records({{1, "10 0.05 1e-3 1"}})));
        p.debug = DEBUG_FILES{};
        // Print level 1 creates three fixed-name files and leaves them empty.
        for (const char* f : {"CONDY.OUT", "CHI2.OUT", "CALCVALS.DAT"}) EXPECT_EQ(fs::file_size(f), 0u) << f;
    }
    // Print level 3: "Veska.par", with the system read as -3.
    {
        Processing p;
        p.P.ISTEP = -3;
        p.P.RXAREA = 50.0f;
        p.P.TITLE = "A title";
        p.P.DATAFILE = "data.xyz";
        p.P.NVAR = 20;
        p.P.TIMES(1) = 1e-4;
        p.P.CHW(1) = 2e-5;
        p.P.TIMES(2) = 3e-4;
        p.P.CHW(2) = 4e-5;
        ASSERT_TRUE(p.read(Processing::records({{1, "10 0.05 1e-3 3"}})));
        // Print level 3 renames PARFILE to job.AIF and writes Veska.par.
        EXPECT_EQ(p.PARFILE, "job.AIF");
        p.debug = DEBUG_FILES{};
        const Lines v = read_file("Veska.par");
        // Veska.par holds 21 records.
        ASSERT_EQ(v.size(), 12u + 2 + 1 + 6);
        // The title is written after one blank in an 80-character field, and the data file name in
        // a 260-character field.
        EXPECT_EQ(v[0], " A title" + std::string(73, ' '));
        EXPECT_EQ(v[1], " data.xyz" + std::string(252, ' '));
        EXPECT_EQ(v[2], "          20");
        auto numbers = [](const std::string& l) {
            std::vector<double> out;
            std::istringstream in(l);
            for (double x; in >> x;) out.push_back(x);
            return out;
        };
        EXPECT_EQ(numbers(v[8]), (std::vector<double>{0, 0, 1000}));  // TXFREQ TXMOMI RXAREAOUT
        EXPECT_EQ(numbers(v[9]), (std::vector<double>{0, -1}));       // PULSE ISTEP
        const auto ch = numbers(v[12]);
        ASSERT_EQ(ch.size(), 4u);
        // The channel times go back to microseconds: 1e-4 s is 100 and 2e-5 s is 20.
        EXPECT_NEAR(ch[0], 100, 1e-4);
        EXPECT_NEAR(ch[1], 20, 1e-5);
        // The PCERR and SDMIN values from record 4 appear unscaled, as read, and not as 0.05 or a
        // scaled SDMIN.
        EXPECT_EQ(numbers(v[14]), (std::vector<double>{5, 1e-3}));  // PCERR SDMIN as read
        // RON and ROFF are written as read, 800 and 40.
        EXPECT_EQ(numbers(v[15]), (std::vector<double>{800, 40, 1, 1}));
        EXPECT_EQ(numbers(v[17]), (std::vector<double>{4, 5, 25, 1, 1, 0}));
        EXPECT_EQ(numbers(v[20]).size(), 5u);
    }
    // A parameter file called Veska.par is never written over: the run stops naming it.
    {
        write_file("Veska.par", {"the input"});
        Processing p;
        p.PARFILE = "Veska.par";
        // The debug name Veska.par is also the listed input, so the run stops and the file keeps
        // its content.
        EXPECT_FALSE(p.read(Processing::records({{1, "10 0.05 1e-3 3"}}), {"Veska.par"}));
        p.debug = DEBUG_FILES{};
        EXPECT_EQ(read_file("Veska.par"), Lines{"the input"});
        EXPECT_EQ(p.con.lines(), withStop({" Error: could not open the debug file for writing: Veska.par",
                                           " That file is an input of this run: Veska.par", " Sorvane stopped!", ""}));
    }
    // Reading without opening: the records are read and no file is made.
    {
        for (const char* f : {"CONDY.OUT", "CHI2.OUT", "CALCVALS.DAT"}) fs::remove(f);
        Processing p;
        // With openFiles false the records are read, but none of the level-1 files is created.
        p.debug.openFiles = false;
        ASSERT_TRUE(p.read(Processing::records({{1, "10 0.05 1e-3 1"}}), {"CONDY.OUT"}));
        for (const char* f : {"CONDY.OUT", "CHI2.OUT", "CALCVALS.DAT"}) EXPECT_FALSE(fs::exists(f)) << f;
        // Level 1 gives three fixed names, level 2 the renamed PARFILE, level 3 Veska.par, and
        // level 0 no names.
        EXPECT_EQ(debug_file_names(1, p.PARFILE), (Lines{"CONDY.OUT", "CHI2.OUT", "CALCVALS.DAT"}));
        EXPECT_EQ(debug_file_names(2, "job.JVO"), Lines{"job.JVO"});
        EXPECT_EQ(debug_file_names(3, "job.AIF"), Lines{"Veska.par"});
        EXPECT_TRUE(debug_file_names(0, "job.par").empty());
    }
}

// The debug files go to disk at the end of the parameter reading and at the end of the run; a
// file that cannot be written then stops the run naming it, never passing for a success.
TEST(ProcessingRecords, DebugFileWriteFailureStops) {
    WorkFolder work("debug_write");
    {
        Processing p;
        // Print level 3 opens VESKA, so a further record can be added before the flush.
        ASSERT_TRUE(p.read(Processing::records({{1, "10 0.05 1e-3 3"}})));
        p.debug.VESKA->write("one more");
        // The flush with true writes Veska.par and releases VESKA, and it prints nothing.
        flush_debug_files(p.con.ctx, p.debug, true);
        EXPECT_FALSE(p.debug.VESKA);
        const Lines v = read_file("Veska.par");
        ASSERT_FALSE(v.empty());
        EXPECT_EQ(v.back(), "one more");
        EXPECT_TRUE(p.con.lines().empty());
    }
    Processing p;
    // JVO is opened directly so that it holds one record that has not yet been written.
    p.debug.JVO = common::fio::RecordSource::openForWrite("job.JVO", common::fio::RecordSource::Mode::Replace);
    ASSERT_TRUE(p.debug.JVO);
    p.debug.JVO->write("a record");
    fs::remove("job.JVO");
    // The name is now a directory, and writing the held record at flush time fails.
    fs::create_directory("job.JVO");  // no file can be written under that name now
    // The flush with false still writes JVO, and the failure stops the run with a message naming
    // the file.
    EXPECT_THROW(flush_debug_files(p.con.ctx, p.debug, false), common::FatalStop);
    EXPECT_EQ(p.con.lines(), withStop({" Error writing job.JVO", " Sorvane stopped!", ""}));
    fs::remove("job.JVO");
}
