// Background of every station: base mode, log record, loop and one-transmitter-per-station forms.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "common/io_context.hpp"
#include "kalvor/halfspace/background.hpp"
#include "kalvor/halfspace/ehs_moment.hpp"
#include "kalvor/halfspace/initehsmom.hpp"

namespace kh = kalvor::halfspace;
using kalvor::COLUMN_GRID;
using kalvor::CONTROL_SETTINGS;
using kalvor::DATA_POINTS;
using kalvor::MODEL_RESPONSE;
using kalvor::TX_LOOPS;

namespace {

// PI is used only by the closed-form checks in OneTransmitterPerStation.
constexpr double PI = 3.141592653589793;

// Two square loops (100 m and 60 m, centred at (0,0) and (300,0), elevation 0) and three stations:
// 1 and 2 belong to loop 1, 3 to loop 2. One column with top 0.
struct fixture {
    CONTROL_SETTINGS cs;
    COLUMN_GRID grid;
    TX_LOOPS tx;
    DATA_POINTS pts;
    MODEL_RESPONSE resp;
    common::StringSink console, log;
    common::IoContext ctx{console, log};

    // The fixture is built with ISTYLE 0, IBACKG 0 and IGRAV 4, so a plain run() takes the full
    // loop-background path; each test then changes only the setting it studies.
    fixture() {
        cs.IGRAV = 4;
        cs.ISTYLE = 0;
        cs.IBACKG = 0;
        cs.MINEL = 3;
        cs.ZMIN = 123.0;
        cs.DISTMAX = 7.0;
        cs.ZSURF = 312.5;
        cs.BDEN = 10.0;
        cs.NTXG = 2;
        cs.NSTAT = 3;
        cs.JIM(1) = 0.6;
        cs.JIM(2) = 0.0;
        cs.JIM(3) = 0.8;
        const double sq[2][3] = {{0.0, 0.0, 50.0}, {300.0, 0.0, 30.0}};  // centre x, y, half side
        tx.TXX.resize(2, 5);
        tx.TXY.resize(2, 5);
        tx.TXZ.resize(2, 5);
        tx.JVERT.resize(2, 4);
        tx.LNGS.resize(3);
        for (int l = 1; l <= 2; ++l) {
            const double cx = sq[l - 1][0], cy = sq[l - 1][1], h = sq[l - 1][2];
            // Vertices run counter-clockwise from the south-east corner. For loop 1 (centre 0,0, h
            // = 50) they are (50,-50), (50,50), (-50,50), (-50,-50).
            const double vx[4] = {cx + h, cx + h, cx - h, cx - h}, vy[4] = {cy - h, cy + h, cy + h, cy - h};
            for (int k = 1; k <= 4; ++k) {
                tx.TXX(l, k) = vx[k - 1];
                tx.TXY(l, k) = vy[k - 1];
            }
        }
        // These two values make the tests pair stations 1 and 2 with loop 1 and station 3 with
        // loop 2, as the owner array in LoopsAddTheirStationsMoments expects.
        tx.LNGS(1) = 1;
        tx.LNGS(2) = 3;
        pts.XG.resize(4);
        pts.YG.resize(4);
        pts.ZG.resize(4);
        pts.LIX_STAT.resize(4, 1);
        const double st[3][3] = {{10.0, 20.0, -5.0}, {120.0, -30.0, 0.0}, {280.0, 15.0, -40.0}};
        for (int i = 1; i <= 3; ++i) {
            pts.XG(i) = st[i - 1][0];
            pts.YG(i) = st[i - 1][1];
            pts.ZG(i) = st[i - 1][2];
        }
        grid.ZL.resize(2, 3, 0.0);
        grid.XP.resize(2);
        grid.YP.resize(2);
        grid.NC.resize(1, 2);
        grid.INDD.resize(1, 3, 1);
        // BACKG starts at zero so each test sees exactly what the run adds or overwrites; tests
        // that seed it do so after construction.
        resp.BACKG.resize(3, 3, 0.0);
    }

