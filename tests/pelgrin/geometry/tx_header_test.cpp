// Transmitter configuration, loop sides and loop vertices from the header table.
#include "pelgrin/geometry/tx_header.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "../support/console_fixture.hpp"

namespace {

using namespace pelgrin::geometry;
using pelgrin_test::Console;
using pelgrin_test::expectStop;
using pelgrin_test::temvals;
using pelgrin_test::withStop;

// The manual hint that closes both configuration errors in Failures. It is compared character for
// character with what is printed.
const std::vector<std::string> kManual{
    "       E.g. CONFIG:INLOOP or CONFIG:FIXEDLOOP; other pairs are ",
    "       possible as descibed in the \"MAXWELL\" manual (Copyright EMIT)."};

// The first pair in record order whose key names a configuration decides the result. LINE:10 is
// passed over, MODE:FIXED yields FL, and the later CONFIG:INLOOP is ignored. MODE, TYPE,
// SURVEY_TYPE, LAYOUT and CONFIGURATION are read like CONFIG. Values such as LTX_ILR, BOREHOLE,
// SLNGRM and LTX_SRX map to ML, DH, SL and FL, and success prints nothing.
TEST(TxConfiguration, FirstPairInRecordOrderDecides) {
    struct Case {
        std::vector<std::string> pairs;
        std::string code;
    };
    const std::vector<Case> cases{
        {{"LINE:10", "MODE:FIXED", "CONFIG:INLOOP"}, "FL"},
        {{"CONFIG:MOVINGLOOP"}, "ML"},
        {{"TYPE:LTX_ILR"}, "ML"},
        {{"SURVEY_TYPE:BOREHOLE", "CONFIG:INLOOP"}, "DH"},
        {{"LAYOUT:SLNGRM"}, "SL"},
        {{"CONFIGURATION:LTX_SRX"}, "FL"},
    };
    for (const auto& c : cases) {
        Console con;
        std::string code;
        GETTXCONFIGURATION(con.ctx, temvals(c.pairs), code);
        EXPECT_EQ(code, c.code);
        EXPECT_TRUE(con.lines().empty());
    }
}

// There are three ways to stop: no configuration key at all, an unknown value, and a known but
// unsupported value. The unknown-value message joins "was" and the value with no space. Only the
// first two messages carry the manual hint.
TEST(TxConfiguration, Failures) {
    std::vector<std::string> missing{"", " >>>>> ERROR (TxConfiguration@m_TemFile):",
                                     "       Could not determine transmitter configuration.",
                                     "       A \"CONFIG\" keyword is missing in the TEM header.",
                                     "       Please make sure that a CONFIG keyword and value are set."};
    missing.insert(missing.end(), kManual.begin(), kManual.end());
    missing.insert(missing.end(), {"", " Leaving now...\n\n", ""});
    std::vector<std::string> invalid{"", " >>>>> ERROR (TxConfiguration@m_TemFile):",
                                     "       Could not determine transmitter configuration.",
                                     "       No valid value for the transmitter configuration.",
                                     "       Value found wasAIRBORNE",
                                     "       Please make sure that the correct value is set."};
    invalid.insert(invalid.end(), kManual.begin(), kManual.end());
    invalid.insert(invalid.end(), {"", " Leaving now...\n\n", ""});
    const std::vector<std::string> coincident{
        "", " >>>>> ERROR (TxConfiguration@m_TemFile):", "       No supported transmitter configuration.",
        "       Only Moving Loop, Fixed Loop, Slingram and Downhole are supported.",
        "       Value found was COINCIDENT", "", " Leaving now...\n\n", ""};
    struct Case {
        std::vector<std::string> pairs;
        std::vector<std::string> lines;
    };
    // The first case has a LINE and an LSIDE pair but no configuration key.
    for (const auto& c : std::vector<Case>{{{"LINE:1", "LSIDE:100"}, missing},
                                           {{"CONFIG:AIRBORNE"}, invalid},
                                           {{"CONFIG:COINCIDENT"}, coincident}}) {
        const auto T = temvals(c.pairs);
        EXPECT_EQ(expectStop([&](common::IoContext& ctx) {
                      std::string code;
                      GETTXCONFIGURATION(ctx, T, code);
                  }),
                  withStop(c.lines));
    }
}

// LSIDEACROSS falls back to LSIDE when it is absent, giving (100, 100). Key order does not matter,
// and the value "40.5 60" yields its first number.
TEST(TxLoopSides, ValuesAndFailures) {
    struct Case {
        std::vector<std::string> pairs;
        double lside, across;
    };
    for (const auto& c : std::vector<Case>{{{"LSIDE:100"}, 100, 100},
                                           {{"LSIDE:100", "LSIDEACROSS:50"}, 100, 50},
                                           {{"LSIDEACROSS:25", "LSIDE:40.5 60"}, 40.5, 25}}) {
        Console con;
        double a = 0, b = 0;
        GETTXLOOPSIDES(con.ctx, temvals(c.pairs), a, b);
        EXPECT_EQ(a, c.lside);
        EXPECT_EQ(b, c.across);
    }
    // An LSIDE that is missing, empty, not a number or starting with "/" gives the loop-size
    // error. A bad LSIDEACROSS gives its own error, even when LSIDE is good.
    const std::vector<std::string> size{"", " >>>>> ERROR (GetTxLoopSides@m_TemFile):",
                                        "       Could not determine transmitter loop size.",
                                        "       Could not find LSIDE parameter in TEM file constants definitions record.",
                                        "", " Leaving now...\n\n", ""};
    const std::vector<std::string> across{
        "", " >>>>> ERROR (GetTxLoopSides@m_TemFile):", "       Could not determine transmitter loop size across.",
        "       Could not find LSIDEACROSS parameter in TEM file constants definitions record.", "",
        " Leaving now...\n\n", ""};
    struct Fail {
        std::vector<std::string> pairs;
        std::vector<std::string> lines;
    };
    for (const auto& c : std::vector<Fail>{{{"CONFIG:INLOOP"}, size},
                                           {{"LSIDE:ABC"}, size},
                                           {{"LSIDE:/ 100"}, size},
                                           {{"LSIDE:"}, size},
                                           {{"LSIDE:100", "LSIDEACROSS:ABC"}, across},
                                           {{"LSIDE:100", "LSIDEACROSS:/"}, across}}) {
        const auto T = temvals(c.pairs);
        EXPECT_EQ(expectStop([&](common::IoContext& ctx) {
                      double a = 0, b = 0;
                      GETTXLOOPSIDES(ctx, T, a, b);
                  }),
                  withStop(c.lines))
            << c.pairs.back();
    }
}

// Three vertices at height 5 form a right triangle with legs of 100, so the area is 100 × 100 / 2
// = 5000.
const std::vector<std::string> kThree{"LV1X:0", "LV1Y:0", "LV1Z:5", "LV2X:100", "LV2Y:0",
                                      "LV2Z:5", "LV3X:100", "LV3Y:100", "LV3Z:5"};

TEST(TxVertices, CountAndCoordinates) {
    Console con;
    int n = -1;
    // The count is keys divided by three: nine keys give 3 and none give 0.
    COUNTNRVERTICES(con.ctx, temvals(kThree), n);
    EXPECT_EQ(n, 3);
    COUNTNRVERTICES(con.ctx, temvals({}), n);
    EXPECT_EQ(n, 0);
    COUNTNRVERTICES(con.ctx, temvals({"LV1X:1", "LV1Y:2", "LV2Z:3"}), n);  // only the total is tested
    EXPECT_EQ(n, 1);
    // Two keys are not a multiple of three and stop the run. This message ends with "Leaving now
    // ..." and has a different closing from the other stops.
    EXPECT_EQ(expectStop([](common::IoContext& ctx) {
                  int m = 0;
                  COUNTNRVERTICES(ctx, temvals({"LV1X:1", "LV1Y:2"}), m);
              }),
              withStop({"", " >>>>> ERROR (m_TemFile@countNrVertices):",
                        "       number of loop vertices must be a multiple of 3 (for each coordinate)", "",
                        " Leaving now ...", ""}));

    common::Array2<double> V;
    double area = -1;
    int flag = 5;
    // V comes back as n rows of x, y, z: V(3, 2) is vertex 3's y, 100, and V(2, 3) is vertex 2's
    // height, 5. The exact area is 5000, and the flag is reset from 5 to 0.
    GETTXCOORDINATES(con.ctx, temvals(kThree), n, V, area, flag, "");
    EXPECT_EQ(n, 3);
    ASSERT_EQ(V.size1(), 3);
    EXPECT_EQ(V(3, 2), 100.0);
    EXPECT_EQ(V(2, 3), 5.0);
    EXPECT_DOUBLE_EQ(area, 5000);
    EXPECT_EQ(flag, 0);
}

TEST(TxVertices, ValuesAreOrdinaryNumbersAndOrderFree) {
    Console con;
    int n = 0, flag = 0;
    double area = 0;
    common::Array2<double> V;
    // Keys out of order, values without a decimal point: read as written.
    GETTXCOORDINATES(con.ctx,
                     temvals({"LV2X:512400", "LV1X:512300", "LV1Y:7000000", "LV2Y:7000000", "LV1Z:250",
                              "LV2Z:250.5", "LV3Z:0", "LV3Y:7000100", "LV3X:512300", "LV4X:1", "LV4Y:2", "LV4Z:3"}),
                     n, V, area, flag, "KALV2");
    // Each coordinate goes to its vertex by key, not by its place in the record, so the twelve
    // shuffled keys still give four vertices.
    ASSERT_EQ(n, 4);
    EXPECT_EQ(V(1, 1), 512300.0);
    EXPECT_EQ(V(2, 1), 512400.0);
    EXPECT_EQ(V(1, 3), 250.0);
    EXPECT_EQ(V(2, 3), 250.5);
    EXPECT_EQ(V(3, 2), 7000100.0);
    double v = 0;
    // The return value tells whether the text read as a number; the number itself is put in v.
    EXPECT_TRUE(read_vertex_value("250", v));
    EXPECT_EQ(v, 250.0);
    EXPECT_TRUE(read_vertex_value("12345678901234567890123", v));  // first 20 characters only
    EXPECT_EQ(v, 12345678901234567890.0);
    EXPECT_FALSE(read_vertex_value("ABC", v));
}

// Keys listed from LV4 back to LV1 still give the vertices in number order: (0,0), (100,0),
// (100,100), (0,100). That order is anticlockwise, with area 10000. Exactly two info lines are
// printed, and the exact area is parsed back from the second.
TEST(TxVertices, SquareAreaAndInfoLines) {
    Console con;
    int n = 0, flag = 0;
    double area = 0;
    common::Array2<double> V;
    GETTXCOORDINATES(con.ctx, temvals({"LV4X:0", "LV4Y:100", "LV4Z:0", "LV3X:100", "LV3Y:100", "LV3Z:0", "LV2X:100",
                                       "LV2Y:0", "LV2Z:0", "LV1X:0", "LV1Y:0", "LV1Z:0"}),
                     n, V, area, flag, "");
    EXPECT_EQ(area, 10000);
    const auto lines = con.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "  info: Tx loop vertices in TEM file are defined anticlockwise.");
    const std::string head = "  info: Tx loop area {exact}    ";
    ASSERT_EQ(lines[1].substr(0, head.size()), head);
    EXPECT_EQ(std::strtod(lines[1].c_str() + head.size(), nullptr), 10000.0);
}

