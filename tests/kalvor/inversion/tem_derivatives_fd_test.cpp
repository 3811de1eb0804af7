// Sensitivity rows with the real column kernels, checked against the forward calculation they
// linearise: in linear mode the response is linear in every cell property, so an entry times SD
// over its weight is the finite difference of the computed datum; an interface entry over its
// weight and depth factor is DL times the derivative of the datum by the interface elevation.
// A disagreement beyond rounding would be a scale difference between the two paths (FG, the
// current factor, pi). Also: the rows do not depend on the thread count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../forward/model_fixture.hpp"
#include "../forward/scoped_folder.hpp"
#include "common/fortran_io/record_source.hpp"
#include "kalvor/forward/fwd_tem.hpp"
#include "kalvor/inversion/invert.hpp"
#include "kalvor/inversion/tem_derivatives.hpp"
#include "kalvor/state/driver_tables.hpp"

namespace kalvor::inversion {
namespace {

using forward::testing::SmallModel;

// The inducing field of the sensitivity pass: the cell field times 10/(4 pi^2), the current
// factor of the resistive limit.
constexpr double FDH = 795.7747154594767 / 3.141592653589793 / 1000;

// SmallModel in linear mode with four stations (1 and 2 in loop 1), one of them downhole in
// column 34, cell fields B0 and their inducing fields, data of three components.
struct Rig {
    forward::testing::ScopedFolder here;  // the forward pass touches DUMP.DAT
    SmallModel m{10, 8};
    OBS_DATA obs;
    SENS_MATRIX sm;
    DRIVER_TABLES tables;
    common::StringSink console, log;
    common::IoContext ctx{console, log};
    int IPROP = 0;

    Rig() {
        CONTROL_SETTINGS& s = m.settings;
        s.ILINEAR = 1;
        s.NPACT = s.NLP;
        m.grid.IDSCAN.resize(s.NLP);
        for (int L = 1; L <= s.NLP; ++L) m.grid.IDSCAN(L) = L;
        m.fields.B0X.resize(s.LDH_SIZE);
        m.fields.B0Y.resize(s.LDH_SIZE);
        m.fields.B0Z.resize(s.LDH_SIZE);
        for (int c = 1; c <= s.LDH_SIZE; ++c) {
            m.fields.B0X(c) = 0.7 + 0.2 * std::sin(0.37 * c);
            m.fields.B0Y(c) = -0.3 + 0.1 * std::cos(0.23 * c);
            m.fields.B0Z(c) = 1.3 + 0.2 * std::sin(0.11 * c + 0.5);
        }
        s.NSTAT = 4;
        s.NCH = s.NCOMP = 3;
        s.ND = 12;
        s.NTXG = 2;
        s.ITMAX = 5;
        s.DISTMAX = 1e6;
        s.DISTMAX2 = 1e12;
        // Column 34 (ix 4, iy 4): centre (35, 42); station 2 inside its second layer.
        const double xs[4] = {33.0, 36.5, 21.0, 66.0}, ys[4] = {41.0, 40.0, 30.0, 20.0},
                     zs[4] = {120.0, 70.0, 101.0, 130.0};
        m.stations.XG.resize(5);
        m.stations.YG.resize(5);
        m.stations.ZG.resize(5);
        m.stations.LIX_STAT.resize(5);
        for (int j = 1; j <= 4; ++j) {
            m.stations.XG(j) = xs[j - 1];
            m.stations.YG(j) = ys[j - 1];
            m.stations.ZG(j) = zs[j - 1];
            m.stations.LIX_STAT(j) = int(xs[j - 1] / s.DX) + 1 + s.NLX * int(ys[j - 1] / s.DY);
        }
        m.loops.LNGS.resize(3);
        m.loops.LNGS(1) = 1;
        m.loops.LNGS(2) = 3;
        m.loops.LNGS(3) = 5;
        m.response.BX.resize(5);
        m.response.BY.resize(5);
        m.response.BZ.resize(5);
        m.response.BT.resize(13, 1.0);
        obs.SD.resize(13);
        for (int n = 1; n <= 12; ++n) obs.SD(n) = 0.25 + 0.1 * n;
        obs.IDCH(1) = 1;
        obs.IDCH(2) = 2;
        obs.IDCH(3) = 3;
        inducing_fields();
    }

    void inducing_fields() {
        for (int c = 1; c <= m.settings.LDH_SIZE; ++c) {
            m.fields.DHX(c) = FDH * m.fields.B0X(c);
            m.fields.DHY(c) = FDH * m.fields.B0Y(c);
            m.fields.DHZ(c) = FDH * m.fields.B0Z(c);
        }
    }

