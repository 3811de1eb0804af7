/*
 * Tests GET_DOMAINPARAM on small hand-built slices and checks the traced perimeters, domain
 * factors, log and point-file lines, and the sums added into ACCUM_DH. Each test builds a Step,
 * which holds every input and output of one call, and fills a slice with the fixture's builders.
 * It then either sets cell IDs and face texts by hand and calls run, or lets SET_CELLFACEID and
 * INIT_DOMAINID mark and label the slice first through mark_and_run. A hook keeps each domain's
 * trace so segments, vertex lists and closure flags can be checked directly. The last test runs
 * the same marked slice through this step and through the literal one, and requires identical
 * outputs.
 */
#include "kalvor/hybrid/domain_step.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "hybrid_fixture.hpp"
#include "kalvor/hybrid/face_marks.hpp"
#include "literal_domain_step.hpp"

namespace kalvor::hybrid {
namespace {

using testing::horizontal_slice;
using testing::vertical_slice;
using common::fio::freeLine;

// Cell property values for the slices; tests mostly trace domains made of C cells, with R and V
// cells around them giving neighbour domains.
constexpr double R = 10.0, C = 2000.0, V = -1.0;

// Builds the run of spaces the expected console lines use to pad their numbers, for example
// blanks(10) before "81".
std::string blanks(int n) { return std::string(std::size_t(n), ' '); }

// The state a domain step reads, for hand-made slices.
struct Step {
    // Each Step owns its own grid, settings and sinks, so a test can compare two independent runs,
    // as the layout test does.
    COLUMN_GRID grid;
    TX_LOOPS tx;
    CONTROL_SETTINGS cs;
    HYBRID_WORK hw;
    common::StringSink console, log, pts;
    common::IoContext io{console, log};
    common::Array1<DOMAIN_REC> DOMAINS;
    std::map<int, DOMAIN_TRACE> traces;  // by domain, as traced (before the length correction)
    int threads = 1;                     // threads of the cells' log records

    // Sets every column one cell of d by d. IC(L) = 4*(L-1) gives each column four ACCUM_DH slots;
    // for 3 by 3, IC(5) is 16 and the end value IC(10) is 36, the size of ACCUM_DH.
    Step(int NLX, int NLY, double d = 100.0) {
        cs.NLX = NLX;
        cs.NLY = NLY;
        cs.DX = cs.DY = d;
        // SMIN is set high enough that the tests' C value lies below it; one test sets a cell's
        // PROP to exactly SMIN to show that value is not treated as conductive.
        cs.SMIN = 999.9;
        // A single TXAREA of 1.0e4 caps the width term at sqrt(1.0e4) = 100 in the closed form
        // checked below.
        tx.TXAREA.resize(1, 1.0e4);
        grid.IC.resize(NLX * NLY + 1);
        // Filled up to NLX*NLY+1, so IC(L+1) - IC(L) is 4 for every column, including the last
        // one.
        for (int L = 1; L <= NLX * NLY + 1; ++L) grid.IC(L) = 4 * (L - 1);
        hw.ACCUM_DH.resize(4 * NLX * NLY, 0.0);
    }