TEST(TxVertices, NoVerticesByOutputForm) {
    // Letter-first keys are not vertex keys.
    const auto T = temvals({"LVX1:0", "LVY1:0", "LVZ1:0"});
    // With no output format, finding no vertices stops the run.
    EXPECT_EQ(expectStop([&](common::IoContext& ctx) {
                  int n = 0, flag = 0;
                  double area = 0;
                  common::Array2<double> V;
                  GETTXCOORDINATES(ctx, T, n, V, area, flag, "");
              }),
              withStop({"", " >>>>> ERROR (GetTxCoordinates@m_TemFile):",
                        "       Cannot find any Tx loop vertices on TEM file.",
                        "       Check that LVX1 LVY1 LVZ1 etc are present.", "", " Leaving now...", ""}));
    // With KALV2 the same record only warns. n and area are set to 0 from 9 and 7, and the run
    // goes on.
    Console con;
    int n = 9, flag = 0;
    double area = 7;
    common::Array2<double> V;
    GETTXCOORDINATES(con.ctx, T, n, V, area, flag, "KALV2");
    EXPECT_EQ(n, 0);
    EXPECT_EQ(area, 0.0);
    EXPECT_EQ(con.lines(), (std::vector<std::string>{
                               "", " >>>>> WARNING (GetTxCoordinates@m_TemFile):",
                               "       Cannot find any Tx loop vertices on TEM file.",
                               "       - If LVX1 LVY1 LVZ1 etc are present then",
                               "         the TEM file may have an error.",
                               "       - Otherwise you will have to add the loop coordinates",
                               "         to the #KALV2 output file after this run.", " Continuing anyway...", ""}));
}

