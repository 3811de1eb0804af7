#pragma once
// The hybrid time-constant step for one transmitter loop: the slices of the three plane
// orientations, each slice built and its domains accumulated into ACCUM_DH; the
// accumulations become the hybrid field of every cell ("YZ" slices B0X, "XZ" B0Y, "XY"
// B0Z), and every cell whose hybrid field exceeds T = 1.0e-7 (single precision) in
// magnitude is written to TIME_CONST.TMP as one record: B0X, B0Y, B0Z and the cell
// number, in increasing cell number, NTC records in all.
#include <functional>
#include <optional>
#include <string_view>

#include "common/arrays.hpp"
#include "common/io_context.hpp"
#include "kalvor/hybrid/perimeter_routines.hpp"
#include "kalvor/hybrid/slice_records.hpp"
#include "kalvor/state/cell_fields.hpp"
#include "kalvor/state/column_grid.hpp"
#include "kalvor/state/control_settings.hpp"
#include "kalvor/state/het_units.hpp"
#include "kalvor/state/hybrid_work.hpp"
#include "kalvor/state/tx_loops.hpp"
#include "kalvor/state/unit_table.hpp"

namespace kalvor::hybrid {

// The threshold of the hybrid field: 1.0e-7 held in single precision.
inline const double HYBRID_T = double(1.0e-7f);

// The slice builder and the domain step as the hybrid driver calls them, so that a test
// can put fakes in their place.
struct SliceServices {
    std::function<void(common::Array1<SLICE_REC>& SLICES, int& NDOM, int& NZSI, std::string_view PLANE, int ISLICE,
                       int ILOOP, int ITX)>
        INIT_SLICES;
    std::function<void(int ITX, int ILOOP, common::Array1<SLICE_REC>& SLICES, common::Array1<DOMAIN_REC>& DOMAINS,
                       std::string_view PLANE, int NDOM, int NZSI, std::optional<int> horizontal)>
        GET_DOMAINPARAM;
    // Vertical slice ISLICE ("YZ" or "XZ") on its own, for slices computed side by side: both
    // steps with work arrays of its own (`work`: ZSF as the run's, ACCUM_DH zero at the
    // slice's cells), their console and log lines into io and their perimeter vertices into
    // PTS; the slice's accumulations then move into the run's ACCUM_DH (no other slice of
    // the orientation has cells in its columns) and are zeroed in `work`. Left empty, the
    // slices go one after the other through the two steps above.
    std::function<void(std::string_view PLANE, int ISLICE, int ILOOP, int ITX, common::Array1<SLICE_REC>& SLICES,
                       common::Array1<DOMAIN_REC>& DOMAINS, HYBRID_WORK& work, common::IoContext& io,
                       common::LineSink& PTS)>
        VERTICAL_SLICE;
    common::LineSink* PTS = nullptr;  // where VERTICAL_SLICE's vertices go, in slice order
    int threads = 1;  // threads of the vertical slices side by side (0: the runtime's count)
};

// The real builder and domain step on the run's state; perimeter vertices go to PTS. The
// vertical slices of an orientation go side by side on `threads` threads (0: the runtime's
// count), as do the columns of a horizontal slice; every record, line and accumulation is
// the same as one after the other.
SliceServices slice_services(const COLUMN_GRID& grid, const UNIT_TABLE& units, const HET_UNITS& het,
                             const TX_LOOPS& tx, const CONTROL_SETTINGS& cs, HYBRID_WORK& hw, common::IoContext& io,
                             common::LineSink& PTS, int threads = 1);

// One orientation: slices "YZ" (ISLICE = 1 .. NLX), "XZ" (1 .. NLY) or "XY" (1 .. NBDY-1,
// with LASTK zeroed first), each built and handed to the domain step; then "YZ"/"XZ" copy
// every accumulation above T into B0X/B0Y, and "XY" copies every accumulation into B0Z
// and writes the records (setting NTC).
void SLICEYZ(int NG, int ITX, CONTROL_SETTINGS& cs, HYBRID_WORK& hw, CELL_FIELDS& fields, common::IoContext& io,
             const SliceServices& services);
void SLICEXZ(int NG, int ITX, CONTROL_SETTINGS& cs, HYBRID_WORK& hw, CELL_FIELDS& fields, common::IoContext& io,
             const SliceServices& services);
void SLICEXY(int NG, int ITX, CONTROL_SETTINGS& cs, HYBRID_WORK& hw, CELL_FIELDS& fields, common::IoContext& io,
             common::LineSink& TIME_CONST, const SliceServices& services);

// The three orientations in the order "YZ", "XZ", "XY", ACCUM_DH cleared before each.
void INIT_HYBRID(int ITX, int NG, CONTROL_SETTINGS& cs, HYBRID_WORK& hw, CELL_FIELDS& fields, common::IoContext& io,
                 common::LineSink& TIME_CONST, const SliceServices& services);

// The entry of the step for transmitter loop NG of kind ITX (below 2). The caller has
// zeroed B0X, B0Y, B0Z and rewound TIME_CONST.TMP, whose records this writes to
// TIME_CONST; nested OpenMP regions are allowed from here on.
void INITHYBRIDMOM(int ITX, int NG, CONTROL_SETTINGS& cs, HYBRID_WORK& hw, CELL_FIELDS& fields,
                   common::IoContext& io, common::LineSink& TIME_CONST, const SliceServices& services);
void INITHYBRIDMOM(int ITX, int NG, const COLUMN_GRID& grid, const UNIT_TABLE& units, const HET_UNITS& het,
                   const TX_LOOPS& tx, CONTROL_SETTINGS& cs, HYBRID_WORK& hw, CELL_FIELDS& fields,
                   common::IoContext& io, common::LineSink& TIME_CONST, common::LineSink& PTS, int threads = 1);

}  // namespace kalvor::hybrid