    void run(int ITMAX0 = 0, int ITX = 1, double TXMOMENT = 0.0) {
        // -7 is a marker value, so a test can tell whether the call wrote ILOOP;
        // LoopsAddTheirStationsMoments expects it to come back as 3.
        int ILOOP = -7;
        std::array<double, 3> EHG{};
        kh::FWD_MODEL_PASSIVE_REGIONAL(cs, grid, tx, pts, resp, ctx, ILOOP, ITMAX0, 3, EHG, ITX, TXMOMENT);
        last_iloop = ILOOP;
    }
    int last_iloop = 0;

    // BDEN is in milli SI, so the default 10.0 becomes 0.01 S/m. That is the same conductivity the
    // windowed and InitEhsMom tests pass directly.
    std::array<double, 3> closed(int loop, int station) const {
        std::array<double, 3> m{};
        kh::EHSMOMENT(m, cs.BDEN / 1000.0, kh::loop_of(tx, loop), kh::receiver_of(pts, station));
        return m;
    }
};

}  // namespace

TEST(Background, BaseModeAndLogRecord) {
    struct Case {
        int MINEL;
        double ZMIN, DISTMAX;
    };
    // MINEL 0 resets ZMIN to -25000 and MINEL 1 resets it to 0. MINEL 2 sets ZMIN 1000 and DISTMAX
    // 1e12. MINEL 3 keeps the fixture's 123 and 7. The log record is the same in all four cases.
    for (const Case c : {Case{0, -25000.0, 7.0}, Case{1, 0.0, 7.0}, Case{2, 1000.0, 1e12}, Case{3, 123.0, 7.0}}) {
        fixture f;
        f.cs.MINEL = c.MINEL;
        f.run();
        EXPECT_EQ(f.cs.ZMIN, c.ZMIN) << c.MINEL;
        EXPECT_EQ(f.cs.DISTMAX, c.DISTMAX) << c.MINEL;
        EXPECT_EQ(f.log.lines(), std::vector<std::string>{" ZSURF =    312.500  BDEN = 10.00 milli SI"});
    }
    // In BDEN's six-character field, 1000.00 needs seven characters, so it prints as asterisks.
    EXPECT_EQ(kh::background_log_record(312.5, 1.0, 4), " ZSURF =    312.500  BDEN =  1.00 milli SI");
    EXPECT_EQ(kh::background_log_record(312.5, 1000.0, 4), " ZSURF =    312.500  BDEN =****** milli SI");
    // -1234567.000 is twelve characters, wider than ZSURF's eleven, so it overflows. Type code 1
    // switches the unit to g/cc, and -0.004 rounds to -0.00.
    EXPECT_EQ(kh::background_log_record(-1234567.0, -0.004, 1), " ZSURF =***********  BDEN = -0.00 g/cc");
    EXPECT_EQ(kh::background_log_record(0.0, 2.5, 0), " ZSURF =      0.000  BDEN =  2.50 milli SI");
}

TEST(Background, EarlyReturnsAndQuietBackground) {
    {  // IBACKG > 0 or ITMAX0 < 0: nothing at all
        fixture f;
        f.cs.IBACKG = 1;
        f.cs.MINEL = 0;
        f.run();
        fixture g;
        g.cs.MINEL = 0;
        g.run(-1);
        for (fixture* x : {&f, &g}) {
            EXPECT_EQ(x->cs.ZMIN, 123.0);
            EXPECT_TRUE(x->log.lines().empty());
            EXPECT_TRUE(x->console.lines().empty());
            EXPECT_EQ(x->resp.BACKG(1, 3), 0.0);
        }
    }
    {  // ISTYLE -2: the log record, then nothing
        fixture f;
        f.cs.ISTYLE = -2;
        f.cs.MINEL = 1;
        f.run();
        EXPECT_EQ(f.cs.ZMIN, 0.0);
        EXPECT_EQ(f.log.lines().size(), 1u);
        EXPECT_TRUE(f.console.lines().empty());
        EXPECT_EQ(f.resp.BACKG(1, 3), 0.0);
    }
    // |BDEN| <= 0.001, other data types, or the gradient-data flag: log record and ZMIN only.
    for (int variant = 0; variant < 3; ++variant) {
        fixture f;
        f.cs.MINEL = 0;
        // -0.001 sits exactly on the |BDEN| <= 0.001 boundary and still counts as quiet.
        if (variant == 0) f.cs.BDEN = -0.001;
        if (variant == 1) f.cs.IGRAV = 0;
        if (variant == 2) f.cs.IGRAD2 = 1;
        f.run();
        EXPECT_EQ(f.cs.ZMIN, -25000.0);
        EXPECT_EQ(f.log.lines().size(), 1u);
        EXPECT_TRUE(f.console.lines().empty()) << variant;
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) EXPECT_EQ(f.resp.BACKG(i, j), 0.0);
    }
}