// Each stop prints the routine's header, then the case's detail lines, then the closing lines. An
// unreadable value is echoed as key:value. A missing key stops the run even with KALV2, which only
// softens the case of no vertices at all.
TEST(TxVertices, UnreadableOrMissingVertexValuesStop) {
    struct Case {
        std::vector<std::string> pairs;
        std::string format;
        std::vector<std::string> detail;
    };
    const std::vector<Case> cases{
        {{"LV1X:0", "LV1Y:ABC", "LV1Z:0"}, "", {"       Could not convert Tx loop vertex value to a number.", "       LV1Y:ABC"}},
        {{"LV1X:0", "LV1Y:0", "LV1Z:0", "LV2X:1", "LV2Y:1", "LV3Z:1"}, "KALV2", {"       Tx loop vertex key missing: LV2Z"}},
        // A high vertex number never writes past the table: vertices 1..8 lack keys.
        {{"LV9X:0", "LV9Y:0", "LV9Z:0", "A:1", "B:1", "C:1", "D:1", "E:1", "F:1"}, "", {"       Tx loop vertex key missing: LV1X"}},
    };
    for (const auto& c : cases) {
        const auto T = temvals(c.pairs);
        std::vector<std::string> want{"", " >>>>> ERROR (GetTxCoordinates@m_TemFile):"};
        want.insert(want.end(), c.detail.begin(), c.detail.end());
        want.insert(want.end(), {"", " Leaving now...\n\n", ""});
        EXPECT_EQ(expectStop([&](common::IoContext& ctx) {
                      int n = 0, flag = 0;
                      double area = 0;
                      common::Array2<double> V;
                      GETTXCOORDINATES(ctx, T, n, V, area, flag, c.format);
                  }),
                  withStop(want));
    }
}

