// The linearised advance of the response after a model update: the one-unit rule, the field
// scale ratio, and, on random models, the round trip of the sensitivity rows as the derivative
// pass writes them and the advance reads them back, against a dense sum over the parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "../inversion/deriv_rig.hpp"
#include "common/fortran_io/unformatted.hpp"
#include "kalvor/driver/model_update.hpp"
#include "kalvor/driver/sensitivity_steps.hpp"
#include "kalvor/inversion/cell_pointers.hpp"
#include "kalvor/inversion/tem_derivatives.hpp"
#include "kalvor/model_file/catchment.hpp"
#include "kalvor/model_file/load_icell_lix.hpp"

namespace kalvor::driver {
namespace {

using inversion::fixture::Cell;
using inversion::fixture::FakeKernels;
using inversion::fixture::GeoModel;
using inversion::fixture::HetModel;
using inversion::fixture::PassData;
using inversion::fixture::trace;

// Two stations of two components (codes `codes`), a response and one-unit derivatives A1.
struct OneUnit {
    CONTROL_SETTINGS s;
    OBS_DATA obs;
    DATA_POINTS pts;
    SENS_MATRIX sens;
    MODEL_RESPONSE resp;
    common::Array1<double> SOLN = common::Array1<double>(1);
    common::Array1<int> ICELL_LIX = common::Array1<int>(1);

