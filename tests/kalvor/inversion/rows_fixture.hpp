#pragma once
// Sensitivity rows for the update tests, written entry by entry together with a list that
// says which datum and parameter each entry belongs to, so that the tests can form dense
// references without the library's row walker.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "het_model.hpp"

namespace kalvor::inversion::fixture {

struct RowEntry {
    int64_t e;  // index into A
    int d;      // datum
    int p;      // parameter (0: none)
};

struct RowsModel : HetModel {
    std::vector<RowEntry> entries;
    common::Array1<double> B, SOLN;
    std::mt19937 rng{17};

    // A 4 x 3 grid whose column L holds (7 L) mod 4 free cells (a homogeneous cell first),
    // five TEM stations of NCOMP components; station 3 has no row.
    explicit RowsModel(int NCOMP = 2) : HetModel(4, 3, 10.0, 12.0) {
        for (int L = 1; L <= cs.NLP; ++L) {
            const int np = (7 * L) % 4;
            std::vector<double> dz(std::size_t(np) + 1, 5.0);
            std::vector<Cell> k(std::size_t(np) + 1, Cell::Free);
            k[0] = Cell::Homog;
            column(L, 0.0, dz, k);
        }
        finish();
        units.DMAX(1) = 100.0;
        cs.IGRAV = 4;
        cs.NCH = NCOMP;
        cs.NSTAT = 5;
        cs.ND = cs.NSTAT * NCOMP;
        cs.ITMAX = 20;
        cs.IDCFIX = 0;
        stations.LIX_STAT.resize(cs.NSTAT + 1);
        const int cols[] = {1, 4, 6, 12, 7};
        for (int s = 1; s <= cs.NSTAT; ++s) stations.LIX_STAT(s) = cols[s - 1];
        B.resize(cs.ND);
        std::uniform_real_distribution<double> ub(-3.0, 3.0);
        for (int d = 1; d <= cs.ND; ++d) B(d) = ub(rng);
        SOLN.resize(std::max(cs.NPAR, 1));
    }

    float randomA() { return std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng); }

    // The 3 x 3 catchment stencil in a scrambled order, entries per (column, parameter,
    // component) in the order the stencil gives.
    void catchmentRows() {
        const int NCOMP = cs.NCH;
        const int dx[] = {0, 1, -1, 0, 1, -1, 1, 0, -1}, dy[] = {0, 0, 0, 1, -1, 1, 1, -1, -1};
        cs.NCATCH = 9;
        sm.LXDEL.resize(9);
        sm.LYDEL.resize(9);
        for (int k = 1; k <= 9; ++k) {
            sm.LXDEL(k) = dx[k - 1];
            sm.LYDEL(k) = dy[k - 1];
        }
        std::vector<float> a;
        sm.IA.resize(cs.NSTAT + 1);
        sm.JANOW.resize(cs.NSTAT + 1);
        for (int s = 1; s <= cs.NSTAT; ++s) {
            sm.IA(s) = int64_t(a.size()) + 1;
            const int Ls = stations.LIX_STAT(s);
            const int ixs = (Ls - 1) % cs.NLX + 1, iys = (Ls - 1) / cs.NLX + 1;
            for (int k = 0; k < 9; ++k) {
                const int ix = ixs + dx[k], iy = iys + dy[k];
                if (ix < 1 || ix > cs.NLX || iy < 1 || iy > cs.NLY) continue;
                const int L = ix + cs.NLX * (iy - 1);
                for (int K = 1; K <= int(kinds[std::size_t(L)].size()); ++K) {
                    const int p = param(L, K);
                    if (p == 0) continue;
                    for (int c = 1; c <= NCOMP; ++c) {
                        a.push_back(randomA());
                        if (s != 3) entries.push_back({int64_t(a.size()), (s - 1) * NCOMP + c, p});
                    }
                }
            }
            sm.JANOW(s) = s == 3 ? 0 : int64_t(a.size()) + 1 - sm.IA(s);
        }
        sm.IA(cs.NSTAT + 1) = int64_t(a.size()) + 1;
        sm.A.resize(int64_t(a.size()));
        for (std::size_t i = 0; i < a.size(); ++i) sm.A(int64_t(i) + 1) = a[i];
    }