// Exercises the header variants on a diamond whose vertex heights are 1 to 4. KALV2TXCOORDINATES
// copies the four vertices into each of 2 station rows, so X(2,2) is vertex 2's x, 100, and Z(1,4)
// is vertex 4's height.
TEST(TxVertices, UncalledHeaderVariants) {
    const auto T = temvals({"LV1X:50", "LV1Y:0", "LV1Z:1", "LV2X:100", "LV2Y:50", "LV2Z:2", "LV3X:50", "LV3Y:100",
                            "LV3Z:3", "LV4X:0", "LV4Y:50", "LV4Z:4"});
    Console con;
    common::Array2<double> X, Y, Z;
    KALV2TXCOORDINATES(con.ctx, T, 4, 2, X, Y, Z);
    ASSERT_EQ(X.size1(), 2);
    ASSERT_EQ(X.size2(), 4);
    EXPECT_EQ(X(2, 2), 100.0);
    EXPECT_EQ(Z(1, 4), 4.0);
    // APPROXTXCOORDINATES puts the bounding box in place of the copied vertices. Corner 1 sits at
    // the least x and corner 3 at the greatest y, and every height is the mean (1+2+3+4)/4 = 2.5.
    APPROXTXCOORDINATES(con.ctx, T, 2, X, Y, Z);
    EXPECT_EQ(X(2, 1), 0.0);
    EXPECT_EQ(Y(2, 3), 100.0);
    EXPECT_EQ(Z(1, 1), 2.5);
    // APPROXTXCOORDINATESV2 takes the extreme vertices themselves with their own heights, so
    // corner 1 is vertex 4 at height 4.
    APPROXTXCOORDINATESV2(con.ctx, T, 1, X, Y, Z);
    // west-most, south-most, east-most, north-most: vertices 4, 1, 2, 3
    EXPECT_EQ(X(1, 1), 0.0);
    EXPECT_EQ(Z(1, 1), 4.0);
    EXPECT_EQ(Y(1, 2), 0.0);
    EXPECT_EQ(X(1, 3), 100.0);
    EXPECT_EQ(Z(1, 4), 3.0);
    // With zero stations the arrays come back empty.
    APPROXTXCOORDINATES(con.ctx, T, 0, X, Y, Z);
    EXPECT_EQ(X.size(), 0);
}

}  // namespace
