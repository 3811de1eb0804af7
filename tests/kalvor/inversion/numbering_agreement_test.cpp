// The active-cell loader and the inversion's parameter walk number the same cells alike,
// and the fixed-cell list the loader writes reads back in order in the fixed-cell weights.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "common/fortran_io/unformatted.hpp"
#include "het_model.hpp"
#include "kalvor/inversion/het_weights.hpp"
#include "kalvor/inversion/parameter_walk.hpp"
#include "kalvor/model_file/catchment.hpp"
#include "kalvor/model_file/load_icell_lix.hpp"

namespace {

using namespace kalvor;
using namespace kalvor::inversion;
using common::fio::UnformattedFile;
using fixture::Cell;
using fixture::HetModel;

std::string temp_path(const std::string& leaf) {
    return ::testing::TempDir() + "kalvor_inv_" + std::to_string(::getpid()) + "_" + leaf;
}

// Random columns of free, fixed, frozen-unit, flag-2 and homogeneous cells; every free
// cell's PFLAG carries a small fraction of its own, so that its own weight (unit 1 listed
// as -1) tells which cell the loader numbered.
void random_model(HetModel& m, std::mt19937& rng) {
    std::uniform_real_distribution<double> top(-10.0, 10.0);
    for (int L = 1; L <= m.cs.NLP; ++L) {
        const int n = int(rng() % 8);
        std::vector<Cell> k(size_t(n) + 1);
        for (auto& c : k) {
            const unsigned r = rng() % 10;
            c = r < 5 ? Cell::Free : r == 5 ? Cell::Fixed : r == 6 ? Cell::FrozenUnit : r == 7 ? Cell::Flag2 : Cell::Homog;
        }
        m.column(L, top(rng), std::vector<double>(size_t(n) + 1, 7.0), k);
    }
    m.finish();
    for (int h = 1; h <= m.het.PFLAG.size(); ++h)
        if (m.het.PFLAG(h) == 1.0) m.het.PFLAG(h) = 1.0 + 1e-5 * h;
    m.units.IDD(1) = 1;
}

TEST(NumberingAgreement, LoaderAndParameterWalkNumberTheSameCells) {
    std::mt19937 rng(12);
    for (int trial = 0; trial < 10; ++trial) {
        HetModel m(8, 6, 15.0, 12.0);
        random_model(m, rng);
        // Stations in a few columns, a catchment of 1.5 DL: some columns are out of reach.
        m.cs.IGRAV = 4;
        m.cs.NCH = 2;
        m.cs.DISTMAX = 1.5;
        m.cs.DISTMAX2 = 2.25;
        const int NSTAT = 3;
        m.cs.NSTAT = NSTAT;
        m.cs.ND = NSTAT * 2;
        m.stations.LIX_STAT.resize(NSTAT + 1);
        for (int s = 1; s <= NSTAT; ++s) m.stations.LIX_STAT(s) = int(rng() % unsigned(m.cs.NLP)) + 1;
        model_file::build_derivative_catchment(m.cs, m.sm, m.ctx);
        common::Array1<int> ICELL_LIX(m.cs.NLP + 1, 0), LHET(99, 0);
        LHET(1) = -1;
        const std::string path = temp_path("agree_FIXED_CELL.LK");
        auto file = UnformattedFile::open(path, UnformattedFile::Mode::Replace);
        int NFIXC = -1;
        m.sm.WEIGHT.resize(m.cs.NHETC, 1.0);
        model_file::LOAD_ICELL_LIX(ICELL_LIX, LHET, 1, NFIXC, 199.0, *file, m.cs, m.grid, m.het, m.units, m.stations,
                                   m.sm, m.ctx);
        // The driver's table holds NLP + 1 entries; those beyond NPACT + 1 stay 0.
        ASSERT_EQ(m.cs.NPACT, m.cs.NLP);

        int expect = 1, empty = 0;
        for (int L = 1; L <= m.cs.NLP; ++L) {
            int inColumn = 0;
            for_each_parameter(L, ICELL_LIX, m.grid, m.units, m.het, [&](int k, int, int h, int u) {
                EXPECT_EQ(k, expect++) << trial << " L=" << L;
                EXPECT_EQ(u, 1);
                // The loader's own weight of the cell it numbered k.
                EXPECT_EQ(m.sm.WEIGHT(k), 1 - 10 * (m.het.PFLAG(h) - 1 + 0.000004)) << trial << " L=" << L;
                ++inColumn;
            });
            EXPECT_EQ(inColumn, ICELL_LIX(L + 1) - ICELL_LIX(L)) << trial << " L=" << L;
            empty += inColumn == 0;
        }
        EXPECT_EQ(expect - 1, m.cs.NPAR);
        EXPECT_GT(empty, 0);

        // The loader's list, read back by the fixed-cell weights, gives the weights of a list
        // written here in column order, top down.
        std::vector<std::array<int32_t, 2>> fixedCells;
        for (int L = 1; L <= m.cs.NLP; ++L)
            for (size_t i = 0; i < m.kinds[size_t(L)].size(); ++i)
                if (m.kinds[size_t(L)][i] == Cell::Fixed) fixedCells.push_back({L, int32_t(i) + 1});
        ASSERT_EQ(NFIXC, int(fixedCells.size()));
        if (NFIXC == 0) continue;
        const std::string ownPath = temp_path("agree_own.LK");
        auto own = UnformattedFile::open(ownPath, UnformattedFile::Mode::Replace);
        for (const auto& r : fixedCells) own->writeInts(r);
        std::vector<double> w0(m.sm.WEIGHT.begin(), m.sm.WEIGHT.end());
        SET_HET_WTS(ICELL_LIX, m.grid.XP, m.grid.YP, NFIXC, *file, m.grid, m.units, m.het, m.cs, m.sm, m.ctx);
        std::vector<double> fromLoader(m.sm.WEIGHT.begin(), m.sm.WEIGHT.end());
        for (size_t i = 0; i < w0.size(); ++i) m.sm.WEIGHT(int(i) + 1) = w0[i];
        SET_HET_WTS(ICELL_LIX, m.grid.XP, m.grid.YP, NFIXC, *own, m.grid, m.units, m.het, m.cs, m.sm, m.ctx);
        EXPECT_EQ(std::vector<double>(m.sm.WEIGHT.begin(), m.sm.WEIGHT.end()), fromLoader) << trial;
        own->close();
        file->close();
        ::unlink(ownPath.c_str());
        ::unlink(path.c_str());
    }
}

}  // namespace
