#include "pelgrin/tem_file/tem_file_pass.hpp"

#include <gtest/gtest.h>

#include "tem_file_fixture.hpp"
#include "tem_test_support.hpp"

using namespace pelgrin::tem_file;
using namespace pelgrin::tem_file::testing;

namespace {

std::vector<std::string> header(const std::string& kv, const std::string& cols = "STN COMP CH1 CH2 CH3") {
    return {"Pass test", kv, "/TIMES(ms)=0.1,0.2,0.4", "/TIMESWIDTH(ms)=0.05,0.1,0.2", cols};
}

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Pass {
    ReaderState st;
    bool multi = false, utem = false;
    int ncolnames = 0, cha = 0, chb = 0, nrcol = 0;
    common::Array1<int> nrows;
    std::string cmp, datatype;
    double area = 0;
};

Pass run_pass(Console& con, const std::string& file, bool quiet = true) {
    Pass p;
    p.st.SUPPRESSINFO = quiet;
    GETSIZEANDHEADER(con.ctx, p.st, file, p.multi, p.ncolnames, p.nrows, p.cmp, p.utem, p.cha, p.chb, p.nrcol,
                     p.datatype, p.area);
    return p;
}

const std::string kKv = "UNITS:nV/A CONFIG:FIXED RXAREA:1";
const std::string kKvMulti = "UNITS:nV/A CONFIG:FIXED RXAREA:1 LINE:multiple";

const std::vector<std::string> kMultiData = {
    "LINE:100",
    "100 X 1 2 3",
    "100 Z 1 2 3",
    "",
    "200 Z 1 2 3",
    "LINE:200",
    "STN Z 1 2 3",
    "300 X 4 5 Z",
    "12/05/2010 Z 1 2",
    "Z 1.2",
    "1 2 3 4 5 6 7 8 9 10 11 LINE",
    "100 1 2 Z",
};

}  // namespace

TEST(TemFilePass, CountsComponentsAndChecksTheFirstLineOnly) {
    ScratchDir dir;
    for (bool crlf : {false, true}) {
        const std::string f = dir.write(crlf ? "m_crlf.tem" : "m.tem", concat(header(kKvMulti), kMultiData), crlf);
        for (bool quiet : {false, true}) {
            Console con;
            const Pass p = run_pass(con, f, quiet);
            EXPECT_EQ(p.nrows.vec(), (std::vector<int>{2, 0, 4})) << crlf;
            EXPECT_EQ(p.cmp, "XYZ");
            EXPECT_EQ(p.ncolnames, 5);
            EXPECT_EQ(p.nrcol, 5);
            EXPECT_TRUE(p.multi);
            const auto l = con.lines();
            const bool note = contains_line(l, " Multi-Line TEM file;");
            EXPECT_EQ(note, !quiet);
            if (!quiet) {
                EXPECT_TRUE(contains_line(l, " Header contains LINE:MULTI or LINE:MULTIPLE"));
            }
        }
    }
    // Without line records nothing is checked, and everything is counted.
    Console con;
    const Pass p = run_pass(con, dir.write("n.tem", concat(header(kKv), {"STN Z 1 2 3", "100 Y 1 2 3", "x\ty"})));
    EXPECT_EQ(p.nrows.vec(), (std::vector<int>{0, 1, 1}));
    EXPECT_FALSE(p.multi);
}

TEST(TemFilePass, DownholeComponents) {
    ScratchDir dir;
    const std::string kv = "UNITS:nV/A CONFIG:DOWNHOLE RXAREA:1";
    {
        Console con;
        const Pass p = run_pass(con, dir.write("dh.tem", concat(header(kv), {"10 U 1 2 3", "10 V 1 2 3", "10 A 1 2 3",
                                                                              "20 A 1 2 3", "A 5"})));
        EXPECT_EQ(p.cmp, "UVA");
        EXPECT_EQ(p.nrows.vec(), (std::vector<int>{1, 1, 3}));
    }
    for (const char* bad : {"10 X 1 2 3", "Y 1 2 3", "10 U 1 2 Z"}) {
        Console con;
        const std::string f = dir.write("dhx.tem", concat(header(kv), {"10 U 1 2 3", bad}));
        const auto lines = expect_stop(con, [&] { run_pass(con, f); });
        ASSERT_GE(lines.size(), 3u) << bad;
        EXPECT_EQ(lines[1], " >>>>> ERROR (getSizeAndHeader@m_TemFile): ");
        EXPECT_EQ(lines[2], "      Detected some XYZ components when expecting only AUV components.");
        EXPECT_EQ(lines.size(), 36u);
    }
}

