// Initial values of the shared run state.
#include <gtest/gtest.h>

#include "kalvor/state/state.hpp"

namespace kalvor {
namespace {

// Besides scalar defaults, JIM has three entries addressed from 1, as JIM(3) with a size of 3
// shows, and the last starts at zero.
TEST(KalvorState, InitialSettings) {
    CONTROL_SETTINGS s;
    EXPECT_EQ(s.T1, 1.0);
    EXPECT_EQ(s.T2, -1.0);
    EXPECT_EQ(s.FG_FACT, -1.0);
    EXPECT_EQ(s.DATA_SCALE, 1.0);
    EXPECT_EQ(s.NCH, 1);
    EXPECT_EQ(s.NCOMP, 1);
    EXPECT_EQ(s.INLINE_SIGN, 1);
    EXPECT_EQ(s.ZLBASE_MAX, -99999.25);
    EXPECT_EQ(s.ZLBASE_MIN, -99999.25);
    EXPECT_EQ(s.IGRAV, 0);
    EXPECT_EQ(s.JIM.size(), 3);
    EXPECT_EQ(s.JIM(3), 0.0);
    EXPECT_FALSE(s.DEBUG_FILES);
}

TEST(KalvorState, FixedTables) {
    HET_UNITS het;
    // ASSERT rather than EXPECT, so a table of the wrong size stops the test before the loop
    // checks every one of its entries.
    ASSERT_EQ(het.DZSC.size(), 99);
    for (double v : het.DZSC) EXPECT_EQ(v, 25000.0);
    EXPECT_EQ(het.PHET.size(), 1);
    EXPECT_EQ(het.PFLAG.size(), 1);

    UNIT_TABLE u;
    EXPECT_EQ(u.DENS.size(), 99);
    EXPECT_EQ(u.JMAG.size1(), 3);
    EXPECT_EQ(u.JMAG.size2(), 100);
    // STRAT and LOOP_ID entries are fixed-width text, checked at the highest index each table
    // holds.
    EXPECT_EQ(u.STRAT(99).size(), 64u);
    EXPECT_EQ(u.IDD(99), 0);

    DRIVER_TABLES d;
    EXPECT_EQ(d.LOOP_ID.size(), 1500);
    EXPECT_EQ(d.LOOP_ID(1).size(), 128u);
    EXPECT_EQ(d.NAME_CH.size(), 40);
    EXPECT_EQ(d.VCH.size(), 100);
    OBS_DATA o;
    EXPECT_EQ(o.IDCH.size(), 40);
    DATA_POINTS p;
    EXPECT_EQ(p.FIRST_STAT.size(), 500);
    COLUMN_GRID g;
    EXPECT_EQ(g.ZLAYER.size(), 351);
    // ZLAYER starts with 351 places while ZL starts with none.
    EXPECT_TRUE(g.ZL.empty());
}

}  // namespace
}  // namespace kalvor