    // The hook overwrites traces[ID] on each call, so a domain keeps only its last reported trace.
    void run(common::Array1<SLICE_REC>& s, const char* plane, int NDOM, int NZSI) {
        const DomainTraceHook hook = [&](int ID, const DOMAIN_TRACE& t) { traces[ID] = t; };
        // Only the XY plane passes a value for the optional argument; the vertical planes pass
        // nullopt.
        const bool xy = std::string(plane) == "XY";
        // DOMAINS, hw.ACCUM_DH, the log, the console and pts are all written by this call, and the
        // test reads them afterwards.
        GET_DOMAINPARAM(1, 1, s, DOMAINS, plane, NDOM, NZSI, xy ? std::optional<int>(1) : std::nullopt, grid, tx, cs,
                        hw, io, pts, &hook, threads);
    }
    // Marks and labels a slice as the builder does, then runs the step.
    int mark_and_run(common::Array1<SLICE_REC>& s, const char* plane, int NZSI) {
        // INIT_DOMAINID sets NDOM, which run must receive unchanged.
        int NDOM = 0;
        // Faces are marked before the IDs are set, because that is the builder's order.
        SET_CELLFACEID(1, s, plane, NZSI, cs);
        INIT_DOMAINID(1, NZSI, s, plane, NDOM, cs);
        run(s, plane, NDOM, NZSI);
        return NDOM;
    }
    // rfind(prefix, 0) == 0 is a starts-with test, so only lines that begin with prefix are
    // counted.
    int count(const std::string& prefix) const {
        int n = 0;
        for (const auto& l : log.lines()) n += l.rfind(prefix, 0) == 0;
        return n;
    }
    std::vector<double> pts_values(std::size_t line) const {
        std::vector<double> v;
        // The first three characters hold the plane tag, such as " XY", and are skipped. The
        // numbers left are the domain ID and then the vertex coordinates.
        std::istringstream in(pts.lines().at(line).substr(3));
        double x;
        while (in >> x) v.push_back(x);
        return v;
    }
};

// ------------------------------------------------------------------------ set-up

TEST(DomainStepSetup, NoDomainsReturnsAtOnce) {
    Step st(3, 1);
    auto s = vertical_slice({{C, R}, {R, R}, {R, R}});
    // DOMAINS is filled in advance, so the emptiness checked after the call shows that the step
    // resized it to NDOM = 0.
    st.DOMAINS.resize(3);
    st.run(s, "XZ", 0, 3);
    EXPECT_TRUE(st.DOMAINS.empty());
    EXPECT_TRUE(st.log.lines().empty());
    for (double a : st.hw.ACCUM_DH) EXPECT_EQ(a, 0.0);
}

TEST(DomainStepSetup, MoreDomainsThanCellsStopsOnTheConsole) {
    Step st(1, 8);
    // Eight elements of ten cells make 80 slice cells, so 81 domains is one too many.
    auto s = vertical_slice(std::vector<std::vector<double>>(8, std::vector<double>(10, R)));
    EXPECT_THROW(st.run(s, "YZ", 81, 11), common::FatalStop);
    EXPECT_EQ(st.console.lines(), (std::vector<std::string>{
                                      " ", " ERROR(get_DomainParam@mod_Domains:)",
                                      " Number of domains larger than number of cells in slice.",
                                      " Number of domains:" + blanks(10) + "81",
                                      " Number of slice-cells:" + blanks(10) + "80",
                                      " This is wrong! Leaving now ...", " "}));
    // The failure stops the step before anything reaches the log.
    EXPECT_TRUE(st.log.lines().empty());
    // 80 domains fit.
    Step ok(1, 8);
    auto s2 = vertical_slice(std::vector<std::vector<double>>(8, std::vector<double>(10, R)));
    EXPECT_NO_THROW(ok.run(s2, "YZ", 80, 11));
}

// The level count comes with the slice: a first element without cells is no error.
TEST(DomainStepSetup, FirstElementWithoutCells) {
    // Cells of size 1 make lengths plain edge counts, so a one-cell loop has length 4.
    Step st(1, 3, 1.0);
    // The first element has no cells. The C cell of element 2 becomes domain 2 of two, and the
    // step is expected to treat the missing element's side as a free face.
    auto s = vertical_slice({{}, {C, R}, {R, R}});
    EXPECT_EQ(st.mark_and_run(s, "YZ", 3), 2);
    ASSERT_EQ(st.DOMAINS.size(), 2);
    EXPECT_GT(st.DOMAINS(1).TCFACTOR, 0.0);
    // The conductive cell's face towards the missing element stays free: its own
    // one-cell loop.
    EXPECT_EQ(st.traces.at(1).NSEG, 1);
    EXPECT_EQ(st.traces.at(1).LENGTH[0], 4.0);
}

TEST(DomainStepSetup, HorizontalOriginAndUntouchedNeighbourFlags) {
    Step st(10, 6);
    std::vector<std::vector<double>> rows(6, std::vector<double>(10, R));
    rows[2][2] = C;  // column 23
    auto s = horizontal_slice(rows);
    // Only the C cell at column 23 keeps a field of 1.0. Every other cell gets 0.05, which is
    // below the threshold, so domain 1 has no segment.
    for (auto& el : s) el.CELLS(1).PFLD = {0, 0, 0.05};  // the resistive cells fail the field test
    s(23).CELLS(1).PFLD = {0, 0, 1.0};
    // ZLEV of the first element is the level written as the last value of each XY point line.
    s(1).ZLEV = 77.0;
    EXPECT_EQ(st.mark_and_run(s, "XY", 0), 2);
    const DOMAIN_TRACE& t = st.traces.at(2);
    ASSERT_EQ(t.NSEG, 1);
    // With NLX = 10 the vertex grid has NH = 11 columns, so vertex 36 = 3*11 + 3. The next row
    // down is 47, the next column is 37.
    EXPECT_EQ(t.POINTS[0], (std::vector<int>{36, 47, 48, 37}));  // NIX 36, NH 11
    // One flag per domain up to 2: the loop borders domain 1 and not itself.
    EXPECT_EQ(t.neighb_string(1, 2), "10");
    EXPECT_EQ(st.traces.at(1).NSEG, 0);
    // Vertex 36 (row 3, column 3 of the vertex grid) is the north-west corner of column
    // 23, from the origin at the north-west corner of the grid (element 51).
    ASSERT_EQ(st.pts.lines().size(), 4u);
    EXPECT_EQ(st.pts.lines()[0].substr(0, 3), " XY");
    // Domain 2, x = 200 and y = 300 with d = 100: two cells east and three cells south of the
    // north-west origin.
    EXPECT_EQ(st.pts_values(0), (std::vector<double>{2, 200, 300, 77}));
    EXPECT_EQ(st.pts_values(1), (std::vector<double>{2, 200, 200, 77}));
}

// ---------------------------------------------------------------------- cell scan

TEST(DomainCellScan, FieldAtTheThresholdIsLoggedAndCountedOnly) {
    // Exactly 0.1 and -0.1 must fail while 0.1000001 passes, so the test pins a strict
    // greater-than on this component.
    for (double b : {0.1, -0.1, 0.1000001}) {
        Step st(1, 1);
        auto s = vertical_slice({{1500.0}});
        // The ID and a full face text are set by hand, so the step runs without the marking
        // functions.
        s(1).CELLS(1).ID = 1;
        s(1).CELLS(1).FACEID = FACE_TEXT("ABSN");
        s(1).CELLS(1).PFLD = {b, 5.0, 5.0};
        // The vertical call passes NZSI = 2 for a single level of cells.
        st.run(s, "YZ", 1, 2);
        ASSERT_EQ(st.traces.at(1).NUMCELLS, 1);
        EXPECT_EQ(st.traces.at(1).SIGHAT, 1500.0);
        EXPECT_EQ(st.log.lines().at(0).rfind(" ID=", 0), 0u);
        const bool passes = b > 0.1;
        EXPECT_EQ(st.traces.at(1).NSEG, passes ? 1 : 0) << b;
        // A cell that fails the field test is still counted and gets its SIGHAT, but it adds no
        // area and no segment.
        EXPECT_EQ(st.DOMAINS(1).AREAOWN, passes ? 100.0 : 0.0) << b;
        // A passing cell adds six log lines to the single ID line.
        EXPECT_EQ(int(st.log.lines().size()), passes ? 1 + 2 + 4 : 1) << b;
    }
}

TEST(DomainCellScan, PruningRewritesTheFaceStringAndCollectsNeighbours) {
    // "XZ", four elements of two cells; domain 1 is cell 2 of elements 1 and 2.
    Step st(4, 1);
    auto s = vertical_slice({{R, C}, {R, C}, {R, R}, {R, R}});
    // Cell 2 of elements 1 and 2 both carry ID 1. Their other cells give neighbours 7, 2, 3, 4, 5
    // and 6.
    const int ids[4][2] = {{7, 1}, {2, 1}, {3, 4}, {5, 6}};
    for (int j = 1; j <= 4; ++j)
        for (int k = 1; k <= 2; ++k) s(j).CELLS(k).ID = ids[j - 1][k - 1];
    s(1).CELLS(2).FACEID = FACE_TEXT("AE");
    st.run(s, "XZ", 7, 3);
    // The step rewrites the face text in place: one face letter becomes X and the text comes back
    // padded to six characters.
    EXPECT_EQ(std::string(s(1).CELLS(2).FACEID.view()), "AX    ");
    const DOMAIN_TRACE& t = st.traces.at(1);
    ASSERT_EQ(t.NSEG, 1);
    // Only domain 7 is flagged, the seventh character, although cells of other IDs lie in the
    // slice.
    EXPECT_EQ(t.neighb_string(1, 7), "0000001");  // NBDOM = (7, 0, 0, 0)
    // The remaining free face is a single edge from vertex 7 to vertex 6, and SEGS records 7 as
    // its starting neighbour.
    EXPECT_EQ(t.POINTS[0], (std::vector<int>{7, 6}));  // NIX = 1 + 5 * 1 = 6: the top edge 7 -> 6
    EXPECT_EQ(t.SEGS[0], 7);
}

TEST(DomainCellScan, VertexNumbersOfAVerticalPlane) {
    Step st(1, 8);
    auto s = vertical_slice(std::vector<std::vector<double>>(8, std::vector<double>(3, R)));
    for (int j = 1; j <= 8; ++j)
        for (int k = 1; k <= 3; ++k) s(j).CELLS(k).ID = 1;
    // The lone ID 2 cell is cell 3 of element 5 of eight; its four corners are 23, 32, 33 and 24.
    s(5).CELLS(3).ID = 2;
    s(5).CELLS(3).FACEID = FACE_TEXT("ABSN");
    st.run(s, "YZ", 2, 4);
    EXPECT_EQ(st.traces.at(2).POINTS[0], (std::vector<int>{23, 32, 33, 24}));  // NH 9, NIX 23
}

// ------------------------------------------------------------------ perimeter tracing

TEST(PerimeterTracing, OneCellTwoCellsRingAndOppositeFaces) {
    {  // one cell with four free faces
        Step st(3, 3, 1.0);
        // With d = 1 the single C cell has perimeter 4, and a square has no corner saving, so
        // DELTA is 0.
        auto s = horizontal_slice({{R, R, R}, {R, C, R}, {R, R, R}});
        st.mark_and_run(s, "XY", 0);
        const DOMAIN_TRACE& t = st.traces.at(2);
        ASSERT_EQ(t.NSEG, 1);
        EXPECT_EQ(t.LENGTH[0], 4.0);
        EXPECT_EQ(t.DELTA[0], 0.0);
        EXPECT_EQ(t.POINTS[0], (std::vector<int>{6, 10, 11, 7}));
        EXPECT_EQ(t.SEGS[0], 0);
        EXPECT_EQ(t.SEGE[0], 0);
        // A one-cell loop is built from its own four faces and is not flagged as closed.
        EXPECT_EQ(t.ICLOSED[0], 0);
    }
    {  // two cells side by side: the right cell's edge extends and closes the segment
        Step st(4, 3, 1.0);
        auto s = horizontal_slice({{R, R, R, R}, {R, C, C, R}, {R, R, R, R}});
        st.mark_and_run(s, "XY", 0);
        const DOMAIN_TRACE& t = st.traces.at(2);
        ASSERT_EQ(t.NSEG, 1);
        EXPECT_EQ(t.ICLOSED[0], 1);
        EXPECT_EQ(t.SEGS[0], 0);
        // The start vertex 8 repeats at the end of the list, giving n = 7 entries for the six unit
        // edges of the 2 by 1 block.
        EXPECT_EQ(t.POINTS[0], (std::vector<int>{8, 7, 12, 13, 14, 9, 8}));  // n = 7
        EXPECT_EQ(t.LENGTH[0], 6.0);
    }
    {  // a ring of eight cells around one cell, visited element by element from the top
        Step st(1, 3, 1.0);
        auto s = vertical_slice({{R, R, R}, {R, C, R}, {R, R, R}});
        // With NZSI = 4 each element has three cells. The eight R cells form domain 1 and the
        // centre C cell is domain 2.
        EXPECT_EQ(st.mark_and_run(s, "YZ", 4), 2);
        const DOMAIN_TRACE& t = st.traces.at(1);
        ASSERT_EQ(t.NSEG, 2);
        EXPECT_EQ(t.ICLOSED, (std::vector<int>{1, 1}));
        EXPECT_EQ(t.LENGTH[0], 12.0);
        // Each of the four outer corners saves 2 - sqrt(2) when two unit edges are replaced by a
        // diagonal.
        EXPECT_DOUBLE_EQ(t.DELTA[0], 4 * (2 - std::sqrt(2.0)));
        EXPECT_EQ(t.POINTS[0].size(), 13u);
        EXPECT_EQ(t.LENGTH[1], 4.0);
        EXPECT_EQ(t.DELTA[1], 0.0);
        EXPECT_EQ(t.POINTS[1].size(), 5u);
        // Only the inner segment is flagged as bordering domain 2; the outer one is checked above
        // only by its length and points.
        EXPECT_EQ(t.neighb_string(2, 2), "01");  // the inner perimeter borders domain 2
        EXPECT_EQ(st.count(" New Domain:"), 1);
    }
    {  // a cell whose only free faces are opposite starts two segments
        Step st(1, 1, 1.0);
        auto s = vertical_slice({{R}});
        s(1).CELLS(1).ID = 1;
        // The face text names only two faces, so the cell has two free faces that do not touch,
        // and each starts a segment.
        s(1).CELLS(1).FACEID = FACE_TEXT("AB");
        st.run(s, "YZ", 1, 2);
        const DOMAIN_TRACE& t = st.traces.at(1);
        ASSERT_EQ(t.NSEG, 2);
        EXPECT_EQ(t.POINTS[0], (std::vector<int>{2, 1}));
        EXPECT_EQ(t.POINTS[1], (std::vector<int>{3, 4}));
        EXPECT_EQ(st.count(" New Domain:"), 2);
        // The log line uses fixed-width integers and a long real for the length; this line is the
        // first segment's record.
        EXPECT_EQ(st.log.lines()[2], " id=           1   j=           1   nseg=           1   segs=           2"
                                     "   sege=           1   length=   1.00000000000000        ifin=           0");
    }
}

// A U open to the south: its arms start two segments that the bottom edge of the
// third cell of the northern row joins.
TEST(PerimeterTracing, MergeKeepsTheLongerSegmentAndEmptiesTheOther) {
    Step st(6, 2, 1.0);
    // Domain 1 is the C cells: the whole southern row plus the two ends of the northern row. The
    // R, V, R run between them gives neighbours 2, 3 and 4.
    auto s = horizontal_slice({{C, R, R, V, R, C}, {C, C, C, C, C, C}});
    st.mark_and_run(s, "XY", 0);
    const DOMAIN_TRACE& t = st.traces.at(1);
    ASSERT_EQ(t.NSEG, 2);
    EXPECT_EQ(t.ICLOSED[0], 1);
    // After the join, slot 2 has SEGS, SEGE and ICLOSED cleared to 0. LENGTH and POINTS are left
    // as they were before the join.
    EXPECT_EQ(t.SEGS[1], 0);
    EXPECT_EQ(t.SEGE[1], 0);
    EXPECT_EQ(t.ICLOSED[1], 0);
    EXPECT_EQ(t.LENGTH[1], 3.0);  // the emptied slot keeps its sums and vertices
    EXPECT_EQ(t.POINTS[1].size(), 4u);
    EXPECT_EQ(t.neighb_string(2, 4), "0000");
    EXPECT_EQ(t.neighb_string(1, 4), "0111");  // domains 2 (R), 3 (V), 4 (R) border it
    // The closed outer perimeter of the U is 18 unit edges.
    EXPECT_EQ(t.LENGTH[0], 18.0);
    // freeLine builds the expected free-format line, with fields and values in order, for the join
    // record.
    EXPECT_EQ(st.count(freeLine("id=", 1, "  j=", 2, "  nseg=", 2, "  ijoin(1)=", 1, "  sege=", 14)), 1);
}

// -------------------------------------------------------------- domain parameters

TEST(DomainParameters, CompactnessAndWidthOfSquareAndRectangle) {
    struct Case {
        std::vector<std::vector<double>> rows;
        double TXAREA, want;
    };
    // 3x3 with one C cell: A = 1.0e4, L = 400, A/L = 25, 16A/L^2 = 1, giving 56.42 * 1.5 * 25 /
    // 5.51 = 383.98. Shrinking TXAREA to 100 caps the width at 10 instead of 25.
    const std::vector<Case> cases = {
        {{{R, R, R}, {R, C, R}, {R, R, R}}, 1.0e4, 383.97656087456005},
        {{{R, R, R}, {R, C, R}, {R, R, R}}, 100.0, 153.59062434982403},
        {{{R, R, R, R}, {R, C, C, R}, {R, R, R, R}}, 1.0e4, 643.5850192855481},
    };
    for (const auto& c : cases) {
        // Every case has three rows, so Step gets NLY = 3 and NLX from the row length.
        Step st(int(c.rows[0].size()), 3);
        st.tx.TXAREA(1) = c.TXAREA;
        auto s = horizontal_slice(c.rows);
        st.mark_and_run(s, "XY", 0);
        EXPECT_DOUBLE_EQ(st.DOMAINS(2).TCFACTOR, c.want);
        // Closed form: sqrt(A/pi) * 1.5 min(A/L, sqrt(TXAREA)) * min(1, 16 A/L^2) / 5.51.
        const double A = st.DOMAINS(2).AREAOWN, L = c.rows[0].size() == 3 ? 400.0 : 600.0;
        const double f = std::sqrt(A / M_PI) * 1.5 * std::min(A / L, std::sqrt(c.TXAREA)) *
                         std::min(1.0, 16 * A / (L * L)) / double(5.51f);
        EXPECT_DOUBLE_EQ(st.DOMAINS(2).TCFACTOR, f);
    }
}

TEST(DomainParameters, CornerCorrectionOfAnLShape) {
    Step st(2, 2);
    auto s = horizontal_slice({{C, C}, {C, R}});
    // Three C cells of 100 by 100 make an L with area 30000 and a closed perimeter of 800.
    st.mark_and_run(s, "XY", 0);
    const DOMAIN_TRACE& t = st.traces.at(1);
    ASSERT_EQ(t.NSEG, 1);
    EXPECT_EQ(t.ICLOSED[0], 1);
    EXPECT_EQ(t.LENGTH[0], 800.0);
    // The reflex corner's two 100-long edges are replaced by a diagonal of sqrt(20000), saving
    // about 58.58.
    const double saving = 200.0 - std::sqrt(20000.0);
    EXPECT_DOUBLE_EQ(t.DELTA[0], saving);
    // The expected length subtracts a multiple of the saving from 800. The constants are float
    // values widened to double, as in the closed form above.
    const double L = 800.0 - 1.2000000476837158 * saving, A = 30000.0;
    const double f = std::sqrt(A / M_PI) * 1.5 * std::min(A / L, 100.0) * std::min(1.0, 16 * A / (L * L)) / 5.510000228881836;
    EXPECT_DOUBLE_EQ(st.DOMAINS(1).TCFACTOR, f);
    // With one segment, the first slot is chosen and its nine vertices are reported.
    EXPECT_EQ(st.count(freeLine("nseg=", 1, "  jmax=", 1, "  npoints=", 9, "  pmax=")), 1);
}

TEST(DomainParameters, TieKeepsTheLowerSlotAndSmindIsNotConductive) {
    {
        Step st(1, 1);
        auto s = vertical_slice({{C}});
        s(1).CELLS(1).ID = 1;
        s(1).CELLS(1).FACEID = FACE_TEXT("AB");
        // Vertical planes need ZSI levels for the point coordinates, so the list is resized even
        // though only one cell exists.
        st.hw.ZSI.resize(2);
        st.run(s, "YZ", 1, 2);
        // Two segments of equal length: jmax = 1 shows that the tie keeps the lower slot.
        EXPECT_EQ(st.count(freeLine("nseg=", 2, "  jmax=", 1, "  npoints=", 2, "  pmax=")), 1);
        ASSERT_EQ(st.pts.lines().size(), 2u);  // vertices 2, 1: the top edge
    }
    {
        Step st(3, 3);
        auto s = horizontal_slice({{R, R, R}, {R, C, R}, {R, R, R}});
        SET_CELLFACEID(1, s, "XY", 0, st.cs);
        // PROP is set to SMIN after the faces are marked but before labelling. The step still logs
        // the cell's sighat but traces no segment for it.
        s(5).CELLS(1).PROP = st.cs.SMIN;
        int NDOM = 0;
        INIT_DOMAINID(1, 0, s, "XY", NDOM, st.cs);
        st.run(s, "XY", NDOM, 0);
        EXPECT_EQ(st.count(freeLine("id=", 2, "  sighat=")), 1);
        EXPECT_EQ(st.count(" nseg="), 0);
        EXPECT_TRUE(st.pts.lines().empty());
    }
}

TEST(DomainParameters, PointFileCoordinatesOnEveryPlane) {
    {  // "XY": a cell at the eastern edge; its eastern vertices lie in vertex column NH
        Step st(3, 2);
        auto s = horizontal_slice({{R, R, C}, {R, R, R}});
        s(1).ZLEV = 12.5;
        st.mark_and_run(s, "XY", 0);
        ASSERT_EQ(st.pts.lines().size(), 4u);
        // Domain 2's cell is the third column of the first row. Its corners are 7, 11, 12 and 8 on
        // a vertex grid of NH = 4 columns.
        EXPECT_EQ(st.pts_values(0), (std::vector<double>{2, 200, 100, 12.5}));  // vertex 7
        EXPECT_EQ(st.pts_values(1), (std::vector<double>{2, 200, 0, 12.5}));    // 11
        EXPECT_EQ(st.pts_values(2), (std::vector<double>{2, 300, 0, 12.5}));    // 12
        EXPECT_EQ(st.pts_values(3), (std::vector<double>{2, 300, 100, 12.5}));  // 8: c = NH
    }
    // Vertical planes: vertex rows at the slice's own (uneven) levels.
    for (const char* plane : {"YZ", "XZ"}) {
        Step st(std::string(plane) == "XZ" ? 2 : 1, std::string(plane) == "YZ" ? 2 : 1);
        auto s = vertical_slice({{R, R, R}, {R, C, R}});
        // Five slots with four levels set: the three cells of an element lie between consecutive
        // ZSI values.
        st.hw.ZSI.resize(5);
        const double levels[4] = {100.0, 96.0, 90.0, 50.0};
        for (int i = 1; i <= 4; ++i) st.hw.ZSI(i) = levels[i - 1];
        s(1).ZLEV = 100.0;
        // The C cell spans 96 down to 90. SLAB is set to 6 to match that gap.
        s(2).CELLS(2).SLAB = 6.0;
        st.mark_and_run(s, plane, 4);
        ASSERT_EQ(st.pts.lines().size(), 4u) << plane;
        // Vertices 6 (row 1, column 3) ... of the cell of element 2 between 96 and 90; the
        // plane's first vertex column lies half a cell before element 1's centre.
        const bool yz = std::string(plane) == "YZ";
        const double a = 100.0, b = 200.0;  // along the plane
        const std::vector<std::vector<double>> want = {{a, 96}, {a, 90}, {b, 90}, {b, 96}};
        for (std::size_t i = 0; i < 4; ++i) {
            const auto v = st.pts_values(i);
            // On YZ the fixed coordinate is x = 50, half a 100 cell from the origin; on XZ it is y
            // = 50. The along-plane value is in y on YZ and in x on XZ.
            EXPECT_EQ(v[1], yz ? 50.0 : want[i][0]) << plane << i;
            EXPECT_EQ(v[2], yz ? want[i][0] : 50.0) << plane << i;
            EXPECT_EQ(v[3], want[i][1]) << plane << i;
        }
    }
}

TEST(DomainAccumulation, FactorTimesFractionIntoTheModelCells) {
    Step st(3, 3);
    auto s = horizontal_slice({{R, R, R}, {R, C, R}, {R, R, R}});
    CELL_REC* c = &s(5).CELLS(1);
    c->SLAB = 3.0;
    // The entries of element 5 are (K 2, 0.5), (K 0, 0.3) and (K 3, 0.25). The step adds TC*FRAC
    // at IC + K, and the K 0 entry adds nothing.
    s(5).CELLS(1).K = 2, s(5).CELLS(1).FRAC = 0.5;
    s(5).CELLS(2).K = 0, s(5).CELLS(2).FRAC = 0.3;
    s(5).CELLS(3).K = 3, s(5).CELLS(3).FRAC = 0.25;
    // SLAB in the first cell gives the number of entries. Element 4 is R, so its entry must not be
    // added.
    s(4).CELLS(1).SLAB = 1.0;  // a resistive cell adds nothing
    s(4).CELLS(1).K = 1, s(4).CELLS(1).FRAC = 1.0;
    // The 0.125 left in slot IC + 1 must survive, which shows that the step adds to ACCUM_DH and
    // does not reset it.
    st.hw.ACCUM_DH(st.grid.IC(5) + 1) = 0.125;  // added to, never cleared
    st.mark_and_run(s, "XY", 0);
    const double TC = st.DOMAINS(2).TCFACTOR;
    EXPECT_EQ(st.hw.ACCUM_DH(st.grid.IC(5) + 2), TC * 0.5);
    EXPECT_EQ(st.hw.ACCUM_DH(st.grid.IC(5) + 3), TC * 0.25);
    EXPECT_EQ(st.hw.ACCUM_DH(st.grid.IC(5) + 1), 0.125);
    double total = 0;
    for (double a : st.hw.ACCUM_DH) total += a;
    // The total shows no other slot in any column was touched.
    EXPECT_EQ(total, TC * 0.5 + TC * 0.25 + 0.125);

    // A column without a model record (IC < 0) adds nothing.
    Step none(3, 3);
    // A negative IC marks a column with no model record. The domain still gets a factor, but
    // nothing is added.
    none.grid.IC(5) = -1;
    auto s2 = horizontal_slice({{R, R, R}, {R, C, R}, {R, R, R}});
    s2(5).CELLS(1).SLAB = 1.0;
    s2(5).CELLS(1).K = 1, s2(5).CELLS(1).FRAC = 1.0;
    none.mark_and_run(s2, "XY", 0);
    EXPECT_GT(none.DOMAINS(2).TCFACTOR, 0.0);
    for (double a : none.hw.ACCUM_DH) EXPECT_EQ(a, 0.0);

    // No domain with a segment: the pass does not run.
    Step weak(3, 3);
    auto s3 = horizontal_slice({{R, R, R}, {R, C, R}, {R, R, R}});
    // Every field is 0.05, so no cell passes, no domain has a segment and ACCUM_DH stays zero.
    for (auto& el : s3) el.CELLS(1).PFLD = {0, 0, 0.05};
    s3(5).CELLS(1).SLAB = 1.0;
    s3(5).CELLS(1).K = 1, s3(5).CELLS(1).FRAC = 1.0;
    weak.DOMAINS.resize(1);
    weak.mark_and_run(s3, "XY", 0);
    for (double a : weak.hw.ACCUM_DH) EXPECT_EQ(a, 0.0);
}

TEST(DomainAccumulation, VerticalEntriesByTheirSliceCell) {
    Step st(1, 3);
    auto s = vertical_slice({{R, R, R}, {R, C, R}, {R, R, R}});
    // Element 2: entries (K 1, level 1), (K 2, level 2, FRAC 0.4), (K 0, level 2),
    // (K 3, level 3).
    auto& cells = s(2).CELLS;
    // In vertical slices cells(1).LINK holds the entry count, and cells(n+1).LINK holds entry n's
    // slice-cell level.
    cells(1).LINK = 4;
    const int K[4] = {1, 2, 0, 3}, level[4] = {1, 2, 2, 3};
    // Only entries on level 2, the C cell, are added. Of the two, the K 0 entry adds nothing, so
    // TC*0.4 at IC + 2 is the whole sum.
    const double F[4] = {1.0, 0.4, 0.9, 1.0};
    for (int n = 1; n <= 4; ++n) {
        cells(n).K = K[n - 1];
        cells(n).FRAC = F[n - 1];
        cells(n + 1).LINK = level[n - 1];
    }
    st.mark_and_run(s, "YZ", 4);
    const double TC = st.DOMAINS(2).TCFACTOR;
    ASSERT_GT(TC, 0.0);
    double total = 0;
    for (double a : st.hw.ACCUM_DH) total += a;
    EXPECT_EQ(st.hw.ACCUM_DH(st.grid.IC(2) + 2), TC * 0.4);
    EXPECT_EQ(total, TC * 0.4);
}

// ------------------------------------------------ the indexed layout and the literal one

struct Outcome {
    std::vector<std::string> log, console, pts, faces;
    std::vector<double> accum;
    std::vector<double> domains;
};

Outcome outcome(Step& st, const common::Array1<SLICE_REC>& s) {
    // Snapshots each output as a plain value. The face texts are read after the run, so rewrites
    // made by pruning are compared too.
    Outcome o{st.log.lines(), st.console.lines(), st.pts.lines(), {}, st.hw.ACCUM_DH.vec(), {}};
    for (const auto& el : s)
        for (const auto& c : el.CELLS) o.faces.emplace_back(c.FACEID.view());
    // Each domain adds AREAOWN, AREAFILL and TCFACTOR in turn, so the domain records compare as
    // one flat vector.
    for (const auto& d : st.DOMAINS) o.domains.insert(o.domains.end(), {d.AREAOWN, d.AREAFILL, d.TCFACTOR});
    return o;
}

// Also with the cells' log records made on several threads.
TEST(DomainStepLayout, SameResultsAsTheLiteralLayout) {
    std::mt19937 rng(2024);
    // Picks from a list with repeats: C appears three times, so conductive cells dominate and
    // domains grow large enough to merge and close.
    auto pick = [&](std::initializer_list<double> v) { return *(v.begin() + rng() % v.size()); };
    int merges = 0, closed = 0;
    for (int trial = 0; trial < 60; ++trial) {
        const int kind = trial % 3;  // XY, YZ, XZ
        const char* plane = kind == 0 ? "XY" : kind == 1 ? "YZ" : "XZ";
        // The slice size depends on the plane: XY is 9 by 6, YZ uses 7 elements and XZ uses 7
        // elements.
        const int NLX = kind == 2 ? 7 : 9, NLY = kind == 1 ? 7 : 6;
        const int NZSI = 6;
        common::Array1<SLICE_REC> s;
        if (kind == 0) {
            std::vector<std::vector<double>> rows(std::size_t(NLY), std::vector<double>(std::size_t(NLX), 0.0));
            for (auto& r : rows)
                for (auto& p : r) p = pick({C, C, C, R, R, V, 1500.0});
            s = horizontal_slice(rows);
            for (int L = 1; L <= NLX * NLY; ++L) {
                auto& cells = s(L).CELLS;
                const int NE = int(rng() % 4);
                cells(1).SLAB = NE;
                // NE is 0 to 3 entries with K in 0 to 3 and FRAC a multiple of 0.1 from 0 to 1, so
                // the zero K and zero FRAC cases occur.
                for (int n = 1; n <= NE; ++n) cells(n).K = int(rng() % 4), cells(n).FRAC = 0.1 * (rng() % 11);
                // Field values around the 0.1 threshold, including negative ones, make some cells
                // pass and some fail.
                cells(1).PFLD[2] = pick({1.0, -3.0, 0.05, 2.0});
            }
            s(1).ZLEV = 42.0;
        } else {
            const int n = kind == 1 ? NLY : NLX;
            std::vector<std::vector<double>> els(std::size_t(n), std::vector<double>(NZSI - 1, 0.0));
            for (auto& e : els)
                for (auto& p : e) p = pick({C, C, C, R, R, V});
            s = vertical_slice(els);
            for (int j = 1; j <= n; ++j) {
                auto& cells = s(j).CELLS;
                const int NE = int(rng() % 9);
                cells(1).LINK = NE;
                for (int e = 1; e <= NE; ++e) {
                    cells(e).K = int(rng() % 4);
                    cells(e).FRAC = 0.1 * (rng() % 11);
                    // Entry levels are drawn over all NZSI - 1 cell levels, so entries fall in
                    // both C cells and other cells.
                    cells(e + 1).LINK = 1 + int(rng() % (NZSI - 1));
                }
                for (int k = 1; k <= NZSI - 1; ++k) {
                    cells(k).SLAB = 10.0;
                    // YZ sets PFLD[0] and XZ sets PFLD[1], the component each vertical plane
                    // tests.
                    cells(k).PFLD[std::size_t(kind - 1)] = pick({1.0, -3.0, 0.05, 2.0});
                }
            }
            s(1).ZLEV = 100.0;
        }
        Step a(NLX, NLY), b(NLX, NLY);
        // Run a switches between one and three threads every three trials, so every plane is run
        // both ways; run b keeps one thread.
        a.threads = (trial / 3) % 2 ? 3 : 1;  // the log records made side by side or not
        for (Step* st : {&a, &b}) {
            // pick is called once for each run, so b's value is overwritten with a's to keep the
            // two inputs the same.
            st->tx.TXAREA(1) = pick({1.0e4, 2.5e3});
            st->hw.ZSI.resize(NZSI);
            for (int i = 1; i <= NZSI; ++i) st->hw.ZSI(i) = 100.0 - 10.0 * (i - 1);
        }
        b.tx.TXAREA(1) = a.tx.TXAREA(1);
        int NDOM = 0;
        SET_CELLFACEID(1, s, plane, NZSI, a.cs);
        INIT_DOMAINID(1, NZSI, s, plane, NDOM, a.cs);
        // The copy is taken after marking and labelling but before either run, because both runs
        // rewrite face texts.
        auto s2 = s;
        a.run(s, plane, NDOM, NZSI);
        testing::literal_GET_DOMAINPARAM(1, s2, b.DOMAINS, plane, NDOM, kind == 0, b.grid, b.tx, b.cs, b.hw, b.io, b.pts);
        const Outcome oa = outcome(a, s), ob = outcome(b, s2);
        // ASSERT on the log stops the trial at the first difference, before comparing the other
        // outputs.
        ASSERT_EQ(oa.log, ob.log) << "trial " << trial;
        EXPECT_EQ(oa.console, ob.console) << "trial " << trial;
        EXPECT_EQ(oa.pts, ob.pts) << "trial " << trial;
        EXPECT_EQ(oa.faces, ob.faces) << "trial " << trial;
        EXPECT_EQ(oa.accum, ob.accum) << "trial " << trial;
        EXPECT_EQ(oa.domains, ob.domains) << "trial " << trial;
        // A merge is counted from either kind of join line in the log.
        for (const auto& l : oa.log) merges += l.find("ijoin(1)=") != std::string::npos || l.find("  i=") != std::string::npos;
        for (const auto& [id, t] : a.traces)
            for (int c : t.ICLOSED) closed += c;
    }
    // The slices exercise merges and closures.
    EXPECT_GT(merges, 20);
    // These floors confirm that the random slices reach the join and closure paths, not only open
    // segments.
    EXPECT_GT(closed, 20);
}

}  // namespace
}  // namespace kalvor::hybrid
