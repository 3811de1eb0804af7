#pragma once
// A small cell model for the slice and domain tests: an NLX x NLY grid of 100 m x 100 m
// columns centred at ((ix - 0.5) * 100, (iy - 0.5) * 100), each column set by its cell
// tops and units; units 1 .. 4 with properties 10, 30, 2000 and 5000 (SMIN 999.9), none
// free; one square loop of side 200 m at 110 m elevation over the grid centre.
#include <cmath>
#include <string>
#include <vector>

#include "common/io_context.hpp"
#include "kalvor/hybrid/slice_records.hpp"
#include "kalvor/state/column_grid.hpp"
#include "kalvor/state/control_settings.hpp"
#include "kalvor/state/het_units.hpp"
#include "kalvor/state/hybrid_work.hpp"
#include "kalvor/state/tx_loops.hpp"
#include "kalvor/state/unit_table.hpp"

namespace kalvor::hybrid::testing {

struct HybridModel {
    COLUMN_GRID grid;
    UNIT_TABLE units;
    HET_UNITS het;
    TX_LOOPS tx;
    CONTROL_SETTINGS cs;
    HYBRID_WORK hw;
    common::StringSink console, log;
    common::IoContext io{console, log};

    explicit HybridModel(int NLX = 1, int NLY = 1, int NLYRMAX = 40) {
        cs.NLX = NLX;
        cs.NLY = NLY;
        cs.NLP = NLX * NLY;
        cs.NPACT = cs.NLP;
        cs.NLYRMAX = NLYRMAX;
        cs.DX = cs.DY = 100.0;
        cs.SMIN = 999.9;
        cs.ZMIN = -25000.0;
        cs.ILD = 2;  // every slice with a conductive cell gets its domains
        cs.FTYPE = 2;
        cs.NTXG = 1;
        units.DENS(1) = 10.0;
        units.DENS(2) = 30.0;
        units.DENS(3) = 2000.0;
        units.DENS(4) = 5000.0;
        grid.XP.resize(cs.NLP + 1);
        grid.YP.resize(cs.NLP + 1);
        grid.NC.resize(cs.NLP, 1);
        grid.ZL.resize(cs.NLP + 1, NLYRMAX);
        grid.INDD.resize(cs.NLP, NLYRMAX, 1);
        grid.IC.resize(cs.NLP + 1, -1);
        for (int iy = 1; iy <= NLY; ++iy)
            for (int ix = 1; ix <= NLX; ++ix) {
                const int L = ix + (iy - 1) * NLX;
                grid.XP(L) = (ix - 0.5) * cs.DX;
                grid.YP(L) = (iy - 0.5) * cs.DY;
                grid.ZL(L, 1) = 100.0;
            }
        const double cx = NLX * cs.DX / 2, cy = NLY * cs.DY / 2;
        square_loop(cx, cy, 100.0, 110.0);
    }

    // Loop 1: a horizontal square of half side a centred on (cx, cy) at elevation z,
    // counter-clockwise seen from above.
    void square_loop(double cx, double cy, double a, double z) {
        tx.TXX.resize(1, 4);
        tx.TXY.resize(1, 4);
        tx.TXZ.resize(1, 4);
        const double xs[4] = {cx - a, cx + a, cx + a, cx - a}, ys[4] = {cy - a, cy - a, cy + a, cy + a};
        for (int k = 1; k <= 4; ++k) {
            tx.TXX(1, k) = xs[k - 1];
            tx.TXY(1, k) = ys[k - 1];
            tx.TXZ(1, k) = z;
        }
        tx.JVERT.resize(1, 4);
        tx.TXAREA.resize(1, 4 * a * a);
    }

    // Column LIX: cells with the given tops (top down) and units; NC is the cell count.
    void column(int LIX, const std::vector<double>& tops, const std::vector<int>& unit) {
        grid.NC(LIX) = int(tops.size());
        for (std::size_t k = 0; k < tops.size(); ++k) {
            grid.ZL(LIX, int(k + 1)) = tops[k];
            grid.INDD(LIX, int(k + 1)) = k < unit.size() ? unit[k] : 1;
        }
    }
    void column(int ix, int iy, const std::vector<double>& tops, const std::vector<int>& unit) {
        column(ix + (iy - 1) * cs.NLX, tops, unit);
    }

    // IC as the cell offsets of columns 1 .. NLP in order; LDH_SIZE the cell total.
    void number_cells() {
        int off = 0;
        for (int L = 1; L <= cs.NLP; ++L) {
            grid.IC(L) = off;
            off += cell_count(grid.NC(L));
        }
        cs.LDH_SIZE = off;
    }

    void boundaries(const std::vector<double>& zsf) {
        hw.ZSF.resize(int(zsf.size()));
        for (std::size_t i = 0; i < zsf.size(); ++i) hw.ZSF(int(i + 1)) = zsf[i];
        cs.NBDY = int(zsf.size());
    }

    static int cell_count(int NC) { return NC >= 0 ? NC : ~NC; }
};

// Hand-made slices. A vertical slice of `props` (element-major: props[j][k] is cell k+1
// of element j+1; an empty row is an element without cells) with nz = cells + 1 levels.
inline common::Array1<SLICE_REC> vertical_slice(const std::vector<std::vector<double>>& props) {
    common::Array1<SLICE_REC> s(int(props.size()));
    for (std::size_t j = 0; j < props.size(); ++j) {
        s(int(j + 1)).LIX = int(j + 1);
        s(int(j + 1)).XP = 50.0;
        s(int(j + 1)).YP = 50.0 + 100.0 * double(j);
        if (props[j].empty()) continue;
        s(int(j + 1)).CELLS.resize(5 * int(props[j].size() + 1));
        for (std::size_t k = 0; k < props[j].size(); ++k) {
            CELL_REC& c = s(int(j + 1)).CELLS(int(k + 1));
            c.PROP = props[j][k];
            c.SLAB = 1.0;
            c.PFLD = {1.0, 1.0, 1.0};
        }
    }
    return s;
}

// A horizontal slice of an NLX x NLY grid; rows[r][x] is the property of the column at
// row r+1 (south first), x position x+1; each list has `records` records.
inline common::Array1<SLICE_REC> horizontal_slice(const std::vector<std::vector<double>>& rows, int records = 20) {
    const int NLY = int(rows.size()), NLX = int(rows[0].size());
    common::Array1<SLICE_REC> s(NLX * NLY);
    for (int r = 1; r <= NLY; ++r)
        for (int x = 1; x <= NLX; ++x) {
            const int L = x + (r - 1) * NLX;
            s(L).LIX = L;
            s(L).XP = (x - 0.5) * 100.0;
            s(L).YP = (r - 0.5) * 100.0;
            s(L).CELLS.resize(records);
            s(L).CELLS(1).PROP = rows[std::size_t(r - 1)][std::size_t(x - 1)];
            s(L).CELLS(1).PFLD = {1.0, 1.0, 1.0};
        }
    return s;
}

}  // namespace kalvor::hybrid::testing
