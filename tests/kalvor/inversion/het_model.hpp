#pragma once
// A small heterogeneous-cell model in memory for the inversion tests: an NLX x NLY grid
// whose columns are given cell by cell (top elevation, thicknesses and what each cell
// is), every column a column record (IDSCAN(j) = j), and a numbering made here
// independently of the library's parameter walk.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "common/io_context.hpp"
#include "kalvor/state/state.hpp"

namespace kalvor::inversion::fixture {

// What a cell of a test column is.
enum class Cell {
    Free,        // heterogeneous cell of the free unit 1, flag digit 0
    Fixed,       // heterogeneous cell of unit 1, flag digit 1
    FrozenUnit,  // heterogeneous cell of the fixed unit 3
    Flag2,       // heterogeneous cell of unit 1, flag digit 2
    Homog,       // homogeneous cell of unit 2
};

struct HetModel {
    CONTROL_SETTINGS cs;
    COLUMN_GRID grid;
    UNIT_TABLE units;
    HET_UNITS het;
    DRIVER_TABLES tables;
    SENS_MATRIX sm;
    CELL_FIELDS cells;
    DATA_POINTS stations;
    MODEL_RESPONSE response;
    TX_LOOPS tx;
    common::StringSink console, log;
    common::IoContext ctx{console, log};

    // Kinds of the cells of every column (the basement cell is added below them).
    std::vector<std::vector<Cell>> kinds;

    HetModel(int NLX, int NLY, double DX, double DY, int maxLayers = 60) {
        cs.NLX = NLX;
        cs.NLY = NLY;
        cs.NLP = NLX * NLY;
        cs.NPACT = cs.NLP;
        cs.DX = DX;
        cs.DY = DY;
        cs.DL = std::sqrt(DX * DX + DY * DY);
        cs.TOLZ = std::fmax(1e-4 * cs.DL, 0.01);
        cs.NUNITS = 4;
        cs.NLYRMAX = maxLayers + 1;
        cs.ZMIN = -5000.0;
        cs.USER_ROI = -1.0;
        units.IDD(1) = 1;  // unit 1 free, units 2 and 3 fixed, 4 the basement
        const int NLP = cs.NLP;
        grid.XP.resize(NLP + 1);
        grid.YP.resize(NLP + 1);
        grid.NC.resize(NLP);
        grid.ZL.resize(NLP + 1, cs.NLYRMAX);
        grid.INDD.resize(NLP, cs.NLYRMAX);
        grid.IDSCAN.resize(NLP);
        grid.IC.resize(NLP + 1);
        kinds.assign(std::size_t(NLP) + 1, {});
        for (int L = 1; L <= NLP; ++L) {
            const int r = (L - 1) / NLX + 1, p = L - (r - 1) * NLX;
            grid.XP(L) = (p - 0.5) * DX;
            grid.YP(L) = (r - 0.5) * DY;
            grid.IDSCAN(L) = L;
        }
        tables.ICELL_LIX.resize(NLP + 1);
    }

    // Column L: top elevation, then cell thicknesses and kinds, top down; a basement cell
    // (unit 4) of 100 m follows. NC = cells + 1.
    void column(int L, double top, const std::vector<double>& dz, const std::vector<Cell>& k) {
        grid.NC(L) = int(dz.size()) + 1;
        grid.ZL(L, 1) = top;
        for (std::size_t i = 0; i < dz.size(); ++i) grid.ZL(L, int(i) + 2) = grid.ZL(L, int(i) + 1) - dz[i];
        grid.ZL(L, int(dz.size()) + 2) = grid.ZL(L, int(dz.size()) + 1) - 100.0;
        kinds[std::size_t(L)] = k;
    }
    // Every column the same: n cells of thickness dz below top, all free.
    void uniform(double top, int n, double dz) {
        for (int L = 1; L <= cs.NLP; ++L)
            column(L, top, std::vector<double>(std::size_t(n), dz), std::vector<Cell>(std::size_t(n), Cell::Free));
    }

    // Fills INDD, PHET, PFLAG, IC and the cell fields from the kinds, numbers the free
    // cells column by column (ICELL_LIX, NPAR) and sets every WEIGHT to 1.
    void finish() {
        int h = 0, cell = 0, P = 0;
        std::vector<double> pflag;
        for (int L = 1; L <= cs.NLP; ++L) {
            grid.IC(L) = cell;
            const auto& k = kinds[std::size_t(L)];
            tables.ICELL_LIX(L) = P + 1;
            for (std::size_t i = 0; i < k.size(); ++i) {
                const int K = int(i) + 1;
                if (k[i] == Cell::Homog) {
                    grid.INDD(L, K) = 2;
                    continue;
                }
                grid.INDD(L, K) = -(++h);
                const double f = k[i] == Cell::Free ? 1.0 : k[i] == Cell::Fixed ? 1.1 : k[i] == Cell::Flag2 ? 1.2 : 3.0;
                pflag.push_back(f);
                if (k[i] == Cell::Free) ++P;
            }
            grid.INDD(L, int(k.size()) + 1) = 4;
            cell += int(k.size()) + 1;
        }
        tables.ICELL_LIX(cs.NLP + 1) = P + 1;
        cs.NPAR = P;
        cs.NHETC = h;
        cs.LDH_SIZE = cell;
        het.PFLAG.resize(std::max(h, 1));
        het.PHET.resize(std::max(h, 1), 10.0);
        for (int i = 1; i <= h; ++i) het.PFLAG(i) = pflag[std::size_t(i) - 1];
        sm.WEIGHT.resize(std::max(P, 1), 1.0);
        cells.B0X.resize(cell);
        cells.B0Y.resize(cell);
        cells.B0Z.resize(cell);
    }

    // Parameter index of cell K of column L by counting (0: not a parameter).
    int param(int L, int K) const {
        int P = 0;
        for (int l = 1; l <= cs.NLP; ++l) {
            const auto& k = kinds[std::size_t(l)];
            for (std::size_t i = 0; i < k.size(); ++i) {
                if (k[i] != Cell::Free) continue;
                ++P;
                if (l == L && int(i) + 1 == K) return P;
            }
        }
        return 0;
    }
    double centre(int L, int K) const { return (grid.ZL(L, K) + grid.ZL(L, K + 1)) / 2; }

    void stationsAt(const std::vector<std::array<double, 3>>& xyz) {
        const int n = int(xyz.size());
        cs.NSTAT = n;
        cs.ND = n;
        stations.XG.resize(n + 1);
        stations.YG.resize(n + 1);
        stations.ZG.resize(n + 1);
        for (int s = 1; s <= n; ++s) {
            stations.XG(s) = xyz[std::size_t(s) - 1][0];
            stations.YG(s) = xyz[std::size_t(s) - 1][1];
            stations.ZG(s) = xyz[std::size_t(s) - 1][2];
        }
        sm.LDHDC.resize(std::max(n, 1));
        sm.KDHDC.resize(std::max(n, 1));
        cs.NDHDC = 0;
    }
};

}  // namespace kalvor::inversion::fixture
