#include "kalvor/forward/column_builder.hpp"

#include <cmath>
#include <cstdlib>

#include "common/io_context.hpp"
#include "common/fortran_io/free_form.hpp"

namespace kalvor::forward {

int build_column(int LIX, const COLUMN_GRID& grid, const UNIT_TABLE& units, const HET_UNITS& het,
                 const CELL_FIELDS& fields, const CONTROL_SETTINGS& settings, COLUMN_ARRAYS& col,
                 double& baseElevation, common::LineSink& log) {
    const int NUNITS = settings.NUNITS;
    const int N = column_layer_count(NUNITS, settings.NLYR, grid.NC(LIX));
    if (NUNITS > 1 && grid.NC(LIX) < -1) {
        log.line(common::fio::freeLine(" "));
        log.line(common::fio::freeLine("*** Internal contact in basement: LIX=", LIX, " NC(LIX)=", grid.NC(LIX),
                                       " NUMLYRL=", N));
    }
    // Guard: the column arrays hold 350 layers and the base; a count of 0 or less has no layers.
    if (N < 1 || N > COLUMN_ARRAYS::MAX_LAYERS) throw LayerCountError(LIX, N);

    // A column beyond the first-cell table is outside the model, like a negative pointer.
    const int IC = LIX <= grid.IC.size() ? grid.IC(LIX) : -1;
    const bool active = IC >= 0;

    col.jnow_.fill(0.0);
    for (int k = 1; k <= N - 1; ++k) {
        int u = grid.INDD(LIX, k);
        if (u < 0) {
            // Heterogeneous cell -u: its own property; its unit is the integer part of PFLAG.
            col.SUSC(k) = het.PHET(-u);
            u = int(std::trunc(het.PFLAG(-u)));
        } else {
            col.SUSC(k) = units.DENS(u);
        }
        if (active) {
            const int c = IC + k;
            if (units.Q(u) < -0.99) {
                // Field projected on the unit's own direction.
                const double p = fields.DHX(c) * units.JMAG(1, u) + fields.DHY(c) * units.JMAG(2, u) +
                                 fields.DHZ(c) * units.JMAG(3, u);
                for (int m = 1; m <= 3; ++m) col.JNOW(m, k) = units.JMAG(m, u) * p;
            } else {
                col.JNOW(1, k) = units.JMAG(1, u) * fields.DHX(c);
                col.JNOW(2, k) = units.JMAG(2, u) * fields.DHY(c);
                col.JNOW(3, k) = units.JMAG(3, u) * fields.DHZ(c);
            }
        }
    }

    // The last layer is the basement: the column's own property in model styles +-3.
    col.SUSC(N) = std::abs(settings.ISTYLE) == 3 ? grid.DENB(LIX) : units.DENS(NUNITS);
    if (active) {
        const int c = IC + N;
        col.JNOW(1, N) = units.JMAG(1, NUNITS) * fields.DHX(c);
        col.JNOW(2, N) = units.JMAG(2, NUNITS) * fields.DHY(c);
        col.JNOW(3, N) = units.JMAG(3, NUNITS) * fields.DHZ(c);
    }

    column_face_charges(N, col);
    for (int k = 1; k <= N; ++k) col.ZLAYER(k) = grid.ZL(LIX, k);
    baseElevation = (N <= 1 && settings.MINEL == 3) ? grid.ELM(LIX) : settings.ZMIN;
    return N;
}

}  // namespace kalvor::forward
