// Resistive-limit forward calculation, standard pass: a serial reference of direct column
// fields, the dipole field of one conductive cube, downhole stations moved off faces and
// interfaces with the in-column term, the scale and the settings it leaves, an empty loop,
// the fatal layer counts, the run-time record, and which models give the pass something to add.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "common/io_context.hpp"
#include "kalvor/forward/column_builder.hpp"
#include "kalvor/forward/column_field.hpp"
#include "kalvor/forward/fwd_tem.hpp"
#include "model_fixture.hpp"
#include "resistive_fixture.hpp"
#include "scoped_folder.hpp"

namespace kalvor::forward {
namespace {

using namespace kalvor::forward::testing;

constexpr double kFourPi = 12.566370614359172;

// Column LIX as the linear standard pass builds it, written out independently: every layer
// carries K B0 of its cell (projected on the unit's direction when Q < -0.99, never in the
// basement), the basement takes DENS(NUNITS), the base is ZMIN.
int linear_column(const SmallModel& m, int LIX, COLUMN_ARRAYS& col) {
    const CONTROL_SETTINGS& s = m.settings;
    const double K = s.RL_FACT / 1000.0;
    const int N = m.grid.NC(LIX);
    for (int k = 1; k <= N; ++k) {
        const int c = m.grid.IC(LIX) + k;
        const double B[3] = {m.fields.B0X(c), m.fields.B0Y(c), m.fields.B0Z(c)};
        int u = m.grid.INDD(LIX, k);
        col.SUSC(k) = u < 0 ? m.het.PHET(-u) : m.units.DENS(u);
        if (u < 0) u = int(m.het.PFLAG(-u));
        if (k == N) col.SUSC(k) = m.units.DENS(s.NUNITS);
        if (k < N && m.units.Q(u) < -0.99) {
            const double p = (B[0] * m.units.JMAG(1, u) + B[1] * m.units.JMAG(2, u) + B[2] * m.units.JMAG(3, u)) * K;
            for (int i = 1; i <= 3; ++i) col.JNOW(i, k) = m.units.JMAG(i, u) * p;
        } else {
            for (int i = 1; i <= 3; ++i) col.JNOW(i, k) = B[i - 1] * K;
        }
        col.ZLAYER(k) = m.grid.ZL(LIX, k);
    }
    column_face_charges(N, col);
    return N;
}

// Field of every scanned column at (xs, ys, zs), summed in scan order.
std::array<double, 3> linear_reference(const SmallModel& m, double xs, double ys, double zs) {
    const CONTROL_SETTINGS& s = m.settings;
    common::NullSink log;
    std::array<double, 3> sum{};
    for (int L = 1; L <= s.NPACT; ++L) {
        const int LIX = m.grid.IDSCAN(L);
        COLUMN_ARRAYS col{};
        const int N = linear_column(m, LIX, col);
        const double dx = (xs - m.grid.XP(LIX)) / s.DL, dy = (ys - m.grid.YP(LIX)) / s.DL;
        double out[6];
        PMAG0(s.DL, xs, ys, zs, m.grid.XP(LIX), m.grid.YP(LIX), s.DX, s.DY, N, col, s.ZMIN, out,
              dx * dx + dy * dy > 50.41 ? 1 : 0, 0, 0.001, 0, s.TOLZ, log);
        for (int i = 0; i < 3; ++i) sum[std::size_t(i)] += out[i];
    }
    return sum;
}

class FwdTem : public ::testing::Test {
    ScopedFolder here_;
};

TEST_F(FwdTem, LinearModeEqualsDirectColumnFieldsInScanOrder) {
    SmallModel m(10, 8);
    prepare_resistive(m);
    m.settings.ILINEAR = 1;
    m.settings.NTC = 7;  // no tensor phase in linear mode, whatever the records
    m.units.Q(2) = -1.0;  // unit 2 takes the field along its own direction
    m.grid.INDD(5, 1) = -1;  // a heterogeneous cell of unit 2
    m.het.PHET(1) = 4.0;
    m.het.PFLAG(1) = 2.0;
    for (int L = 1; L <= m.settings.NLP; ++L) m.grid.IDSCAN(L) = m.settings.NLP + 1 - L;  // scan order reversed
    Io io;
    SideFiles files;
    fwd_tem(m, 2, files, io, 3);

    const double F = m.settings.FG;
    for (int j = 3; j <= 4; ++j) {
        const auto want = linear_reference(m, m.stations.XG(j), m.stations.YG(j), m.stations.ZG(j));
        const double scale = std::fabs(want[0]) + std::fabs(want[1]) + std::fabs(want[2]);
        EXPECT_NEAR(m.response.BX(j) - 0.25, want[0] * F, 1e-12 * scale * F);
        EXPECT_NEAR(m.response.BY(j) + 0.5, want[1] * F, 1e-12 * scale * F);
        EXPECT_NEAR(m.response.BZ(j) - 1.0, want[2] * F, 1e-12 * scale * F);
    }
    for (int j = 1; j <= 2; ++j) EXPECT_EQ(m.response.BX(j), 0.25);  // stations of loop 1

    // The currents stay in DHX..DHZ.
    for (int LIX : {5, 17, 80}) {
        COLUMN_ARRAYS col{};
        linear_column(m, LIX, col);
        for (int k = 1; k <= 3; ++k) {
            const int c = m.grid.IC(LIX) + k;
            EXPECT_TRUE(same_bits(m.fields.DHX(c), col.JNOW(1, k)));
            EXPECT_TRUE(same_bits(m.fields.DHZ(c), col.JNOW(3, k)));
        }
    }
    for (const std::string& line : io.console.lines()) EXPECT_EQ(line.find("Begin"), std::string::npos) << line;
    EXPECT_EQ(files.factor.recordCount(), 0);
}

// One cube cell of property sigma in an empty model, 8 to 10 cell sizes from the stations, is
// a dipole of moment sigma K V B0 (V and r in DL units, kernels without 1/4pi).
TEST_F(FwdTem, ConductiveCubeIsADipole) {
    SmallModel m(12, 12);
    prepare_resistive(m);
    cube_cells(m, 10.0, 20.0);
    m.settings.ILINEAR = 1;
    for (int u = 1; u <= 3; ++u) m.units.DENS(u) = 0.0;
    const int LIX = 4 + 12 * 4;  // column (4, 5), centre (35, 45); its top cell spans 90..100
    m.grid.INDD(LIX, 1) = -1;
    m.het.PHET(1) = 3.0;
    m.het.PFLAG(1) = 1.0;
    const double centre[3] = {35.0, 45.0, 95.0};
    const double offsets[2][3] = {{60.0, 50.0, 30.0}, {-55.0, 40.0, -60.0}};
    for (int j = 1; j <= 2; ++j) {
        m.stations.XG(j) = centre[0] + offsets[j - 1][0];
        m.stations.YG(j) = centre[1] + offsets[j - 1][1];
        m.stations.ZG(j) = centre[2] + offsets[j - 1][2];
    }
    Io io;
    SideFiles files;
    fwd_tem(m, 1, files, io);

    const CONTROL_SETTINGS& s = m.settings;
    const int c = m.grid.IC(LIX) + 1;
    const double B0[3] = {m.fields.B0X(c), m.fields.B0Y(c), m.fields.B0Z(c)};
    const double V = std::pow(10.0 / s.DL, 3), moment = s.FG * 3.0 * (s.RL_FACT / 1000.0) * V;
    for (int j = 1; j <= 2; ++j) {
        double r[3], rr = 0;
        for (int i = 0; i < 3; ++i) rr += std::pow(r[i] = offsets[j - 1][i] / s.DL, 2);
        const double rn = std::sqrt(rr);
        ASSERT_GT(rn * s.DL, 80.0);
        ASSERT_LT(rn * s.DL, 100.0);
        const double along = (B0[0] * r[0] + B0[1] * r[1] + B0[2] * r[2]) / rn;
        double want[3];
        for (int i = 0; i < 3; ++i) want[i] = moment * (3.0 * along * r[i] / rn - B0[i]) / (rr * rn);
        const double norm = std::sqrt(want[0] * want[0] + want[1] * want[1] + want[2] * want[2]);
        EXPECT_NEAR(m.response.BX(j) - 0.25, want[0], 1e-4 * norm);
        EXPECT_NEAR(m.response.BY(j) + 0.5, want[1], 1e-4 * norm);
        EXPECT_NEAR(m.response.BZ(j) - 1.0, want[2], 1e-4 * norm);
    }
}

// A downhole station inside a column is moved TOLZ below an interface it lies on (or just
// under) and TOLZ further in from a side face it lies within TOLZ of; the field of its own
// layer, 4 pi property current, comes first, then the column field at the moved point.
TEST_F(FwdTem, DownholeStationsMoveOffFacesAndTakeTheInColumnTerm) {
    SmallModel m(6, 5);
    prepare_resistive(m);
    m.settings.ILINEAR = 1;
    const int LIX = 2 + 6 * 2;  // centre (15, 30), half sizes 5 and 6; interfaces 99.4, 82.1, 53.8
    m.settings.NPACT = 1;
    m.grid.IDSCAN(1) = LIX;
    const double T = m.settings.TOLZ;
    ASSERT_EQ(m.grid.ZL(LIX, 1), 100.0 - 0.3 * 2);
    const double z1 = m.grid.ZL(LIX, 1), z2 = m.grid.ZL(LIX, 2), z3 = m.grid.ZL(LIX, 3);

    struct Case {
        double x, y, z;
        int IDH;
        double xs, ys, zs;  // the point handed to the column field
        int layer;          // 0: no in-column term
    };
    const Case cases[] = {
        {15.0, 30.0, z2, 1, 15.0, 30.0, z2 - T, 2},                          // on an interface
        {14.0, 31.0, z1, 1, 14.0, 31.0, z1 - T, 1},                          // on the top
        {15.0, 30.0, z2 - 0.4 * T, 1, 15.0, 30.0, z2 - T, 2},               // just under an interface
        {20.0 - 0.5 * T, 30.0, 90.0, 1, 20.0 - 0.5 * T - T, 30.0, 90.0, 1},  // inside the east face
        {15.0, 24.0 + T / 3, 60.0, 1, 15.0, 24.0 + T / 3 + T, 60.0, 2},      // inside the south face
        {10.0, 30.0, 70.0, 1, 10.0 + T, 30.0, 70.0, 2},                      // on the west face
        {20.0, 36.0, 70.0, 1, 20.0 - T, 36.0 - T, 70.0, 2},                  // on the north-east edge
        {15.0, 30.0, 40.0, 1, 15.0, 30.0, 40.0, 3},                          // below the basement top
        {15.0, 30.0, z2, 0, 15.0, 30.0, z2, 0},                              // not downhole data
        {15.0, 30.0, 120.0, 1, 15.0, 30.0, 120.0, 0},                        // above the column
        {30.0, 30.0, 70.0, 1, 30.0, 30.0, 70.0, 0},                          // beside the column
        {20.0 + 0.5 * T, 30.0, 90.0, 1, 20.0 + 0.5 * T, 30.0, 90.0, 0},      // just outside a face
    };
    for (const Case& cs : cases) {
        SmallModel run = m;
        run.settings.IDH = cs.IDH;
        run.stations.XG(1) = cs.x;
        run.stations.YG(1) = cs.y;
        run.stations.ZG(1) = cs.z;
        Io io;
        SideFiles files;
        fwd_tem(run, 1, files, io);

        COLUMN_ARRAYS col{};
        const int N = linear_column(run, LIX, col);
        double acc[3] = {0.0, 0.0, 0.0};
        if (cs.layer > 0) {
            const double w = col.SUSC(cs.layer) * kFourPi;
            for (int i = 0; i < 3; ++i) acc[i] += col.JNOW(i + 1, cs.layer) * w;
        }
        common::NullSink log;
        double out[6];
        const double dx = (cs.x - 15.0) / m.settings.DL, dy = (cs.y - 30.0) / m.settings.DL;
        PMAG0(m.settings.DL, cs.xs, cs.ys, cs.zs, 15.0, 30.0, m.settings.DX, m.settings.DY, N, col, m.settings.ZMIN,
              out, dx * dx + dy * dy > 50.41 ? 1 : 0, 0, 0.001, 0, T, log);
        for (int i = 0; i < 3; ++i) acc[i] += out[i];
        const double F = m.settings.FG;
        EXPECT_TRUE(same_bits(run.response.BX(1), (0.0 + acc[0]) * F + 0.25)) << cs.x << " " << cs.y << " " << cs.z;
        EXPECT_TRUE(same_bits(run.response.BY(1), (0.0 + acc[1]) * F - 0.5)) << cs.x << " " << cs.y << " " << cs.z;
        EXPECT_TRUE(same_bits(run.response.BZ(1), (0.0 + acc[2]) * F + 1.0)) << cs.x << " " << cs.y << " " << cs.z;
    }
    EXPECT_GT(z1, z2);
    EXPECT_GT(z2, z3);
}

TEST_F(FwdTem, ScaleSettingsAndAnEmptyLoop) {
    // The column sum is scaled by FG for moment data only; IGRAV comes back.
    SmallModel base(6, 5);
    prepare_resistive(base);
    base.settings.ILINEAR = 1;
    const auto want = linear_reference(base, base.stations.XG(1), base.stations.YG(1), base.stations.ZG(1));
    for (int IGRAV : {4, 1, 0, -2, -6}) {
        SmallModel m = base;
        m.settings.IGRAV = IGRAV;
        m.settings.IGRAD = IGRAV == 1 ? 1 : 0;
        Io io;
        SideFiles files;
        fwd_tem(m, 1, files, io, 2);
        const double F = IGRAV == 4 ? m.settings.FG : 1.0;
        EXPECT_NEAR(m.response.BZ(1) - 1.0, want[2] * F, 1e-12 * std::fabs(want[2] * F)) << IGRAV;
        EXPECT_EQ(m.settings.IGRAV, IGRAV);
        EXPECT_EQ(m.settings.NLYR, m.settings.NUNITS);
        EXPECT_EQ(m.settings.NDBT, IGRAV == 1 ? 6 * m.settings.ND : m.settings.ND);
        EXPECT_EQ(m.settings.NCH, IGRAV == 1 ? 6 : 1);
        // The run-time record: "(A,F10.2)".
        ASSERT_EQ(io.log.lines().size(), 1u);
        EXPECT_EQ(io.log.lines()[0].size(), 29u);
        EXPECT_TRUE(std::regex_match(io.log.lines()[0], std::regex("  Fwd_TEM runtime:  {5,6}[0-9]+\\.[0-9]{2}")))
            << io.log.lines()[0];
    }
    EXPECT_TRUE(std::filesystem::exists("DUMP.DAT"));
    EXPECT_EQ(std::filesystem::file_size("DUMP.DAT"), 0u);

    // A loop without stations adds nothing but still stores the currents.
    SmallModel m = base;
    m.loops.LNGS(2) = 1;  // loop 1 ends before it begins
    Io io;
    SideFiles files;
    fwd_tem(m, 1, files, io);
    for (int j = 1; j <= 4; ++j) {
        EXPECT_EQ(m.response.BX(j), 0.25);
        EXPECT_EQ(m.response.BZ(j), 1.0);
    }
    const double K = m.settings.RL_FACT / 1000.0;
    for (int c = 1; c <= m.settings.LDH_SIZE; ++c) EXPECT_EQ(m.fields.DHY(c), m.fields.B0Y(c) * K);
}

TEST_F(FwdTem, LayerCountOutsideTheColumnArraysIsAFatalStop) {
    struct Case {
        int NUNITS, LIX, NC, reported;
    };
    for (const Case& c : {Case{3, 7, -1, 0}, Case{3, 9, 351, 351}, Case{3, 9, 0, 0}, Case{0, 1, 3, 0}}) {
        SmallModel m(6, 5);
        prepare_resistive(m);
        m.settings.ILINEAR = 1;
        m.settings.NUNITS = c.NUNITS;
        m.grid.NC(c.LIX) = c.NC;
        m.grid.NC(20) = 400;  // later in the scan: the first bad column is reported
        Io io;
        SideFiles files;
        try {
            fwd_tem(m, 1, files, io, 4);
            FAIL() << "no fatal stop";
        } catch (const common::FatalStop& stop) {
            EXPECT_EQ(stop.status(), 1);
        }
        EXPECT_EQ(io.console.lines(),
                  std::vector<std::string>{common::fio::freeLine(
                      ">>>>> ERROR in Fwd_TEM at NUMLYRL-a: invalid NUMLYRL =", c.reported)});
        EXPECT_TRUE(io.log.lines().empty());
        EXPECT_EQ(m.settings.IGRAV, 4);
        EXPECT_EQ(m.response.BX(1), 0.25);
    }
}

// The driver runs the standard pass whenever a scanned cell carries a property: a cell of a
// unit, a heterogeneous cell or the base of a column (the column's own with a per-column
// basement, else the last unit's). Columns outside the scan and the basement unit's own
// cells (the base takes its property from elsewhere) do not count.
TEST(ScannedCellsCarryProperty, AnyNonZeroPropertyTheStandardPassReads) {
    struct Case {
        const char* what;
        std::function<void(SmallModel&)> change;
        bool carries;
    };
    const Case cases[] = {
        {"every property 0", [](SmallModel&) {}, false},
        {"unit of a cell", [](SmallModel& m) { m.units.DENS(2) = 900.0; }, true},
        {"negative unit property", [](SmallModel& m) { m.units.DENS(1) = -0.5; }, true},
        {"heterogeneous cell",
         [](SmallModel& m) {
             m.het.PHET(1) = 1e-3;
             m.grid.INDD(5, 1) = -1;
         },
         true},
        {"heterogeneous cell of property 0 in a unit of property 900",
         [](SmallModel& m) {
             m.units.DENS(1) = 900.0;
             for (int L = 1; L <= m.settings.NLP; ++L) m.grid.INDD(L, 1) = -1;
         },
         false},
        {"last unit as the base", [](SmallModel& m) { m.units.DENS(3) = 5.0; }, true},
        {"last unit, per-column basement",
         [](SmallModel& m) {
             m.settings.ISTYLE = 3;
             m.units.DENS(3) = 5.0;
         },
         false},
        {"a column's own base",
         [](SmallModel& m) {
             m.settings.ISTYLE = -3;
             m.grid.DENB(7) = 5.0;
         },
         true},
        {"a column outside the scan",
         [](SmallModel& m) {
             m.settings.NPACT = 10;  // columns 11 and 12 keep their unit 2 cells
             m.units.DENS(2) = 900.0;
             for (int L = 1; L <= 10; ++L) m.grid.INDD(L, 2) = 1;
         },
         false},
    };
    for (const Case& c : cases) {
        SmallModel m(4, 3);
        prepare_resistive(m);
        for (int u = 1; u <= 3; ++u) m.units.DENS(u) = 0.0;
        for (int L = 1; L <= m.settings.NLP; ++L) m.grid.DENB(L) = 0.0;
        c.change(m);
        EXPECT_EQ(scanned_cells_carry_property(m.grid, m.units, m.het, m.settings), c.carries) << c.what;
    }
}

}  // namespace
}  // namespace kalvor::forward