    // Builds two stations whose data hold NCOMP components each, so ND = 2 * NCOMP; codes {3, 1}
    // give ND = 4, with BT(1), BT(2) for station 1 and BT(3), BT(4) for station 2.
    explicit OneUnit(std::vector<int> codes) {
        s.ILD = 1;
        s.NPAR = 1;
        s.NSTAT = 2;
        s.NCOMP = s.NCH = int(codes.size());
        s.ND = 2 * s.NCOMP;
        for (int k = 1; k <= s.NCOMP; ++k) obs.IDCH(k) = codes[std::size_t(k) - 1];
        // A1 is sized ND by 3, but only rows 1 and 2 (one per station) are filled; the tests read
        // column 1 for code 1 and column 3 for code 3. A1(J, c) = 0.5J + 0.125c, e.g. A1(2, 3) =
        // 1.375, which is exact in binary, so EXPECT_EQ can compare.
        sens.A1.resize(s.ND, 3);
        for (int J = 1; J <= 2; ++J)
            for (int c = 1; c <= 3; ++c) sens.A1(J, c) = 0.5 * J + 0.125 * c;
        resp.BX.resize(2);
        resp.BY.resize(2);
        resp.BZ.resize(2);
        resp.BT.resize(s.ND);
        // Only column 1 of BACKG (0.25J) is set; the IDH = -5 rebuild adds C times it.
        resp.BACKG.resize(2, 3);
        for (int J = 1; J <= 2; ++J) {
            resp.BX(J) = 3.0 * J;
            resp.BY(J) = -1.0 * J;
            resp.BZ(J) = 2.0 + J;
            resp.BACKG(J, 1) = 0.25 * J;
        }
        // BT(i) = 10 + i, so station J's first datum is 10 + 2J - 1 and its second is 10 + 2J.
        for (int i = 1; i <= s.ND; ++i) resp.BT(i) = 10.0 + i;
    }
    // Passes the fixture's state straight to linearised_advance. DSOLN is in and out: the tests
    // expect it to leave as RATIO times its value on entry.
    void advance(double RATIO, double& DSOLN, double C0, double C) {
        linearised_advance(RATIO, DSOLN, C0, C, SOLN, ICELL_LIX, s, obs, pts, sens, resp);
    }
};

// A one-unit inversion with IDCFIX = +-100 takes the DC level off every datum first, then the
// change DSOLN RATIO times A1.
TEST(LinearisedAdvance, OneUnitTakesTheDcLevelOffFirst) {
    // IDCFIX of +100 and -100 both take C0 off each datum; 0 leaves the level alone.
    for (const int IDCFIX : {100, -100, 0}) {
        OneUnit u({3, 1});
        u.s.IDCFIX = IDCFIX;
        double DSOLN = 0.5;
        // RATIO 2 and DSOLN 0.5 give a change of 1.0, so each datum drops by exactly one A1 entry.
        u.advance(2.0, DSOLN, 0.75, 1.0);
        EXPECT_EQ(DSOLN, 1.0);
        const double c0 = std::abs(IDCFIX) == 100 ? 0.75 : 0.0;
        for (int J = 1; J <= 2; ++J) {
            // Worked for J = 1, IDCFIX 100: 11 - 0.75 - A1(1, 3) = 11 - 0.75 - 0.625 = 9.625.
            const double z = (10.0 + 2 * J - 1 - c0) - 1.0 * u.sens.A1(J, 3);
            const double x = (10.0 + 2 * J - c0) - 1.0 * u.sens.A1(J, 1);
            EXPECT_EQ(u.resp.BT(2 * J - 1), IDCFIX == 0 ? 10.0 + 2 * J - 1 - u.sens.A1(J, 3) : z) << IDCFIX;
            EXPECT_EQ(u.resp.BT(2 * J), x);
            // Codes 3 and 1 copy the advanced values into BZ and BX; no code 2 is present, so BY
            // keeps its start value.
            EXPECT_EQ(u.resp.BZ(J), u.resp.BT(2 * J - 1));
            EXPECT_EQ(u.resp.BX(J), u.resp.BT(2 * J));
            EXPECT_EQ(u.resp.BY(J), -1.0 * J);
        }
    }
}

// A total component is rebuilt from the advanced components: their projection on JIM plus C
// times the x background (IDH -5), else their vector length.
TEST(LinearisedAdvance, OneUnitTotalComponentIsRebuilt) {
    for (const int IDH : {-5, 0}) {
        // A single code 4 gives ND = 2, so BT(J) is the one total datum of station J.
        OneUnit u({4});
        u.s.IDH = IDH;
        // JIM (0.6, 0, 0.8) is a unit direction, so the IDH = -5 projection stays exact.
        u.s.JIM(1) = 0.6;
        u.s.JIM(2) = 0.0;
        u.s.JIM(3) = 0.8;
        double DSOLN = 0.25;
        u.advance(1.0, DSOLN, 0.0, 1.5);
        for (int J = 1; J <= 2; ++J) {
            const double bx = 3.0 * J - 0.25 * u.sens.A1(J, 1), by = -1.0 * J - 0.25 * u.sens.A1(J, 2),
                         bz = (2.0 + J) - 0.25 * u.sens.A1(J, 3);
            EXPECT_EQ(u.resp.BX(J), bx);
            EXPECT_EQ(u.resp.BZ(J), bz);
            // Worked for J = 1, IDH -5: bx = 3 - 0.25 * 0.625 = 2.84375 and bz = 3 - 0.25 * 0.875
            // = 2.78125, so want = 0.6 * 2.84375 + 0.8 * 2.78125 + 1.5 * 0.25 = 4.30625.
            const double want = IDH == -5 ? 0.6 * bx + 0.0 * by + 0.8 * bz + 1.5 * (0.25 * J)
                                          : std::sqrt(bx * bx + by * by + bz * bz);
            EXPECT_EQ(u.resp.BT(J), want) << IDH;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Round trip: rows written by the derivative pass (traceable kernels), sized by the routines
// that count them in a run, read back by the advance for a random SOLN, against the dense sum
// over the parameters of each station's catchment of GOG WEIGHT(p) D SOLN(p) (the SD that
// divides the rows and multiplies the change cancels).
// ---------------------------------------------------------------------------------------

struct TempPath {
    // The process id keeps concurrent test processes from sharing the file; the destructor deletes
    // it.
    std::string path = ::testing::TempDir() + "kalvor_" + std::to_string(::getpid()) + "_advance_FIXED_CELL.LK";
    ~TempPath() { std::remove(path.c_str()); }
};

// Random stations over the grid, several on its edges; codes of two components.
std::vector<std::array<double, 3>> random_stations(std::mt19937& rng, int n, double XEXT, double YEXT) {
    std::uniform_real_distribution<double> ux(0.0, XEXT), uy(0.0, YEXT);
    std::vector<std::array<double, 3>> xyz;
    for (int i = 0; i < n; ++i) {
        double x = ux(rng), y = uy(rng);
        // Station indices 1, 5, … are placed half a unit in from x = 0, and indices 2, 6, … half a
        // unit in from the top y edge. These are the edge cases the catchment walk has to clip.
        if (i % 4 == 1) x = 0.5;
        if (i % 4 == 2) y = YEXT - 0.5;
        xyz.push_back({x, y, 150.0});
    }
    return xyz;
}

// scale is the sum of the absolute terms, so the tolerance follows the size of the terms before
// they cancel, not the size of their sum.
struct Check {
    double got, want, scale;
};
void expect_all(const std::vector<Check>& checks, const std::string& what) {
    int nonzero = 0;
    for (const Check& c : checks) {
        // The 1e-12 floor lets a reference of exactly zero (no terms in reach) still pass.
        EXPECT_NEAR(c.got, c.want, 1e-6 * c.scale + 1e-12) << what;
        nonzero += c.want != 0.0;
    }
    // Fails a trial in which every reference is zero, since such a trial would compare nothing.
    EXPECT_GT(nonzero, 0) << what;
}

TEST(LinearisedAdvance, CellRowsRoundTripThroughTheCatchmentWalk) {
    std::mt19937 rng(2024);
    // The radius cycles with the trial. At 1 and 2 some column centres sit exactly on the rim,
    // which exercises the inclusive <= test.
    const double radii[] = {1.0, 2.0, 2.6};  // 1 and 2 put columns exactly on the rim
    for (int trial = 0; trial < 6; ++trial) {
        const int NLX = 3 + int(rng() % 4), NLY = 3 + int(rng() % 3);
        HetModel m(NLX, NLY, 10.0, 12.0);
        // Free appears three times among the six kinds, so about half of the cells are free
        // parameters.
        const Cell kinds[] = {Cell::Free, Cell::Fixed, Cell::FrozenUnit, Cell::Homog, Cell::Free, Cell::Free};
        for (int L = 1; L <= m.cs.NLP; ++L) {
            const int n = 1 + int(rng() % 4);
            std::vector<Cell> k;
            for (int i = 0; i < n; ++i) k.push_back(kinds[rng() % 6]);
            m.column(L, 100.0, std::vector<double>(std::size_t(n), 8.0), k);
        }
        m.finish();
        inversion::fixture::set_cell_fields(m.cells, m.cs.LDH_SIZE);
        PassData d;
        inversion::fixture::set_data(m, d, random_stations(rng, 7, NLX * 10.0, NLY * 12.0), {1, 3});
        // DISTMAX is in units of DL, the unit the reference uses. DISTMAX2 must be set alongside
        // it, because both the walk and the reference compare squared distances.
        m.cs.DISTMAX = radii[trial % 3];
        m.cs.DISTMAX2 = m.cs.DISTMAX * m.cs.DISTMAX;
        m.cs.ILD = -1;
        model_file::build_derivative_catchment(m.cs, m.sm, m.ctx);

        // Numbering and row counts as the model reader makes them.
        TempPath tmp;
        auto file = common::fio::UnformattedFile::open(tmp.path, common::fio::UnformattedFile::Mode::Replace);
        // ICELL_LIX is zeroed before the load. The reference below takes ICELL_LIX(L) - 1 as the
        // number just before column L's first free cell.
        m.tables.ICELL_LIX.fill(0);
        m.sm.IA.resize(m.cs.NSTAT + 1);
        int NFIXC = 0;
        model_file::LOAD_ICELL_LIX(m.tables.ICELL_LIX, common::Array1<int>(99), 0, NFIXC, 1.0, *file, m.cs, m.grid,
                                   m.het, m.units, m.stations, m.sm, m.ctx);
        for (int p = 1; p <= m.cs.NPAR; ++p) m.sm.WEIGHT(p) = 0.25 + 0.01 * double(rng() % 100);
        // The per-station counts are saved so the check at the end can restore them before
        // shortening one.
        const auto counts = m.sm.IA;

        size_sensitivity_matrix(m.cs, m.sm, m.ctx);
        FakeKernels f(m.grid, m.cs, m.stations);
        inversion::COMPUTE_TEM_DERIVATIVES(d.IPROP, m.tables.INTF_LIX, 0, m.tables.ICELL_LIX, 0, -1, 1, 1, 1, 0, m.cs,
                                           m.grid, m.units, m.het, m.cells, m.stations, d.obs, d.resp, d.tx, m.sm,
                                           m.ctx, 1 + trial % 3, f.k);
        // max(NPAR, 1) still allocates an array when a random model has no free cell.
        common::Array1<double> SOLN(std::max(m.cs.NPAR, 1));
        for (int p = 1; p <= m.cs.NPAR; ++p) SOLN(p) = std::uniform_real_distribution<double>(-1.0, 1.0)(rng);
        // The response is copied before the advance so that only the change is compared.
        const auto before = d.resp.BT;
        double DSOLN = 0.0;
        // RATIO 1, C0 0 and C 1 give the bare change: the sum of the stored rows times SOLN.
        linearised_advance(1.0, DSOLN, 0.0, 1.0, SOLN, m.tables.ICELL_LIX, m.cs, d.obs, m.stations, m.sm, d.resp);

        // Dense reference: parameters numbered by counting the free cells of each column.
        std::vector<Check> checks;
        for (int I = 1; I <= m.cs.NSTAT; ++I) {
            const int S = m.stations.LIX_STAT(I);
            for (int k = 1; k <= 2; ++k) {
                double want = 0.0, scale = 0.0;
                for (int L = 1; L <= m.cs.NLP; ++L) {
                    // The stencil's own test of the column offset.
                    const double di = std::abs((S - 1) % NLX - (L - 1) % NLX) * (m.cs.DX / m.cs.DL);
                    const double dj = std::abs((S - 1) / NLX - (L - 1) / NLX) * (m.cs.DY / m.cs.DL);
                    if (di * di + dj * dj > m.cs.DISTMAX2) continue;
                    // ICELL_LIX(L) is the parameter number of column L's first free cell. Starting
                    // one below it and adding one for each free cell numbers the cells in the same
                    // order as the load.
                    int p = m.tables.ICELL_LIX(L) - 1;
                    const auto& kk = m.kinds[std::size_t(L)];
                    for (std::size_t K = 1; K <= kk.size(); ++K) {
                        if (kk[K - 1] != Cell::Free) continue;
                        ++p;
                        // Each term is FG times the cell's weight, times the traceable kernel
                        // value for the station, code and cell, times the random SOLN.
                        const double t =
                            m.cs.FG * m.sm.WEIGHT(p) * trace(L, int(K), d.obs.IDCH(k), I) * SOLN(p);
                        want += t;
                        scale += std::fabs(t);
                    }
                }
                // Data are stored station-major, two components per station: station 3, component
                // 2 is n = 6.
                const int n = (I - 1) * 2 + k;
                checks.push_back({d.resp.BT(n) - before(n), want, scale});
            }
        }
        expect_all(checks, "trial " + std::to_string(trial));

        // A count one short for a station with rows: the pass stops at its block's end.
        for (int I = 1; I <= m.cs.NSTAT; ++I) {
            // A station with no rows is skipped, since its count cannot drop below zero.
            if (counts(I + 1) == 0) continue;
            m.sm.IA = counts;
            m.sm.IA(I + 1) -= 1;
            size_sensitivity_matrix(m.cs, m.sm, m.ctx);
            EXPECT_THROW(inversion::COMPUTE_TEM_DERIVATIVES(d.IPROP, m.tables.INTF_LIX, 0, m.tables.ICELL_LIX, 0, -1,
                                                            1, 1, 1, 0, m.cs, m.grid, m.units, m.het, m.cells,
                                                            m.stations, d.obs, d.resp, d.tx, m.sm, m.ctx, 1, f.k),
                         common::FatalStop);
            // One shortened station is enough for each trial.
            break;
        }
    }
}

TEST(LinearisedAdvance, InterfaceRowsRoundTripThroughTheirIndices) {
    std::mt19937 rng(77);
    for (int trial = 0; trial < 5; ++trial) {
        const int NLX = 3 + int(rng() % 3), NLY = 3 + int(rng() % 3);
        GeoModel m(NLX, NLY, 10.0, 12.0);
        std::vector<int> recs;
        for (int L = 1; L <= m.cs.NLP; ++L) {
            const int n = 1 + int(rng() % 5);
            std::vector<double> z = {100.0};
            std::vector<int> fl;
            // Interfaces 2 to n each lie 5 to 14 below the one above, and about a quarter of them
            // are flagged.
            for (int K = 2; K <= n; ++K) {
                z.push_back(z.back() - 5.0 - double(rng() % 10));
                fl.push_back(rng() % 4 == 0 ? 1 : 0);
            }
            m.column(L, z, fl);
            recs.push_back(L);
        }
        m.finish(recs);
        PassData d;
        // IC(L) is the running cell count before column L; NC = 3, 2 gives IC = 0, 3 and a total
        // of 5, which becomes LDH_SIZE.
        m.grid.IC.resize(m.cs.NLP + 1);
        int cells = 0;
        for (int L = 1; L <= m.cs.NLP; ++L) {
            m.grid.IC(L) = cells;
            cells += m.grid.NC(L);
        }
        m.cs.LDH_SIZE = cells;
        inversion::fixture::set_cell_fields(d.cells, cells);
        d.units.DENS(1) = 2.0;
        inversion::fixture::set_data(m, d, random_stations(rng, 6, NLX * 10.0, NLY * 12.0), {3, 1});
        m.cs.DISTMAX = 1.5 + 0.5 * trial;
        m.cs.DISTMAX2 = m.cs.DISTMAX * m.cs.DISTMAX;
        // One parameter for each free interface.
        m.cs.NPAR = m.cs.NFREE;
        m.cs.ILD = 2;
        for (int j = 1; j <= m.cs.NPAR; ++j) m.sm.WEIGHT(j) = 0.5 + 0.01 * double(rng() % 50);
        // MINROI is given to the derivative pass and added to each interface's depth in the
        // reference.
        const int MINROI = 4;

        // Row counts as the preliminary pass makes them: the free interfaces of every column
        // whose centre lies within the station's catchment.
        m.sm.IA.resize(m.cs.NSTAT + 1, 0);
        // The catchment test on the distance from station to column centre in DL units, inclusive.
        // The counts and the reference both use it.
        const auto inside = [&m](int I, int L) {
            const double dx = (m.stations.XG(I) - m.grid.XP(L)) / m.cs.DL, dy = (m.stations.YG(I) - m.grid.YP(L)) / m.cs.DL;
            return dx * dx + dy * dy <= m.cs.DISTMAX2;
        };
        for (int L = 1; L <= m.cs.NLP; ++L) {
            int free = 0;
            // A positive param marks a free interface; every station whose catchment holds the
            // column gets NCOMP rows for each free interface.
            for (int K = 2; K <= m.grid.NC(L); ++K) free += m.param(L, K) > 0;
            for (int I = 1; I <= m.cs.NSTAT; ++I)
                if (inside(I, L)) m.sm.IA(I + 1) += free * m.cs.NCOMP;
        }
        size_sensitivity_matrix(m.cs, m.sm, m.ctx);
        FakeKernels f(m.grid, m.cs, m.stations);
        inversion::COMPUTE_TEM_DERIVATIVES(d.IPROP, m.tables.INTF_LIX, MINROI, m.tables.ICELL_LIX, m.cs.NP, 2, 1, 1, 1,
                                           0, m.cs, m.grid, d.units, m.het, d.cells, m.stations, d.obs, d.resp, d.tx,
                                           m.sm, m.ctx, 1 + trial % 2, f.k);
        common::Array1<double> SOLN(std::max(m.cs.NPAR, 1));
        for (int j = 1; j <= m.cs.NPAR; ++j) SOLN(j) = std::uniform_real_distribution<double>(-1.0, 1.0)(rng);
        const auto before = d.resp.BT;
        double DSOLN = 0.0;
        linearised_advance(1.0, DSOLN, 0.0, 1.0, SOLN, m.tables.ICELL_LIX, m.cs, d.obs, m.stations, m.sm, d.resp);

        std::vector<Check> checks;
        for (int I = 1; I <= m.cs.NSTAT; ++I)
            for (int k = 1; k <= 2; ++k) {
                double want = 0.0, scale = 0.0;
                for (int L = 1; L <= m.cs.NLP; ++L) {
                    if (!inside(I, L)) continue;
                    for (int K = 2; K <= m.grid.NC(L); ++K) {
                        const int j = m.param(L, K);
                        if (j == 0) continue;
                        // The depth below the column top plus MINROI, in DL units, with a floor of
                        // 0.001. For a top at 100, an interface at 90 and MINROI 4, it is 14 / DL.
                        const double depth =
                            std::max((m.grid.ZL(L, 1) - m.grid.ZL(L, K) + MINROI) / m.cs.DL, 0.001);
                        const double t =
                            m.cs.FG * m.sm.WEIGHT(j) * depth * trace(L, K, d.obs.IDCH(k), I) * SOLN(j);
                        want += t;
                        scale += std::fabs(t);
                    }
                }
                const int n = (I - 1) * 2 + k;
                checks.push_back({d.resp.BT(n) - before(n), want, scale});
            }
        expect_all(checks, "trial " + std::to_string(trial));
    }
}

TEST(LinearisedAdvance, UnitRowsRoundTripThroughTheDenseBlocks) {
    std::mt19937 rng(5);
    for (int trial = 0; trial < 4; ++trial) {
        const int NLX = 3 + int(rng() % 3), NLY = 3;
        HetModel m(NLX, NLY, 10.0, 12.0);
        const Cell kinds[] = {Cell::Free, Cell::Fixed, Cell::FrozenUnit, Cell::Homog};
        for (int L = 1; L <= m.cs.NLP; ++L) {
            const int n = 1 + int(rng() % 3);
            std::vector<Cell> k;
            for (int i = 0; i < n; ++i) k.push_back(kinds[rng() % 4]);
            m.column(L, 100.0, std::vector<double>(std::size_t(n), 8.0), k);
        }
        m.finish();
        inversion::fixture::set_cell_fields(m.cells, m.cs.LDH_SIZE);
        PassData d;
        inversion::fixture::set_data(m, d, random_stations(rng, 5, NLX * 10.0, NLY * 12.0), {2, 3});
        m.cs.DISTMAX = 1.2 + 0.4 * trial;
        m.cs.DISTMAX2 = m.cs.DISTMAX * m.cs.DISTMAX;
        m.units.IDD(1) = 1;  // the heterogeneous unit, whatever its cells' flags
        m.units.IDD(2) = 2;  // the homogeneous unit
        // Two unit parameters: 1 for the heterogeneous unit and 2 for the homogeneous one.
        m.cs.NPAR = m.cs.KFIN = 2;
        m.cs.ILD = 1;
        m.sm.IA.resize(m.cs.NSTAT + 1);
        // Here the row counts come from SET_DMAT for the two unit parameters, not from a catchment
        // count.
        inversion::SET_DMAT(2, m.cs.NSTAT + 1, m.cs, m.sm);
        size_sensitivity_matrix(m.cs, m.sm, m.ctx);
        FakeKernels f(m.grid, m.cs, m.stations);
        inversion::COMPUTE_TEM_DERIVATIVES(d.IPROP, m.tables.INTF_LIX, 0, m.tables.ICELL_LIX, 0, 1, 1, 1, 1, 0, m.cs,
                                           m.grid, m.units, m.het, m.cells, m.stations, d.obs, d.resp, d.tx, m.sm,
                                           m.ctx, 1 + trial % 2, f.k);
        // SOLN values exact in binary, of opposite signs, so the two blocks partly cancel.
        common::Array1<double> SOLN(2);
        SOLN(1) = 0.375;
        SOLN(2) = -1.25;
        const auto before = d.resp.BT;
        double DSOLN = 0.0;
        linearised_advance(1.0, DSOLN, 0.0, 1.0, SOLN, m.tables.ICELL_LIX, m.cs, d.obs, m.stations, m.sm, d.resp);

        std::vector<Check> checks;
        for (int I = 1; I <= m.cs.NSTAT; ++I)
            for (int k = 1; k <= 2; ++k) {
                double want = 0.0, scale = 0.0;
                for (int L = 1; L <= m.cs.NLP; ++L) {
                    const double dx = (m.stations.XG(I) - m.grid.XP(L)) / m.cs.DL,
                                 dy = (m.stations.YG(I) - m.grid.YP(L)) / m.cs.DL;
                    if (dx * dx + dy * dy > m.cs.DISTMAX2) continue;
                    const auto& kk = m.kinds[std::size_t(L)];
                    for (std::size_t K = 1; K <= kk.size(); ++K) {
                        // Homog cells feed parameter 2, FrozenUnit cells feed none, and all other
                        // cells (Free or Fixed) feed parameter 1. No WEIGHT enters this reference.
                        const int p = kk[K - 1] == Cell::Homog ? 2 : kk[K - 1] == Cell::FrozenUnit ? 0 : 1;
                        if (p == 0) continue;
                        const double t = m.cs.FG * trace(L, int(K), d.obs.IDCH(k), I) * SOLN(p);
                        want += t;
                        scale += std::fabs(t);
                    }
                }
                const int n = (I - 1) * 2 + k;
                checks.push_back({d.resp.BT(n) - before(n), want, scale});
            }
        expect_all(checks, "trial " + std::to_string(trial));
    }
}

// The stored rows are rescaled to the field scale of the update: doubling FG between the
// derivative pass and the update doubles every predicted change, exactly.
TEST(LinearisedAdvance, FieldScaleRatioScalesEveryChange) {
    HetModel m(4, 3, 10.0, 12.0);
    m.uniform(100.0, 2, 8.0);
    m.finish();
    inversion::fixture::set_cell_fields(m.cells, m.cs.LDH_SIZE);
    PassData d;
    inversion::fixture::set_data(m, d, {{5.0, 5.0, 150.0}, {25.0, 20.0, 150.0}}, {1, 3});
    // Rows are laid out by the fixture, so this test uses no catchment count.
    inversion::fixture::set_blocks(m, 100);
    m.cs.ILD = -1;
    d.resp.BT.fill(0.0);  // the changes alone, free of the rounding of a sum
    FakeKernels f(m.grid, m.cs, m.stations);
    inversion::COMPUTE_TEM_DERIVATIVES(d.IPROP, m.tables.INTF_LIX, 0, m.tables.ICELL_LIX, 0, -1, 1, 1, 1, 0, m.cs,
                                       m.grid, m.units, m.het, m.cells, m.stations, d.obs, d.resp, d.tx, m.sm, m.ctx,
                                       1, f.k);
    common::Array1<double> SOLN(m.cs.NPAR);
    // SOLN(p) = 0.1p - 1, so p = 10 (if present) contributes nothing, while the other parameters
    // vary in sign and size.
    for (int p = 1; p <= m.cs.NPAR; ++p) SOLN(p) = 0.1 * p - 1.0;
    std::vector<double> change[2];
    for (int i = 0; i < 2; ++i) {
        // A stencil reaching the whole grid.
        m.sm.LXDEL.resize(7 * 5);
        m.sm.LYDEL.resize(7 * 5);
        int n = 0;
        for (int jy = -2; jy <= 2; ++jy)
            for (int ix = -3; ix <= 3; ++ix) {
                ++n;
                m.sm.LXDEL(n) = ix;
                m.sm.LYDEL(n) = jy;
            }
        m.cs.NCATCH = n;
        // Each pass starts from the same unadvanced response.
        MODEL_RESPONSE r = d.resp;
        double DSOLN = 0.0;
        const double FGD = m.cs.FG;
        // FGD is the FG of the derivative pass; the update scale is FG and then 2 FG. The test
        // expects the ratio from field_scale_ratio to scale every stored row.
        linearised_advance(field_scale_ratio((i + 1) * m.cs.FG, FGD), DSOLN, 0.0, 1.0, SOLN, m.tables.ICELL_LIX,
                           m.cs, d.obs, m.stations, m.sm, r);
        for (int k = 1; k <= m.cs.ND; ++k) change[i].push_back(r.BT(k) - d.resp.BT(k));
        if (i == 0) {
            EXPECT_EQ(r.BX(1), r.BT(1));  // component codes 1 and 3 carry into BX and BZ
            EXPECT_EQ(r.BZ(2), r.BT(4));
        }
    }
    for (int k = 0; k < m.cs.ND; ++k) {
        // A nonzero first change keeps the doubling check from passing as 0 = 0.
        EXPECT_NE(change[0][std::size_t(k)], 0.0);
        // With BT zeroed, each difference is the change itself. The comparison is exact, so any
        // extra rounding in the rescaling shows up.
        EXPECT_EQ(change[1][std::size_t(k)], 2 * change[0][std::size_t(k)]) << k;
    }
}

}  // namespace
}  // namespace kalvor::driver
