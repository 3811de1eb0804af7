// The half-space background of the data: the closed form of one small transmitter per
// station against the low-induction-number moment and the regional background's own closed
// form, the loop sources against INITEHSMOM, and the modes that leave BACKG alone.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>

#include "kalvor/driver/background_response.hpp"
#include "kalvor/halfspace/background.hpp"
#include "kalvor/halfspace/initehsmom.hpp"
#include "setup_support.hpp"

namespace kalvor_driver_test {
namespace {

using kalvor::driver::add_half_space_background;
using kalvor::driver::half_space_dipole_moment;

TEST(HalfSpaceBackground, ClosedFormOfASmallTransmitter) {
    // On the surface, the time integral of Bz of a vertical dipole at the low-induction limit
    // is mu0^2 sigma m / (16 pi R) (T s); in pT ms that is 1e15 times as much.
    const double mu0 = 4e-7 * std::numbers::pi, sigma = 0.01, m = 1000, R = 20;
    const double lin = mu0 * mu0 * sigma * m / (16 * std::numbers::pi * R) * 1e15;
    auto on = half_space_dipole_moment(m, sigma, 0, 0, 20, 0);
    EXPECT_NEAR(on[2], lin, 1e-12 * lin);
    EXPECT_NEAR(on[2], 15.7079633, 1e-7);
    EXPECT_NEAR(on[0], -15.7079633, 1e-7);  // transmitter to the east
    EXPECT_EQ(on[1], 0.0);

    const auto up = half_space_dipole_moment(m, sigma, 30, 30, 20, 0);
    EXPECT_NEAR(up[0], -0.806080869, 1e-9);
    EXPECT_NEAR(up[2], 4.967294133, 1e-9);
    const auto west = half_space_dipole_moment(m, sigma, 30, 30, -20, 0);
    EXPECT_EQ(west[0], -up[0]);
    EXPECT_EQ(west[2], up[2]);
    // Straight north (DX = 0): the sign of an eastern transmitter; straight above: no x.
    EXPECT_EQ(half_space_dipole_moment(m, sigma, 30, 30, 0, 20)[0], up[0]);
    const auto above = half_space_dipole_moment(m, sigma, 30, 30, 0, 0);
    EXPECT_EQ(above[0], 0.0);
    EXPECT_NEAR(above[2], 10 * m * sigma * std::numbers::pi / 60, 1e-12);
}

// Airborne stations (a transmitter per station) over column tops of 100 and 120 m.
void airborne(SetupState& t) {
    auto& s = t.st.s;
    s.NTXG = 2;
    t.st.d.par.ITX = 2;
    t.st.grid.ZL.resize(3, 1);
    t.st.grid.ZL(1, 1) = 100;
    t.st.grid.ZL(2, 1) = 120;
    auto& tx = t.st.tx;
    tx.TXX.resize(3, 1);
    tx.TXY.resize(3, 1);
    tx.TXZ.resize(3, 1);
    const double txx[2] = {70, 120}, txy[2] = {50, 80}, txz[2] = {140, 150};
    for (int J = 1; J <= 2; ++J) {
        tx.TXX(J, 1) = txx[J - 1];
        tx.TXY(J, 1) = txy[J - 1];
        tx.TXZ(J, 1) = txz[J - 1];
    }
    t.st.pts.ZG.vec() = {130, 135, 0};
}

TEST(HalfSpaceBackground, EveryStationOfItsTransmitter) {
    // Closed form, added to what BACKG holds (IBACKG -1); the regional background computes
    // the same moment its own way.
    SetupState t;
    airborne(t);
    t.st.s.IBACKG = -1;
    t.st.resp.BACKG.fill(1.0);
    add_half_space_background(t.st, t.io);

    SetupState r;
    airborne(r);
    r.st.s.IBACKG = 0;
    r.st.s.ISTYLE = 2;
    int ILOOP = 0;
    std::array<double, 3> EHG{};
    kalvor::halfspace::FWD_MODEL_PASSIVE_REGIONAL(r.st.s, r.st.grid, r.st.tx, r.st.pts, r.st.resp, r.io, ILOOP, 0, 3,
                                                  EHG, 2, 1000.0);
    for (int J = 1; J <= 2; ++J)
        for (int K = 1; K <= 3; ++K)
            EXPECT_NEAR(t.st.resp.BACKG(J, K), 1.0 + r.st.resp.BACKG(J, K), 1e-12) << J << K;
    EXPECT_EQ(t.con(), (Lines{"  Begin conductive half-space calculation ..."}));
    EXPECT_EQ(t.logged(), (Lines{"", "  Computing conductive half-space response:"}));

    // Loop sources: INITEHSMOM of every station, BACKG cleared first (IBACKG 0); with IDH -4
    // the x column holds the projection on JIM, y and z stay as they are.
    for (int IDH : {0, -4}) {
        SCOPED_TRACE(IDH);
        SetupState l;
        l.st.s.IBACKG = 0;
        l.st.s.IDH = IDH;
        l.st.s.JIM.vec() = {0.6, 0.0, 0.8};
        l.st.resp.BACKG.fill(7.0);
        add_half_space_background(l.st, l.io);
        for (int J = 1; J <= 2; ++J) {
            std::array<double, 3> M{};
            kalvor::halfspace::INITEHSMOM(M, 0.01, 1, J, l.st.tx, l.st.pts, l.st.s, l.io);
            EXPECT_EQ(l.st.resp.BACKG(J, 1), IDH == 0 ? M[0] : 0.6 * M[0] + 0.0 * M[1] + 0.8 * M[2]);
            EXPECT_EQ(l.st.resp.BACKG(J, 2), M[1]);
            EXPECT_EQ(l.st.resp.BACKG(J, 3), M[2]);
            EXPECT_NE(M[2], 0.0);
        }
    }

    // A second loop whose first station comes after the last one contributes nothing.
    SetupState e;
    e.st.s.IBACKG = 0;
    e.st.s.NTXG = 2;
    e.st.tx.LNGS.vec() = {1, 3, 3};
    add_half_space_background(e.st, e.io);
    for (int J = 1; J <= 2; ++J) {
        std::array<double, 3> M{};
        kalvor::halfspace::INITEHSMOM(M, 0.01, 1, J, e.st.tx, e.st.pts, e.st.s, e.io);
        EXPECT_EQ(e.st.resp.BACKG(J, 3), M[2]);
    }
}

TEST(HalfSpaceBackground, ModesThatLeaveBackgAlone) {
    struct Case {
        const char* what;
        int ISTYLE, IBACKG, ITMAX0;
        double BDEN;
        bool printed;
    };
    for (const auto& c : std::vector<Case>{{"regional style", 2, 0, 0, 10, false},
                                           {"IBACKG 1", -2, 1, 0, 10, false},
                                           {"IBACKG 2", -2, 2, 5, 10, false},
                                           {"heterogeneous-unit mode", -2, 0, -1, 10, false},
                                           {"resistive half-space", -2, -1, 0, 0.001, true}}) {
        SCOPED_TRACE(c.what);
        SetupState t;
        t.st.s.ISTYLE = c.ISTYLE;
        t.st.s.IBACKG = c.IBACKG;
        t.st.d.ITMAX0 = c.ITMAX0;
        t.st.s.BDEN = c.BDEN;
        t.st.resp.BACKG.fill(3.0);
        add_half_space_background(t.st, t.io);
        for (std::ptrdiff_t i = 0; i < t.st.resp.BACKG.size(); ++i) EXPECT_EQ(t.st.resp.BACKG.data()[i], 3.0);
        EXPECT_EQ(t.con().size(), c.printed ? 1u : 0u);
        EXPECT_EQ(t.logged().size(), c.printed ? 2u : 0u);
    }
    // IBACKG 0 with a resistive half-space: the lines, and BACKG all zero.
    SetupState z;
    z.st.s.IBACKG = 0;
    z.st.s.BDEN = -0.001;
    z.st.resp.BACKG.fill(3.0);
    add_half_space_background(z.st, z.io);
    for (std::ptrdiff_t i = 0; i < z.st.resp.BACKG.size(); ++i) EXPECT_EQ(z.st.resp.BACKG.data()[i], 0.0);
    EXPECT_EQ(z.con().size(), 1u);
}

}  // namespace
}  // namespace kalvor_driver_test