TEST(Background, LoopsAddTheirStationsMoments) {
    fixture f;
    f.resp.BACKG(2, 1) = 1.5;  // added to, never cleared
    f.run();
    EXPECT_EQ(f.console.lines(), (std::vector<std::string>{"  ", " Begin enclosing half-space calculation ..."}));
    EXPECT_EQ(f.last_iloop, 3);
    const int owner[3] = {1, 1, 2};
    for (int i = 1; i <= 3; ++i) {
        const auto m = f.closed(owner[i - 1], i);
        EXPECT_NE(m[2], 0.0);
        // Only station 2's x component carries the seeded 1.5, which shows the moment is added to
        // BACKG, not written over it.
        for (int j = 1; j <= 3; ++j) EXPECT_EQ(f.resp.BACKG(i, j), m[std::size_t(j - 1)] + (i == 2 && j == 1 ? 1.5 : 0.0));
    }
}

TEST(Background, ProjectionOnJimForOneDatumPerStation) {
    for (int IDH : {-4, -5}) {
        fixture f;
        f.cs.IDH = IDH;
        // The row is seeded with 10, 20, 30. With JIM = (0.6, 0, 0.8), column 1 becomes 0.6(10+mx)
        // + 0.8(30+mz), while columns 2 and 3 keep their plain sums.
        for (int j = 1; j <= 3; ++j) f.resp.BACKG(1, j) = 10.0 * j;
        f.run();
        const auto m = f.closed(1, 1);
        const double bx = 10.0 + m[0], by = 20.0 + m[1], bz = 30.0 + m[2];
        EXPECT_DOUBLE_EQ(f.resp.BACKG(1, 1), 0.6 * bx + 0.0 * by + 0.8 * bz);
        EXPECT_EQ(f.resp.BACKG(1, 2), by);
        EXPECT_EQ(f.resp.BACKG(1, 3), bz);
    }
}

TEST(Background, WindowedMomentWhenAWindowIsSet) {
    fixture f;
    // T2 > T1 together with a positive BDEN selects the windowed moment; InitEhsMom below checks
    // that choice on its own.
    f.cs.T1 = 0.1;
    f.cs.T2 = 1.0;
    f.run();
    std::array<double, 3> m{};
    kh::EHSMOMENT2(m, 0.01, 1, 1, f.tx, f.pts, f.cs, f.ctx);
    EXPECT_EQ(f.resp.BACKG(1, 3), m[2]);
    EXPECT_LT(m[2], f.closed(1, 1)[2]);  // a window holds part of the whole-time moment
}

