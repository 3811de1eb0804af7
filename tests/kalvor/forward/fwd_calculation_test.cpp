// Forward calculation over a column window: thread-count independence, window enumeration,
// the far-field distance, scaling by data type, IGRAV restored, the fatal layer-count error
// and the DUMP.DAT side file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/io_context.hpp"
#include "kalvor/forward/column_builder.hpp"
#include "kalvor/forward/column_field.hpp"
#include "kalvor/forward/fwd_calculation.hpp"
#include "model_fixture.hpp"
#include "scoped_folder.hpp"

namespace kalvor::forward {
namespace {

using kalvor::forward::testing::ScopedFolder;
using kalvor::forward::testing::SmallModel;

// console and log are declared before ctx, so they exist when ctx is built with references to
// them; tests then compare the lines the calculation wrote to each.
struct Io {
    common::StringSink console, log;
    common::IoContext ctx{console, log};
};

// threads defaults to 1, which makes the serial run the reference the threaded runs are compared
// against.
void run(SmallModel& m, int loop, int scalingFlag, Io& io, int threads = 1) {
    FWDCALCULATION(m.grid, m.units, m.het, m.fields, m.stations, m.loops, m.settings, m.response, loop, scalingFlag,
                   io.ctx, threads);
}

// The field of column LIX at station st, built and summed directly.
std::vector<double> column_at(SmallModel& m, int LIX, int st, int farFlag) {
    common::NullSink log;
    COLUMN_ARRAYS col{};
    double base;
    m.settings.NLYR = m.settings.NUNITS;
    // build_column fills col and base and returns the layer count N that PMAG0 needs.
    const int N = build_column(LIX, m.grid, m.units, m.het, m.fields, m.settings, col, base, log);
    double out[6];
    PMAG0(m.settings.DL, m.stations.XG(st), m.stations.YG(st), m.stations.ZG(st), m.grid.XP(LIX), m.grid.YP(LIX),
          m.settings.DX, m.settings.DY, N, col, base, out, farFlag, 0, 0.001, 0, m.settings.TOLZ, log);
    // Only the first three of the six outputs (x, y, z) are compared by the tests.
    return {out[0], out[1], out[2]};
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every test runs in a fresh folder of its own: the calculation touches DUMP.DAT in the working
// folder, and the side-file test must see it as the calculation leaves it.
class FwdCalculation : public ::testing::Test {
    ScopedFolder here_;
};

TEST_F(FwdCalculation, ResultIsBitIdenticalForAnyThreadCount) {
    std::vector<std::vector<double>> results;
    for (int threads : {1, 2, 5}) {
        // Each thread count gets a fresh model, because run adds into response and a reused model
        // would carry the previous sum.
        SmallModel m(17, 13);
        m.window(2, 16, 3, 12);
        Io io;
        run(m, 2, 1, io, threads);
        results.push_back({m.response.BX(2), m.response.BY(2), m.response.BZ(2)});
    }
    // Index 0 is the one-thread run; every other run must match it bit for bit.
    for (std::size_t t = 1; t < results.size(); ++t)
        for (int c = 0; c < 3; ++c) EXPECT_TRUE(same_bits(results[t][c], results[0][c])) << "run " << t;
}

TEST_F(FwdCalculation, WindowIsTheSumOfItsColumnsInRowOrder) {
    // Every one-column window adds exactly that column; the window adds them row by row.
    SmallModel m;
    m.settings.IGRAV = 0;  // scale 1
    double Sx = 0.0, Sy = 0.0, Sz = 0.0;
    for (int iy = 2; iy <= 4; ++iy) {
        for (int ix = 3; ix <= 7; ++ix) {
            // A fresh model per column gives 5 x 3 = 15 single-column runs with untouched
            // settings.
            SmallModel one;
            one.settings.IGRAV = 0;
            one.window(ix, ix, iy, iy);
            // Zeroing leaves only this column's contribution in the response.
            one.response.BX(2) = one.response.BY(2) = one.response.BZ(2) = 0.0;
            Io io;
            run(one, 2, 0, io);
            // Row-major index; with NLX = 10, ix = 3 and iy = 2 give column 13.
            const int LIX = ix + one.settings.NLX * (iy - 1);
            // This is the squared horizontal distance in DL units, compared with the same 50.41
            // threshold to choose the kernel the calculation should have used.
            const double d2 = std::pow((one.stations.XG(2) - one.grid.XP(LIX)) / one.settings.DL, 2) +
                              std::pow((one.stations.YG(2) - one.grid.YP(LIX)) / one.settings.DL, 2);
            const auto direct = column_at(one, LIX, 2, d2 > 50.41 ? 1 : 0);
            EXPECT_TRUE(same_bits(one.response.BX(2), direct[0]));
            EXPECT_TRUE(same_bits(one.response.BZ(2), direct[2]));
            // Summing in row order, then column order, reproduces the order the window must use
            // for bit-equal totals.
            Sx += one.response.BX(2);
            Sy += one.response.BY(2);
            Sz += one.response.BZ(2);
        }
    }
    m.window(3, 7, 2, 4);
    m.response.BX(2) = m.response.BY(2) = m.response.BZ(2) = 0.0;
    Io io;
    // Three threads must still reproduce the serial row-order sum exactly.
    run(m, 2, 0, io, 3);
    EXPECT_TRUE(same_bits(m.response.BX(2), Sx));
    EXPECT_TRUE(same_bits(m.response.BY(2), Sy));
    EXPECT_TRUE(same_bits(m.response.BZ(2), Sz));
    EXPECT_EQ(m.settings.NDBT, m.settings.ND);
    EXPECT_EQ(m.settings.NLYR, m.settings.NUNITS);

    // An empty window adds nothing.
    SmallModel none;
    // LIX_ROWEND one below LIX_FIRST makes the window empty, so the initial responses 0.25, -0.5
    // and 1.0 must survive.
    none.settings.LIX_ROWEND = none.settings.LIX_FIRST - 1;
    run(none, 1, 1, io);
    EXPECT_EQ(none.response.BX(1), 0.25);
    EXPECT_EQ(none.response.BY(1), -0.5);
    EXPECT_EQ(none.response.BZ(1), 1.0);
}

TEST_F(FwdCalculation, FarKernelsBeyondSquaredDistance5041) {
    for (int beyond : {0, 1}) {
        SmallModel m;
        m.settings.IGRAV = 0;
        // With DL = 1, squared distance in DL units equals squared metres, so 7.1 m lands exactly
        // on the threshold.
        m.settings.DL = 1.0;  // distances in metres
        m.window(1, 1, 1, 1);
        m.grid.XP(1) = 0.0;
        m.grid.YP(1) = 0.0;
        m.stations.XG(2) = beyond ? std::nextafter(7.1, 8.0) : 7.1;  // 7.1 * 7.1 == 50.41 exactly
        m.stations.YG(2) = 0.0;
        m.stations.ZG(2) = 90.0;
        m.response.BX(2) = m.response.BY(2) = m.response.BZ(2) = 0.0;
        Io io;
        run(m, 2, 0, io);
        const auto nearF = column_at(m, 1, 2, 0);
        const auto farF = column_at(m, 1, 2, 1);
        // At exactly 50.41 the near kernel is expected; one ulp further out, the far kernel is
        // expected.
        const auto& want = beyond ? farF : nearF;
        EXPECT_TRUE(same_bits(m.response.BX(2), want[0])) << "beyond " << beyond;
        EXPECT_TRUE(same_bits(m.response.BZ(2), want[2])) << "beyond " << beyond;
        // The two kernels must differ, or the test could not tell which one the calculation chose.
        EXPECT_NE(nearF[2], farF[2]);
    }
}

TEST_F(FwdCalculation, ScaleFollowsTheDataTypeAndIgravIsRestored) {
    SmallModel plain;
    // IGRAV 1 with scaling flag 0 and a zeroed response gives the unscaled sums Sx and Sz used as
    // references.
    plain.settings.IGRAV = 1;  // scale 1.0
    plain.response.BX(1) = plain.response.BY(1) = plain.response.BZ(1) = 0.0;
    Io io;
    run(plain, 1, 0, io);
    const double Sx = plain.response.BX(1), Sz = plain.response.BZ(1);
    EXPECT_EQ(plain.settings.IGRAV, 1);

    struct Case {
        int IGRAV, scaling;
        double factor;
    };
    const double FG = 2.5;
    // IGRAV 4 and -2 scale by FG, while the other values shown scale by 1; scaling flag 1 also
    // divides by pi, so IGRAV 4 with flag 1 gives 2.5 / pi, about 0.796.
    for (const Case& c : {Case{4, 1, FG / 3.141592653589793}, Case{4, 0, FG}, Case{-2, 0, FG},
                          Case{-2, 1, FG / 3.141592653589793}, Case{2, 0, 1.0}, Case{-6, 0, 1.0}, Case{0, 1, 1.0 / 3.141592653589793}}) {
        SmallModel m;
        m.settings.IGRAV = c.IGRAV;
        m.settings.FG = FG;
        run(m, 1, c.scaling, io, 2);
        EXPECT_EQ(m.settings.IGRAV, c.IGRAV);
        // The response is not zeroed here, so the initial 0.25 and 1.0 are added after scaling.
        EXPECT_TRUE(same_bits(m.response.BX(1), Sx * c.factor + 0.25)) << c.IGRAV << " " << c.scaling;
        EXPECT_TRUE(same_bits(m.response.BZ(1), Sz * c.factor + 1.0)) << c.IGRAV << " " << c.scaling;
    }
}

TEST_F(FwdCalculation, InvalidLayerCountIsAFatalStopAndIgravIsRestored) {
    SmallModel m;
    m.window(2, 5, 2, 3);
    // The window covers columns 12 to 15 and 22 to 25, so both bad columns are inside it.
    m.grid.NC(24) = 400;  // in the window
    m.grid.NC(14) = -1;   // in the window, earlier: reported first
    Io io;
    const double bx = m.response.BX(2);
    try {
        run(m, 2, 1, io, 4);
        FAIL() << "no fatal stop";
    } catch (const common::FatalStop& stop) {
        EXPECT_EQ(stop.status(), 1);
    }
    // Even with four threads only column 14 is reported, and its count appears as 0 rather than
    // the stored -1.
    const std::vector<std::string> lines = {
        "  ", " >>>>> ERROR in FWDCALCULATION: invalid NUMLYRL =           0   LIX=          14"};
    EXPECT_EQ(io.console.lines(), lines);
    EXPECT_EQ(io.log.lines(), lines);
    // IGRAV is back to 4 and the response is unchanged even though the run stopped fatally.
    EXPECT_EQ(m.settings.IGRAV, 4);
    EXPECT_EQ(m.response.BX(2), bx);
}

TEST_F(FwdCalculation, DumpFileIsCreatedEmptyOrKept) {
    SmallModel m;
    Io io;
    // Each test starts in a fresh folder, so no DUMP.DAT exists before the first run.
    ASSERT_FALSE(std::filesystem::exists("DUMP.DAT"));
    run(m, 1, 1, io);
    ASSERT_TRUE(std::filesystem::exists("DUMP.DAT"));
    EXPECT_EQ(std::filesystem::file_size("DUMP.DAT"), 0u);
    {
        // The scope closes the stream before the next run reads the folder.
        std::ofstream f("DUMP.DAT", std::ios::binary);
        f << "kept\r\ncontent\n";
    }
    run(m, 2, 1, io);
    // Binary mode keeps the \r\n, so the comparison shows the second run left every byte of the
    // file as written.
    std::ifstream f("DUMP.DAT", std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    EXPECT_EQ(ss.str(), "kept\r\ncontent\n");
}

}  // namespace
}  // namespace kalvor::forward
