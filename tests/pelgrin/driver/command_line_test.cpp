// Start-up of Pelgrin: banner, usage text, keywords and tolerances, file names.
#include <gtest/gtest.h>

#include <functional>

#include "driver_test_support.hpp"
#include "pelgrin/driver/command_line.hpp"
#include "pelgrin/driver/run.hpp"

namespace {

using namespace pelgrin_test;
using pelgrin::driver::BUILD_STAMP;
using pelgrin::driver::RUN_FILES;
using pelgrin::driver::RUN_SETTINGS;

// The build stamp given to run; its two strings appear unchanged in the banner.
const BUILD_STAMP kStamp{"Jun  5 2019", "07:08:09"};

// Every run starts with this banner: a 64-dash rule, a blank, the name line, build date, build
// time and a 33-character '=' underline, each line after a leading blank.
const std::vector<std::string> kBanner{" " + std::string(64, '-'), "", " Pelgrin, version v3.7.16-rel",
                                       " build date Jun  5 2019", " build time 07:08:09", " " + std::string(33, '=')};

// No arguments, "/?", or "/?" with trailing blanks and another argument all print the banner and
// 47 usage lines. The empty call returns status 1 and the help requests return 0. The exact line
// count shows that KALV after "/?" is neither echoed nor acted on.
TEST(PelgrinStartup, UsageTextAndExitStatus) {
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    for (const Case& c : {Case{{}, 1}, Case{{"/?"}, 0}, Case{{"/?   ", "KALV"}, 0}}) {
        Console con;
        EXPECT_EQ(pelgrin::driver::run(con.ctx, c.args, kStamp), c.status);
        const auto l = con.lines();
        ASSERT_EQ(l.size(), kBanner.size() + 47);
        EXPECT_EQ(std::vector<std::string>(l.begin(), l.begin() + 6), kBanner);
        const std::vector<std::string> u(l.begin() + 6, l.end());
        const std::string rule = " " + std::string(79, '-');
        EXPECT_EQ(u[0], "");
        EXPECT_EQ(u[1], rule);
        EXPECT_EQ(u[2], " command line usage;");
        EXPECT_EQ(u[7], " {The \"|\" means if you define this parameter choose one OR other of the choices}");
        EXPECT_EQ(u[12], " AUV:up|down - default up -- downhole +ve A (\"vertical\") component direction");
        EXPECT_EQ(u[13], " CHA:<m>     - default 1    -- process TEM file data starting at channel <m>");
        EXPECT_EQ(u[22], " (At present the NOAVERAGE option is disabled in the code                      )");
        EXPECT_EQ(u[24], " DEC:<val>   - local x-axis bearing, clockwise degrees from contractor's north");
        EXPECT_EQ(u[38], "  TOL:<val>   } Default for each is +/-1 metre.");
        EXPECT_EQ(u[40], "  TOLN:<val>  }         and E,N,RL are all assigned the same tolorance.");
        EXPECT_EQ(u[41], "  TOLRL:<val> }");
        EXPECT_EQ(u[44], " Pelgrin MyFile.tem kalv2 AUV:up CHA:5 CHB:20 SUPPRESS");
        EXPECT_EQ(u[45], rule);
        EXPECT_EQ(u[46], "");
        // The usage text holds ten blank lines, the first and last included; counting them catches
        // a spacer lost or added between the spot checks.
        int empty = 0;
        for (const auto& x : u) empty += x.empty();
        EXPECT_EQ(empty, 10);
    }
}

// Reads the command line for an existing TEM file followed by the keyword arguments.
struct Read {
    Console con;
    TempFolder dir;
    RUN_SETTINGS set;
    RUN_FILES files;
    // Set by the read when SUPPRESS is given.
    bool quiet = false;
    bool stopped = false;
    // A fresh folder gets data/line10.tem so that the existence check passes. Its relative path is
    // argument 1, followed by the keywords, and the folder is passed as the base directory. A
    // FatalStop is recorded in stopped and must carry exit status 1; other exceptions propagate.
    explicit Read(const std::vector<std::string>& keywords) {
        write_file(dir.file("data/line10.tem"), "x\n");
        std::vector<std::string> args{"data/line10.tem"};
        args.insert(args.end(), keywords.begin(), keywords.end());
        try {
            pelgrin::driver::read_command_line(con.ctx, args, dir.path().string(), set, files, quiet);
        } catch (const common::FatalStop& s) {
            stopped = true;
            EXPECT_EQ(s.status(), 1);
        }
    }
};

// Keywords match in any letter case, and KALV2X is no format, so OUTFMT stays empty. "CHA:" with
// no value leaves 0, PCERR takes the first number of a list, and a repeated keyword keeps its last
// value. AUV is false only for "down", and a later unknown value does not undo it. A negative
// TOLE, TOLN or TOLRL is made positive, while a negative TOL leaves the defaults of 1. TOL sets
// all three and wins over TOLE in either order.
TEST(PelgrinStartup, KeywordTable) {
    struct Case {
        std::vector<std::string> args;
        std::function<void(const RUN_SETTINGS&, bool)> check;
    };
    const Case cases[] = {
        {{"kalv2"}, [](const RUN_SETTINGS& s, bool) { EXPECT_EQ(s.OUTFMT, "KALV2"); }},
        {{"Kalv2"}, [](const RUN_SETTINGS& s, bool) { EXPECT_EQ(s.OUTFMT, "KALV2"); }},
        {{"KALV"}, [](const RUN_SETTINGS& s, bool) { EXPECT_EQ(s.OUTFMT, "KALV"); }},
        {{"KALV2X"}, [](const RUN_SETTINGS& s, bool) { EXPECT_EQ(s.OUTFMT, ""); }},
        {{"CHA:"}, [](const RUN_SETTINGS& s, bool) { EXPECT_EQ(s.CHA, 0); }},
        {{"cha:5", "CHB:20"}, [](const RUN_SETTINGS& s, bool) { EXPECT_EQ(s.CHA, 5); EXPECT_EQ(s.CHB, 20); }},
        {{"PCERR:5,10"}, [](const RUN_SETTINGS& s, bool) { EXPECT_EQ(s.PCERR, 5.0); }},
        {{"SDMIN:0.25", "SDMIN:0.5"}, [](const RUN_SETTINGS& s, bool) { EXPECT_EQ(s.SDMIN, 0.5); }},
        {{"AUV:Down"}, [](const RUN_SETTINGS& s, bool) { EXPECT_FALSE(s.AUV); }},
        {{"AUV:down", "AUV:sideways"}, [](const RUN_SETTINGS& s, bool) { EXPECT_FALSE(s.AUV); }},
        {{"AUV:sideways"}, [](const RUN_SETTINGS& s, bool) { EXPECT_TRUE(s.AUV); }},
        {{"suppress"}, [](const RUN_SETTINGS&, bool quiet) { EXPECT_TRUE(quiet); }},
        {{"NOAVERAGE"}, [](const RUN_SETTINGS& s, bool) { EXPECT_TRUE(s.NOAVERAGE); EXPECT_FALSE(s.NOAVERAGEIN); }},
        {{"DEC:-999", "XREF:1000.5", "YREF:2e3", "IADD:1", "LSPAC:50"},
         [](const RUN_SETTINGS& s, bool) {
             EXPECT_EQ(s.DEC, -999.0); EXPECT_EQ(s.XREF, 1000.5); EXPECT_EQ(s.YREF, 2000.0);
             EXPECT_EQ(s.IADD, 1); EXPECT_EQ(s.LSPAC, 50.0);
         }},
        {{"TOLE:-3"}, [](const RUN_SETTINGS& s, bool) { EXPECT_EQ(s.TOLE, 3.0); EXPECT_EQ(s.TOLN, 1.0); }},
        {{"TOL:-3"}, [](const RUN_SETTINGS& s, bool) { EXPECT_EQ(s.TOLE, 1.0); EXPECT_EQ(s.TOLRL, 1.0); }},
        {{"TOL:0"}, [](const RUN_SETTINGS& s, bool) {
             EXPECT_EQ(s.TOLE, 0.0); EXPECT_EQ(s.TOLN, 0.0); EXPECT_EQ(s.TOLRL, 0.0); }},
        {{"TOL:2", "TOLE:5"}, [](const RUN_SETTINGS& s, bool) { EXPECT_EQ(s.TOLE, 2.0); EXPECT_EQ(s.TOLN, 2.0); }},
        {{"TOLE:5", "TOL:2"}, [](const RUN_SETTINGS& s, bool) { EXPECT_EQ(s.TOLE, 2.0); EXPECT_EQ(s.TOLRL, 2.0); }},
        {{"TOLN:-0.5", "TOLRL:7"}, [](const RUN_SETTINGS& s, bool) { EXPECT_EQ(s.TOLN, 0.5); EXPECT_EQ(s.TOLRL, 7.0); }},
    };
    for (const Case& c : cases) {
        Read r(c.args);
        SCOPED_TRACE(c.args.front());
        ASSERT_FALSE(r.stopped);
        c.check(r.set, r.quiet);
        // One echo line per keyword argument.
        const auto lines = r.con.lines();
        // Keywords are numbered from 2 because argument 1 is the TEM file. The number is
        // right-aligned in 12 places, so argument 2 has eleven blanks before it.
        for (std::size_t i = 0; i < c.args.size(); ++i)
            EXPECT_TRUE(std::find(lines.begin(), lines.end(),
                                  " command line argument #" + std::string(12 - std::to_string(i + 2).size(), ' ') +
                                      std::to_string(i + 2) + "   is   " + c.args[i]) != lines.end());
    }
}

TEST(PelgrinStartup, UnreadableValuesStopWithTheChannelBlock) {
    // A misspelt keyword such as MYCHA:12, letters where a number belongs, or a fraction for an
    // integer all stop with the same channel-number block, quoting the argument.
    for (const std::string arg : {"MYCHA:12", "PCERR:abc", "CHA:3.5", "IADD:x", "TOLRL:one"}) {
        Read r({arg});
        ASSERT_TRUE(r.stopped) << arg;
        const auto l = r.con.lines();
        const std::vector<std::string> tail(l.end() - 11, l.end());
        EXPECT_EQ(tail, withStop({"", " >>>>> ERROR (Pelgrin):", "       Error while reading Command Line Arguments.",
                                  "       Invalid numeric channel number in user defined chA: or chB:",
                                  "       Argument read was: \"" + arg + "\"", "", " Leaving now...", ""}));
    }
}

// Values that read but that no phase can use take the same stop: not finite, or outside
// the setting's range (a percentage 0 to 100, a minimum error of at least 0, a line spacing
// above 0 and below 100 km, a bearing that rounds to a 32-bit whole number). The ends of
// each range are accepted.
TEST(PelgrinStartup, UnusableValuesStopWithTheChannelBlock) {
    for (const std::string arg : {"PCERR:nan", "PCERR:1e308", "PCERR:-0.5", "PCERR:100.01", "SDMIN:inf", "SDMIN:nan",
                                  "SDMIN:-1e-9", "LSPAC:1e308", "LSPAC:0", "LSPAC:-100", "LSPAC:1e5", "TOLE:nan",
                                  "TOLN:-inf", "TOL:1e999", "TOLRL:NaN", "DEC:3e9", "DEC:nan", "XREF:inf",
                                  "YREF:-1e400"}) {
        Read r({arg});
        ASSERT_TRUE(r.stopped) << arg;
        const auto l = r.con.lines();
        // In every stop block the argument echo is the seventh line from the end.
        EXPECT_EQ(l[l.size() - 7], "       Argument read was: \"" + arg + "\"") << arg;
    }
    // The range ends pass. The later PCERR:100 replaces PCERR:0, 99999.9 m is just under 100 km,
    // and TOL:0 gives zero tolerances.
    Read ends({"PCERR:0", "PCERR:100", "SDMIN:0", "LSPAC:99999.9", "TOL:0", "DEC:-999", "XREF:-1e300"});
    ASSERT_FALSE(ends.stopped);
    EXPECT_EQ(ends.set.PCERR, 100.0);
    EXPECT_EQ(ends.set.LSPAC, 99999.9);
    EXPECT_EQ(ends.set.TOLE, 0.0);
}

// NOAVERAGEIN is refused while the command line is read, so neither the TEM file's folder nor the
// base folder gets a temp2.tem.
TEST(PelgrinStartup, NoAverageInIsRefusedBeforeAnyFileIsTouched) {
    Read r({"NOAVERAGEIN"});
    ASSERT_TRUE(r.stopped);
    const auto l = r.con.lines();
    const std::vector<std::string> tail(l.end() - 9, l.end());
    EXPECT_EQ(tail, withStop({"", " >>>>> ERROR (Pelgrin):",
                              "       NOAVERAGEIN is not supported: the conversion needs the averaged working files.",
                              "", " Leaving now...", ""}));
    EXPECT_FALSE(fs::exists(r.dir.file("data/temp2.tem")));
    EXPECT_FALSE(fs::exists(r.dir.file("temp2.tem")));
}

// The console shows the input file name without its folder. INFILE keeps the argument as given,
// while TEMFILE and OUTFILE are joined to the base folder, and the output name swaps ".tem" for
// "_MOM.XYZ". Without a format keyword no format line appears, but the output still ends with a
// blank.
TEST(PelgrinStartup, EchoFormatReportAndFileNames) {
    {
        Read r({"kalv2"});
        const auto l = r.con.lines();
        const std::vector<std::string> want{" Input file is", " line10.tem", "",
                                            " command line argument #           2   is   kalv2", "",
                                            " Output format requested : KALV2", ""};
        EXPECT_EQ(l, want);
        EXPECT_EQ(r.files.INFILE, "data/line10.tem");
        EXPECT_EQ(r.files.TEMFILE, r.dir.file("data/line10.tem"));
        EXPECT_EQ(r.files.OUTFILE, r.dir.file("data/line10_MOM.XYZ"));
    }
    {
        Read r({"AUV:up"});
        const auto l = r.con.lines();
        EXPECT_EQ(l.back(), "");
        for (const auto& x : l) EXPECT_EQ(x.find("Output format"), std::string::npos);
    }
}

// A missing TEM file stops straight after the input-file lines, so KALV is never echoed.
TEST(PelgrinStartup, MissingTemFileStops) {
    TempFolder dir;
    Console con;
    RUN_SETTINGS set;
    RUN_FILES files;
    bool quiet = false;
    EXPECT_THROW(pelgrin::driver::read_command_line(con.ctx, {"nothing.tem", "KALV"}, dir.path().string(), set,
                                                    files, quiet),
                 common::FatalStop);
    EXPECT_EQ(con.lines(), withStop({" Input file is", " nothing.tem", "", "",
                                     " >>>>> ERROR (Pelgrin - access input file):",
                                     "       The input TEM file does not appear to exist.", "", " Leaving now...", "",
                                     "", ""}));
}

// The argument "sub.d\noext" gives "sub.d\_MOM.XYZ" under the base folder: the part after the
// backslash is replaced by the suffix even though it has no extension.
TEST(PelgrinStartup, OutputNameWithoutExtension) {
    TempFolder dir;
    write_file(dir.file("sub.d/noext"), "x\n");
    Console con;
    RUN_SETTINGS set;
    RUN_FILES files;
    bool quiet = false;
    pelgrin::driver::read_command_line(con.ctx, {"sub.d\\noext"}, dir.path().string(), set, files, quiet);
    EXPECT_EQ(files.OUTFILE, dir.path().string() + "/sub.d\\_MOM.XYZ");
}

}  // namespace
