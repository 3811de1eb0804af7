#pragma once
// The state of a derivative pass around the inversion test models: data (SD, channel codes,
// response), one transmitter loop, row blocks of a chosen size, and kernels of traceable values
// that record every call.
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <mutex>
#include <vector>

#include "geo_model.hpp"
#include "het_model.hpp"
#include "kalvor/inversion/tem_derivatives.hpp"

namespace kalvor::inversion::fixture {

// Kernel value of component c of layer (or interface) K of column L seen from station I.
inline double trace(int L, int K, int c, int I) { return c + 10.0 * K + 1000.0 * L + 100000.0 * I; }

struct KernelCall {
    int L = 0, I = 0, N = 0, K = 0, KST = 0, ICST = 0, far = 0;
    double xs = 0, ys = 0, zs = 0, base = 0;
};

// What a derivative pass reads besides the model.
struct PassData {
    OBS_DATA obs;
    MODEL_RESPONSE resp;
    TX_LOOPS tx;
    UNIT_TABLE units;   // used by the geometry rig (the property rig has its own)
    CELL_FIELDS cells;  // likewise
    int IPROP = -7;
};

// Stations (x, y, z) with NCH channels of codes `codes`; SD(n) = 0.5 + 0.125 n; a response
// of (0.25 + I, -0.5 I, 1 + 2 I) with BT(n) = 1.5 + n; one loop; a derivative pass of ITMAX 3.
template <class M>
void set_data(M& m, PassData& d, const std::vector<std::array<double, 3>>& xyz, const std::vector<int>& codes) {
    CONTROL_SETTINGS& cs = m.cs;
    const int n = int(xyz.size()), NCH = int(codes.size());
    cs.IGRAV = 4;
    cs.ITMAX = 3;
    cs.ITER_COUNT = 0;
    cs.FG = 2.5;
    cs.NCH = cs.NCOMP = NCH;
    cs.NSTAT = n;
    cs.ND = n * NCH;
    cs.NTXG = 1;
    cs.DISTMAX = 1e6;
    cs.DISTMAX2 = 1e12;
    m.stations.XG.resize(n + 1);
    m.stations.YG.resize(n + 1);
    m.stations.ZG.resize(n + 1);
    m.stations.LIX_STAT.resize(n + 1);
    for (int s = 1; s <= n; ++s) {
        m.stations.XG(s) = xyz[std::size_t(s) - 1][0];
        m.stations.YG(s) = xyz[std::size_t(s) - 1][1];
        m.stations.ZG(s) = xyz[std::size_t(s) - 1][2];
        const int ix = std::min(cs.NLX, std::max(1, int(m.stations.XG(s) / cs.DX) + 1));
        const int iy = std::min(cs.NLY, std::max(1, int(m.stations.YG(s) / cs.DY) + 1));
        m.stations.LIX_STAT(s) = ix + cs.NLX * (iy - 1);
    }
    for (int c = 1; c <= NCH; ++c) d.obs.IDCH(c) = codes[std::size_t(c) - 1];
    d.obs.SD.resize(cs.ND + 1);
    d.obs.GOBS.resize(cs.ND + 1);
    for (int i = 1; i <= cs.ND + 1; ++i) d.obs.SD(i) = 0.5 + 0.125 * i;
    d.resp.BX.resize(n + 1);
    d.resp.BY.resize(n + 1);
    d.resp.BZ.resize(n + 1);
    d.resp.BT.resize(cs.ND + 1);
    for (int s = 1; s <= n; ++s) {
        d.resp.BX(s) = 0.25 + s;
        d.resp.BY(s) = -0.5 * s;
        d.resp.BZ(s) = 1.0 + 2.0 * s;
    }
    for (int i = 1; i <= cs.ND + 1; ++i) d.resp.BT(i) = 1.5 + i;
    d.tx.LNGS.resize(2);
    d.tx.LNGS(1) = 1;
    d.tx.LNGS(2) = n + 1;
    m.sm.A1.resize(std::max(cs.ND, 1), 3);
}

// Row blocks of `size` entries per station, A and JA cleared.
template <class M>
void set_blocks(M& m, int64_t size) {
    const int n = m.cs.NSTAT;
    m.sm.IA.resize(n + 1);
    for (int s = 1; s <= n + 1; ++s) m.sm.IA(s) = 1 + (s - 1) * size;
    m.cs.NTA = n * size;
    m.sm.A.resize(m.cs.NTA, 0.0f);
    m.sm.JA.resize(m.cs.NTA, 0);
}

// Cell fields of every cell, varying smoothly.
inline void set_cell_fields(CELL_FIELDS& cells, int LDH_SIZE) {
    cells.DHX.resize(LDH_SIZE);
    cells.DHY.resize(LDH_SIZE);
    cells.DHZ.resize(LDH_SIZE);
    for (int c = 1; c <= LDH_SIZE; ++c) {
        cells.DHX(c) = 0.4 + 0.05 * std::sin(0.3 * c);
        cells.DHY(c) = -0.2 + 0.07 * std::cos(0.2 * c);
        cells.DHZ(c) = 1.1 + 0.1 * std::sin(0.1 * c + 1.0);
    }
}

// Kernels that fill every row with trace(L, K, c, I) (I = 0 for a moved station) and record
// each call (in the order of the calls: one thread's order when the pass runs on one).
struct FakeKernels {
    std::vector<KernelCall> calls;
    std::mutex mutex_;
    DerivativeKernels k;

