#pragma once
// A regular column model for the forward benchmarks: nlx x nly columns of 25 m x 25 m with NL
// layers of 20 m (units 1-3 in turn, unit 4 the basement), smoothly varying cell fields, every
// column in the scan list, and nst stations 30 m above the top on an even grid over the model.
#include <cmath>

#include "kalvor/state/cell_fields.hpp"
#include "kalvor/state/column_grid.hpp"
#include "kalvor/state/control_settings.hpp"
#include "kalvor/state/data_points.hpp"
#include "kalvor/state/het_units.hpp"
#include "kalvor/state/model_response.hpp"
#include "kalvor/state/tx_loops.hpp"
#include "kalvor/state/unit_table.hpp"

namespace bench {

struct ColumnModel {
    kalvor::COLUMN_GRID grid;
    kalvor::UNIT_TABLE units;
    kalvor::HET_UNITS het;
    kalvor::CELL_FIELDS fields;
    kalvor::DATA_POINTS stations;
    kalvor::TX_LOOPS loops;
    kalvor::CONTROL_SETTINGS cs;
    kalvor::MODEL_RESPONSE response;

    ColumnModel(int nlx, int nly, int NL, int nst) {
        cs.NLX = nlx;
        cs.NLY = nly;
        cs.NLP = nlx * nly;
        cs.DX = cs.DY = 25.0;
        cs.DL = std::sqrt(2.0) * 25.0;
        cs.TOLZ = std::fmax(1e-4 * cs.DL, 0.01);
        cs.NUNITS = 4;
        cs.ZMIN = -500.0;
        cs.IGRAV = 4;
        cs.FG = 1.0;
        cs.LIX_FIRST = 1;
        cs.LIX_ROWEND = nlx;
        cs.LIX_LAST = cs.NLP;
        cs.LDH_SIZE = cs.NLP * NL;
        cs.NPACT = cs.NLP;
        cs.NSTAT = nst;
        cs.ND = 3 * nst;
        cs.NTXG = 1;
        for (int u = 1; u <= 4; ++u) {
            units.DENS(u) = 1.0 + u;
            for (int m = 1; m <= 3; ++m) units.JMAG(m, u) = 1.0;
        }
        grid.XP.resize(cs.NLP + 1);
        grid.YP.resize(cs.NLP + 1);
        grid.NC.resize(cs.NLP, NL);
        grid.IC.resize(cs.NLP + 1);
        grid.IDSCAN.resize(cs.NLP);
        grid.ZL.resize(cs.NLP + 1, NL + 1);
        grid.INDD.resize(cs.NLP, NL + 1);
        for (auto* a : {&fields.DHX, &fields.DHY, &fields.DHZ, &fields.B0X, &fields.B0Y, &fields.B0Z})
            a->resize(cs.LDH_SIZE);
        for (int iy = 1; iy <= nly; ++iy)
            for (int ix = 1; ix <= nlx; ++ix) {
                const int L = ix + nlx * (iy - 1);
                grid.XP(L) = (ix - 0.5) * cs.DX;
                grid.YP(L) = (iy - 0.5) * cs.DY;
                grid.IC(L) = (L - 1) * NL;
                grid.IDSCAN(L) = L;
                for (int k = 1; k <= NL; ++k) {
                    grid.ZL(L, k) = 100.0 - 20.0 * (k - 1) - 0.1 * ix;
                    grid.INDD(L, k) = 1 + (k + ix + iy) % 3;
                    const int c = (L - 1) * NL + k;
                    fields.DHX(c) = fields.B0X(c) = 0.3 + 0.01 * std::sin(0.01 * c);
                    fields.DHY(c) = fields.B0Y(c) = -0.2;
                    fields.DHZ(c) = fields.B0Z(c) = 1.0 + 0.01 * std::cos(0.01 * c);
                }
            }
        // Stations on a side x side grid, one in the middle of each of its squares.
        int side = 1;
        while (side * side < nst) ++side;
        stations.XG.resize(nst + 1);
        stations.YG.resize(nst + 1);
        stations.ZG.resize(nst + 1);
        for (int j = 1; j <= nst; ++j) {
            stations.XG(j) = (0.5 + (j - 1) % side) * (nlx * cs.DX / side);
            stations.YG(j) = (0.5 + (j - 1) / side) * (nly * cs.DY / side);
            stations.ZG(j) = 130.0;
        }
        loops.LNGS.resize(2);
        loops.LNGS(1) = 1;
        loops.LNGS(2) = nst + 1;
        response.BX.resize(nst);
        response.BY.resize(nst);
        response.BZ.resize(nst);
    }
};

}  // namespace bench