TEST(Background, OneTransmitterPerStation) {
    // Circular loops or dipoles (ITX 2, 3) of moment m at their own station; column top at 5 m.
    const double m = 2.0e5, sigma = 0.01;
    for (int ITX : {2, 3}) {
        fixture f;
        // With the column top at 5 m, transmitters at 35 m and 45 m stand 30 m and 40 m above it,
        // and receivers at 25 m stand 20 m above it.
        f.grid.ZL(1, 1) = 5.0;
        f.tx.TXX.resize(3, 1);
        f.tx.TXY.resize(3, 1);
        f.tx.TXZ.resize(3, 1);
        const double tx[3][3] = {{10.0, 20.0, 35.0}, {100.0, -30.0, 45.0}, {300.0, 15.0, 35.0}};
        const double rx[3][3] = {{10.0, 20.0, 25.0}, {120.0, -30.0, 25.0}, {280.0, 15.0, 25.0}};
        for (int i = 1; i <= 3; ++i) {
            f.tx.TXX(i, 1) = tx[i - 1][0];
            f.tx.TXY(i, 1) = tx[i - 1][1];
            f.tx.TXZ(i, 1) = tx[i - 1][2];
            f.pts.XG(i) = rx[i - 1][0];
            f.pts.YG(i) = rx[i - 1][1];
            f.pts.ZG(i) = rx[i - 1][2];
        }
        f.run(0, ITX, m);
        // Coaxial pair: 10 pi sigma m / (hT + hR), no horizontal part.
        EXPECT_NEAR(f.resp.BACKG(1, 3), 10.0 * PI * sigma * m / (30.0 + 20.0), 1e-12 * f.resp.BACKG(1, 3));
        EXPECT_EQ(f.resp.BACKG(1, 1), 0.0);
        // Transmitter 20 m west of its receiver: positive x; 20 m east: negative x.
        EXPECT_GT(f.resp.BACKG(2, 1), 0.0);
        EXPECT_LT(f.resp.BACKG(3, 1), 0.0);
        // For station 2, H = 40 + 20 = 60 and the horizontal offset is 20 m, so R = sqrt(4000),
        // about 63.25.
        const double H = 60.0, R = std::sqrt(400.0 + H * H);
        EXPECT_NEAR(f.resp.BACKG(2, 1), 10.0 * PI * sigma * m * (1.0 - H / R) / 20.0, 1e-12 * f.resp.BACKG(2, 3));
        EXPECT_NEAR(f.resp.BACKG(2, 3), 10.0 * PI * sigma * m / R, 1e-12 * f.resp.BACKG(2, 3));
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(f.resp.BACKG(i, 2), 0.0);
    }
}

TEST(Background, RegionalPlanGridReleased) {
    fixture f;
    // Only ISTYLE 3 empties every grid array; fixture g, with the default ISTYLE 0, shows that ZL
    // survives.
    f.cs.ISTYLE = 3;
    f.run();
    EXPECT_TRUE(f.grid.XP.empty() && f.grid.YP.empty() && f.grid.ZL.empty() && f.grid.INDD.empty() &&
                f.grid.NC.empty());
    EXPECT_NE(f.resp.BACKG(1, 3), 0.0);
    fixture g;
    g.run();
    EXPECT_FALSE(g.grid.ZL.empty());
}

TEST(InitEhsMom, ChoosesWindowedOnlyForAWindowAndPositiveConductivity) {
    fixture f;
    std::array<double, 3> m{}, cf{};
    kh::EHSMOMENT(cf, 0.01, 1, 1, f.tx, f.pts);
    struct Case {
        double T1, T2, sigma;
        bool windowed;
    };
    // The first two cases have T2 <= T1, and the last two have non-positive conductivity. All four
    // fall back to the closed form.
    const Case cases[] = {{1.0, -1.0, 0.01, false}, {1.0, 1.0, 0.01, false}, {0.1, 1.0, 0.01, true},
                          {0.1, 1.0, 0.0, false},   {0.1, 1.0, -0.01, false}};
    for (const Case& c : cases) {
        f.cs.T1 = c.T1;
        f.cs.T2 = c.T2;
        kh::INITEHSMOM(m, c.sigma, 1, 1, f.tx, f.pts, f.cs, f.ctx);
        if (c.windowed) {
            std::array<double, 3> w{};
            kh::EHSMOMENT2(w, c.sigma, 1, 1, f.tx, f.pts, f.cs, f.ctx);
            EXPECT_EQ(m, w);
            EXPECT_LT(m[2], cf[2]);
        } else {
            // The closed form is linear in conductivity: sigma 0 gives exactly zero, and -0.01
            // gives the negated 0.01 moment.
            for (int k = 0; k < 3; ++k) EXPECT_EQ(m[std::size_t(k)], cf[std::size_t(k)] * (c.sigma / 0.01));
        }
    }
}