    FakeKernels(const COLUMN_GRID& grid, const CONTROL_SETTINGS& cs, const DATA_POINTS& st) {
        // Columns and stations by their exact positions (as the model and data stand now).
        std::map<std::pair<double, double>, int> columns, stationAt;
        for (int L = cs.NLP; L >= 1; --L) columns[{grid.XP(L), grid.YP(L)}] = L;
        for (int I = cs.NSTAT; I >= 1; --I) stationAt[{st.XG(I), st.YG(I)}] = I;
        const auto column = [columns](double xc, double yc) {
            const auto it = columns.find({xc, yc});
            return it == columns.end() ? 0 : it->second;
        };
        const auto station = [stationAt](double xs, double ys) {
            const auto it = stationAt.find({xs, ys});
            return it == stationAt.end() ? 0 : it->second;
        };
        k.PMAG1 = [this, column, station](int, double, double xs, double ys, double zs, double xc, double yc, double,
                                          double, int N, forward::COLUMN_ARRAYS&, double base,
                                          common::Array2<double>& D, common::Array1<int>&, int far, int, int KST,
                                          int ICST, const common::Array1<double>&, const common::Array1<double>&,
                                          const common::Array1<double>&, double, common::LineSink&) {
            KernelCall c;
            c.L = column(xc, yc);
            c.I = station(xs, ys);
            c.N = N;
            c.KST = KST;
            c.ICST = ICST;
            c.far = far;
            c.xs = xs;
            c.ys = ys;
            c.zs = zs;
            c.base = base;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                calls.push_back(c);
            }
            D.fill(0.0);
            for (int K = 1; K <= N; ++K)
                for (int m = 1; m <= 3; ++m) D(K, m) = trace(c.L, K, m, c.I);
        };
        k.PMAG2 = [this, column, station](double, double xs, double ys, double zs, double xc, double yc, double,
                                          double, int K, const forward::COLUMN_ARRAYS&, common::Array2<double>& D,
                                          int far) {
            KernelCall c;
            c.L = column(xc, yc);
            c.I = station(xs, ys);
            c.K = K;
            c.far = far;
            c.xs = xs;
            c.ys = ys;
            c.zs = zs;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                calls.push_back(c);
            }
            for (int i = 1; i <= 10; ++i) D(K, i) = i <= 3 ? trace(c.L, K, i, c.I) : 0.0;
        };
    }
};

}  // namespace kalvor::inversion::fixture
