/*
 * Checks the face and domain marking of slices through SET_CELLFACEID and INIT_DOMAINID, using
 * hand-made slices from the fixture. Each case builds a vertical or horizontal slice from a
 * property table and marks its faces. It then compares one cell's six-character face string, or
 * the domain IDs of all cells in element order. The labels helper always marks faces before
 * numbering domains, because INIT_DOMAINID runs on slices that have already been marked.
 */
#include "kalvor/hybrid/face_marks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hybrid_fixture.hpp"

namespace kalvor::hybrid {
namespace {

using testing::horizontal_slice;
using testing::vertical_slice;

constexpr double R = 10.0;    // resistive
constexpr double C = 2000.0;  // conductive (SMIN 999.9)
constexpr double V = -1.0;    // void

// Only the grid size and SMIN are set; every other control field keeps its default.
CONTROL_SETTINGS settings(int NLX, int NLY) {
    CONTROL_SETTINGS cs;
    cs.NLX = NLX;
    cs.NLY = NLY;
    cs.SMIN = 999.9;
    return cs;
}

// The face text is padded with spaces to six characters, so a cell with no marks compares equal to
// six spaces.
std::string faces(const CELL_REC& c) { return std::string(c.FACEID.view()); }

struct FaceCase {
    const char* name;
    const char* plane;
    std::vector<std::vector<double>> cells;  // vertical: per element; "XY": per row
    int j, k;                                // element (or column) and cell
    const char* want;
};

TEST(SetCellFaceId, MarksEdgesAndClassBordersInFaceOrder) {
    // S is exactly SMIN; a PROP equal to it stays resistive, and only a value strictly above it is
    // conductive.
    const double S = 999.9;
    const std::vector<FaceCase> cases = {
        {"lone conductor YZ", "YZ", {{R, R, R}, {R, C, R}, {R, R, R}}, 2, 2, "ABSN  "},
        {"lone conductor XZ", "XZ", {{R, R, R}, {R, C, R}, {R, R, R}}, 2, 2, "ABWE  "},
        {"lone conductor XY", "XY", {{R, R, R}, {R, C, R}, {R, R, R}}, 5, 1, "WESN  "},
        {"conductor among conductors", "YZ", {{C, C, C}, {C, C, C}, {C, C, C}}, 2, 2, "      "},
        {"top of first element", "YZ", {{R, R, R}, {R, R, R}}, 1, 1, "AS    "},
        {"bottom of last element", "XZ", {{R, R, R}, {R, R, R}}, 2, 3, "BE    "},
        {"middle of first element", "XZ", {{R, R, R}, {R, R, R}}, 1, 2, "W     "},
        {"XY first column of a row", "XY", {{R, R, R}, {R, R, R}, {R, R, R}}, 4, 1, "W     "},
        {"XY last column of a row", "XY", {{R, R, R}, {R, R, R}, {R, R, R}}, 6, 1, "E     "},
        {"XY first row", "XY", {{R, R, R}, {R, R, R}, {R, R, R}}, 2, 1, "S     "},
        {"XY south-west corner", "XY", {{R, R, R}, {R, R, R}, {R, R, R}}, 1, 1, "WS    "},
        {"void among void", "YZ", {{V, V, V}, {V, V, V}, {V, V, V}}, 2, 2, "      "},
        {"void among resistive", "YZ", {{R, R, R}, {R, V, R}, {R, R, R}}, 2, 2, "ABSN  "},
        {"resistive beside void", "YZ", {{R, R, R}, {R, V, R}, {R, R, R}}, 1, 2, "SN    "},
        {"PROP = SMIN is resistive", "XY", {{R, S, R}, {R, R, R}, {R, R, R}}, 5, 1, "      "},
        {"just above SMIN is conductive", "XY", {{R, S + 1e-9, R}, {R, R, R}, {R, R, R}}, 5, 1, "S     "},
    };
    // In XY cases the three rows of three form nine elements numbered west to east and then south
    // to north. For example, element 5 is the centre, 4 is the west end of row 2, and 2 is the
    // middle of row 1.
    for (const auto& c : cases) {
        const bool xy = std::string(c.plane) == "XY";
        auto slices = xy ? horizontal_slice(c.cells) : vertical_slice(c.cells);
        const CONTROL_SETTINGS cs = settings(3, 3);
        // Vertical slices have one more level than cells per element, so three cells give NZSI 4.
        // Horizontal slices pass 0.
        SET_CELLFACEID(1, slices, c.plane, xy ? 0 : int(c.cells[0].size()) + 1, cs);
        EXPECT_EQ(faces(slices(c.j).CELLS(c.k)), c.want) << c.name;
    }
}

TEST(SetCellFaceId, VoidCellsLoseOnlyTheNormalFieldComponent) {
    auto slices = vertical_slice({{R, V}, {C, R}});
    for (auto& el : slices)
        for (int k = 1; k <= 2; ++k) el.CELLS(k).PFLD = {1.0, 2.0, 3.0};
    // In an XZ slice the normal is y, so only the void cell (element 1, cell 2) has PFLD[1]
    // zeroed.
    SET_CELLFACEID(1, slices, "XZ", 3, settings(2, 1));
    EXPECT_EQ(slices(1).CELLS(2).PFLD, (std::array<double, 3>{1.0, 0.0, 3.0}));
    EXPECT_EQ(slices(2).CELLS(1).PFLD, (std::array<double, 3>{1.0, 2.0, 3.0}));
    EXPECT_EQ(slices(1).CELLS(1).PFLD, (std::array<double, 3>{1.0, 2.0, 3.0}));
}

TEST(SetCellFaceId, OneLevelLeavesTheSliceUntouched) {
    auto slices = vertical_slice({{C}, {R}});
    slices(1).CELLS(1).FACEID = FACE_TEXT("Q");
    // With a single level there are zero cells per element, so nothing is marked. The preset "Q"
    // survives and the other element stays blank.
    SET_CELLFACEID(1, slices, "YZ", 1, settings(1, 2));
    EXPECT_EQ(faces(slices(1).CELLS(1)), "Q     ");
    EXPECT_EQ(faces(slices(2).CELLS(1)), "      ");
}

// Labels after marking: every test slice is marked by SET_CELLFACEID first.
std::vector<int> labels(common::Array1<SLICE_REC>& slices, const char* plane, int NZSI, const CONTROL_SETTINGS& cs,
                        int& NDOM) {
    SET_CELLFACEID(1, slices, plane, NZSI, cs);
    INIT_DOMAINID(1, NZSI, slices, plane, NDOM, cs);
    std::vector<int> ids;
    for (auto& el : slices) {
        // A horizontal element holds one cell; a vertical one holds NZSI - 1 cells. Elements
        // without cells add no IDs.
        const int n = std::string(plane) == "XY" ? 1 : NZSI - 1;
        for (int k = 1; k <= n && !el.CELLS.empty(); ++k) ids.push_back(el.CELLS(k).ID);
    }
    return ids;
}

TEST(InitDomainId, NumbersDomainsInScanOrder) {
    struct Case {
        const char* name;
        const char* plane;
        int NLX, NLY;
        std::vector<std::vector<double>> cells;
        std::vector<int> want;  // IDs in element order, cells from the top
    };
    const std::vector<Case> cases = {
        {"one class", "XY", 3, 2, {{R, R, R}, {R, R, R}}, {1, 1, 1, 1, 1, 1}},
        {"chequerboard W to E, then S to N", "XY", 3, 3, {{C, R, C}, {R, C, R}, {C, R, C}},
         {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        // Two arms joined only in the northern row; the scan enters through the west arm.
        {"inverted U", "XY", 3, 3, {{C, R, C}, {C, R, C}, {C, C, C}}, {1, 2, 1, 1, 2, 1, 1, 1, 1}},
        // (3,4) is reached from (3,3), entered from the south after (1,3) was filled.
        {"seven cells", "XY", 4, 3, {{C, R, C, R}, {C, C, C, R}, {R, R, C, C}},
         {1, 2, 1, 3, 1, 1, 1, 3, 4, 4, 1, 1}},
        // Two conductors split by resistive cells; the resistive cells are domains too.
        {"YZ regions", "YZ", 1, 3, {{C, R, R}, {R, R, R}, {R, R, C}}, {1, 2, 2, 2, 2, 2, 2, 2, 3}},
        // From the top of element 1 down and across to the bottom of element 3.
        {"YZ path across elements", "YZ", 1, 3, {{C, R, R}, {C, C, C}, {R, R, C}}, {1, 2, 2, 1, 1, 1, 3, 3, 1}},
        {"XZ resistive band", "XZ", 2, 1, {{R, C}, {R, C}}, {1, 2, 1, 2}},
    };
    for (const auto& c : cases) {
        const bool xy = std::string(c.plane) == "XY";
        auto slices = xy ? horizontal_slice(c.cells) : vertical_slice(c.cells);
        // Starting NDOM at -1 shows that INIT_DOMAINID overwrites it rather than adding to it.
        int NDOM = -1;
        const auto ids = labels(slices, c.plane, xy ? 0 : int(c.cells[0].size()) + 1, settings(c.NLX, c.NLY), NDOM);
        EXPECT_EQ(ids, c.want) << c.name;
        // IDs run from 1 up to NDOM with no gaps, so the largest expected ID must equal the domain
        // count.
        EXPECT_EQ(NDOM, *std::max_element(c.want.begin(), c.want.end())) << c.name;
    }
}

TEST(InitDomainId, LabelsALargeSliceWithoutDeepRecursion) {
    const int n = 300;
    // One record per list keeps the 90,000 elements small. All cells are resistive, so a single
    // domain must spread across the whole slice.
    auto slices = horizontal_slice(std::vector<std::vector<double>>(n, std::vector<double>(n, R)), 1);
    int NDOM = 0;
    const auto ids = labels(slices, "XY", 0, settings(n, n), NDOM);
    EXPECT_EQ(NDOM, 1);
    // Every one of the n * n cells gets ID 1; a cell left unreached would have a different ID.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 1), n * n);
}

}  // namespace
}  // namespace kalvor::hybrid