    // Geometry rows: per station 1..3 blocks of NCOMP entries with random parameters 1..NPAR.
    void geometryRows(int NPAR) {
        const int NCOMP = cs.NCH;
        cs.ILD = 2;
        cs.NPAR = NPAR;
        SOLN.resize(NPAR);
        sm.WEIGHT.resize(NPAR, 1.0);
        std::vector<float> a;
        std::vector<int> ja;
        sm.IA.resize(cs.NSTAT + 1);
        sm.JANOW.resize(cs.NSTAT + 1);
        for (int s = 1; s <= cs.NSTAT; ++s) {
            sm.IA(s) = int64_t(a.size()) + 1;
            const int blocks = int(rng() % 3) + 1;
            for (int b = 0; b < blocks; ++b)
                for (int c = 1; c <= NCOMP; ++c) {
                    a.push_back(randomA());
                    ja.push_back(int(rng() % unsigned(NPAR)) + 1);
                    if (s != 3) entries.push_back({int64_t(a.size()), (s - 1) * NCOMP + c, ja.back()});
                }
            sm.JANOW(s) = s == 3 ? 0 : int64_t(blocks) * NCOMP;
        }
        sm.IA(cs.NSTAT + 1) = int64_t(a.size()) + 1;
        sm.A.resize(int64_t(a.size()));
        sm.JA.resize(int64_t(a.size()));
        for (std::size_t i = 0; i < a.size(); ++i) {
            sm.A(int64_t(i) + 1) = a[i];
            sm.JA(int64_t(i) + 1) = ja[i];
        }
    }

    // Unit rows: NPAR units (IDD(u) = u), NPAR blocks of NCOMP entries per station, block b
    // naming unit b except for a few entries with JA = 0. The entries' datum is their
    // station's first; a unit entry multiplies the residuals of all components.
    void unitRows(int NPAR) {
        const int NCOMP = cs.NCH;
        cs.ILD = 1;
        cs.NPAR = NPAR;
        cs.KFIN = NPAR;
        cs.NUNITS = NPAR + 1;
        for (int u = 1; u <= 99; ++u) units.IDD(u) = u <= NPAR ? u : 0;
        for (int u = 1; u <= NPAR; ++u) {
            units.DENS(u) = 5.0;
            units.DMIN(u) = 0.0;
            units.DMAX(u) = 10.0;
        }
        SOLN.resize(NPAR);
        std::vector<float> a;
        std::vector<int> ja;
        sm.IA.resize(cs.NSTAT + 1);
        sm.JANOW.resize(cs.NSTAT + 1);
        for (int s = 1; s <= cs.NSTAT; ++s) {
            sm.IA(s) = int64_t(a.size()) + 1;
            for (int b = 1; b <= NPAR; ++b)
                for (int c = 1; c <= NCOMP; ++c) {
                    a.push_back(randomA());
                    ja.push_back(rng() % 5 == 0 ? 0 : b);
                    if (s != 3 && ja.back() > 0) entries.push_back({int64_t(a.size()), (s - 1) * NCOMP + 1, b});
                }
            sm.JANOW(s) = s == 3 ? 0 : int64_t(NPAR) * NCOMP;
        }
        sm.IA(cs.NSTAT + 1) = int64_t(a.size()) + 1;
        sm.A.resize(int64_t(a.size()));
        sm.JA.resize(int64_t(a.size()));
        for (std::size_t i = 0; i < a.size(); ++i) {
            sm.A(int64_t(i) + 1) = a[i];
            sm.JA(int64_t(i) + 1) = ja[i];
        }
    }

    // Misfit gradient -(2/ND) sum B A per parameter, in double from the float entries (a unit
    // entry takes the residuals of all components of its station).
    std::vector<double> gradient() const {
        std::vector<double> g(std::size_t(cs.NPAR) + 1, 0.0);
        const int NCOMP = cs.NCH;
        for (const auto& en : entries) {
            if (cs.ILD == 1) {
                const int s = (en.d - 1) / NCOMP + 1;
                for (int c = 1; c <= NCOMP; ++c)
                    g[std::size_t(en.p)] -= 2.0 / cs.ND * B((s - 1) * NCOMP + c) * double(sm.A(en.e));
            } else {
                g[std::size_t(en.p)] -= 2.0 / cs.ND * B(en.d) * double(sm.A(en.e));
            }
        }
        return g;
    }
    // Predicted change of every datum for a parameter change x.
    std::vector<double> predicted(const std::vector<double>& x) const {
        std::vector<double> db(std::size_t(cs.ND) + 1, 0.0);
        for (const auto& en : entries) db[std::size_t(en.d)] += double(sm.A(en.e)) * x[std::size_t(en.p)];
        return db;
    }
    // The step that minimises sum (B - f DB)^2.
    double best_factor(const std::vector<double>& g) const {
        const auto db = predicted(g);
        double num = 0, den = 0;
        for (int d = 1; d <= cs.ND; ++d) {
            num += B(d) * db[std::size_t(d)];
            den += db[std::size_t(d)] * db[std::size_t(d)];
        }
        return num / den;
    }
    double chi2() const {
        double s = 0;
        for (int d = 1; d <= cs.ND; ++d) s += B(d) * B(d);
        return s / cs.ND;
    }
};

}  // namespace kalvor::inversion::fixture