    // The response of loop 1 at stations 1 and 2 (x, y, z of each).
    std::vector<double> forward() {
        m.response.BX.fill(0.0);
        m.response.BY.fill(0.0);
        m.response.BZ.fill(0.0);
        common::fio::RecordSource timeConstants, factor;
        forward::FWD_TEM(m.grid, m.units, m.het, m.fields, m.stations, m.loops, m.settings, m.response, 1, 1,
                         timeConstants, factor, ctx, 1);
        inducing_fields();  // the forward pass leaves its currents in DHX..DHZ
        std::vector<double> b;
        for (int j = 1; j <= 2; ++j) b.insert(b.end(), {m.response.BX(j), m.response.BY(j), m.response.BZ(j)});
        return b;
    }

    void blocks(int64_t size) {
        sm.IA.resize(5);
        for (int j = 1; j <= 5; ++j) sm.IA(j) = 1 + (j - 1) * size;
        sm.A.resize(4 * size, 0.0f);
        sm.JA.resize(4 * size, 0);
        sm.A1.resize(12, 3);
    }

    void derivatives(int ILD, int MINROI = 0, int threads = 1, int ILOOP = 1, DerivativeStorage* storage = nullptr) {
        COMPUTE_TEM_DERIVATIVES(IPROP, tables.INTF_LIX, MINROI, tables.ICELL_LIX, m.settings.NLP, ILD, ILOOP, 2, 1,
                                0, m.settings, m.grid, m.units, m.het, m.fields, m.stations, obs, m.response,
                                m.loops, sm, ctx, threads, {}, storage);
    }
};

TEST(TemDerivativesFd, CellEntryIsTheFiniteDifferenceOfTheForwardResponse) {
    Rig r;
    SmallModel& m = r.m;
    // Heterogeneous cell 1: layer 2 of column 34, unit 2 (free), whose field is projected on
    // its own direction in linear mode.
    const int L0 = 34;
    m.grid.INDD(L0, 2) = -1;
    m.het.PFLAG.resize(1, 2.0);
    m.het.PHET.resize(1, 4.0);
    m.units.IDD(2) = 1;
    m.units.Q(2) = -1.0;
    m.settings.IDH = 1;
    m.settings.NPAR = 1;
    r.tables.ICELL_LIX.resize(m.settings.NLP + 1);
    for (int L = 1; L <= m.settings.NLP + 1; ++L) r.tables.ICELL_LIX(L) = L <= L0 ? 1 : 2;
    r.sm.WEIGHT.resize(1, 0.8);
    r.blocks(100);

    const double h = 0.5;
    m.het.PHET(1) = 4.0 + h;
    const auto up = r.forward();
    m.het.PHET(1) = 4.0 - h;
    const auto down = r.forward();
    m.het.PHET(1) = 4.0;
    r.derivatives(-1);

    for (int j = 1; j <= 2; ++j) {
        ASSERT_EQ(r.sm.JANOW(j), 3) << j;
        for (int c = 1; c <= 3; ++c) {
            const std::size_t i = std::size_t(3 * (j - 1) + c - 1);
            const double fd = (up[i] - down[i]) / (2 * h);
            const double entry = double(r.sm.A(r.sm.IA(j) + c - 1)) * r.obs.SD(3 * (j - 1) + c) / 0.8;
            EXPECT_NEAR(entry, fd, 2e-7 * std::fabs(fd) + 1e-12) << "station " << j << " component " << c;
        }
    }
}

TEST(TemDerivativesFd, InterfaceEntryIsTheElevationDerivativeOfTheForwardResponse) {
    Rig r;
    SmallModel& m = r.m;
    CONTROL_SETTINGS& s = m.settings;
    // Every column a record of two free interfaces below its top.
    r.tables.INTF_LIX.resize(s.NLP);
    for (int L = 1; L <= s.NLP; ++L) r.tables.INTF_LIX(L) = 2 * L - 1;
    m.grid.IFL.resize(2 * s.NLP, 0);
    m.grid.IS.resize(1, 0);
    s.NFIXED = 0;
    s.NFREE = s.NPAR = 2 * s.NLP;
    r.sm.WEIGHT.resize(s.NPAR, 0.7);
    r.blocks(2 * s.NPAR * 3);
    const int MINROI = 3;
    r.derivatives(2, MINROI);

    const int L0 = 34;
    for (const int K : {2, 3}) {
        const int jp = 2 * L0 - 1 + (K - 2);
        const double z0 = m.grid.ZL(L0, K), h = 0.01;
        m.grid.ZL(L0, K) = z0 + h;
        const auto up = r.forward();
        m.grid.ZL(L0, K) = z0 - h;
        const auto down = r.forward();
        m.grid.ZL(L0, K) = z0;
        const double depth = (m.grid.ZL(L0, 1) - z0 + MINROI) / s.DL;
        for (int j = 1; j <= 2; ++j) {
            // The entries of interface jp: the (jp)th group of the station's block.
            const int64_t e0 = r.sm.IA(j) + int64_t(jp - 1) * 3;
            ASSERT_EQ(r.sm.JA(e0), jp);
            for (int c = 1; c <= 3; ++c) {
                const std::size_t i = std::size_t(3 * (j - 1) + c - 1);
                const double fd = s.DL * (up[i] - down[i]) / (2 * h);
                const double entry = double(r.sm.A(e0 + c - 1)) * r.obs.SD(3 * (j - 1) + c) / (0.7 * depth);
                EXPECT_NEAR(entry, fd, 1e-5 * std::fabs(fd) + 1e-9)
                    << "interface " << K << " station " << j << " component " << c;
            }
        }
    }
}

// Basement rows (ILD 0): the value of a column with its own basement property is the finite
// difference of the forward response by that property DENB(L) (the response is linear in it in
// linear mode), code 4 the finite difference of the field magnitude. The three-unit model has
// a column stored with a negative NC (three cells over four interfaces: the basement is its
// third layer, not below the fourth interface) and station 2 downhole in the basement of its
// column; the one-unit model takes each column's own base ELM (MINEL 3), not ZMIN. A basement
// at its bound keeps its place with zeros.
TEST(TemDerivativesFd, BasementEntryIsTheFiniteDifferenceOfTheForwardResponse) {
    struct Case {
        const char* model;
        int NUNITS, MINEL, ISTYLE;
    };
    for (const Case& c : {Case{"three units", 3, 0, -3}, Case{"one unit, own bases", 1, 3, 3}}) {
        Rig r;
        SmallModel& m = r.m;
        CONTROL_SETTINGS& s = m.settings;
        s.NUNITS = c.NUNITS;
        s.MINEL = c.MINEL;
        s.ISTYLE = c.ISTYLE;
        s.IDH = 1;
        m.stations.ZG(2) = 40.0;  // in column 34's basement (top 51.8) or its one layer (base 31.8)
        for (int L = 1; L <= s.NLP; ++L) m.grid.ELM(L) = 25.0 + 0.2 * L;  // 31.8 under column 34
        m.grid.NC(45) = -4;  // interfaces 98.5, 83.5, 50 and 30 above ZMIN 20
        m.grid.ZL(45, 4) = 30.0;
        // Channels x, y, z and the magnitude.
        s.NCH = s.NCOMP = 4;
        s.ND = 16;
        r.obs.IDCH(4) = 4;
        r.obs.SD.resize(17);
        for (int n = 1; n <= 16; ++n) r.obs.SD(n) = 0.25 + 0.1 * n;
        m.response.BT.resize(17, 1.0);
        // Columns 12, 34, 45 and 67 have their own basement property, parameters 1 .. 4;
        // column 12's is at its upper bound.
        const int own[4] = {12, 34, 45, 67};
        r.tables.ICELL_LIX.resize(s.NLP + 1);
        for (int L = 1; L <= s.NLP + 1; ++L)
            r.tables.ICELL_LIX(L) = 1 + int(std::count_if(own, own + 4, [L](int o) { return o < L; }));
        s.NPAR = 4;
        s.IDCFIX = 1;
        m.units.DMIN(s.NUNITS) = 0.5;
        m.units.DMAX(s.NUNITS) = 2.0;
        m.grid.DENB(12) = 2.0 - 1e-7;
        r.blocks(20);

        // Central differences of every free basement; the response is linear in it, the
        // magnitude's difference is off by at most h^2 |g|^3 / (2 |B|^2) for a column field g.
        const double h = 1e-3;
        std::vector<std::vector<double>> up(4), down(4);
        for (int p = 2; p <= 4; ++p) {
            double& b = m.grid.DENB(own[p - 1]);
            const double b0 = b;
            b = b0 + h;
            up[std::size_t(p - 1)] = r.forward();
            b = b0 - h;
            down[std::size_t(p - 1)] = r.forward();
            b = b0;
        }
        const std::vector<double> base = r.forward();  // BX, BY, BZ of the magnitude rows
        const auto magnitude = [](const std::vector<double>& v, int j) {
            return std::sqrt(v[3 * j - 3] * v[3 * j - 3] + v[3 * j - 2] * v[3 * j - 2] + v[3 * j - 1] * v[3 * j - 1]);
        };
        for (int j = 1; j <= 2; ++j) m.response.BT(4 * j) = magnitude(base, j);
        r.derivatives(0);

        for (int j = 1; j <= 2; ++j) {
            ASSERT_EQ(r.sm.JANOW(j), 16) << c.model << " station " << j;
            for (int e = 0; e < 4; ++e) EXPECT_EQ(r.sm.A(r.sm.IA(j) + e), 0.0f) << c.model << " frozen " << e;
            EXPECT_EQ(r.sm.A(r.sm.IA(j) + 16), 0.0f) << c.model << " nothing past the row";
            for (int p = 2; p <= 4; ++p) {
                const std::vector<double>& u = up[std::size_t(p - 1)];
                const std::vector<double>& d = down[std::size_t(p - 1)];
                double g2 = 0.0;
                for (int k = 3 * j - 3; k < 3 * j; ++k) g2 += std::pow((u[std::size_t(k)] - d[std::size_t(k)]) / (2 * h), 2);
                for (int ch = 1; ch <= 4; ++ch) {
                    const int n = 4 * (j - 1) + ch;
                    const double entry = double(r.sm.A(r.sm.IA(j) + 4 * (p - 1) + ch - 1)) * r.obs.SD(n);
                    double fd, tol;
                    if (ch <= 3) {
                        const std::size_t i = std::size_t(3 * (j - 1) + ch - 1);
                        fd = (u[i] - d[i]) / (2 * h);
                        tol = 2e-7 * std::fabs(fd) + 1e-12;
                    } else {
                        const double B = magnitude(base, j);
                        fd = (magnitude(u, j) - magnitude(d, j)) / (2 * h);
                        tol = 2e-7 * std::fabs(fd) + h * h * std::pow(g2, 1.5) / (2 * B * B) + 1e-12;
                    }
                    EXPECT_NEAR(entry, fd, tol)
                        << c.model << " column " << own[p - 1] << " station " << j << " channel " << ch;
                }
            }
        }
    }
}

// The rows of a pass as they stand after it.
struct Result {
    std::vector<float> A;
    std::vector<int> JA;
    std::vector<int64_t> JANOW;
    std::vector<double> A1;
};

Result result_of(const Rig& r) {
    return Result{r.sm.A.vec(), r.sm.JA.vec(), r.sm.JANOW.vec(),
                  r.sm.A1.size() ? std::vector<double>(r.sm.A1.data(), r.sm.A1.data() + r.sm.A1.size())
                                 : std::vector<double>()};
}

void expect_same_rows(const Result& a, const Result& b, const std::string& what) {
    ASSERT_EQ(a.A.size(), b.A.size()) << what;
    EXPECT_EQ(std::memcmp(a.A.data(), b.A.data(), a.A.size() * sizeof(float)), 0) << what;
    EXPECT_EQ(a.JA, b.JA) << what;
    EXPECT_EQ(a.JANOW, b.JANOW) << what;
    EXPECT_EQ(a.A1, b.A1) << what;
}

// The rig with more stations, the parameters of kind ILD and row blocks that hold them.
void many_stations(Rig& r, int ILD) {
    SmallModel& m = r.m;
    CONTROL_SETTINGS& s = m.settings;
    // A station per column of row 3 besides the four, all in loop 1.
    const int n = 4 + s.NLX;
    m.stations.XG.resize(n + 1);
    m.stations.YG.resize(n + 1);
    m.stations.ZG.resize(n + 1);
    m.stations.LIX_STAT.resize(n + 1);
    for (int j = 5; j <= n; ++j) {
        m.stations.XG(j) = (j - 4.6) * s.DX;
        m.stations.YG(j) = 2.3 * s.DY;
        m.stations.ZG(j) = 110.0 + j;
        m.stations.LIX_STAT(j) = (j - 4) + 2 * s.NLX;
    }
    s.NSTAT = n;
    s.ND = 3 * n;
    m.loops.LNGS(2) = n + 1;
    m.loops.LNGS(3) = n + 1;
    m.response.BX.resize(n + 1, 0.3);
    m.response.BY.resize(n + 1, 0.1);
    m.response.BZ.resize(n + 1, 0.9);
    m.response.BT.resize(s.ND + 1, 1.0);
    r.obs.SD.resize(s.ND + 1, 0.5);
    r.obs.IDCH(3) = 4;
    s.DISTMAX = 2.5;
    s.DISTMAX2 = 6.25;
    r.sm.MAXI.resize(3, 2);
    r.sm.MAXJ.resize(3, 2);
    r.tables.ICELL_LIX.resize(s.NLP + 1);
    r.tables.INTF_LIX.resize(s.NLP);
    m.grid.IFL.resize(2 * s.NLP, 0);
    m.grid.IS.resize(1, 0);
    for (int L = 1; L <= s.NLP; ++L) r.tables.INTF_LIX(L) = 2 * L - 1;
    if (ILD == -1) {
        // Layer 1 of every column heterogeneous and free.
        m.het.PFLAG.resize(s.NLP, 1.0);
        m.het.PHET.resize(s.NLP, 3.0);
        for (int L = 1; L <= s.NLP; ++L) {
            m.grid.INDD(L, 1) = -L;
            r.tables.ICELL_LIX(L) = L;
        }
        r.tables.ICELL_LIX(s.NLP + 1) = s.NLP + 1;
        s.NPAR = s.NLP;
    } else if (ILD == 0) {
        // Every column its own basement property.
        s.ISTYLE = -3;
        for (int L = 1; L <= s.NLP + 1; ++L) r.tables.ICELL_LIX(L) = L;
        s.NPAR = s.NLP;
    } else if (ILD == 1) {
        s.NPAR = s.KFIN = 2;
        m.units.IDD(1) = 1;
        m.units.IDD(2) = 2;
    } else {
        s.NFREE = s.NPAR = 2 * s.NLP;
    }
    m.units.IDD(1) = 1;
    r.sm.WEIGHT.resize(s.NPAR);
    for (int p = 1; p <= s.NPAR; ++p) r.sm.WEIGHT(p) = 0.5 + 0.01 * p;
    r.sm.IA.resize(n + 1);
    const int64_t size = 2 * s.NLP * 3;
    for (int j = 1; j <= n + 1; ++j) r.sm.IA(j) = 1 + (j - 1) * size;
    r.sm.A.resize(n * size, 0.0f);
    r.sm.JA.resize(n * size, 0);
    r.sm.A1.resize(s.ND, 3);
}

// Each station's row is written by one thread in column order: the same bits for any count.
TEST(TemDerivativesFd, RowsDoNotDependOnTheThreadCount) {
    const auto run = [](int ILD, int threads) {
        Rig r;
        many_stations(r, ILD);
        r.derivatives(ILD, 2, threads);
        return result_of(r);
    };
    for (const int ILD : {-1, 0, 1, 2}) {
        const Result one = run(ILD, 1);
        const Result four = run(ILD, 4);
        const Result deflt = run(ILD, 0);  // the runtime's count
        expect_same_rows(one, four, std::to_string(ILD));
        ASSERT_EQ(one.A.size(), deflt.A.size());
        EXPECT_EQ(std::memcmp(one.A.data(), deflt.A.data(), one.A.size() * sizeof(float)), 0) << ILD;
        EXPECT_EQ(one.JANOW, deflt.JANOW) << ILD;
        int nonzero = 0;
        for (float a : one.A) nonzero += a != 0.0f;
        EXPECT_GT(nonzero, 50) << ILD;
    }
}

// The calls of a pass share the storage of their rows: it carries nothing from one call to the
// next, whatever the calls before worked: another kind of rows, or a call that stopped part of
// the way through its columns (a parameter beyond the weights), leaving them set up.
TEST(TemDerivativesFd, StorageSharedByThePassCarriesNothingFromCallToCall) {
    // Both loops of a pass, stations 1 and 2 in loop 1, the others in loop 2.
    const auto pass = [](int ILD, int threads, DerivativeStorage* storage) {
        Rig r;
        many_stations(r, ILD);
        r.m.loops.LNGS(2) = 3;
        for (int ILOOP = 1; ILOOP <= 2; ++ILOOP) r.derivatives(ILD, 2, threads, ILOOP, storage);
        return result_of(r);
    };
    for (const int ILD : {-1, 0, 1, 2}) {
        for (const int threads : {1, 4}) {
            const std::string what = std::to_string(ILD) + " on " + std::to_string(threads);
            const Result own = pass(ILD, threads, nullptr);  // each call with storage of its own
            DerivativeStorage shared;
            {
                Rig r;
                many_stations(r, -1);
                r.sm.WEIGHT.resize(r.m.settings.NPAR - 1);  // the last column's parameter has none
                EXPECT_THROW(r.derivatives(-1, 2, threads, 1, &shared), InternalError) << what;
            }
            pass(ILD == 2 ? -1 : 2, threads, &shared);
            expect_same_rows(pass(ILD, threads, &shared), own, what);
        }
    }
}

}  // namespace
}  // namespace kalvor::inversion
