/*
 * Fills every state structure the forward calculation reads with fixed, position-dependent values,
 * so a test can change a few entries and compare results bit for bit. The constructor sizes the
 * grid, cell-field, station, loop and response arrays from NLX and NLY and sets a full-grid
 * window. window() then narrows the range of columns the calculation scans by rewriting three
 * settings. Tests copy or rebuild a SmallModel per run, because the calculation adds into response
 * and writes into settings.
 */
#pragma once
// A small column model in memory for the forward tests: an NLX x NLY grid of 10 m x 12 m
// columns, three units (the third is the basement), every column active with three layers and
// a smoothly varying inducing field, and two stations (one per loop).
#include <cmath>

#include "kalvor/state/cell_fields.hpp"
#include "kalvor/state/column_grid.hpp"
#include "kalvor/state/control_settings.hpp"
#include "kalvor/state/data_points.hpp"
#include "kalvor/state/het_units.hpp"
#include "kalvor/state/model_response.hpp"
#include "kalvor/state/tx_loops.hpp"
#include "kalvor/state/unit_table.hpp"

namespace kalvor::forward::testing {

struct SmallModel {
    static constexpr int LAYERS = 3;
    COLUMN_GRID grid;
    UNIT_TABLE units;
    HET_UNITS het;
    CELL_FIELDS fields;
    DATA_POINTS stations;
    TX_LOOPS loops;
    CONTROL_SETTINGS settings;
    MODEL_RESPONSE response;

    explicit SmallModel(int NLX = 10, int NLY = 8) {
        CONTROL_SETTINGS& s = settings;
        s.NLX = NLX;
        s.NLY = NLY;
        s.NLP = NLX * NLY;
        s.DX = 10.0;
        s.DY = 12.0;
        // DL is the cell diagonal: sqrt(10*10 + 12*12) = sqrt(244), about 15.62, and the tests
        // measure horizontal distances in DL units.
        s.DL = std::sqrt(s.DX * s.DX + s.DY * s.DY);
        // With DL near 15.62, 1e-4 * DL is about 0.0016, so the 0.01 floor wins and TOLZ is 0.01.
        s.TOLZ = std::fmax(1e-4 * s.DL, 0.01);
        s.NUNITS = 3;
        s.NLYRMAX = 351;
        s.ZMIN = 20.0;
        s.MINEL = 0;
        s.ISTYLE = 2;
        s.IGRAV = 4;
        s.FG = 2.5;
        s.ND = 6;
        s.NSTAT = 2;
        s.NTXG = 2;
        // The default window is the whole grid: it starts at column 1, its first row ends at NLX
        // and it stops at NLP.
        s.LIX_FIRST = 1;
        s.LIX_ROWEND = NLX;
        s.LIX_LAST = s.NLP;

        units.DENS(1) = 3.0;
        units.DENS(2) = 0.5;
        units.DENS(3) = 1.2;
        const double dirs[3][3] = {{1.0, 1.0, 1.0}, {0.8, 0.6, 1.0}, {1.0, 0.9, 1.1}};
        for (int u = 1; u <= 3; ++u)
            for (int m = 1; m <= 3; ++m) units.JMAG(m, u) = dirs[u - 1][m - 1];

        const int NLP = s.NLP;
        grid.XP.resize(NLP + 1);
        grid.YP.resize(NLP + 1);
        grid.NC.resize(NLP, LAYERS);
        grid.ZL.resize(NLP + 1, s.NLYRMAX);
        grid.INDD.resize(NLP, s.NLYRMAX);
        grid.IC.resize(NLP + 1);
        grid.DENB.resize(NLP + 1);
        grid.ELM.resize(NLP);
        s.LDH_SIZE = NLP * LAYERS;
        fields.DHX.resize(s.LDH_SIZE);
        fields.DHY.resize(s.LDH_SIZE);
        fields.DHZ.resize(s.LDH_SIZE);
        for (int iy = 1; iy <= NLY; ++iy) {
            for (int ix = 1; ix <= NLX; ++ix) {
                const int L = ix + NLX * (iy - 1);
                grid.XP(L) = (ix - 0.5) * s.DX;
                grid.YP(L) = (iy - 0.5) * s.DY;
                // Layer interfaces vary with position so each column builds differently; for ix =
                // 2, iy = 2 they are 99.4, 81.4 and 54.2, falling downward.
                grid.ZL(L, 1) = 100.0 - 0.3 * ix;
                grid.ZL(L, 2) = 80.0 + 0.7 * iy;
                grid.ZL(L, 3) = 55.0 - 0.2 * ix * iy;
                grid.INDD(L, 1) = 1;
                grid.INDD(L, 2) = 2;
                grid.INDD(L, 3) = 3;
                // IC gives each column three consecutive cell slots, so layer k of column L is
                // cell (L - 1) * 3 + k; for example, L = 2, k = 1 gives cell 4.
                grid.IC(L) = (L - 1) * LAYERS;
                grid.DENB(L) = 0.9 + 0.01 * L;
                grid.ELM(L) = 30.0;
                for (int k = 1; k <= LAYERS; ++k) {
                    const int c = (L - 1) * LAYERS + k;
                    // The smooth sin and cos terms give every cell a distinct, nonconstant
                    // inducing field, so summation-order differences show up in the bits.
                    fields.DHX(c) = 0.4 + 0.05 * std::sin(0.3 * c);
                    fields.DHY(c) = -0.2 + 0.07 * std::cos(0.2 * c);
                    fields.DHZ(c) = 1.1 + 0.1 * std::sin(0.1 * c + 1.0);
                }
            }
        }

        stations.XG.resize(3);
        stations.YG.resize(3);
        stations.ZG.resize(3);
        // Both default stations sit above the highest layer top of 100.
        stations.XG(1) = 33.0;
        stations.YG(1) = 41.0;
        stations.ZG(1) = 120.0;
        stations.XG(2) = 47.0;
        stations.YG(2) = 52.0;
        stations.ZG(2) = 104.0;
        loops.LNGS.resize(3);
        // Loop l takes stations LNGS(l) to LNGS(l + 1) - 1, so loop 1 holds station 1 and loop 2
        // holds station 2.
        loops.LNGS(1) = 1;
        loops.LNGS(2) = 2;
        loops.LNGS(3) = 3;
        // The responses start nonzero (0.25, -0.5, 1.0), so tests can see that the calculation
        // adds to them rather than overwriting them.
        response.BX.resize(2, 0.25);
        response.BY.resize(2, -0.5);
        response.BZ.resize(2, 1.0);
    }

    // A window of columns ix = ix1..ix2 in rows iy = iy1..iy2.
    void window(int ix1, int ix2, int iy1, int iy2) {
        // Indices are row-major, ix + NLX * (iy - 1); with NLX = 10, window(3, 7, 2, 4) gives
        // FIRST 13, ROWEND 17 and LAST 37.
        settings.LIX_FIRST = ix1 + settings.NLX * (iy1 - 1);
        settings.LIX_ROWEND = ix2 + settings.NLX * (iy1 - 1);
        settings.LIX_LAST = ix2 + settings.NLX * (iy2 - 1);
    }
};

}  // namespace kalvor::forward::testing
