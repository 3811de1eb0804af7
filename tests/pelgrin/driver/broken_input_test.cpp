// Broken copies of a moving-loop example and a fixed-loop fixture, converted by the built
// program: a run ends with status 0 only with a finite moment file that has rows under
// every line record; otherwise with status 1 and its message. The input file is never
// changed, and a refused output name leaves nothing written.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "end_to_end_support.hpp"

using namespace pelgrin_driver_test;

namespace {

const fs::path kExample = fs::path(TEM_TEST_DATA_DIR).parent_path() / "examples" / "pelgrin" / "line10.tem";
const fs::path kFixedLoop = fs::path(TEM_TEST_DATA_DIR) / "pelgrin" / "driver" / "fixtures" / "e2e" / "fl_multi.tem";

using tem_test::bytes_of;

// Replaces the first occurrence of from (which must occur) in the first line holding it.
Lines replaced(Lines l, const std::string& from, const std::string& to) {
    for (auto& s : l) {
        const auto p = s.find(from);
        if (p == std::string::npos) continue;
        s.replace(p, from.size(), to);
        return l;
    }
    ADD_FAILURE() << "no line holds " << from;
    return l;
}

// The example's data records of one station and component ("300 ... Z"), as a predicate.
bool is_record(const std::string& s, const std::string& station, char comp) {
    std::istringstream in(s);
    std::vector<std::string> w;
    for (std::string x; in >> x;) w.push_back(x);
    return w.size() == 10 && w[0] == station && w[4] == std::string(1, comp);
}

// The example with only the data records for which keep() holds.
Lines example_records(const Lines& l, bool (*keep)(const std::string&)) {
    Lines out;
    for (const auto& s : l) {
        std::istringstream in(s);
        std::string first;
        in >> first;
        const bool data = !first.empty() && std::isdigit(static_cast<unsigned char>(first[0]));
        if (!data || keep(s)) out.push_back(s);
    }
    return out;
}

// The moment file breaks the rules: a NaN or infinity, or a line record without a row
// before the next line record or the end.
std::string moment_file_fault(const Lines& mom) {
    bool lineOpen = false;
    for (const auto& l : mom) {
        std::string up = l;
        std::transform(up.begin(), up.end(), up.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        if (up.find("NAN") != std::string::npos || up.find("INF") != std::string::npos) return "non-finite: " + l;
        if (l.find("**") != std::string::npos) return "field overflow: " + l;
        if (l.rfind("LINE", 0) == 0) {
            if (lineOpen) return "line without rows before: " + l;
            lineOpen = true;
        } else if (!l.empty() && l[0] != '/' && l.find("RXX") == std::string::npos && l.rfind("LOOP_DEF", 0) != 0) {
            lineOpen = false;
        }
    }
    return lineOpen ? "last line without rows" : "";
}

struct Case {
    const char* what;
    const fs::path* source;
    Lines (*edit)(const Lines&);
    std::vector<std::string> keywords;
    const char* name;   // file name of the TEM file in the run folder
    const char* error;  // first error line; nullptr: the run succeeds
};

Lines as_is(const Lines& l) { return l; }

}  // namespace

TEST(BrokenInput, EndsInSuccessOnlyWithAFiniteMomentFile) {
    const Case cases[] = {
        // An output that would be the input itself.
        {"named temp2.tem", &kExample, as_is, {}, "temp2.tem",
         ">>>>> ERROR (Pelgrin): An output file would overwrite the input TEM file."},
        {"named temp3.tem", &kExample, as_is, {}, "temp3.tem",
         ">>>>> ERROR (Pelgrin): An output file would overwrite the input TEM file."},
        {"named temp_proxystation_list.txt", &kExample, as_is, {}, "temp_proxystation_list.txt",
         ">>>>> ERROR (Pelgrin): An output file would overwrite the input TEM file."},
        // No station common to the components.
        {"no common station", &kExample,
         [](const Lines& l) {
             return example_records(l, [](const std::string& s) {
                 return is_record(s, "100", 'X') || is_record(s, "200", 'X') || is_record(s, "300", 'Z') ||
                        is_record(s, "400", 'Z');
             });
         },
         {}, "line10.tem", ">>>>> ERROR (Pelgrin): No common stations among components!"},
        {"mistyped component letter", &kExample,
         [](const Lines& l) {
             const Lines z = example_records(l, [](const std::string& s) { return s.find(" Z ") != std::string::npos; });
             return replaced(z, "200 5000.0 7100.0 321.5 Z", "200 5000.0 7100.0 321.5 X");
         },
         {}, "line10.tem", ">>>>> ERROR (Pelgrin): No common stations among components!"},
        // Readings that are not finite are missing; others remain.
        {"reading Inf", &kExample, [](const Lines& l) { return replaced(l, "-67.6330", "Inf"); }, {}, "line10.tem",
         nullptr},
        {"reading 1e309", &kExample, [](const Lines& l) { return replaced(l, "-67.6330", "1e309"); }, {},
         "line10.tem", nullptr},
        {"reading -Infinity", &kExample, [](const Lines& l) { return replaced(l, "-67.6330", "-Infinity"); }, {},
         "line10.tem", nullptr},
        {"fixed loop reading 1e400", &kFixedLoop, [](const Lines& l) { return replaced(l, "-31.152", "1e400"); }, {},
         "fl.tem", nullptr},
        // Every reading missing: rows of moment 0 and error 0 would be no data at all.
        {"every reading missing", &kExample,
         [](const Lines& l) {
             Lines out;
             for (const auto& s : l) {
                 std::istringstream in(s);
                 std::vector<std::string> w;
                 for (std::string x; in >> x;) w.push_back(x);
                 if (w.size() != 10 || !std::isdigit(static_cast<unsigned char>(w[0][0]))) {
                     out.push_back(s);
                     continue;
                 }
                 const char* missing[] = {"*", "NaN", "Inf", "1e999", "*"};
                 std::string r = w[0] + " " + w[1] + " " + w[2] + " " + w[3] + " " + w[4];
                 for (const char* m : missing) r += std::string(" ") + m;
                 out.push_back(r);
             }
             return out;
         },
         {}, "line10.tem", ">>>>> ERROR (Pelgrin): No valid channel reading to convert: every reading of"},
        // Finite readings whose moment overflows.
        {"reading 1.7e308", &kExample, [](const Lines& l) { return replaced(l, "-67.6330", "1.7e308"); }, {},
         "line10.tem", ">>>>> ERROR (Pelgrin): The moment RLX (X component) of station 2 is not a finite number."},
        {"repeats summing beyond the range", &kExample,
         [](const Lines& l) {
             return replaced(replaced(l, "1441.3273", "1.7e308"), "1470.1539", "1.7e308");
         },
         {}, "line10.tem", ">>>>> ERROR (Pelgrin): The average or the error of a reading is not a finite number."},
        // Channel widths beyond single precision.
        {"width 4e38", &kExample, [](const Lines& l) { return replaced(l, "(ms)=0.10,0.10", "(ms)=0.10,4e38"); }, {},
         "line10.tem", ">>>>> ERROR reading Times"},
        {"width Inf", &kExample, [](const Lines& l) { return replaced(l, "(ms)=0.10,0.10", "(ms)=Inf,0.10"); }, {},
         "line10.tem", ">>>>> ERROR reading Times"},
        // Loop geometry.
        {"vertex -Infinity", &kFixedLoop, [](const Lines& l) { return replaced(l, "LV2Y:6500", "LV2Y:-Infinity"); },
         {}, "fl.tem", ">>>>> ERROR (GetTxCoordinates@m_TemFile):"},
        // A finite loop far beyond its header and corner fields: widened in the header, and a
        // corner table that cannot be written stops before the file is opened.
        {"vertex 4e38", &kFixedLoop, [](const Lines& l) { return replaced(l, "LV2Y:6500", "LV2Y:4e38"); }, {},
         "fl.tem", nullptr},
        {"loop side 4e38", &kExample, [](const Lines& l) { return replaced(l, "LSIDE:100", "LSIDE:4e38"); }, {},
         "line10.tem", "ERROR : Tx vertex coordinate output format overflow."},
        {"loop side -1e-4", &kExample, [](const Lines& l) { return replaced(l, "LSIDE:100", "LSIDE:-1e-4"); }, {},
         "line10.tem", ">>>>> ERROR (GetTxLoopSides@m_TemFile):"},
        // Keyword values.
        {"PCERR:nan", &kExample, as_is, {"PCERR:nan"}, "line10.tem", ">>>>> ERROR (Pelgrin):"},
        {"PCERR:1e308", &kExample, as_is, {"PCERR:1e308"}, "line10.tem", ">>>>> ERROR (Pelgrin):"},
        {"SDMIN:inf", &kExample, as_is, {"SDMIN:inf"}, "line10.tem", ">>>>> ERROR (Pelgrin):"},
        {"SDMIN:nan", &kExample, as_is, {"SDMIN:nan"}, "line10.tem", ">>>>> ERROR (Pelgrin):"},
        {"LSPAC:1e308", &kExample, as_is, {"LSPAC:1e308"}, "line10.tem", ">>>>> ERROR (Pelgrin):"},
        {"TOLE:nan", &kFixedLoop, as_is, {"TOLE:nan"}, "fl.tem", ">>>>> ERROR (Pelgrin):"},
    };
    for (const Case& c : cases) {
        RunFolder f("broken");
        const fs::path tem = f.path() / c.name;
        write_file(tem, c.edit(read_file(*c.source)));
        const std::string before = bytes_of(tem);
        std::vector<std::string> args{c.name};
        args.insert(args.end(), c.keywords.begin(), c.keywords.end());
        const ProgramRun r = run_pelgrin(f.path(), args);

        EXPECT_EQ(bytes_of(tem), before) << c.what << ": the input changed";
        const std::string name = c.name;
        const fs::path mom = f.path() / (name.substr(0, name.rfind('.')) + "_MOM.XYZ");
        const auto error = std::find_if(r.console.begin(), r.console.end(),
                                        [](const std::string& l) { return l.find("ERROR") != std::string::npos; });
        if (!c.error) {
            EXPECT_EQ(r.status, 0) << c.what;
            EXPECT_EQ(error, r.console.end()) << c.what << ": " << *error;
            const Lines file = read_file(mom);
            EXPECT_EQ(moment_file_fault(file), "") << c.what;
            EXPECT_FALSE(moment_rows(file).empty()) << c.what;
            continue;
        }
        EXPECT_EQ(r.status, 1) << c.what;
        if (error == r.console.end())
            ADD_FAILURE() << c.what << ": no error message";
        else
            EXPECT_EQ(*error, std::string(" ") + c.error) << c.what;
        // A run that stops leaves no moment file, not even a part of one.
        EXPECT_FALSE(fs::exists(mom)) << c.what;
        if (std::string(c.error).find("overwrite") != std::string::npos) {
            // Refused before anything is written: the folder holds the input and the console.
            std::vector<std::string> left;
            for (const auto& e : fs::directory_iterator(f.path())) left.push_back(e.path().filename().string());
            std::sort(left.begin(), left.end());
            EXPECT_EQ(left, (std::vector<std::string>{"console.txt", c.name})) << c.what;
        }
    }
}

// A working file that is the input under another name (a symbolic or a hard link) is
// the input too.
TEST(BrokenInput, LinkedWorkingFileIsTheInput) {
    for (const bool symbolic : {true, false}) {
        RunFolder f("linked");
        fs::copy_file(kExample, f.path() / "line10.tem");
        if (symbolic)
            fs::create_symlink("line10.tem", f.path() / "temp_line_endpoints.txt");
        else
            fs::create_hard_link(f.path() / "line10.tem", f.path() / "temp_line_endpoints.txt");
        const std::string before = bytes_of(f.path() / "line10.tem");
        const ProgramRun r = run_pelgrin(f.path(), {"line10.tem"});
        EXPECT_EQ(r.status, 1) << symbolic;
        EXPECT_EQ(bytes_of(f.path() / "line10.tem"), before) << symbolic;
        EXPECT_FALSE(fs::exists(f.path() / "temp2.tem")) << symbolic;
        EXPECT_FALSE(fs::exists(f.path() / "line10_MOM.XYZ")) << symbolic;
    }
}

// A receiver area that is a number but not finite, in any area keyword, stops the run with
// the message naming the keyword and leaves no moment file; a missing area keeps its
// warning and the area 1, so the moments of every row come out 100 times those of the
// example's area of 100.
TEST(BrokenInput, ReceiverAreaThatIsNotANumber) {
    const struct {
        const char* area;  // replaces "RXAREA:100 " in the example's header
        int status;
        std::vector<std::string> message;  // the first lines of the message
    } cases[] = {
        {"RXAREA:NaN ", 1,
         {" >>>>> ERROR (getRxArea@m_TemFile):", "       Could not determine Rx-Area.",
          "       The RXAREA value is not a finite number: RXAREA:NAN"}},
        {"RXAREA:Inf ", 1,
         {" >>>>> ERROR (getRxArea@m_TemFile):", "       Could not determine Rx-Area.",
          "       The RXAREA value is not a finite number: RXAREA:INF"}},
        {"RXAREA:100 RXAREAZ:-1e400 ", 1,
         {" >>>>> ERROR (getRxArea@m_TemFile):", "       Could not determine Rx-Area.",
          "       The RXAREAZ value is not a finite number: RXAREAZ:-1E400"}},
        {"", 0, {" >>>>> WARNING : could not determine Rx-Area", "                 Rx-Area is set to 1"}},
    };
    RunFolder ref("area_ref");
    write_file(ref.path() / "line10.tem", read_file(kExample));
    ASSERT_EQ(run_pelgrin(ref.path(), {"line10.tem"}).status, 0);
    const Lines refFile = read_file(ref.path() / "line10_MOM.XYZ");
    const auto refRows = moment_rows(refFile);
    const int rlz = moment_column(refFile, "RLZ");
    ASSERT_GE(rlz, 0);
    for (const auto& c : cases) {
        RunFolder f("area");
        write_file(f.path() / "line10.tem", replaced(read_file(kExample), "RXAREA:100 ", c.area));
        const ProgramRun r = run_pelgrin(f.path(), {"line10.tem"});
        EXPECT_EQ(r.status, c.status) << c.area;
        const auto first = std::find_if(r.console.begin(), r.console.end(),
                                        [](const std::string& l) { return l.find(">>>>>") != std::string::npos; });
        ASSERT_LE(std::ptrdiff_t(c.message.size()), r.console.end() - first) << c.area;
        EXPECT_EQ(Lines(first, first + std::ptrdiff_t(c.message.size())), c.message) << c.area;
        const fs::path mom = f.path() / "line10_MOM.XYZ";
        if (c.status != 0) {
            EXPECT_FALSE(fs::exists(mom)) << c.area;
            continue;
        }
        const auto rows = moment_rows(read_file(mom));
        ASSERT_EQ(rows.size(), refRows.size());
        for (std::size_t i = 0; i < rows.size(); ++i)
            EXPECT_NEAR(rows[i][std::size_t(rlz)], 100 * refRows[i][std::size_t(rlz)],
                        1e-5 * std::fabs(100 * refRows[i][std::size_t(rlz)]))
                << i;
    }
}
