// Records of a data file: their kinds, the header keywords with their "which occurrence
// counts" rules, the loop geometry, the loop name of a line and the airborne direction mark.
#include <gtest/gtest.h>

#include <cmath>

#include "kalvor/driver/data_records.hpp"
#include "load_support.hpp"

namespace kalvor_driver_test {
namespace {

using kalvor::driver::RecordKind;

// p is the 1-based column of the first non-blank character: "  /Integrat" gives 3. A leading tab
// counts as one column, so "\tLINE" gives 2.
TEST(DataRecords, Kinds) {
    struct Case {
        std::string rec;
        bool par;
        RecordKind kind;
        int p;
    };
    // LINE and LOOP kinds are given only when par is true; with par false both are Data. Loop
    // definition takes "LOOP_DEF" and "Loop", but not "LoOp"; "line" in lower case is still a
    // Line.
    const std::vector<Case> cases = {
        {"", true, RecordKind::Blank, 0},
        {" \t  ", true, RecordKind::Blank, 0},
        {"  /Integrat: 1 2", true, RecordKind::Header, 3},
        {"\\ comment", true, RecordKind::Header, 1},
        {"   RXX RXY RXZ", true, RecordKind::Header, 4},
        {"RX X", true, RecordKind::Data, 1},
        {"LOOP_DEF A 4", true, RecordKind::LoopDefinition, 1},
        {"Loop A 4", true, RecordKind::LoopDefinition, 1},
        {"LoOp A 4", true, RecordKind::Data, 1},
        {"\tLINE 10", true, RecordKind::Line, 2},
        {"line 10", true, RecordKind::Line, 1},
        {"LINE 10", false, RecordKind::Data, 1},
        {"LOOP A 4", false, RecordKind::Data, 1},
        {std::string(192, ' ') + "1 2 3", true, RecordKind::Blank, 0},  // only 192 columns are looked at
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.rec);
        const auto r = kalvor::driver::classify_record(k.rec, k.par);
        EXPECT_EQ(r.kind, k.kind);
        EXPECT_EQ(r.p, k.p);
        // NEXTREC is always 192 characters with its tabs replaced, whatever the length of the
        // record.
        EXPECT_EQ(r.NEXTREC.size(), 192u);
        EXPECT_EQ(r.NEXTREC.find('\t'), std::string::npos);
    }
    const auto line = kalvor::driver::classify_record("  LINE 10  LOOP=A\t DCX=5  ", true);
    // The tag is the text after LINE with the tab turned into a space, padded to 128 characters:
    // 18 characters of text and 110 spaces. The record's trailing blanks go into the padding.
    EXPECT_EQ(kalvor::driver::line_tag(line), " 10  LOOP=A  DCX=5" + std::string(110, ' '));
    const auto loop = kalvor::driver::classify_record(" LOOP_DEF   'Tx 7' 4 ", true);
    // The loop text starts at the first non-blank after LOOP_DEF and is padded to 128 characters:
    // 8 characters and 120 spaces.
    EXPECT_EQ(kalvor::driver::loop_text(loop), "'Tx 7' 4" + std::string(120, ' '));
}

// One header record (or two) before one station of a plain data file.
struct HeaderRun {
    // The header records come before one station at (50, 50). IDH is set before go() because it
    // decides which keywords are looked for.
    Load L;
    explicit HeaderRun(const Lines& headers, int IDH = 0) {
        L.st.s.IDH = IDH;
        Lines data = headers;
        data.push_back(at(50, 50, "300 1.5"));
        L.plain(data);
        L.go();
    }
};

TEST(DataRecords, HeaderKeywords) {
    struct Case {
        Lines headers;
        int IDH;
        double T1, T2;
        int IDBDT;
        const char* note;
    };
    // Integrat is matched case-sensitively, with no space after the slash, and as a prefix of
    // IntegrationTimeWindow. A missing second value or a missing colon gives the 999 / -999 pair.
    // Of two DataType records the first acts, since the two pairs ending in 1 give different
    // types.
    const std::vector<Case> cases = {
        {{" /Integrat: 0.1 10.0"}, 0, 0.1, 10.0, 0, nullptr},
        {{"/ Integrat: 0.1 10.0"}, 0, 1.0, -1.0, 0, nullptr},
        {{"/INTEGRAT: 0.1 10.0"}, 0, 1.0, -1.0, 0, nullptr},
        {{"/!!IntegrationTimeWindow: 0.1 10.0"}, 0, 1.0, -1.0, 0, nullptr},
        {{"/IntegrationTimeWindow: 0.1 10.0"}, 0, 0.1, 10.0, 0, nullptr},
        {{"/IntegrationTimeWindow: 0.1"}, 0, 999.0, -999.0, 0, nullptr},
        {{"/Integrat no colon 0.1 10.0"}, 0, 999.0, -999.0, 0, nullptr},
        {{"/Integrat: 0.1 10.0", "/Integrat: 2 3"}, 0, 0.1, 10.0, 0, nullptr},   // the first acts
        {{"/Integrat: " + std::string(30, ' ') + "1 2"}, 0, 999.0, -999.0, 0, nullptr},  // 32 characters read
        {{"/Integrat: 0.1 10.0", "/DataType: 1"}, -5, 1.0, -1.0, 0, nullptr},      // not looked for
        {{"/Integrat: 0.1 10.0"}, -4, 0.1, 10.0, 0, nullptr},
        {{"/DataType: 3", "/DataType: 1"}, 0, 1.0, -1.0, 1, "Data type = dB/dt"},
        {{"/DataType: 1.5"}, 0, 1.0, -1.0, 0, "Data type = SAM"},
        {{"/DataType: 0.4", "/DataType: 1"}, 0, 1.0, -1.0, 0, "Data type = B-field"},
        {{"/DataType: -0.5"}, 0, 1.0, -1.0, 0, "Data type = B-field by default"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.headers[0]);
        HeaderRun h(k.headers, k.IDH);
        ASSERT_FALSE(h.L.stopped);
        EXPECT_EQ(h.L.st.s.T1, k.T1);
        EXPECT_EQ(h.L.st.s.T2, k.T2);
        EXPECT_EQ(h.L.st.s.IDBDT, k.IDBDT);
        // NHDR counts every header record, including those not recognised.
        EXPECT_EQ(h.L.st.d.NHDR, int(k.headers.size()));
        if (k.note) {
            EXPECT_TRUE(contains(h.L.logged(), std::string(" ") + k.note));
        }
        // The limits line is logged whenever T1 differs from its 1.0 default, including the 999
        // value of a failed read.
        if (k.T1 != 1.0) {
            EXPECT_TRUE(contains(h.L.logged(), common::fio::freeLine("Time integration limits (ms):  T1=", k.T1,
                                                                     "  T2=", k.T2)));
        }
    }
    // Unlike Integrat, the later TXradius record acts here: radius 20 and moment 2e5. Run with IDH
    // -5.
    HeaderRun tx({"/TXradius(m) TXmoment(Am2): 12.5 1e5", "/TXradius: 20 2e5",
                  "/Tx-Rx horizontal offset(m)  Tx-Rx vertical offset(m): 0 -30"},
                 -5);
    EXPECT_EQ(tx.L.st.d.txRadius, 20.0);
    EXPECT_EQ(tx.L.st.d.txMoment, 2e5);
    // A horizontal offset of 0 gives INLINE_SIGN -1, while -12.5 below gives 1.
    EXPECT_EQ(tx.L.st.s.INLINE_SIGN, -1);
    EXPECT_TRUE(contains(tx.L.logged(), common::fio::freeLine("Tx radius =", 20.0, " (m)   Tx moment =", 2e5, " (Am2)")));
    HeaderRun back({"/Tx-Rx ho: -12.5 30"});
    EXPECT_EQ(back.L.st.s.INLINE_SIGN, 1);
}

TEST(DataRecords, LoopGeometry) {
    kalvor::TX_LOOPS tx;
    tx.TXX.resize(2, 4);
    tx.TXY.resize(2, 4);
    tx.TXZ.resize(2, 4);
    tx.TXAREA.resize(2);
    tx.TXPERIMETER.resize(2);
    tx.JVERT.resize(2);
    // A 200 by 100 rectangle: area 20000, flat perimeter 600.
    const double xs[] = {0, 0, 200, 200}, ys[] = {0, 100, 100, 0};  // clockwise
    for (int k = 1; k <= 4; ++k) {
        tx.TXX(1, k) = xs[k - 1];
        tx.TXY(1, k) = ys[k - 1];
        tx.TXX(2, 5 - k) = xs[k - 1];  // the same loop counter-clockwise
        tx.TXY(2, 5 - k) = ys[k - 1];
        tx.TXZ(2, 5 - k) = 10.0 * k;
    }
    // Loop 1 is clockwise, so its vertices are reversed, and its area comes out positive.
    kalvor::driver::loop_geometry(tx, 1, 4);
    EXPECT_EQ(tx.TXAREA(1), 20000.0);
    EXPECT_EQ(tx.TXPERIMETER(1), 600.0);
    EXPECT_EQ(tx.JVERT(1), 4);
    EXPECT_EQ(tx.TXX(1, 1), 200.0);  // reversed: (200,0), (200,100), (0,100), (0,0)
    EXPECT_EQ(tx.TXY(1, 1), 0.0);
    EXPECT_EQ(tx.TXY(1, 2), 100.0);
    // Loop 2 is already counter-clockwise, so its order and its elevations 40, 30, 20 and 10 stay
    // as written.
    kalvor::driver::loop_geometry(tx, 2, 4);
    EXPECT_EQ(tx.TXAREA(2), 20000.0);
    EXPECT_EQ(tx.TXX(2, 1), 200.0);  // kept
    EXPECT_EQ(tx.TXZ(2, 1), 40.0);
    // 3-D sides: elevations 40, 30, 20, 10 along the loop.
    const double expected = std::sqrt(100.0 * 100 + 100) + std::sqrt(200.0 * 200 + 100) + std::sqrt(100.0 * 100 + 100) +
                            std::sqrt(200.0 * 200 + 900);
    EXPECT_NEAR(tx.TXPERIMETER(2), expected, 1e-9);
}

// Loop data: one or two loops defined, a line naming its loop in a tag of its own.
struct LoopRun {
    // Each loop is the same 200 by 100 square (x 1000 to 1200, y 5000 to 5100), so its area is
    // 20000. The line record comes after the loops and before the single station.
    Load L;
    LoopRun(const std::string& lineRecord, int loops) {
        Lines data = {"/ loop data"};
        for (int n = 1; n <= loops; ++n) {
            data.push_back("LOOP_DEF " + std::string(n == 1 ? "A" : "B") + " 4");
            for (const char* v : {"1000 5000 0", "1200 5000 0", "1200 5100 0", "1000 5100 0"}) data.push_back(v);
        }
        data.push_back(lineRecord);
        data.push_back(at(50, 50, "300 1.5"));
        L.param({"#KALV2", "data.xyz", "4", "1", "4 RLZ"}, data);
        L.go();
    }
};

TEST(DataRecords, LoopNameOfALine) {
    LoopRun ok("LINE 1  LOOP=A  DCX=5", 1);
    EXPECT_FALSE(ok.L.stopped);
    EXPECT_EQ(ok.L.st.d.NLOOP, 1);
    EXPECT_EQ(ok.L.st.tables.LOOP_ID(1).substr(0, 2), "A ");
    EXPECT_EQ(ok.L.st.tx.TXAREA(1), 20000.0);
    // The loop name is read from just after "=" up to the next blank, so "A," and " A" are taken
    // as names and match no loop.
    for (const auto& [rec, name] : {std::pair<std::string, std::string>{"LINE 1  LOOP=A, DCX=5", "A,"},
                                    std::pair<std::string, std::string>{"LINE 1  LOOP= A", " A"}}) {
        SCOPED_TRACE(rec);
        LoopRun one(rec, 1);  // one loop: the run goes on
        EXPECT_FALSE(one.L.stopped);
        EXPECT_TRUE(contains(one.L.con(), "**** ERROR: Problem identifying Tx loop " + name));
        // With two loops the unmatched name stops the run, and the check-names line is the last
        // console line; with one loop the error is printed and the run goes on.
        LoopRun two(rec, 2);  // two loops: the run stops without a further line
        EXPECT_TRUE(two.L.stopped);
        EXPECT_EQ(two.L.con().back(), "****        Check loop names in the data file");
    }
}

// The "<" of an airborne line record (as RESAMPLED_AEM.DAT holds it) reverses the
// horizontal components up to the next line record.
TEST(DataRecords, AirborneDirectionMark) {
    // The mark is placed at column p + 20 and then at p + 21: only the first position reverses
    // RLX.
    for (int col : {20, 21}) {
        SCOPED_TRACE(col);
        Load L;
        std::string mark = "Line 7";
        mark.resize(std::size_t(col), ' ');
        mark += "<";  // column p + col (p = 1)
        const std::string station = "    1050.000     5050.000       30.000        2.000        3.000     1050.000     5050.000       60.000        1";
        write_file("RESAMPLED_AEM.DAT", {"data.xyz", "/ X Y Z RLX RLZ CLX CLY CLZ", "1", mark, station});
        L.st.s.NSTAT = 1;  // the count the resampled file holds: it is reused
        L.param({"#KALV#", "data.xyz", "7", "2", "4 RLX", "5 RLZ", "6 CLX", "7 CLY", "8 CLZ"},
                {"/ X Y Z RLX RLZ CLX CLY CLZ", "Line 7", at(50, 50, "30 2 3 1050 5050 60")});
        // One header record before the line record, as in the resampled file.
        L.st.d.NHDR = 1;
        L.go();
        ASSERT_FALSE(L.stopped) << L.con().back();
        // INEW 0 shows that the resampled file was reused and not rebuilt.
        EXPECT_EQ(L.st.d.INEW, 0);
        EXPECT_EQ(L.st.obs.GOBS(1), col == 20 ? -2.0 : 2.0);  // RLX follows the mark
        EXPECT_EQ(L.st.obs.GOBS(2), 3.0);                      // RLZ never
    }
}

}  // namespace
}  // namespace kalvor_driver_test
