/*
 * Exercises the perimeter routines of the hybrid cell code on hand-built inputs: face strings
 * filtered by plane, the edges, length and corner saving DOMAINLENGTH derives for a cell,
 * PERIMETER's answer for the same faces, resizing of the domain array with its console messages
 * and fatal stops, and the slice neighbour lookup. Each test builds its own arguments and sinks.
 * Node numbers follow one layout: with first corner n and m nodes per row, the corners are n, n +
 * 1, n + m and n + m + 1.
 */
#include "kalvor/hybrid/perimeter_routines.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "hybrid_fixture.hpp"

namespace kalvor::hybrid {
namespace {

// Builds the padding of the fixed-width integer fields in expected console lines: blanks(11) + "5"
// is a 12-character field, as is blanks(10) + "-1".
std::string blanks(int n) { return std::string(std::size_t(n), ' '); }

TEST(RecNeighb, MarksOnlyPositivePositions) {
    common::Array2<std::string> NEIGHB(2, 3, std::string(5, ' '));
    // Of the positions 3, 0 and -2 only 3 is positive, so only the third character of element (2,
    // 3) becomes '1'.
    REC_NEIGHB(2, 3, 3, 0, -2, 3, NEIGHB, 5, 3);
    EXPECT_EQ(NEIGHB(2, 3), "  1  ");
    EXPECT_EQ(NEIGHB(1, 3), "     ");
    // Marks accumulate: the '1' at position 3 from the first call stays, 5 and 1 are added and the
    // zeros are skipped.
    REC_NEIGHB(2, 3, 5, 1, 0, 0, NEIGHB, 5, 3);
    EXPECT_EQ(NEIGHB(2, 3), "1 1 1");
}

// Letters outside the plane are dropped, the kept ones stay in input order padded to four
// characters, and n is their count; in these cases YZ keeps A, B, S, N, XY keeps W, N, XZ keeps A,
// and an unknown plane keeps nothing.
TEST(GetNrFaces, KeepsThePlaneLettersInTheirOrder) {
    struct Case {
        const char* face;
        const char* plane;
        const char* want;
        int n;
    };
    const std::vector<Case> cases = {
        {"WNA", "YZ", "NA  ", 2}, {"WNA", "XY", "WN  ", 2}, {"AX", "XZ", "A   ", 1},
        {"BAXSN", "YZ", "BASN", 4}, {"X", "XY", "    ", 0},   {"WE", "QQ", "    ", 0},
    };
    for (const auto& c : cases) {
        CELL_FACES cf("ZZZZ");
        int n = 99;
        GET_NRFACES(FACE_TEXT(c.face), c.plane, cf, n);
        EXPECT_EQ(std::string(cf.view()), c.want) << c.face << " " << c.plane;
        EXPECT_EQ(n, c.n) << c.face << " " << c.plane;
        EXPECT_EQ(std::string(GET_CELLFACEID(FACE_TEXT(c.face), c.plane).view()), c.want);
    }
    // A blank face string: -1 and CELLFACEID unchanged, whatever the plane.
    for (const char* plane : {"YZ", "XZ", "XY"}) {
        CELL_FACES cf("SN");
        int n = 5;
        GET_NRFACES(FACE_TEXT(), plane, cf, n);
        EXPECT_EQ(n, -1);
        EXPECT_EQ(std::string(cf.view()), "SN  ");
    }
    EXPECT_TRUE(GET_CELLFACEID(FACE_TEXT(), "YZ").blank());
}

TEST(DomainLength, EveryRowOfTheEdgeTable) {
    // "YZ" cell: first corner 7, 11 nodes per row, g = DY = 100, h = DZ = 50;
    // c1 = 7, c2 = 8, c3 = 18, c4 = 19.
    CONTROL_SETTINGS cs;
    cs.DX = 30.0;
    cs.DY = 100.0;
    // g + h minus the diagonal sqrt(100² + 50²): the length saved by cutting the shared corner of
    // two adjacent faces, about 38.197.
    const double corner = 150.0 - std::sqrt(12500.0);
    struct Row {
        const char* faces;
        int NEDG, s1, e1, s2, e2, ICORNER;
        double len, del;
    };
    const std::vector<Row> rows = {
        {"A", 1, 8, 7, 0, 0, 0, 100, 0},       {"B", 1, 18, 19, 0, 0, 0, 100, 0},
        {"S", 1, 7, 18, 0, 0, 0, 50, 0},       {"N", 1, 19, 8, 0, 0, 0, 50, 0},
        {"AB", 2, 8, 7, 18, 19, 0, 100, 0},    {"SN", 2, 7, 18, 19, 8, 0, 50, 0},
        {"AS", 1, 8, 18, 0, 0, 7, 150, corner}, {"AN", 1, 19, 7, 0, 0, 8, 150, corner},
        {"BS", 1, 7, 19, 0, 0, 18, 150, corner}, {"BN", 1, 18, 8, 0, 0, 19, 150, corner},
        {"BSN", 1, 7, 8, 0, 0, 0, 200, 0},     {"ASN", 1, 19, 18, 0, 0, 0, 200, 0},
        {"ABN", 1, 18, 7, 0, 0, 0, 250, 0},    {"ABS", 1, 8, 19, 0, 0, 0, 250, 0},
        {"ABSN", 1, 0, 0, 0, 0, 0, 300, 0},    {"", 1, 0, 0, 0, 0, 0, 0, 0},
        // Letter order within the string does not matter.
        {"SA", 1, 8, 18, 0, 0, 7, 150, corner}, {"NSBA", 1, 0, 0, 0, 0, 0, 300, 0},
    };
    for (const auto& r : rows) {
        int NEDG = -1, ICORNER = -1, NCORNER = 4;
        std::array<int, 2> EDGS{-1, -1}, EDGE{-1, -1};
        double len = -1, del = -1;
        // One face gives one edge of that side's length; opposite faces give two edges; adjacent
        // faces give one edge around their shared corner, with ICORNER that corner and del the
        // saving; three faces sum their sides, e.g. ABN = 100 + 100 + 50 = 250; all four or none
        // give no edge nodes.
        DOMAINLENGTH("YZ", 7, 11, CELL_FACES(r.faces), 50.0, cs, NEDG, EDGS, EDGE, ICORNER, len, del, NCORNER);
        EXPECT_EQ(NEDG, r.NEDG) << r.faces;
        EXPECT_EQ(EDGS, (std::array<int, 2>{r.s1, r.s2})) << r.faces;
        EXPECT_EQ(EDGE, (std::array<int, 2>{r.e1, r.e2})) << r.faces;
        EXPECT_EQ(ICORNER, r.ICORNER) << r.faces;
        EXPECT_EQ(len, r.len) << r.faces;
        EXPECT_EQ(del, r.del) << r.faces;
        // NCORNER starts at 4 here and reads 5 exactly when a corner is cut.
        EXPECT_EQ(NCORNER, r.ICORNER ? 5 : 4) << r.faces;
    }
    int NEDG, ICORNER, NCORNER = 0;
    std::array<int, 2> EDGS, EDGE;
    double len, del;
    DOMAINLENGTH("YZ", 7, 11, CELL_FACES("AS"), 50.0, cs, NEDG, EDGS, EDGE, ICORNER, len, del, NCORNER);
    EXPECT_DOUBLE_EQ(del, 38.19660112501052);
}

// On XY the N and S sides take DX and W and E take DY; on XZ the side W takes the DZ argument 7
// and A takes DX; on YZ, A takes DY.
TEST(DomainLength, PlaneLettersAndSideLengths) {
    CONTROL_SETTINGS cs;
    cs.DX = 100.0;
    cs.DY = 40.0;
    struct Case {
        const char* plane;
        const char* faces;
        double len, del;
        int s1, e1;
    };
    // Node 1, 5 per row: c1 = 1, c2 = 2, c3 = 6, c4 = 7. DZ = 7 counts on vertical planes only.
    const std::vector<Case> cases = {
        {"XY", "N", 100, 0, 2, 1},
        {"XY", "S", 100, 0, 6, 7},
        {"XY", "W", 40, 0, 1, 6},
        {"XY", "E", 40, 0, 7, 2},
        {"XY", "NW", 140, 140 - std::sqrt(100.0 * 100 + 40 * 40), 2, 6},
        {"XZ", "W", 7, 0, 1, 6},
        {"XZ", "A", 100, 0, 2, 1},
        {"YZ", "A", 40, 0, 2, 1},
    };
    for (const auto& c : cases) {
        int NEDG, ICORNER, NCORNER = 0;
        std::array<int, 2> EDGS, EDGE;
        double len, del;
        DOMAINLENGTH(c.plane, 1, 5, CELL_FACES(c.faces), 7.0, cs, NEDG, EDGS, EDGE, ICORNER, len, del, NCORNER);
        EXPECT_EQ(len, c.len) << c.plane << " " << c.faces;
        EXPECT_EQ(del, c.del) << c.plane << " " << c.faces;
        EXPECT_EQ(EDGS[0], c.s1) << c.plane << " " << c.faces;
        EXPECT_EQ(EDGE[0], c.e1) << c.plane << " " << c.faces;
    }
}

TEST(Perimeter, AdjacentFacesGiveMinusOneWithoutCuttingTheCorner) {
    int NEDG, ICORNER;
    std::array<int, 2> EDGS, EDGE;
    double len;
    // For the adjacent pair A and S, PERIMETER returns len -1 with corner 7 and the edge 8 to 18,
    // whereas DOMAINLENGTH turns the same pair into 150 and a corner saving.
    PERIMETER(2, CELL_FACES("AS"), 'A', 'B', 'S', 'N', 100.0, 50.0, 7, 11, NEDG, EDGS, EDGE, ICORNER, len);
    EXPECT_EQ(len, -1.0);
    EXPECT_EQ(ICORNER, 7);
    EXPECT_EQ(EDGS[0], 8);
    EXPECT_EQ(EDGE[0], 18);
    // Only the first NF characters count.
    PERIMETER(1, CELL_FACES("AS"), 'A', 'B', 'S', 'N', 100.0, 50.0, 7, 11, NEDG, EDGS, EDGE, ICORNER, len);
    EXPECT_EQ(len, 100.0);
}

TEST(ResizeDomains, KeepsLeadingElementsAndAnnouncesGrowth) {
    common::StringSink console, log;
    common::IoContext io{console, log};
    common::Array1<DOMAIN_REC> d(5);
    for (int i = 1; i <= 5; ++i) d(i) = DOMAIN_REC{double(i), 10.0 * i, 100.0 * i};
    // Growing from 5 to 8 keeps elements 1 to 5, zeroes 6 to 8 and writes the message block to the
    // console only.
    RESIZEDOMAINS(d, 8, io);
    ASSERT_EQ(d.size(), 8);
    EXPECT_EQ(d(5).TCFACTOR, 500.0);
    for (int i = 6; i <= 8; ++i) EXPECT_EQ(d(i).AREAOWN + d(i).AREAFILL + d(i).TCFACTOR, 0.0);
    EXPECT_EQ(console.lines(), (std::vector<std::string>{
                                   " ",
                                   "      OMP thread number: " + blanks(11) + "0",
                                   "      MESSAGE (ResizeDomains@mod_Domains) :",
                                   "      Re-allocated SubDomain array ...",
                                   "      Original size:" + blanks(11) + "5",
                                   "      Updated  size:" + blanks(11) + "8",
                                   " ",
                               }));
    console.clear();
    // Asking for the current size, shrinking to 3 (keeping the first three) and emptying to 0
    // write nothing.
    RESIZEDOMAINS(d, 8, io);
    RESIZEDOMAINS(d, 3, io);
    ASSERT_EQ(d.size(), 3);
    EXPECT_EQ(d(3).AREAFILL, 30.0);
    RESIZEDOMAINS(d, 0, io);
    EXPECT_EQ(d.size(), 0);
    EXPECT_TRUE(console.lines().empty());
    EXPECT_TRUE(log.lines().empty());
}

TEST(ResizeDomains, NegativeAndOverflowingSizesStopWithTheirBlocks) {
    struct Case {
        int n;
        std::vector<std::string> block;
    };
    const std::vector<Case> cases = {
        {-1,
         {" ", " ERROR(ResizeDomains@mod_Domains:)", " The new size of the Domains structure is negative.",
          " Original size :" + blanks(11) + "5", " The new size  :" + blanks(10) + "-1", " Leaving now ...", " "}},
        {2147483647,
         {" ERROR (ResizeDomains@mod_Domains):", " Possible integer-overflow.", " Original size :" + blanks(11) + "5",
          " The new size  :  2147483647", " Leaving now ...", " "}},
    };
    for (const auto& c : cases) {
        common::StringSink console, log;
        common::IoContext io{console, log};
        common::Array1<DOMAIN_REC> d(5);
        d(2).TCFACTOR = 7.0;
        // Each bad size throws FatalStop after writing its own block, and the array keeps its size
        // and contents, checked through element 2.
        EXPECT_THROW(RESIZEDOMAINS(d, c.n, io), common::FatalStop);
        EXPECT_EQ(console.lines(), c.block);
        EXPECT_TRUE(log.lines().empty());
        EXPECT_EQ(d.size(), 5);
        EXPECT_EQ(d(2).TCFACTOR, 7.0);
    }
}

TEST(UncalledRoutines, CellCountAndNeighbourIndex) {
    auto s = testing::vertical_slice({{1.0, 2.0}, {}, {3.0, 4.0}});
    EXPECT_EQ(GET_NRCELLS(s), 30);
    int e, c;
    domains::GET_SLICEINDEX(s, "YZ", 1, 2, 'A', 3, e, c);
    EXPECT_EQ(e, 1);
    EXPECT_EQ(c, 1);
    domains::GET_SLICEINDEX(s, "YZ", 1, 1, 'A', 3, e, c);
    // Across A the lookup from 1, 2 finds element 1 cell 1, while from 1, 1 it finds nothing and
    // returns -1 in both outputs.
    EXPECT_EQ(e, -1);
    EXPECT_EQ(c, -1);
    domains::GET_SLICEINDEX(s, "YZ", 1, 2, 'N', 3, e, c);  // element 2 has no cells
    EXPECT_EQ(e, -1);
    domains::GET_SLICEINDEX(s, "YZ", 3, 2, 'S', 3, e, c);
    EXPECT_EQ(e, -1);
    domains::GET_SLICEINDEX(s, "XZ", 3, 15, 'B', 3, e, c);
    EXPECT_EQ(e, -1);
    auto xy = testing::horizontal_slice({{1, 1, 1}, {1, 1, 1}});
    // In the two-row XY slice of three elements per row, N from element 2 leads to element 5, one
    // row on, W to element 1, while S leaves the slice.
    domains::GET_SLICEINDEX(xy, "XY", 2, 1, 'N', 3, e, c);
    EXPECT_EQ(e, 5);
    EXPECT_EQ(c, 1);
    domains::GET_SLICEINDEX(xy, "XY", 2, 1, 'S', 3, e, c);
    EXPECT_EQ(e, -1);
    domains::GET_SLICEINDEX(xy, "XY", 2, 1, 'W', 3, e, c);
    EXPECT_EQ(e, 1);
}

}  // namespace
}  // namespace kalvor::hybrid
