// Active cells of heterogeneous inversion: the worked weights, columns out of reach,
// the cells a column offers, the numbering and entry counts against the literal scan
// over every station on random models, and the fixed-cell file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/fortran_io/fio.hpp"
#include "kalvor/model_file/assign_xpyp.hpp"
#include "kalvor/model_file/catchment.hpp"
#include "kalvor/inversion/het_weights.hpp"
#include "kalvor/inversion/parameter_walk.hpp"
#include "kalvor/model_file/load_icell_lix.hpp"
#include "kalvor/state/encodings.hpp"

namespace kalvor::model_file {
namespace {

// Each process gets its own file under the test temp directory, and the file is deleted when the
// fixture ends; bytes() reads it back raw.
struct TempFile {
    std::string path = ::testing::TempDir() + "kalvor_" + std::to_string(::getpid()) + "_lix_FIXED_CELL.LK";
    ~TempFile() { std::remove(path.c_str()); }
    std::string bytes() const {
        std::ifstream f(path, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
};

// A grid of NLX x NLY columns of DX x DY with NLYR interfaces each, cells of unit 1.
struct Model {
    CONTROL_SETTINGS s;
    COLUMN_GRID grid;
    HET_UNITS het;
    UNIT_TABLE units;
    DATA_POINTS data;
    SENS_MATRIX sens;
    // LHET has room for 99 entries. NFIXC starts at -1 so the tests can see that the routine sets
    // it.
    common::Array1<int> ICELL_LIX, LHET = common::Array1<int>(99);
    int NHETU = 0, NFIXC = -1;
    common::StringSink console, log;
    common::IoContext ctx{console, log};
    TempFile tmp;
    // Held in an optional so that a test can reopen it on a device whose writes fail.
    std::optional<common::fio::UnformattedFile> file;

    Model(int NLX, int NLY, double DX, double DY, double DISTMAX, int NLYR = 6) {
        s.IGRAV = 4;
        // Three channels: each parameter adds NCH entries to IA for every station within reach.
        s.NCH = 3;
        s.NLX = NLX;
        s.NLY = NLY;
        s.NLP = s.NPACT = NLX * NLY;
        s.DX = DX;
        s.DY = DY;
        s.DL = std::sqrt(DX * DX + DY * DY);
        s.DISTMAX = DISTMAX;
        s.DISTMAX2 = DISTMAX * DISTMAX;
        grid.XP.resize(s.NLP + 1);
        grid.YP.resize(s.NLP + 1);
        // Column L sits at x = DX/2 + DX * ((L - 1) mod NLX), with rows running northward DY apart
        // and centred on NLY * DY / 2.
        ASSIGN_XPYP(NLY * DY / 2, DX / 2, NLX, NLY, DX, DY, grid.XP, grid.YP);
        grid.NC.resize(s.NLP, NLYR);
        // INDD starts at 1 everywhere. A non-negative entry is not a heterogeneous cell, so only
        // the cells set by cell() take part.
        grid.INDD.resize(s.NLP, 10, 1);
        grid.ZL.resize(s.NLP + 1, 10);
        for (int L = 1; L <= s.NLP; ++L)
            for (int k = 1; k <= 10; ++k) grid.ZL(L, k) = 400 - 10.0 * (k - 1);
        // One slot past the last column holds the end marker NPAR + 1.
        ICELL_LIX.resize(s.NLP + 1, 0);
        // The catchment tables must exist before the run, because the reach test relies on MAXI
        // and MAXJ near the radius.
        build_derivative_catchment(s, sens, ctx);
        file = common::fio::UnformattedFile::open(tmp.path, common::fio::UnformattedFile::Mode::Replace);
    }
    // Heterogeneous cell h with the given PFLAG in cell K of column L.
    void cell(int L, int K, int h, double pflag) {
        // PFLAG and PHET grow with 1.0 filling any skipped numbers. INDD = -h then points cell K
        // of column L at heterogeneous cell h.
        if (het.PFLAG.size() < h) {
            het.PFLAG.vec().resize(std::size_t(h), 1.0);
            het.PHET.vec().resize(std::size_t(h), 1.0);
        }
        het.PFLAG(h) = pflag;
        grid.INDD(L, K) = -h;
    }
    void stations(const std::vector<int>& columns) {
        s.NSTAT = int(columns.size());
        // ND and IA are sized from the station count; IA(j + 1) collects the entries of station j.
        s.ND = s.NSTAT * s.NCH;
        data.LIX_STAT.resize(s.NSTAT + 1);
        for (int j = 1; j <= s.NSTAT; ++j) data.LIX_STAT(j) = columns[std::size_t(j - 1)];
        sens.IA.resize(s.NSTAT + 1);
    }
    void run(double RUNCODE = 1.0) {
        // WEIGHT is zero-filled, so a value of 1.0 beyond NPAR, as in WEIGHT(3) of the first test,
        // must come from the routine.
        sens.WEIGHT.resize(std::max<std::ptrdiff_t>(het.PFLAG.size(), 1), 0.0);
        LOAD_ICELL_LIX(ICELL_LIX, LHET, NHETU, NFIXC, RUNCODE, *file, s, grid, het, units, data, sens, ctx);
    }
};

TEST(LoadIcellLix, WorkedWeightsAndTheStatisticalRuns) {
    for (double RUNCODE : {1.0, 99.0, 90.0, 190.0, 191.0}) {
        Model m(1, 1, 100, 100, 1.0);
        m.units.IDD(7) = 1;
        // The fraction of PFLAG carries the flag digit. 7.05 and 7.0 are digit 0 of unit 7 and
        // become parameters 1 and 2; 7.1 is digit 1 and becomes the one fixed cell.
        m.cell(1, 1, 1, 7.05);
        m.cell(1, 2, 2, 7.0);
        m.cell(1, 3, 3, 7.1);  // held just below 7.1: still flag digit 1
        // LHET(1) = -7 lists unit 7, which is what enables its own weights.
        m.LHET(1) = -7;
        m.NHETU = 1;
        m.stations({1});
        m.run(RUNCODE);
        // A RUNCODE from 90 to 190 inclusive keeps weight 1.0; the loop tests both ends and 191,
        // just past them.
        const bool own = RUNCODE < 90 || RUNCODE > 190;
        EXPECT_EQ(m.s.NPAR, 2);
        // 7.05 gives 1 - 10 * (0.05 + 0.000004) = 0.49996, and 7.0 gives 0.99996.
        EXPECT_NEAR(m.sens.WEIGHT(1), own ? 0.49996 : 1.0, 1e-12) << RUNCODE;
        EXPECT_NEAR(m.sens.WEIGHT(2), own ? 0.99996 : 1.0, 1e-12) << RUNCODE;
        EXPECT_EQ(m.sens.WEIGHT(3), 1.0);
        EXPECT_EQ(m.NFIXC, 1);
        EXPECT_EQ(m.ICELL_LIX(1), 1);
        // NPAR + 1 closes the range of the only column.
        EXPECT_EQ(m.ICELL_LIX(2), 3);
        EXPECT_EQ(m.sens.IA(1), 0);
        EXPECT_EQ(m.sens.IA(2), 6);  // two parameters, three channels
        // The last log line reports the first entry together with the value it should hold.
        EXPECT_EQ(m.log.lines().back(), common::fio::freeLine("ICELL_LIX(1)=", int32_t(1), " : should be 1"));
    }
}

TEST(LoadIcellLix, NothingWithinReachAndTheCellsAColumnOffers) {
    // The only stations sit on column 5, so with a reach of one diagonal (about 141) columns 1 to
    // 3, at 200 or more, are out of reach. Column 4 holds no cells, so NPAR is zero.
    Model m(5, 1, 100, 100, 1.0);
    m.units.IDD(7) = 1;
    m.grid.NC(1) = -5;  // a marked column: cells 1 to 3 only
    m.cell(1, 1, 1, 7.0);
    m.cell(1, 3, 2, 7.1);
    m.cell(1, 4, 3, 7.1);
    m.grid.NC(2) = 6;  // cells 1 to 5
    m.cell(2, 5, 4, 7.1);
    m.cell(2, 6, 5, 7.1);
    m.cell(3, 1, 6, 7.25);  // flag digit 2: neither parameter nor fixed
    m.stations({5, 5});
    m.run();
    EXPECT_EQ(m.s.NPAR, 0);
    // Every entry, end marker included, equals NPAR + 1 = 1, which leaves each column an empty
    // range.
    for (int L = 1; L <= 6; ++L) EXPECT_EQ(m.ICELL_LIX(L), 1);
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(m.sens.IA(j), 0);
    // Fixed cells are listed even out of reach: cell 3 of column 1 and cell 5 of column 2. Cells 4
    // and 6 lie beyond what their columns offer, and the digit-2 cell of column 3 is neither
    // parameter nor fixed.
    EXPECT_EQ(m.NFIXC, 2);
    // Flushed so that the bytes are on disk before they are read back.
    m.file->flush();
    const std::string want = std::string("\x08\0\0\0\x01\0\0\0\x03\0\0\0\x08\0\0\0", 16) +
                             std::string("\x08\0\0\0\x02\0\0\0\x05\0\0\0\x08\0\0\0", 16);
    // One record per fixed cell, in column order.
    EXPECT_EQ(m.tmp.bytes(), want);

    // A second call leaves one copy of the list.
    m.run();
    EXPECT_EQ(m.tmp.bytes(), want);
}

TEST(LoadIcellLix, WriteErrorStops) {
    Model m(1, 1, 100, 100, 1.0);
    m.cell(1, 1, 1, 7.1);
    m.stations({1});
    m.file = common::fio::UnformattedFile::open("/dev/full", common::fio::UnformattedFile::Mode::Replace);
    ASSERT_TRUE(m.file);
    // The catchment line written by the constructor is cleared, so only the stop messages remain.
    m.log.clear();
    // Writes to this device fail, and the routine stops by throwing FatalStop after printing to
    // both sinks.
    EXPECT_THROW(m.run(), common::FatalStop);
    const std::vector<std::string> lines = {" **** Error writing FIXED_CELL.LK ****",
                                            " **** STOP called from subr. LOAD_ICELL_LIX ****"};
    EXPECT_EQ(m.console.lines(), lines);
    EXPECT_EQ(m.log.lines(), lines);
}

// The numbering as defined: every station tested for every column, the cells of a
// column numbered at its first station within reach.
void literal(const Model& m, double RUNCODE, std::vector<int>& ICELL, std::vector<int64_t>& IA,
             std::vector<double>& W, int& NPAR) {
    const auto& s = m.s;
    // Slot 0 is unused and slot NPACT + 1 holds the end marker. IA[j + 1] collects station j, and
    // every weight starts at 1.0.
    ICELL.assign(std::size_t(s.NPACT) + 2, 0);
    IA.assign(std::size_t(s.NSTAT) + 2, 0);
    W.assign(std::size_t(m.het.PFLAG.size()) + 1, 1.0);
    // Offsets beyond the tables read as -999, the same as a row with nothing inside.
    const auto maxi = [&](int k) { return k <= m.sens.MAXI.size() ? m.sens.MAXI(k) : -999; };
    const auto maxj = [&](int k) { return k <= m.sens.MAXJ.size() ? m.sens.MAXJ(k) : -999; };
    int P = 0, Q = 0;
    for (int L = 1; L <= s.NPACT; ++L) {
        // The 1-based column and row of L: with NLX = 30, L = 31 gives ix = 1 and iy = 2.
        const int ix = L - s.NLX * ((L - 1) / s.NLX), iy = (L - 1) / s.NLX + 1;
        bool reached = false;
        int NEWPAR = 0;
        for (int j = 1; j <= s.NSTAT; ++j) {
            const int mm = m.data.LIX_STAT(j);
            // Stations outside the grid reach nothing.
            if (mm < 1 || mm > s.NLP) continue;
            const double dx = (m.grid.XP(mm) - m.grid.XP(L)) / s.DL, dy = (m.grid.YP(mm) - m.grid.YP(L)) / s.DL;
            double r = std::sqrt(dx * dx + dy * dy);
            // Near the radius the stencil decides, not the rounded distance. A station within MAXJ
            // rows counts at distance 0 if its column offset is at most MAXI of that row, and is
            // pushed to 10 * DISTMAX otherwise. Beyond MAXJ rows the computed distance stands.
            if (std::fabs(r - s.DISTMAX) < 0.01) {
                const int di = std::abs(mm - s.NLX * ((mm - 1) / s.NLX) - ix), dj = std::abs((mm - 1) / s.NLX + 1 - iy);
                if (dj <= maxj(di + 1)) r = di > maxi(dj + 1) ? 10 * s.DISTMAX : 0;
            }
            // The radius is inclusive.
            if (!(s.DISTMAX >= r)) continue;
            // The cells of a column are numbered only at its first station within reach; NEWPAR
            // keeps that count for the later stations.
            if (!reached) {
                reached = true;
                const int n = cell_count(m.grid.NC(L));
                for (int K = 1; K <= n - 1; ++K) {
                    if (m.grid.INDD(L, K) >= 0) continue;
                    const int h = -m.grid.INDD(L, K);
                    const auto f = decode_pflag(m.het.PFLAG(h));
                    // Only flag digit 0 of a unit with positive IDD makes a parameter.
                    if (m.units.IDD(f->unit) <= 0 || f->digit != 0) continue;
                    ++P;
                    // ICELL[L] becomes the first parameter number of the column.
                    if (ICELL[std::size_t(L)] == 0) ICELL[std::size_t(L)] = P;
                    if (RUNCODE < 90 || RUNCODE > 190)
                        for (int i = 1; i <= m.NHETU; ++i)
                            if (m.LHET(i) == -f->unit) W[std::size_t(P)] = 1 - 10 * (m.het.PFLAG(h) - f->unit + 0.000004);
                }
                NEWPAR = P - Q;
                Q = P;
            }
            // Every station within reach of the column adds NCH entries per parameter the column
            // owns; for example, 2 parameters and 3 channels give 6.
            IA[std::size_t(j) + 1] += int64_t(NEWPAR) * s.NCH;
        }
    }
    NPAR = P;
    // Filling from the east end gives each column without parameters the start of the next column.
    // The starts therefore never decrease, and the ranges cover 1..NPAR without gaps.
    ICELL[std::size_t(s.NPACT) + 1] = P + 1;
    for (int L = s.NPACT; L >= 1; --L)
        if (ICELL[std::size_t(L)] == 0) ICELL[std::size_t(L)] = ICELL[std::size_t(L) + 1];
}

TEST(LoadIcellLix, SameAsTheLiteralScanOnRandomModels) {
    std::mt19937 rng(7);
    // Radii on the diagonal of a cell and of a 1 x 2 block sit on the band of the stencil.
    const double radii[] = {1.0, std::sqrt(2.5), 0.5, 2.2, 60.0};
    for (double DISTMAX : radii) {
        for (int trial = 0; trial < 2; ++trial) {
            // A DY of 70 makes the cells non-square, so the stencil differs in x and y.
            Model m(30, 20, 100, trial == 0 ? 100 : 70, DISTMAX);
            // Random NC values include zero and negative marked columns, and station columns range
            // three beyond each end of the grid.
            std::uniform_int_distribution<int> nc(-6, 6), unit(1, 3), digit(0, 2), col(-3, m.s.NLP + 2), coin(0, 2);
            // Unit 2 has IDD 0 and never yields parameters.
            for (int u = 1; u <= 3; ++u) m.units.IDD(u) = u == 2 ? 0 : u;
            m.LHET(1) = -1;
            // Only LHET(1) = -1 matches a unit, so weights drop for unit 1 alone; LHET(2) = 3
            // matches none.
            m.LHET(2) = 3;
            m.NHETU = 2;
            int h = 0;
            for (int L = 1; L <= m.s.NLP; ++L) {
                m.grid.NC(L) = nc(rng);
                for (int K = 1; K <= 6; ++K)
                    if (coin(rng) > 0) m.cell(L, K, ++h, unit(rng) + 0.1 * digit(rng) + (coin(rng) == 0 ? 0.05 : 0.0));
            }
            std::vector<int> cols;
            for (int j = 0; j < 150; ++j) cols.push_back(col(rng));  // some outside the grid
            m.stations(cols);
            // Both weight branches are checked: 1 lowers weights, 99 keeps 1.0.
            for (double RUNCODE : {1.0, 99.0}) {
                // Cleared before each run so that both runs start alike.
                m.ICELL_LIX.fill(0);
                m.run(RUNCODE);
                std::vector<int> ICELL;
                std::vector<int64_t> IA;
                std::vector<double> W;
                int NPAR = 0;
                literal(m, RUNCODE, ICELL, IA, W, NPAR);
                ASSERT_EQ(m.s.NPAR, NPAR) << DISTMAX;
                for (int L = 1; L <= m.s.NPACT + 1; ++L) ASSERT_EQ(m.ICELL_LIX(L), ICELL[std::size_t(L)]) << L;
                for (int j = 1; j <= m.s.NSTAT + 1; ++j) ASSERT_EQ(m.sens.IA(j), IA[std::size_t(j)]) << j;
                // Exact equality: the routine must form each weight with the same expression.
                for (int p = 1; p <= NPAR; ++p) ASSERT_EQ(m.sens.WEIGHT(p), W[std::size_t(p)]) << p;
                // The column ranges partition 1..NPAR.
                for (int L = 1; L <= m.s.NPACT; ++L) ASSERT_LE(m.ICELL_LIX(L), m.ICELL_LIX(L + 1));
                EXPECT_EQ(m.ICELL_LIX(1), 1);
                EXPECT_EQ(m.ICELL_LIX(m.s.NPACT + 1), NPAR + 1);
            }
        }
    }
}

// The inversion finds parameter k of a heterogeneous-cell run through its parameter walk;
// it must meet the cells in the order and with the numbers this routine gave them, and
// read the fixed-cell list this routine wrote.
TEST(LoadIcellLix, TheInversionsParameterWalkNumbersAlike) {
    std::mt19937 rng(11);
    Model m(12, 10, 100, 80, 2.2);
    std::uniform_int_distribution<int> nc(-7, 7), unit(1, 3), digit(0, 2), col(1, m.s.NLP), coin(0, 2);
    for (int u = 1; u <= 3; ++u) m.units.IDD(u) = u == 2 ? 0 : u;
    int h = 0;
    for (int L = 1; L <= m.s.NLP; ++L) {
        m.grid.NC(L) = nc(rng);
        for (int K = 1; K <= 7; ++K)
            if (coin(rng) > 0) m.cell(L, K, ++h, unit(rng) + 0.1 * digit(rng));
    }
    std::vector<int> cols;
    for (int j = 0; j < 6; ++j) cols.push_back(col(rng));  // leaves columns out of reach
    m.stations(cols);
    m.run();
    // A run with no parameters or no fixed cells would leave the walk and the weights untested.
    ASSERT_GT(m.s.NPAR, 0);
    ASSERT_GT(m.NFIXC, 0);

    std::vector<int> seen(std::size_t(m.s.NPAR) + 1, 0);
    int numberedCells = 0;
    for (int L = 1; L <= m.s.NPACT; ++L) {
        int next = m.ICELL_LIX(L);
        // The walk must hand out parameter numbers consecutively from ICELL_LIX(L), on cells whose
        // INDD names the same heterogeneous cell, and must end at the next column's start.
        inversion::for_each_parameter(L, m.ICELL_LIX, m.grid, m.units, m.het, [&](int k, int K, int hh, int) {
            EXPECT_EQ(k, next++) << "column " << L;
            EXPECT_EQ(m.grid.INDD(L, K), -hh);
            ++seen[std::size_t(k)];
            ++numberedCells;
        });
        EXPECT_EQ(next, m.ICELL_LIX(L + 1)) << "column " << L;
    }
    EXPECT_EQ(numberedCells, m.s.NPAR);
    // Each parameter is met exactly once across all columns.
    for (int k = 1; k <= m.s.NPAR; ++k) EXPECT_EQ(seen[std::size_t(k)], 1) << k;

    // The proximity weights read the NFIXC records of the file.
    m.s.USER_ROI = -1.0;
    // Reads the NFIXC fixed-cell records written by the run; it must lower at least one weight
    // without printing to the console.
    inversion::SET_HET_WTS(m.ICELL_LIX, m.grid.XP, m.grid.YP, m.NFIXC, *m.file, m.grid, m.units, m.het, m.s,
                           m.sens, m.ctx);
    EXPECT_TRUE(m.console.lines().empty());
    int lowered = 0;
    for (int k = 1; k <= m.s.NPAR; ++k) lowered += m.sens.WEIGHT(k) < 1.0;
    EXPECT_GT(lowered, 0);
}

}  // namespace
}  // namespace kalvor::model_file
