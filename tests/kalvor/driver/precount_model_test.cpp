// The model pre-count: the report, layer and interface counts, records outside the grid,
// the heterogeneous-unit headers, the catchment counts of contact-geometry inversion
// (buckets against the plain double loop), the airborne column tops, the limits and stops.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "load_support.hpp"

namespace kalvor_driver_test {
namespace {

// A column record at a grid column (1-based ix, iy) with interfaces (elevation, flag).
std::string column(int ix, int iy, const std::string& pairs) {
    return std::to_string(1000 + 100 * ix - 50) + " " + std::to_string(5000 + 100 * iy - 50) + " " + pairs;
}

// The fifteen columns of the 5 x 3 grid, each with three interfaces (two free below the top).
Lines fullGrid(const std::string& pairs = "300 3 200 0 100 0") {
    Lines body;
    for (int iy = 1; iy <= 3; ++iy)
        for (int ix = 1; ix <= 5; ++ix) body.push_back(column(ix, iy, pairs));
    return body;
}

TEST(PrecountModel, CountsOfAFullGrid) {
    Load L;
    L.plain({at(50, 50)});
    L.go();
    Lines body = fullGrid();
    body[3] = column(4, 1, "300 -3.7 250 1 150 0");  // |-3.7| truncated: three interfaces
    body.push_back(column(9, 9, "300 6 250 0 200 0 150 0 100 0 50 0"));  // outside the grid
    body.insert(body.end(), {"HETEROGN 1 40 5", "1 2 3", "heterogn 1 99 6", "  Hetero 2 60 7", "4 5 6"});
    L.precount(body);
    ASSERT_FALSE(L.stopped);
    const auto& s = L.st.s;
    EXPECT_EQ(s.NP, 16);
    EXPECT_EQ(s.NLYRMAX, 6);        // the record outside the grid counts here
    EXPECT_EQ(s.NINTF, 15 * 2);     // and adds no interfaces
    EXPECT_EQ(s.NFREE, 15 * 2 - 1);
    EXPECT_EQ(s.NFIXED, 1);
    EXPECT_EQ(s.NHETC, 100);
    EXPECT_EQ(L.st.tables.CELLSPERHU(5), 40);
    EXPECT_EQ(L.st.tables.CELLSPERHU(7), 60);
    EXPECT_EQ(L.st.tables.CELLSPERHU(6), 0);  // a lower-case header is not one
    EXPECT_EQ(s.NTXG, 0);
    EXPECT_EQ(s.NCOMP, 1);
    EXPECT_TRUE(contains(L.con(), "  Preliminary read through active model ..."));
    EXPECT_TRUE(contains(L.con(), "  No. prisms filling active model area =          15"));
    EXPECT_TRUE(contains(L.logged(), " NHETC SO FAR (READ #577)...         100"));
}

// A single-unit model: the basement records; with airborne data their elevations are
// the column tops.
TEST(PrecountModel, SingleUnitModel) {
    Load L;
    L.st.s.NUNITS = 1;
    L.st.d.IAEM = 1;
    L.precount({"BASEMENT", column(2, 1, "120.5 0"), column(3, 2, "130.5 0"), column(8, 8, "1 0")});
    ASSERT_FALSE(L.stopped);
    EXPECT_EQ(L.st.s.NPFILE, 15);
    EXPECT_EQ(L.st.s.NP, 3);
    EXPECT_EQ(L.st.grid.ZL(2, 1), 120.5);
    EXPECT_EQ(L.st.grid.ZL(3 + 5, 1), 130.5);
    EXPECT_EQ(L.st.s.NFREE + L.st.s.NFIXED + L.st.s.NINTF, 0);
    EXPECT_FALSE(has_prefix(L.con(), "  Preliminary read"));
}

TEST(PrecountModel, AirborneColumnTops) {
    Load L;
    L.st.d.IAEM = 1;
    L.precount(fullGrid("310 3 200 0 100 0"));
    ASSERT_FALSE(L.stopped);
    EXPECT_EQ(L.st.grid.ZL.size1(), 15);
    EXPECT_EQ(L.st.grid.ZL.size2(), 1);
    EXPECT_EQ(L.st.grid.ZL(15, 1), 310.0);
}

// Contact-geometry inversion: a column adds its free interfaces times NCOMP to every
// station within DISTMAX2 (in cell diagonals squared), the boundary included.
TEST(PrecountModel, CatchmentCounts) {
    Load L;
    auto& s = L.st.s;
    s.ILD = 2;
    s.ITMAX = 5;
    s.NCH = 2;
    s.NCOMP = 2;
    s.ND = 6;
    s.DISTMAX2 = 1.0;  // one cell diagonal
    L.st.pts.XG.resize(4);
    L.st.pts.YG.resize(4);
    // Station 1 at the centre of column (1, 1); station 2 exactly one diagonal away from
    // the centre of column (2, 2) (a 3-4-5 triangle in units of DL/5); station 3 far off.
    const double d5 = s.DL / 5;
    L.st.pts.XG(1) = 50;
    L.st.pts.YG(1) = 50;
    L.st.pts.XG(2) = 150 + 3 * d5;
    L.st.pts.YG(2) = 150 + 4 * d5;
    L.st.pts.XG(3) = 2000;
    L.st.pts.YG(3) = 2000;
    L.st.sens.IA.resize(4, 0);
    L.st.sens.IA(1) = 1;
    L.precount({column(1, 1, "300 4 200 0 100 0 50 0"), column(2, 2, "300 3 200 0 100 1")});
    ASSERT_FALSE(L.stopped);
    EXPECT_TRUE(contains(L.con(), "  ... & count of free interfaces ..."));
    const double DXS = (L.st.pts.XG(2) - 150) / s.DL, DYS = (L.st.pts.YG(2) - 150) / s.DL;
    ASSERT_LE(DXS * DXS + DYS * DYS, s.DISTMAX2);  // inside, by the very expression
    // Column (1,1), 3 free interfaces, reaches station 1 (distance 0); column (2,2), one
    // free interface, reaches station 2 and station 1, which is one diagonal away too.
    EXPECT_EQ(L.st.sens.IA(2), 3 * 2 + 1 * 2);
    EXPECT_EQ(L.st.sens.IA(3), 1 * 2);
    EXPECT_EQ(L.st.sens.IA(4), 0);
    EXPECT_EQ(L.st.d.NCDERIV, 3 * 1 + 1 * 2);
}

// The buckets give the very counts of the plain double loop.
TEST(PrecountModel, CatchmentBucketsMatchThePlainLoop) {
    kalvor::CONTROL_SETTINGS s;
    s.DL = 70.0;
    s.NCOMP = 3;
    kalvor::DATA_POINTS pts;
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(-200, 2200);
    const int NSTN = 400;
    pts.XG.resize(NSTN + 1);
    pts.YG.resize(NSTN + 1);
    for (int i = 1; i <= NSTN; ++i) {
        pts.XG(i) = u(gen);
        pts.YG(i) = i % 7 == 0 ? 1000.0 : u(gen);  // some stations on one row
    }
    for (double distmax : {0.0, 0.7, 3.3, 40.0, 1e12}) {
        SCOPED_TRACE(distmax);
        s.DISTMAX2 = distmax * distmax;
        const auto b = kalvor::driver::catchment_buckets(pts, NSTN, std::sqrt(s.DISTMAX2) * s.DL);
        common::Array1<int64_t> IA(NSTN + 1, 0), IA2(NSTN + 1, 0);
        int64_t n = 0, n2 = 0;
        for (double XC = -300; XC < 2400; XC += 37.5) {
            for (double YC = -300; YC < 2400; YC += 41.0) {
                n += kalvor::driver::catchment_count(b, pts, s, XC, YC, 2, IA);
                for (int IS = 1; IS <= NSTN; ++IS) {
                    const double DXS = (pts.XG(IS) - XC) / s.DL, DYS = (pts.YG(IS) - YC) / s.DL;
                    if (DXS * DXS + DYS * DYS <= s.DISTMAX2) {
                        IA2(IS + 1) += 2 * s.NCOMP;
                        ++n2;
                    }
                }
            }
        }
        EXPECT_EQ(n, n2);
        EXPECT_EQ(IA.vec(), IA2.vec());
    }
}

TEST(PrecountModel, ColumnLimit) {
    Load L;
    L.st.d.prismLimit = 4;
    L.precount(fullGrid());
    ASSERT_FALSE(L.stopped);
    EXPECT_EQ(L.st.s.NP, 4);
    EXPECT_EQ(L.st.s.NINTF, 4 * 2);
    const std::string warning = " **** WARNING: No. model prisms exceeds maximum,            4";
    EXPECT_TRUE(contains(L.con(), warning));
    EXPECT_TRUE(contains(L.logged(), warning));
}

TEST(PrecountModel, Stops) {
    {
        Load L;
        L.st.s.ISTYLE = 2;
        Lines body = fullGrid();
        body.pop_back();
        L.terminal = true;
        L.precount(body);
        ASSERT_TRUE(L.stopped);
        EXPECT_EQ(tail(L.con(), 2),
                  (Lines{"*** Discrepancy between no. of prisms in local model file (    14) and the no. required to "
                         "fill the local model area (    15)",
                         " *** STOP called ***"}));
        EXPECT_FALSE(has_prefix(L.logged(), "*** Discrepancy"));
        EXPECT_EQ(L.waits, 0);
    }
    for (bool terminal : {false, true}) {
        Load L;
        L.terminal = terminal;
        L.precount({column(1, 1, "300 1.0")});
        ASSERT_TRUE(L.stopped);
        const Lines lines = {"  ", " **** Number of units in any prism of active model must be 2 or more ****",
                             common::fio::freeLine("     Easting =", 1050.0, "  Northing =", 5050.0),
                             " **** STOP called from MAIN ****"};
        Lines con = L.con();
        if (terminal) con.pop_back();  // the prompt
        EXPECT_EQ(tail(con, 4), lines);
        EXPECT_EQ(tail(L.logged(), 4), lines);
        EXPECT_EQ(L.waits, terminal ? 1 : 0);
    }
    {
        Load L;
        L.precount({column(1, 1, "300 351")});
        ASSERT_TRUE(L.stopped);
        EXPECT_TRUE(contains(L.con(), " **** More than 350 layers in a column record in file: model.mod"));
    }
    {
        Load L;
        L.precount({column(1, 1, "300 2 100 0"), "HETEROGN 1 40 100"});
        ASSERT_TRUE(L.stopped);
        EXPECT_TRUE(contains(L.con(), " **** Heterogeneous unit number outside 1 to 99 in file: model.mod"));
    }
    {
        Load L;
        L.terminal = true;
        L.precount({column(1, 1, "300 2 100 0"), "HETEROGN 1 forty 5"});
        ASSERT_TRUE(L.stopped);
        const Lines lines = {"  ", " **** Problem reading heterogeneous unit header in active model file:",
                             " >>>> perhaps unit index is missing? <<<<", " **** STOP called from MAIN ****"};
        Lines con = L.con();
        con.pop_back();  // the prompt
        EXPECT_EQ(tail(con, 4), lines);
        EXPECT_EQ(tail(L.logged(), 4), lines);
        EXPECT_EQ(L.waits, 1);
    }
    {
        // A header cut short by the end of the file only ends the scan.
        Load L;
        L.precount({column(1, 1, "300 2 100 0"), "HETEROGN 1 40"});
        EXPECT_FALSE(L.stopped);
        EXPECT_EQ(L.st.s.NHETC, 0);
    }
}

}  // namespace
}  // namespace kalvor_driver_test
