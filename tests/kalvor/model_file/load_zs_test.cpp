// Sorted boundary elevations: layer cakes, the neighbour match, the distinct interfaces
// of a column, the merge of the sorted list, the window variant, and RESET.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/fortran_io/fio.hpp"
#include "kalvor/model_file/load_zs.hpp"

namespace kalvor::model_file {
namespace {

// Columns of 100 x 100 with ten elevation slots each; NC stays 0 until column() fills a column.
struct Zs {
    CONTROL_SETTINGS s;
    COLUMN_GRID grid;
    HYBRID_WORK hybrid;
    common::StringSink console, log;
    common::IoContext ctx{console, log};

    Zs(int NLX, int NLY) {
        s.NLX = NLX;
        s.NLY = NLY;
        s.NLP = s.NPACT = NLX * NLY;
        s.DX = s.DY = 100;
        s.DL = std::sqrt(20000.0);
        grid.NC.resize(s.NLP, 0);
        grid.ZL.resize(s.NLP + 1, 10);
    }
    void column(int L, const std::vector<double>& z, int NC = 0) {
        // NC defaults to the elevation count; a negative value marks the column.
        grid.NC(L) = NC != 0 ? NC : int(z.size());
        for (std::size_t k = 0; k < z.size(); ++k) grid.ZL(L, int(k) + 1) = z[k];
    }
    std::vector<double> ZSF() const { return hybrid.ZSF.vec(); }
    // The count line names the routine, the number of elevations collected and the LCELL passed
    // in.
    std::string unsorted(const char* routine, int c, int LCELL) const {
        return common::fio::freeLine(std::string(routine) + ": Total unsorted cell boundary elevations =", int32_t(c),
                                     " c.f. LCELL=", int32_t(LCELL));
    }
};

TEST(LoadZs, LayerCakeAndAnExtraInterface) {
    for (bool extra : {false, true}) {
        Zs z(3, 2);
        for (int L = 1; L <= 6; ++L) z.column(L, {400, 350, 280});
        // Column 5 sits in the second row, so it is compared with column 2 to its south, which
        // lacks 348.5; the count becomes 4.
        if (extra) z.column(5, {400, 350, 348.5, 280});  // 1.5 below 350: collected, then merged away
        // The first argument is LCELL, which is echoed in the count line.
        LOAD_ZS(24, z.s, z.grid, z.hybrid, z.ctx);
        EXPECT_EQ(z.log.lines(),
                  (std::vector<std::string>{" ", z.unsorted("LOAD_ZS", extra ? 4 : 3, 24),
                                            common::fio::freeLine("LOAD_ZS: NBDY=", int32_t(3))}));
        EXPECT_EQ(z.s.NBDY, 3);
        EXPECT_EQ(z.ZSF(), (std::vector<double>{400, 350, 280}));
    }
}

TEST(LoadZs, DistinctInterfacesOfAColumnAndTheMerge) {
    struct Case {
        std::vector<double> column;
        std::vector<double> ZSF;
    };
    const Case cases[] = {
        {{400, 399.994, 399.988, 399.982, 350}, {400, 350}},  // each compared with the one above it
        {{400, 300, 298.5}, {400, 300, 298.5}},             // the lowest needs only 0.01
        {{400, 300, 298.5, 200}, {400, 300, 200}},          // others 2.0 below the last kept
        {{400, 399.995}, {400}},
        {{400}, {400}},
    };
    for (const auto& c : cases) {
        Zs z(1, 1);
        z.column(1, c.column);
        LOAD_ZS(5, z.s, z.grid, z.hybrid, z.ctx);
        EXPECT_EQ(z.ZSF(), c.ZSF) << c.column.size();
        EXPECT_EQ(z.s.NBDY, int(c.ZSF.size()));
    }
    {  // a marked column's last interface is not one of its interfaces
        Zs z(1, 1);
        z.column(1, {400, 300, 200}, -3);
        LOAD_ZS(5, z.s, z.grid, z.hybrid, z.ctx);
        EXPECT_EQ(z.ZSF(), (std::vector<double>{400, 300}));
    }
}

// Collected: 400 and 300 from column 1, 250 from column 2 against its west neighbour, nothing from
// columns 3 to 5, and 300 again from column 6 against column 3. That gives a count of 4, which
// merges to three interfaces.
TEST(LoadZs, NeighbourIsWestInTheFirstRowAndSouthAfterwards) {
    Zs z(3, 2);
    z.column(1, {400, 300});
    z.column(2, {400, 250});
    z.column(3, {400, 250});
    z.column(4, {400, 300});  // south: column 1, which shares 300
    z.column(5, {400, 250});  // south: column 2
    z.column(6, {400, 300});  // south: column 3, which lacks 300
    LOAD_ZS(12, z.s, z.grid, z.hybrid, z.ctx);
    EXPECT_EQ(z.log.lines()[1], z.unsorted("LOAD_ZS", 4, 12));
    EXPECT_EQ(z.ZSF(), (std::vector<double>{400, 300, 250}));
}

TEST(LoadZs, MovingWindow) {
    Zs z(4, 3);
    for (int L = 1; L <= 12; ++L) z.column(L, {400, 100});  // outside the window: never collected
    z.column(2, {400, 300});
    z.column(3, {400, 299});  // within t0 = 1.414 of its west neighbour's 300
    z.column(6, {400, 250});
    z.column(7, {400, 200});
    // The window starts at column 2, ends its first row at column 3 and stops at column 7, so
    // columns 2, 3, 6 and 7 are read, with the later row compared with the columns to its south.
    z.s.LIX_FIRST = 2;
    z.s.LIX_ROWEND = 3;
    z.s.LIX_LAST = 7;
    LOAD_ZS_MOVING(12, z.s, z.grid, z.hybrid, z.ctx);
    // The count is 4 (400, 300, 250, 200, with 299 matched to 300), and unlike LOAD_ZS no NBDY
    // line is logged.
    EXPECT_EQ(z.log.lines(), (std::vector<std::string>{" ", z.unsorted("LOAD_ZS_MOVING", 4, 12)}));
    EXPECT_EQ(z.ZSF(), (std::vector<double>{400, 300, 250, 200}));
    EXPECT_EQ(z.s.NBDY, 4);
}

TEST(Reset, InsertReplaceOrNothing) {
    struct Case {
        double znew;
        std::vector<double> ZLAYER, DDENS;
        int K, N;
    };
    const Case cases[] = {
        {75, {100, 75, 50, 0}, {1, 0, 2, 3}, 2, 4},
        {50.005, {100, 50.005, 0}, {1, 2, 3}, 0, 3},
        {-20, {100, 50, 0}, {1, 2, 3}, 0, 3},
        {-5, {100, 50, 0, -5}, {1, 2, 3, 0}, 4, 4},  // between the last layer and the bottom
    };
    for (const auto& c : cases) {
        common::Array1<double> Z(351), D(351);
        Z(1) = 100, Z(2) = 50, Z(3) = 0;
        D(1) = 1, D(2) = 2, D(3) = 3;
        int N = 3, K = -1;
        // RESET inserts znew into the descending list of N elevations with a zero density. K gives
        // its position, or 0 when nothing is inserted, and -10 acts as the bottom. In the cases:
        // 75 goes in at position 2, 50.005 replaces 50 in place, -20 lies below the bottom and is
        // dropped, and -5 is appended between 0 and -10.
        RESET(N, Z, D, c.znew, -10, K);
        EXPECT_EQ(K, c.K) << c.znew;
        EXPECT_EQ(N, c.N) << c.znew;
        for (int i = 1; i <= N; ++i) {
            EXPECT_EQ(Z(i), c.ZLAYER[std::size_t(i - 1)]) << c.znew << " " << i;
            EXPECT_EQ(D(i), c.DDENS[std::size_t(i - 1)]) << c.znew << " " << i;
        }
    }
}

}  // namespace
}  // namespace kalvor::model_file
