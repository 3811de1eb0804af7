// Loop look-up from a line tag, the column of a point, and the values of a header record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kalvor/parameter_file/data_lookups.hpp"
#include "kalvor/state/state.hpp"
#include "work_folder.hpp"

namespace kalvor::parameter_file {
namespace {

using namespace kalvor_parameter_file_test;

// Three known loops, L1, L2 and "L1 L"; LNGS created with zeros and LNGS(1) = 1 as the driver does.
struct Loops {
    DRIVER_TABLES tables;
    TX_LOOPS tx;
    Context c;
    int NTXG = 3;
    Loops() {
        tables.LOOP_ID(1) = "L1";
        tables.LOOP_ID(2) = "L2";
        tables.LOOP_ID(3) = "L1 L";
        tx.LNGS.resize(NTXG + 1, 0);
        tx.LNGS(1) = 1;
    }
    // Loop index and error flag of one tag, at datum counter IDAT.
    std::pair<int, int> look(std::string tag, int IDAT = 7) {
        int ILOOP = -1, IERR = -1;
        LOAD_LNGS(tag, tables.LOOP_ID, ILOOP, NTXG, IDAT, IERR, tx, c.ctx);
        return {ILOOP, IERR};
    }
};

TEST(LoadLngs, LoopKeywordRule) {
    struct Case {
        const char* tag;
        int ILOOP, IERR;
    };
    const std::vector<Case> cases = {
        {"10 LOOP=L2 DCX=0 DCY=0 DCZ=0", 2, 0},  // items to the right only end the name
        {"10 Loop=L2", 2, 0},
        {"10 loop=L2", 2, 0},
        {"10 LOOp=L2", -1, 1},
        {"10 LOOP =L2", -1, 1},
        {"10 LOOP= L2", -1, 1},                  // the blank is part of the name
        {"10 LOOP=L2\tDCX=0", 2, 0},             // a TAB is a blank
        {"10 LOOP=L1 LOOP=L2", 2, 0},            // the rightmost known name wins
        {"10 LOOP=L1 LOOP=XX", 3, 0},            // else the one to its left, whose field
                                                 // holds the L of the keyword: "L1 L"
        {"10 LOOP=L1 DCX=0", 1, 0},
        {"10 LOOP=L1, DCX=0", -1, 1},            // "L1," names no loop
        {"LOOP=L2", 2, 0},
        {"=L2 LOOP", -1, 1},                     // an "=" among the first four characters
        {"10 L1", -1, 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.tag);
        Loops l;
        const auto [ILOOP, IERR] = l.look(k.tag);
        EXPECT_EQ(ILOOP, k.ILOOP);
        EXPECT_EQ(IERR, k.IERR);
        EXPECT_EQ(l.tx.LNGS(2), k.ILOOP == 2 ? 7 : 0);
    }
}

TEST(LoadLngs, FirstLineOfALoopSetsItsStart) {
    Loops l;
    EXPECT_EQ(l.look("A LOOP=L2", 5).first, 2);
    EXPECT_EQ(l.look("B LOOP=L1", 9).first, 1);
    EXPECT_EQ(l.look("C LOOP=L2", 12).first, 2);
    EXPECT_EQ(l.tx.LNGS(1), 1);  // set by the driver, kept
    EXPECT_EQ(l.tx.LNGS(2), 5);  // the second line naming L2 keeps the first one's start
}

TEST(LoadLngs, NoMatchMessages) {
    Loops l;
    l.NTXG = 0;  // nothing to search: every tag fails
    std::string tag = "10 LOOP=L1 DCX=0";
    int ILOOP = 4, IERR = 0;
    LOAD_LNGS(tag, l.tables.LOOP_ID, ILOOP, l.NTXG, 3, IERR, l.tx, l.c.ctx);
    EXPECT_EQ(IERR, 1);
    EXPECT_EQ(ILOOP, 4);
    const Lines msg = {"**** ERROR: Problem identifying Tx loop L1", "****        Check loop names in the data file"};
    EXPECT_EQ(l.c.console.lines(), (Lines{"", msg[0], msg[1]}));
    EXPECT_EQ(l.c.log.lines(), msg);
    EXPECT_EQ(tag.size(), std::size_t(LINE_TAG_LEN));
    Loops none;
    none.look("10 no keyword");
    EXPECT_EQ(none.c.log.lines()[0], "**** ERROR: Problem identifying Tx loop ");
}

TEST(FindLix, RowByRowFromTheSouthWestCorner) {
    CONTROL_SETTINGS s;
    s.DX = 50;
    s.DY = 20;
    s.NLX = 7;
    int LIX = 0;
    FIND_LIX(2.5 * s.DX, 0.5 * s.DY, LIX, s);
    EXPECT_EQ(LIX, 3);
    FIND_LIX(2.5 * s.DX, 1.0 * s.DY, LIX, s);
    EXPECT_EQ(LIX, s.NLX + 3);
    FIND_LIX(6.99 * s.DX, 2.99 * s.DY, LIX, s);
    EXPECT_EQ(LIX, 2 * s.NLX + 7);
}

TEST(Read2Par, ValuesAfterTheLastColon) {
    struct Case {
        std::string rec;
        int NVAL;
        double V1, V2;
    };
    const std::vector<Case> cases = {
        {"/IntegrationTimeWindow: 0.1 10.0", 2, 0.1, 10.0},
        {"/IntegrationTimeWindow: 0.1", 2, 999.0, -999.0},     // both or neither
        {"/DataType: 1 2 3", 1, 1.0, -999.0},                  // the first of several
        {"/Time: 12:30 window: 0.5,\t2.5", 2, 0.5, 2.5},       // only after the last ":"
        {"/TXradius: 12.5 ! comment", 2, 999.0, -999.0},        // a word where a number belongs
        {"/TXradius: 12.5 1e5 ! comment", 2, 12.5, 1e5},
        {"/DataType 1", 1, 999.0, -999.0},                     // no ":"
        {"/DataType:", 1, 999.0, -999.0},
        {"/DataType: nan", 1, 999.0, -999.0},                  // not finite: not read
        {"/Integrat: 0.5 inf", 2, 999.0, -999.0},
        // Only 32 characters after the colon are read: the second value lies beyond.
        {"/Integrat:" + std::string(30, ' ') + "1 2", 2, 999.0, -999.0},
        {"/Integrat:" + std::string(29, ' ') + "1 2", 2, 1.0, 2.0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.rec);
        std::string rec = k.rec;
        double V1 = 0, V2 = 0;
        READ_2PAR(rec, k.NVAL, V1, V2);
        EXPECT_EQ(V1, k.V1);
        EXPECT_EQ(V2, k.V2);
        EXPECT_EQ(rec.find('\t'), std::string::npos);
    }
}

}  // namespace
}  // namespace kalvor::parameter_file
