#pragma once
// Face marks and domain labels of one slice.
#include <string_view>

#include "common/arrays.hpp"
#include "kalvor/hybrid/slice_records.hpp"
#include "kalvor/state/control_settings.hpp"

namespace kalvor::hybrid {

// Marks in FACEID every in-plane face of every slice cell that lies on the slice's edge
// or between cells of different classes (void, resistive, conductive), and clears the
// field component normal to the plane in every void cell. Vertical planes: faces "A",
// "B", then "S", "N" ("YZ") or "W", "E" ("XZ"); the cells k = 1 .. NZSI-1 of every
// element that has cells. "XY": faces "W", "E", "S", "N" of CELLS(1), row by row
// (NLX columns per row, NLY rows). A face towards an element without cells has no
// neighbour and is marked.
void SET_CELLFACEID(int ITX, common::Array1<SLICE_REC>& SLICES, std::string_view PLANE, int NZSI,
                    const CONTROL_SETTINGS& cs);

// Numbers the domains of the slice, maximal groups of cells joined through unmarked
// faces, 1 .. NDOM in the order in which the scan (rows, then elements, then cells
// from the top) meets their first cell; every cell gets its number in ID. The flood
// fill keeps its own stack (no recursion) and tries the moves "E", "W", "S", "N", "A",
// "B" in this order. Elements without cells are passed over and never entered.
void INIT_DOMAINID(int ITX, int NZSI, common::Array1<SLICE_REC>& SLICES, std::string_view PLANE, int& NDOM,
                   const CONTROL_SETTINGS& cs);

}  // namespace kalvor::hybrid
