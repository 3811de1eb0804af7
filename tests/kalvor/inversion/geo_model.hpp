#pragma once
// Column tables for the contact-geometry tests: each column gets its interface elevations
// and the flags of its internal interfaces; the column records (IDSCAN, placeholders as 0)
// then fix the slots (INTF_LIX, IFL, IS, NFIXED, NFREE), and the free interfaces are numbered
// here by counting, independently of the library.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "common/io_context.hpp"
#include "kalvor/state/state.hpp"

namespace kalvor::inversion::fixture {

struct GeoModel {
    CONTROL_SETTINGS cs;
    COLUMN_GRID grid;
    HET_UNITS het;
    SENS_MATRIX sm;
    DRIVER_TABLES tables;
    DATA_POINTS stations;
    common::StringSink console, log;
    common::IoContext ctx{console, log};
    common::Array1<double> SOLN;
    std::vector<std::vector<int>> flags;  // flags[L][K] for K = 2 .. n
    std::vector<int> records;

    GeoModel(int NLX, int NLY, double DX, double DY, int maxInterfaces = 40) {
        cs.NLX = NLX;
        cs.NLY = NLY;
        cs.NLP = NLX * NLY;
        cs.DX = DX;
        cs.DY = DY;
        cs.DL = std::sqrt(DX * DX + DY * DY);
        cs.TOLZ = std::fmax(1e-4 * cs.DL, 0.01);
        cs.NUNITS = 3;
        cs.NHREC = 2;
        cs.ZMIN = -1000.0;
        cs.NLYRMAX = maxInterfaces + 1;
        cs.USER_ROI = -1.0;
        grid.XP.resize(cs.NLP + 1);
        grid.YP.resize(cs.NLP + 1);
        grid.NC.resize(cs.NLP);
        grid.ZL.resize(cs.NLP + 1, cs.NLYRMAX);
        grid.INDD.resize(cs.NLP, cs.NLYRMAX);
        grid.IDSCAN.resize(cs.NLP);
        tables.INTF_LIX.resize(cs.NLP);
        flags.assign(std::size_t(cs.NLP) + 1, {});
        for (int L = 1; L <= cs.NLP; ++L) {
            const int r = (L - 1) / NLX + 1, p = L - (r - 1) * NLX;
            grid.XP(L) = (p - 0.5) * DX;
            grid.YP(L) = (r - 0.5) * DY;
        }
    }

    // Column L: interface elevations z (K = 1 ..), flags of interfaces 2 .. n, unit index of
    // each cell (default unit 1, homogeneous).
    void column(int L, const std::vector<double>& z, const std::vector<int>& f, const std::vector<int>& indd = {}) {
        grid.NC(L) = int(z.size());
        for (std::size_t k = 0; k < z.size(); ++k) grid.ZL(L, int(k) + 1) = z[k];
        flags[std::size_t(L)].assign(2, 0);
        flags[std::size_t(L)].insert(flags[std::size_t(L)].end(), f.begin(), f.end());
        for (int K = 1; K <= int(z.size()); ++K) grid.INDD(L, K) = K - 1 < int(indd.size()) ? indd[std::size_t(K) - 1] : 1;
    }

    // The column records in order (0: a placeholder); numbers the slots.
    void finish(const std::vector<int>& recs) {
        records = recs;
        cs.NP = cs.NPFILE = int(recs.size());
        cs.NPACT = cs.NPFILE;
        if (grid.IDSCAN.size() < int(recs.size())) grid.IDSCAN.resize(int(recs.size()));
        std::vector<int> ifl;
        for (std::size_t n = 0; n < recs.size(); ++n) {
            grid.IDSCAN(int(n) + 1) = recs[n];
            const int L = recs[n];
            if (L <= 0) continue;
            tables.INTF_LIX(L) = int(ifl.size()) + 1;
            const int nz = std::abs(grid.NC(L));
            for (int K = 2; K <= nz; ++K) ifl.push_back(flags[std::size_t(L)][std::size_t(K)]);
        }
        cs.NINTF = int(ifl.size());
        grid.IFL.resize(std::max<int>(int(ifl.size()), 1));
        grid.IS.resize(std::max<int>(int(ifl.size()), 1));
        cs.NFIXED = cs.NFREE = 0;
        for (std::size_t i = 0; i < ifl.size(); ++i) {
            grid.IFL(int(i) + 1) = ifl[i];
            if (ifl[i] != 0) {
                grid.IS(++cs.NFIXED) = int(i) + 1;
            } else {
                ++cs.NFREE;
            }
        }
        sm.WEIGHT.resize(std::max(cs.NFREE, 1), 1.0);
        SOLN.resize(std::max(cs.NFREE, 1));
    }

    // Parameter index of interface K of column L by counting free interfaces in record order.
    int param(int L, int K) const {
        int j = 0;
        for (int R : records) {
            if (R <= 0) continue;
            for (int k = 2; k <= std::abs(grid.NC(R)); ++k) {
                if (flags[std::size_t(R)][std::size_t(k)] != 0) continue;
                ++j;
                if (R == L && k == K) return j;
            }
        }
        return 0;
    }
};

}  // namespace kalvor::inversion::fixture
