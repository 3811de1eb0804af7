// Response vector: datum order, the component codes, and the background vector with
// the projected component's background taken off.
#include <gtest/gtest.h>

#include <vector>

#include "kalvor/parameter_file/load_bt.hpp"
#include "kalvor/state/state.hpp"

namespace kalvor::parameter_file {
namespace {

// Stations with distinct components so that every entry shows where it came from:
// station i has BX = 10 i + 1, BY = 10 i + 2, BZ = 10 i + 3 and BACKG(i, c) = 100 i + c.
struct Response {
    CONTROL_SETTINGS s;
    OBS_DATA obs;
    MODEL_RESPONSE r;

    Response(int NSTAT, const std::vector<int>& codes) {
        s.NSTAT = NSTAT;
        s.NCOMP = int(codes.size());
        s.ND = NSTAT * s.NCOMP;
        for (std::size_t k = 0; k < codes.size(); ++k) obs.IDCH(std::ptrdiff_t(k) + 1) = codes[k];
        r.BX.resize(NSTAT);
        r.BY.resize(NSTAT);
        r.BZ.resize(NSTAT);
        r.BACKG.resize(NSTAT, 3);
        for (int i = 1; i <= NSTAT; ++i) {
            r.BX(i) = 10 * i + 1;
            r.BY(i) = 10 * i + 2;
            r.BZ(i) = 10 * i + 3;
            for (int c = 1; c <= 3; ++c) r.BACKG(i, c) = 100 * i + c;
        }
        r.BT.resize(s.ND, -7.0);
    }
};

TEST(LoadBt, DatumOrderFollowsTheChannelCodes) {
    Response t(2, {3, 1});
    LOAD_BT(1.0, 0, t.s, t.obs, t.r);
    EXPECT_EQ(t.r.BT.vec(), (std::vector<double>{13, 11, 23, 21}));  // BZ(1), BX(1), BZ(2), BX(2)
    EXPECT_TRUE(t.r.BCK.empty());  // flag 0 creates no background vector
}

TEST(LoadBt, UnknownCodeLeavesItsEntry) {
    Response t(2, {2, 5, 0});
    LOAD_BT(1.0, 1, t.s, t.obs, t.r);
    EXPECT_EQ(t.r.BT.vec(), (std::vector<double>{12, -7, -7, 22, -7, -7}));
    ASSERT_EQ(t.r.BCK.size(), 6);
    EXPECT_EQ(t.r.BCK(1), 102.0);
    EXPECT_EQ(t.r.BCK(4), 202.0);
}

TEST(LoadBt, BackgroundVectorIsScaledPerComponent) {
    Response t(2, {1, 2, 3});
    LOAD_BT(0.25, 1, t.s, t.obs, t.r);
    EXPECT_EQ(t.r.BT.vec(), (std::vector<double>{11, 12, 13, 21, 22, 23}));
    EXPECT_EQ(t.r.BCK.vec(), (std::vector<double>{25.25, 25.5, 25.75, 50.25, 50.5, 50.75}));
}

// The projected component: flag 0 adds the scaled background of the first component to
// JIM . B; flag 1 at the same scale puts that background into BCK and leaves JIM . B.
TEST(LoadBt, ProjectedComponentRoundTrip) {
    Response t(1, {4});
    t.s.JIM(1) = 0.6;
    t.s.JIM(2) = 0.0;
    t.s.JIM(3) = 0.8;
    t.r.BX(1) = 1;
    t.r.BY(1) = 2;
    t.r.BZ(1) = 3;
    t.r.BACKG(1, 1) = 10;
    LOAD_BT(0.5, 0, t.s, t.obs, t.r);
    EXPECT_DOUBLE_EQ(t.r.BT(1), 8.0);
    LOAD_BT(0.5, 1, t.s, t.obs, t.r);
    EXPECT_DOUBLE_EQ(t.r.BCK(1), 5.0);
    EXPECT_DOUBLE_EQ(t.r.BT(1), 3.0);
    // Flag 1 does not recompute the projection: changed components do not show.
    t.r.BX(1) = 100;
    t.r.BCK.release();
    LOAD_BT(0.5, 1, t.s, t.obs, t.r);
    EXPECT_DOUBLE_EQ(t.r.BT(1), -2.0);
}

TEST(LoadBt, NoStationsNoData) {
    Response t(0, {1});
    t.s.ND = 0;
    LOAD_BT(1.0, 1, t.s, t.obs, t.r);
    EXPECT_TRUE(t.r.BCK.empty());
    EXPECT_TRUE(t.r.BT.empty());
}

}  // namespace
}  // namespace kalvor::parameter_file