TEST(TemFilePass, FirstLineRecordsMustBeSpaceDelimitedAndNumeric) {
    ScratchDir dir;
    {
        Console con;
        const std::string f = dir.write("t.tem", concat(header(kKv), {"LINE:1", "100\tZ\t1\t2\t3"}));
        const auto lines = expect_stop(con, [&] { run_pass(con, f); });
        const std::vector<std::string> expected = {"", " >>>>> ERROR (CheckDataRecord@m_TemFile: ",
                                                   "       Only space-delimited files can be handled.",
                                                   " File: t.tem", " Path: " + dir.path(""),
                                                   "       (Last read record was):", "100\tZ\t1\t2\t3", "",
                                                   " Leaving now...", ""};
        EXPECT_EQ(lines, expected);
    }
    {
        Console con;
        // "LINE" after the 20th character does not make a line record: the record after it
        // still belongs to the first line and is checked.
        const std::string f = dir.write(
            "s.tem", concat(header(kKv), {"LINE:1", "1 2 3 4 5 6 7 8 9 10 11 LINE", "STN 100 Z 1 2 3"}));
        const auto lines = expect_stop(con, [&] { run_pass(con, f); });
        ASSERT_EQ(lines.size(), 8u);
        EXPECT_EQ(lines[0], " >>>>> ERROR (CheckDataRecord@m_TemFile:");
        EXPECT_EQ(lines[1], "     Could not determine beginning of data-section in file:");
        EXPECT_EQ(lines[6], "(Last read record was):");
        EXPECT_EQ(lines[7], "STN 100 Z 1 2 3");
    }
}

TEST(TemFilePass, UnitsMissingFileAndSkipHeader) {
    ScratchDir dir;
    {
        Console con;
        const std::string f = dir.write("u.tem", concat(header("CONFIG:FIXED X:1", "STN UNIT COMP CH1 CH2 CH3"), {}));
        const auto lines = expect_stop(con, [&] { run_pass(con, f); });
        EXPECT_TRUE(contains_line(lines, "       Although data UNITS are defined in data column  2"));
    }
    {
        Console con;
        const std::string f = dir.write("v.tem", concat(header("CONFIG:FIXED X:1"), {}));
        const auto lines = expect_stop(con, [&] { run_pass(con, f); });
        EXPECT_TRUE(contains_line(lines, "       No UNITS were defined in the data file."));
    }
    {
        Console con;
        const auto lines = expect_stop(con, [&] { run_pass(con, dir.path("none.tem")); });
        const std::vector<std::string> expected = {"", " >>>>> ERROR (getSizeAndHeader@m_TemFile: ",
                                                   " File does not exist: none.tem", " In path: " + dir.path(""),
                                                   "", " Leaving now...", "", "", ""};
        EXPECT_EQ(lines, expected);
        EXPECT_FALSE(std::filesystem::exists(dir.path("none.tem")));
    }
    {
        Console con;
        auto src = common::fio::RecordSource::fromLines(
            {"title", "A:1 &", "B:2 &", "C:3", "/TIMES(ms)=1", "/TIMESWIDTH(ms)=1", "STN", "data"});
        int n = 0;
        SKIPHEADER(con.ctx, src, n);
        EXPECT_EQ(n, 7);
        std::string next;
        src.read(next);
        EXPECT_EQ(next, "data");
        auto shortSrc = common::fio::RecordSource::fromLines({"title", "A:1"});
        const auto lines = expect_stop(con, [&] { SKIPHEADER(con.ctx, shortSrc, n); });
        EXPECT_TRUE(contains_line(lines, "       Could not read the header records."));
    }
}
