#pragma once
// The slice builder of the hybrid step: one slice of the cell model per call, with the
// property, the overlap list and the primary field of every slice cell, and, when the
// slice holds conductive cells, its face marks and domain numbers.
#include <string_view>

#include "common/arrays.hpp"
#include "common/io_context.hpp"
#include "kalvor/hybrid/slice_records.hpp"
#include "kalvor/state/column_grid.hpp"
#include "kalvor/state/control_settings.hpp"
#include "kalvor/state/het_units.hpp"
#include "kalvor/state/hybrid_work.hpp"
#include "kalvor/state/tx_loops.hpp"
#include "kalvor/state/unit_table.hpp"

namespace kalvor::hybrid {

// The columns of vertical slice ISLICE in slice order: "YZ" the NLY columns of x
// position ISLICE (y increasing), "XZ" the NLX columns of row ISLICE (x increasing),
// any other plane none; NTOT is the sum of their cell counts.
void GET_SLICEINDEX(std::string_view PLANE, int ISLICE, common::Array1<int>& IDX, int& NTOT, int ITX,
                    const COLUMN_GRID& grid, const CONTROL_SETTINGS& cs);

// Builds slice ISLICE of the plane into SLICES (allocated by the caller: NLY elements
// for "YZ", NLX for "XZ", NPACT for "XY"), for transmitter loop ILOOP of kind ITX.
//   "YZ" ISLICE = 1 .. NLX, "XZ" 1 .. NLY: vertical slices cut by the levels of
//        LOAD_ZSI in hw.ZSI, with one more level at ZSF(NBDY) when the lowest level is
//        not within 0.01 of it. NZSI returns the level count (0 without levels); the
//        levels stay in hw.ZSI until the next vertical slice.
//   "XY" ISLICE = 1 .. NBDY-1: the layer ZSF(ISLICE) .. ZSF(ISLICE+1), continuing the
//        walk of every column from hw.LASTK (zeroed by the caller before slice 1, the
//        slices built in increasing order). NZSI returns 0.
// A slice cell's PROP is the thickness-weighted mean property of the model cells it
// overlaps; each overlap is one list entry with the model cell K and FRAC, the shared
// thickness over the model cell's own (the lowest cell measured down to ZMIN).
// When the slice holds a conductive cell and an entry of a free unit (or ILD = 2), the
// faces are marked and the domains numbered; NDOM returns their count, else 0.
// The columns of an "XY" slice are built on `threads` threads (0: the runtime's count; one
// for a few columns, or a loop whose field writes warnings), with the same result.
void INIT_SLICES(common::Array1<SLICE_REC>& SLICES, int& NDOM, int& NZSI, std::string_view PLANE, int ISLICE,
                 int ILOOP, int ITX, const COLUMN_GRID& grid, const UNIT_TABLE& units, const HET_UNITS& het,
                 const TX_LOOPS& tx, const CONTROL_SETTINGS& cs, HYBRID_WORK& hw, common::IoContext& io,
                 int threads = 1);

}  // namespace kalvor::hybrid
