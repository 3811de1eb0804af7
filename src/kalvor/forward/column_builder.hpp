#pragma once
// Building the column arrays of one model column for the column field routines: layer count,
// layer properties, inducing-field vectors, face charges, interface elevations and the base.
// The forward calculation over columns builds every column of its window this way; the
// resistive-limit passes and the sensitivity rows reuse the layer-count rule and the
// face-charge step.
#include <stdexcept>

#include "kalvor/forward/column_field.hpp"
#include "kalvor/state/cell_fields.hpp"
#include "kalvor/state/column_grid.hpp"
#include "kalvor/state/control_settings.hpp"
#include "kalvor/state/encodings.hpp"
#include "kalvor/state/het_units.hpp"
#include "kalvor/state/unit_table.hpp"

namespace common {
class LineSink;
}

namespace kalvor::forward {

// A column whose layer count lies outside 1..350: its arrays would not fit the 351 slots
// (or a count of 0 would index layer 0). Nothing has been stored when this is thrown.
class LayerCountError : public std::runtime_error {
public:
    LayerCountError(int lix, int n) : std::runtime_error("invalid layer count"), LIX(lix), N(n) {}
    int LIX;
    int N;
};

// Layer count of a column for the forward passes: NLYR (set to NUNITS by the passes) when
// there is at most one unit; otherwise NC(LIX), or -NC(LIX) - 1 for a column with an internal
// contact in its basement (negative NC).
inline int column_layer_count(int NUNITS, int NLYR, int NC) {
    return NUNITS <= 1 ? NLYR : cell_count(NC);
}

// Face charges from the layer properties SUSC and inducing fields JNOW of layers 1..N:
// DSUSC(k) is the jump of the normal polarisation at the top of layer k, DSUSC(N+1) minus the
// last layer's at the base.
inline void column_face_charges(int N, COLUMN_ARRAYS& col) {
    col.DSUSC(1) = col.SUSC(1) * col.JNOW(3, 1);
    for (int k = 2; k <= N; ++k)
        col.DSUSC(k) = col.SUSC(k) * col.JNOW(3, k) - col.SUSC(k - 1) * col.JNOW(3, k - 1);
    col.DSUSC(N + 1) = -col.SUSC(N) * col.JNOW(3, N);
}

// Fills col with column LIX and returns its layer count N; baseElevation receives the column
// base. Cells of an active column (IC(LIX) >= 0) take their inducing field from DHX, DHY, DHZ
// (projected on the unit's direction when Q(unit) < -0.99); an inactive column carries no
// polarisation. A column with an internal contact in its basement (NC(LIX) < -1) writes two
// records to the log. Throws LayerCountError, before storing anything, when N is outside 1..350.
int build_column(int LIX, const COLUMN_GRID& grid, const UNIT_TABLE& units, const HET_UNITS& het,
                 const CELL_FIELDS& fields, const CONTROL_SETTINGS& settings, COLUMN_ARRAYS& col,
                 double& baseElevation, common::LineSink& log);

}  // namespace kalvor::forward
