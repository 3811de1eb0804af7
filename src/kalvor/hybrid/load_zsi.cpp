#include "kalvor/hybrid/load_zsi.hpp"

#include <cmath>
#include <span>
#include <vector>

#include "kalvor/hybrid/slice_records.hpp"
#include "kalvor/model_file/isort.hpp"
#include "kalvor/state/encodings.hpp"

namespace kalvor::hybrid {

namespace {

constexpr double DROPPED = 1.0e7;        // marker of a candidate that is dropped
constexpr double PRESENT_BELOW = 1.0e6;  // a candidate counts while below this
constexpr double MIN_SPACING = 2.0;      // spacing of the thinned levels (m)

// The tops of the cells of one column, each kept when it lies at least SLICE_TOL below
// the interface directly above it (not the last one kept). The column top counts even
// when the column has no cells.
void column_levels(const COLUMN_GRID& grid, int col, std::vector<double>& out) {
    out.clear();
    const int n = cell_count(grid.NC(col));
    out.push_back(grid.ZL(col, 1));
    for (int k = 2; k <= n; ++k)
        if (grid.ZL(col, k - 1) - grid.ZL(col, k) >= SLICE_TOL) out.push_back(grid.ZL(col, k));
}

}  // namespace

void LOAD_ZSI(const common::Array1<int>& IDX, int N, int capacity, int& NZSI, const COLUMN_GRID& grid,
              HYBRID_WORK& hw, common::IoContext& io) {
    std::vector<double> ZS;
    ZS.reserve(std::size_t(std::max(capacity, 1)));
    std::vector<double> ZTEMP;
    if (N >= 1) column_levels(grid, IDX(1), ZS);

    // Every further column: its levels less those that lie within SLICE_TOL of an
    // interface of the column just before it in the list, searched from a start that
    // moves to each matched interface.
    for (int j = 2; j <= N; ++j) {
        const int prev = IDX(j - 1);
        const int nPrev = cell_count(grid.NC(prev));
        column_levels(grid, IDX(j), ZTEMP);
        int s = 1;
        for (double& z : ZTEMP) {
            for (int k = s; k <= nPrev; ++k) {
                if (std::fabs(grid.ZL(prev, k) - z) < SLICE_TOL) {
                    z = DROPPED;
                    s = k;
                    break;
                }
            }
        }
        for (double z : ZTEMP)
            if (z < PRESENT_BELOW) ZS.push_back(z);
    }

    const int count = int(ZS.size());
    common::Array1<int> IY;
    model_file::ISORT(std::span<const double>(ZS), IY, io);

    // Thinning from the highest candidate down: a candidate stays when it lies at least
    // MIN_SPACING below the last one kept; the lowest needs only SLICE_TOL.
    if (count >= 1) {
        double L = ZS[std::size_t(IY(1) - 1)];
        for (int p = 2; p <= count - 1; ++p) {
            double& z = ZS[std::size_t(IY(p) - 1)];
            if (L - z >= MIN_SPACING)
                L = z;
            else
                z = DROPPED;
        }
        double& last = ZS[std::size_t(IY(count) - 1)];
        if (L - last < SLICE_TOL) last = DROPPED;
    }

    const int needed = std::max(capacity, count) + 1;
    if (hw.ZSI.size() < needed) hw.ZSI.resize(needed);
    hw.ZSI.fill(0.0);
    NZSI = 0;
    for (int p = 1; p <= count; ++p) {
        const double z = ZS[std::size_t(IY(p) - 1)];
        if (z < PRESENT_BELOW) hw.ZSI(++NZSI) = z;
    }
}

}  // namespace kalvor::hybrid
