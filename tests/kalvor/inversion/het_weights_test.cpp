#include "kalvor/inversion/het_weights.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "common/fortran_io/free_form.hpp"
#include "het_model.hpp"
#include "kalvor/inversion/parameter_walk.hpp"

namespace {

using namespace kalvor;
using namespace kalvor::inversion;
using common::fio::freeLine;
using common::fio::UnformattedFile;
using fixture::Cell;
using fixture::HetModel;

const double HALF_PI_F = double(1.5707963705062866f);

bool has_line(const common::StringSink& s, const std::string& line) {
    const auto lines = s.lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string temp_path(const std::string& leaf) {
    return ::testing::TempDir() + "kalvor_inv_" + std::to_string(::getpid()) + "_" + leaf;
}

// FIXED_CELL.LK with the given (column, cell) records, open for reading and writing.
struct FixedCellFile {
    std::string path;
    UnformattedFile file;
    explicit FixedCellFile(const std::vector<std::array<int, 2>>& recs, const std::string& leaf = "FIXED_CELL.LK")
        : path(temp_path(leaf)), file(*UnformattedFile::open(path, UnformattedFile::Mode::Replace)) {
        for (const auto& r : recs) file.writeInts(std::array<int32_t, 2>{r[0], r[1]});
    }
    ~FixedCellFile() {
        file.close();
        ::unlink(path.c_str());
    }
};

// The fixed cells of the model, in column order and top down, as the loader lists them.
std::vector<std::array<int, 2>> fixed_cells(const HetModel& m) {
    std::vector<std::array<int, 2>> out;
    for (int L = 1; L <= m.cs.NLP; ++L) {
        const auto& k = m.kinds[size_t(L)];
        for (size_t i = 0; i < k.size(); ++i)
            if (k[i] == Cell::Fixed) out.push_back({L, int(i) + 1});
    }
    return out;
}

void run(HetModel& m, const std::vector<std::array<int, 2>>& recs, int count = -1) {
    FixedCellFile f(recs);
    SET_HET_WTS(m.tables.ICELL_LIX, m.grid.XP, m.grid.YP, count < 0 ? int(recs.size()) : count, f.file, m.grid,
                m.units, m.het, m.cs, m.sm, m.ctx);
}

// A row of five columns of DL = 20 m. Column 1: a 6.25 m homogeneous cell, then 39 free
// cells of 12.5 m (centre of cell K >= 2 at -12.5 (K - 1)); cell 17 (centre -200) fixed.
struct DeepModel : HetModel {
    DeepModel() : HetModel(5, 1, 10.0 * std::sqrt(2.0), 10.0 * std::sqrt(2.0)) { cs.DL = 20.0; }
    void deepColumn(int L, double top, int fixedK) {
        std::vector<double> dz(40, 12.5);
        dz[0] = 6.25;
        std::vector<Cell> k(40, Cell::Free);
        k[0] = Cell::Homog;
        if (fixedK > 0) k[size_t(fixedK) - 1] = Cell::Fixed;
        column(L, top, dz, k);
    }
    // A column whose first cell (12.5 m) is fixed, centred at z: a shallow fixed cell
    // whose own radius (6.25 m) reaches no other column.
    void shallowFixedAt(int L, double z) {
        std::vector<double> dz(10, 12.5);
        std::vector<Cell> k(10, Cell::Free);
        k[0] = Cell::Fixed;
        column(L, z + 6.25, dz, k);
    }
    double w(int L, int K) const { return sm.WEIGHT(param(L, K)); }
};

double eighth_root(double x) { return std::sqrt(std::sqrt(std::sqrt(x))); }

TEST(FixedCellWeights, DepthRadiusWithNoOtherFixedCell) {
    DeepModel m;
    m.deepColumn(1, 0.0, 17);
    for (int L = 2; L <= 5; ++L) m.deepColumn(L, 0.0, 0);
    m.finish();
    run(m, fixed_cells(m));
    EXPECT_TRUE(has_line(m.log, freeLine("Default minimum ROI adopted in SET_HET_WTS:  ROI=", 50.0, " (m)")));
    EXPECT_EQ(m.w(1, 16), eighth_root(12.5 / 200.0));
    EXPECT_NEAR(m.w(1, 16), 1 / std::sqrt(2.0), 1e-15);
    EXPECT_EQ(m.w(1, 9), eighth_root(100.0 / 200.0));
    EXPECT_NEAR(m.w(1, 9), 0.917004043204671, 1e-14);
    EXPECT_EQ(m.w(1, 33), 1.0);  // 200 m: the radius itself
    EXPECT_EQ(m.w(1, 40), 1.0);
}

TEST(FixedCellWeights, AnotherFixedCellTwoColumnsAwayShrinksTheRadius) {
    const double h2 = 800.0;  // squared plan distance of two columns (28.28 m)
    struct Case {
        double A;   // distance of the other fixed cell
        double U;   // expected radius
        int inK;    // a parameter of column 1 just inside U
        int outK;   // one at U or beyond (inside the unshrunk 200 m)
    } cases[] = {{80.0, 80.0, 11, 10}, {30.0, 50.0, 14, 13}};
    for (const auto& c : cases) {
        DeepModel m;
        m.deepColumn(1, 0.0, 17);
        m.deepColumn(2, 0.0, 0);
        m.shallowFixedAt(3, -200.0 - std::sqrt(c.A * c.A - h2));
        m.deepColumn(4, 0.0, 0);
        m.deepColumn(5, 0.0, 0);
        m.finish();
        run(m, fixed_cells(m));
        const double din = std::fabs(m.centre(1, c.inK) - m.centre(1, 17));
        EXPECT_NEAR(m.w(1, c.inK), eighth_root(din / c.U), 1e-12) << c.A;
        EXPECT_EQ(m.w(1, c.outK), 1.0) << c.A;
        EXPECT_EQ(m.w(1, 25), 1.0) << c.A;  // 100 m below
    }
}

TEST(FixedCellWeights, FixedCellsInTheSameOrAnAdjacentColumnDoNotShrinkTheRadius) {
    DeepModel m;
    m.deepColumn(1, 0.0, 17);
    m.kinds[1][18] = Cell::Fixed;      // cell 19 of column 1, 25 m below (depth 225 m)
    m.shallowFixedAt(2, -210.0);      // 17.3 m away in the next column
    for (int L = 3; L <= 5; ++L) m.deepColumn(L, 0.0, 0);
    m.finish();
    run(m, fixed_cells(m));
    // Cell 9 lies 100 m above the first fixed cell and 125 m above the second: both
    // radii are their depths, and the default mode multiplies the factors in file order.
    EXPECT_EQ(m.w(1, 9), 1.0 * eighth_root(100.0 / 200.0) * eighth_root(125.0 / 225.0));
}

TEST(FixedCellWeights, ShallowFixedCellHasARadiusOfOneMetre) {
    HetModel m(1, 1, 10.0, 10.0);
    m.column(1, 0.0, {0.8, 0.4, 5.0}, {Cell::Fixed, Cell::Free, Cell::Free});
    m.finish();
    run(m, fixed_cells(m));
    const double d = std::fabs(m.centre(1, 2) - m.centre(1, 1));  // 0.6 m
    EXPECT_EQ(m.sm.WEIGHT(m.param(1, 2)), eighth_root(d / 1.0));
    EXPECT_EQ(m.sm.WEIGHT(m.param(1, 3)), 1.0);
}

TEST(FixedCellWeights, UserModeTakesTheSineTaperByMinimum) {
    HetModel m(1, 1, 10.0, 10.0);
    m.cs.USER_ROI = 75.0;
    // Fixed cell 2 centred 12.5 m deep: D = max(12.5, 75) = 75; cell 3 centred 18.75 m
    // below it (U/4).
    m.column(1, 0.0, {6.25, 12.5, 25.0, 100.0}, {Cell::Free, Cell::Fixed, Cell::Free, Cell::Free});
    m.finish();
    m.sm.WEIGHT(m.param(1, 1)) = 0.25;  // lower than its taper: kept
    run(m, fixed_cells(m));
    const double s = std::sin(HALF_PI_F * 0.5);
    EXPECT_EQ(m.sm.WEIGHT(m.param(1, 3)), s * s);
    EXPECT_NEAR(m.sm.WEIGHT(m.param(1, 3)), 0.50000002, 1e-8);
    EXPECT_EQ(m.sm.WEIGHT(m.param(1, 1)), 0.25);
    EXPECT_EQ(m.sm.WEIGHT(m.param(1, 4)), 1.0);  // 81.25 m
    EXPECT_TRUE(has_line(m.log, freeLine("User specified minimum ROI adopted in SET_HET_WTS:  ROI=", 75.0, " (m)")));
}

TEST(FixedCellWeights, NoWeightsBelowAUserRadiusOfOne) {
    for (double roi : {0.0, 0.5}) {
        DeepModel m;
        m.cs.USER_ROI = roi;
        m.deepColumn(1, 0.0, 17);
        for (int L = 2; L <= 5; ++L) m.deepColumn(L, 0.0, 0);
        m.finish();
        run(m, {}, 3);  // the file is not read: three records announced, none there, no stop
        EXPECT_EQ(m.log.lines(), (std::vector<std::string>{
                                     freeLine("SET_HET_WTS:  ROI =", roi, " (m)"),
                                     freeLine("No proximity weights applied around fixed cells if USER_ROI < 1")}));
        for (int k = 1; k <= m.cs.NPAR; ++k) EXPECT_EQ(m.sm.WEIGHT(k), 1.0);
    }
}

TEST(FixedCellWeights, ShortFileStops) {
    DeepModel m;
    m.deepColumn(1, 0.0, 17);
    for (int L = 2; L <= 5; ++L) m.deepColumn(L, 0.0, 0);
    m.finish();
    EXPECT_THROW(run(m, fixed_cells(m), 2), common::FatalStop);
    EXPECT_EQ(m.console.lines(), (std::vector<std::string>{
                                     freeLine(" "), freeLine("**** Problem in subroutine SET_HET_WTS:"),
                                     freeLine("**** End of file encountered in FIXED_CELL.LK (Unit 7)"),
                                     freeLine("**** STOP called")}));
    const auto log = m.log.lines();
    EXPECT_EQ(std::vector<std::string>(log.end() - 4, log.end()),
              (std::vector<std::string>{freeLine(" "), freeLine("**** Problem in subroutine SET_HET_WTS:"),
                                        freeLine("**** End of file encountered in FIXED_CELL.LK"),
                                        freeLine("**** STOP called")}));
}

TEST(FixedCellWeights, FileIsReadFromItsStartOnEveryCall) {
    DeepModel m;
    m.deepColumn(1, 0.0, 17);
    for (int L = 2; L <= 5; ++L) m.deepColumn(L, 0.0, 0);
    m.finish();
    FixedCellFile f(fixed_cells(m));
    for (int call = 0; call < 2; ++call)
        SET_HET_WTS(m.tables.ICELL_LIX, m.grid.XP, m.grid.YP, 1, f.file, m.grid, m.units, m.het, m.cs, m.sm, m.ctx);
    EXPECT_EQ(m.w(1, 9), eighth_root(0.5) * eighth_root(0.5));
}

// The weighting as defined, with the separation searched over every fixed cell for every
// window column.
std::vector<double> literal_weights(const HetModel& m, const std::vector<std::array<int, 2>>& fc) {
    std::vector<double> W(size_t(m.cs.NPAR) + 1, 1.0);
    const bool user = m.cs.USER_ROI >= 1.0;
    const double Rmin = user ? m.cs.USER_ROI : 2.5 * m.cs.DL;
    const auto& XP = m.grid.XP;
    const auto& YP = m.grid.YP;
    for (const auto& f : fc) {
        const int L0 = f[0];
        const double z0 = m.centre(L0, f[1]);
        const double D = std::max(m.grid.ZL(L0, 1) - z0, user ? Rmin : 1.0);
        double A = 1e10;
        for_each_window_column(clamped_window(L0, D, WINDOW_PAD_SINGLE, m.cs), m.cs.NLX, [&](int L) {
            for (const auto& g : fc) {
                if (g[0] != L || L == L0) continue;
                const double dx = XP(L) - XP(L0), dy = YP(L) - YP(L0), dz = m.centre(L, g[1]) - z0;
                const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
                if (grid_separation(L, L0, m.cs.NLX) > 1) A = std::min(A, d);
            }
        });
        const double U = std::min(D, std::max(A, Rmin));
        for_each_window_column(clamped_window(L0, U, WINDOW_PAD_SINGLE, m.cs), m.cs.NLX, [&](int L) {
            for (int K = 1; K <= int(m.kinds[size_t(L)].size()); ++K) {
                const int k = m.param(L, K);
                if (k == 0) continue;
                const double dx = XP(L) - XP(L0), dy = YP(L) - YP(L0), dz = m.centre(L, K) - z0;
                const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
                if (!(d < U)) continue;
                if (!user) {
                    W[size_t(k)] *= eighth_root(d / U);
                } else {
                    const double s = std::sin(HALF_PI_F * std::sqrt(d / U));
                    W[size_t(k)] = std::min(W[size_t(k)], s * s);
                }
            }
        });
    }
    return W;
}

// A 9 x 7 grid of columns with random tops, one cell in twenty fixed and one homogeneous.
void random_model(HetModel& m) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> top(-20.0, 20.0);
    for (int L = 1; L <= m.cs.NLP; ++L) {
        std::vector<double> dz(25, 8.0);
        std::vector<Cell> k(25, Cell::Free);
        for (auto& c : k) {
            const unsigned r = rng() % 20;
            c = r == 0 ? Cell::Fixed : r == 1 ? Cell::Homog : Cell::Free;
        }
        m.column(L, top(rng), dz, k);
    }
    m.finish();
}

TEST(FixedCellWeights, BucketedSearchEqualsTheLiteralScanAndUserModeIgnoresOrder) {
    int lowered = 0;
    for (double roi : {-1.0, 30.0}) {
        HetModel a(9, 7, 12.0, 10.0);
        random_model(a);
        a.cs.USER_ROI = roi;
        const auto fc = fixed_cells(a);
        ASSERT_GT(fc.size(), 40u);
        const auto want = literal_weights(a, fc);
        run(a, fc);
        for (int k = 1; k <= a.cs.NPAR; ++k) {
            ASSERT_EQ(a.sm.WEIGHT(k), want[size_t(k)]) << roi << " k=" << k;
            lowered += want[size_t(k)] < 1.0;
        }
    }
    EXPECT_GT(lowered, 100);
    // User mode combines by minimum: any order of the fixed cells gives the same weights.
    HetModel a(9, 7, 12.0, 10.0), b(9, 7, 12.0, 10.0);
    random_model(a);
    random_model(b);
    a.cs.USER_ROI = b.cs.USER_ROI = 30.0;
    const auto fc = fixed_cells(a);
    auto shuffled = fc;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(9));
    run(a, fc);
    run(b, shuffled);
    for (int k = 1; k <= a.cs.NPAR; ++k) EXPECT_EQ(a.sm.WEIGHT(k), b.sm.WEIGHT(k));
}

}  // namespace
